#pragma once
// Shared by the two harnesses of the user-transaction layer: a device stand-in on the far end of
// a socket pair or a pseudo-terminal waits for the request, then answers with the fuzzer's bytes
// (optionally given the request's transaction id, or a correct CRC, so that the input reaches
// the checks behind those), and the layer's answer must hold together with its request.
#include "modbus/custom.h"
#include "modbus/framing.h"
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
//   (TCP) or a correct CRC (RTU); bit 4: one byte less room for the answer than it needs.
struct Request
{
    std::vector<std::uint8_t> bytes; // slave address, then the PDU
    int room = 0;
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
    }
    if (selector & 0x10)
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
    const int result = modbus_perform_user_tr(ctx, request.bytes.data(), int(request.bytes.size()),
                                              rsp.data(), request.room);
    const int error = errno;
    finish();
    device.join();

    require(rsp.back() == 0xA5); // never a byte past the room
    if (result < 0) {
        require(result == -1 && error != 0);
        return;
    }
    require(result <= request.room && result >= 4);
    require(rsp[0] == request.bytes[1]);
    require(std::size_t(rsp[3]) + 4 == std::size_t(result));
}

} // namespace fuzz
