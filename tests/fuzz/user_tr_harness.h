#pragma once
// Shared by the two harnesses of the user-transaction layer: a device stand-in on the far end of
// a socket pair or a pseudo-terminal waits for the request, then answers with the fuzzer's bytes
// (optionally given the request's transaction id, or a correct CRC, so that the input reaches
// the checks behind those), and the layer's answer must hold together with its request.
#include "modbus/custom.h"
#include "modbus/framing.h"
#include "modbus/register_tr.h"
#include "modbus/user_tr.h"

#include <modbus.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fuzz {

namespace fr = modbus::framing;

inline void require(bool condition)
{
    if (!condition)
        std::abort();
}

// Input: [selector] [answer bytes...]
//   selector bits 0-2: the request (below); bit 3: give the answer the request's transaction id
//   (TCP) or a correct CRC (RTU); bit 4: one byte less room for a user function's answer than
//   it needs.
struct Request
{
    // A user function's exchange, or one of the register calls on the same layer.
    enum class Call { User, WriteAndRead, ReadHolding, WriteMultiple, ReadInput };
    Call call = Call::User;
    std::vector<std::uint8_t> bytes; // slave address, then the PDU, as sent
    int room = 0;                    // for a user function
    int registers = 0;               // for a register call: how many it reads or writes
};

inline Request requestFor(std::uint8_t selector)
{
    const std::uint8_t slave = 1;
    Request r;
    switch (selector & 7) {
    case 0: // the calibration store's read of all parameters
    default:
        r.bytes = {slave, fr::FC_EEPROM_READ, 0x01, 0x01, 10};
        r.room = 14;
        break;
    case 1: // one two-byte parameter written
        r.bytes = {slave, fr::FC_EEPROM_WRITE, 0x01, 0x09, 2, 0xE8, 0x03};
        r.room = 6;
        break;
    case 2: // nothing read
        r.bytes = {slave, fr::FC_EEPROM_READ, 0x01, 0x01, 0};
        r.room = 4;
        break;
    case 3: // the largest read that fits a PDU
        r.bytes = {slave, fr::FC_EEPROM_READ, 0x00, 0x00, 249};
        r.room = 253;
        break;
    case 4: // the main-data exchange: 2 registers written at 214, 19 read at 197
        r.call = Request::Call::WriteAndRead;
        r.bytes = {slave, 0x17, 0, 197, 0, 19, 0, 214, 0, 2, 4, 0, 1, 0, 2};
        r.registers = 19;
        break;
    case 5:
        r.call = Request::Call::ReadHolding;
        r.bytes = {slave, 0x03, 0, 197, 0, 2};
        r.registers = 2;
        break;
    case 6:
        r.call = Request::Call::WriteMultiple;
        r.bytes = {slave, 0x10, 0, 214, 0, 2, 4, 0, 1, 0, 2};
        r.registers = 2;
        break;
    case 7:
        r.call = Request::Call::ReadInput;
        r.bytes = {slave, 0x04, 0, 197, 0, 1};
        r.registers = 1;
        break;
    }
    if ((selector & 0x10) && r.call == Request::Call::User)
        --r.room;
    return r;
}

// Reads exactly n bytes within two seconds; false when the other side went away first.
inline bool readExactly(int fd, std::uint8_t *out, std::size_t n)
{
    while (n > 0) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0)
            return false;
        const ssize_t got = ::read(fd, out, n);
        if (got <= 0)
            return false;
        out += got;
        n -= std::size_t(got);
    }
    return true;
}

inline void writeAll(int fd, const std::vector<std::uint8_t> &bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
        if (n <= 0)
            return;
        sent += std::size_t(n);
    }
}

// The device's side: waits for the whole request, then answers.
inline void answer(int fd, bool tcp, bool fix, std::size_t requestSize,
                   std::vector<std::uint8_t> bytes)
{
    std::vector<std::uint8_t> request(requestSize);
    if (!readExactly(fd, request.data(), request.size()))
        return;
    if (fix && tcp && bytes.size() >= 2) {
        bytes[0] = request[0];
        bytes[1] = request[1];
    }
    if (fix && !tcp) {
        const std::size_t size = fr::rtuResponseSize(bytes.data(), bytes.size());
        if (size >= fr::MIN_RTU_ADU_SIZE && size <= bytes.size()) {
            const std::uint16_t crc = fr::crc16(bytes.data(), size - 2);
            bytes[size - 2] = std::uint8_t(crc & 0xFF);
            bytes[size - 1] = std::uint8_t(crc >> 8);
        }
    }
    writeAll(fd, bytes);
    if (tcp)
        ::shutdown(fd, SHUT_WR); // a short answer then ends at once, not after the time-out
}

// The layer's call for the request; the register calls read into a buffer of exactly their size.
inline int perform(modbus_t *ctx, const Request &request, std::vector<std::uint8_t> &rsp)
{
    namespace registers = modbus::register_tr;
    const std::uint16_t values[2] = {1, 2};
    std::vector<std::uint16_t> words(std::size_t(request.registers));
    switch (request.call) {
    case Request::Call::User:
        break;
    case Request::Call::WriteAndRead:
        return registers::writeAndReadRegisters(ctx, 214, 2, values, 197, request.registers,
                                                words.data());
    case Request::Call::ReadHolding:
        return registers::readRegisters(ctx, 197, request.registers, words.data());
    case Request::Call::WriteMultiple:
        return registers::writeRegisters(ctx, 214, request.registers, values);
    case Request::Call::ReadInput:
        return registers::readInputRegisters(ctx, 197, request.registers, words.data());
    }
    return modbus_perform_user_tr(ctx, request.bytes.data(), int(request.bytes.size()), rsp.data(),
                                  request.room);
}

// Performs the request on ctx while `deviceFd` answers; checks what the layer delivered.
// `finish` runs once the layer has returned, to end the device's side if it still waits.
template <typename Finish>
void exchange(modbus_t *ctx, int deviceFd, bool tcp, const std::uint8_t *data, std::size_t size,
              Finish finish)
{
    const Request request = requestFor(data[0]);
    const bool fix = data[0] & 0x08;
    const std::size_t requestSize = request.bytes.size() - 1 + (tcp ? fr::MBAP_SIZE : 1 + 2);
    std::thread device(answer, deviceFd, tcp, fix, requestSize,
                       std::vector<std::uint8_t>(data + 1, data + size));

    std::vector<std::uint8_t> rsp(std::size_t(request.room) + 1, 0xA5);
    errno = 0;
    const int result = perform(ctx, request, rsp);
    const int error = errno;
    finish();
    device.join();

    require(rsp.back() == 0xA5); // never a byte past the room
    if (result < 0) {
        require(result == -1 && error != 0);
        return;
    }
    if (request.call != Request::Call::User) {
        require(result == request.registers);
        return;
    }
    require(result <= request.room && result >= 4);
    require(rsp[0] == request.bytes[1]);
    require(std::size_t(rsp[3]) + 4 == std::size_t(result));
}

} // namespace fuzz
