// The simulator as a hostile master meets it: any bytes, in any pieces and pauses, over TCP or
// the RTU line, with the fault options on or off. The server must never read or write out of
// bounds, and every answer it sends must be a well-formed frame.
#include "modbus/framing.h"
#include "tools/simulator/device_model.h"
#include "tools/simulator/options.h"
#include "tools/simulator/server.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace fr = modbus::framing;

namespace sim {
// Drives one endpoint of a server that opened nothing, on a clock the harness sets.
struct ServerTestAccess
{
    static void receive(Server &server, Endpoint &ep, std::int64_t now)
    {
        server.readInput(ep, now);
    }
    static void settle(Server &server, Endpoint &ep, std::int64_t now)
    {
        server.expireInput(ep, now);
        server.flush(ep, now);
    }
};
} // namespace sim

namespace {

constexpr std::int64_t PAUSE_US = 150000; // longer than the server's frame gap
constexpr std::uint8_t SLAVE = 1;

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// Input: [options] [piece size] [pause mask] [bytes the master sends...]
//   options bit 0: RTU line (else TCP); 1: --mismatch; 2: exceptions for 23 and 100;
//   3: --wrong-slave-every 3; 4: --corrupt-crc-every 2; 5: --close-after 2;
//   6: --echo-other-data; 7: --line-rate at 9600 baud;
//   piece size: the stream is written in pieces of this many bytes (0: at once);
//   pause mask: bit (i % 8) set puts a pause after piece i.
sim::Options optionsFor(std::uint8_t flags)
{
    sim::Options o;
    o.slave = SLAVE;
    o.mismatch = flags & 0x02;
    if (flags & 0x04) {
        o.exceptions[23] = 4;
        o.exceptions[fr::FC_EEPROM_READ] = 2;
    }
    o.wrongSlaveEvery = (flags & 0x08) ? 3 : 0;
    o.corruptCrcEvery = (flags & 0x10) ? 2 : 0;
    o.closeAfter = (flags & 0x20) ? 2 : 0;
    o.echoOtherData = flags & 0x40;
    if (flags & 0x80) {
        o.serial = sim::SerialLine{};
        o.serial->baud = 9600;
        o.serial->lineRate = true;
    }
    return o;
}

std::vector<std::uint8_t> drain(int fd)
{
    std::vector<std::uint8_t> out;
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0)
            return out;
        out.insert(out.end(), buffer, buffer + n);
    }
}

void checkTcpAnswers(const std::vector<std::uint8_t> &out)
{
    std::size_t pos = 0;
    while (pos < out.size()) {
        require(out.size() - pos >= fr::MBAP_SIZE);
        const fr::MbapHeader h = fr::parseMbap(out.data() + pos);
        require(fr::isValidMbap(h));
        pos += fr::MBAP_SIZE - 1 + h.length;
        require(pos <= out.size());
    }
}

void checkRtuAnswers(const std::vector<std::uint8_t> &out, bool corrupt)
{
    std::size_t pos = 0;
    while (pos < out.size()) {
        const std::size_t size = fr::rtuResponseSize(out.data() + pos, out.size() - pos);
        require(size >= fr::MIN_RTU_ADU_SIZE && size <= out.size() - pos);
        require(corrupt || fr::checkCrc(out.data() + pos, size));
        pos += size;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 3 || size > 4096)
        return -1;
    const sim::Options options = optionsFor(data[0]);
    const std::size_t piece = data[1] == 0 ? size : data[1];
    const std::uint8_t pauses = data[2];
    data += 3;
    size -= 3;

    static int pair[2] = {-1, -1};
    if (pair[0] < 0)
        require(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair) == 0);
    sim::Bus bus;
    auto model = std::make_unique<sim::DeviceModel>(1);
    model->setFrozen(true);
    bus.add(SLAVE, std::move(model));
    sim::Server server(options, bus);
    sim::Endpoint ep;
    ep.fd = pair[0];
    ep.rtu = data[-3] & 0x01;
    ep.name = "fuzz";

    // The master reads every answer at once, so the server never waits to write.
    std::vector<std::uint8_t> out;
    const auto collect = [&out] {
        const std::vector<std::uint8_t> more = drain(pair[1]);
        out.insert(out.end(), more.begin(), more.end());
    };
    std::int64_t now = 1000000;
    for (std::size_t pos = 0, i = 0; pos < size; pos += piece, ++i) {
        const std::size_t n = std::min(piece, size - pos);
        require(::send(pair[1], data + pos, n, 0) == ssize_t(n));
        sim::ServerTestAccess::receive(server, ep, now);
        collect();
        now += (pauses >> (i % 8)) & 1 ? PAUSE_US : 1;
    }
    // Whatever is left is framed by the pause after it; every answer falls due.
    for (int round = 1; round <= 2; ++round) {
        ep.waitingToWrite = false;
        sim::ServerTestAccess::settle(server, ep, now + round * 100 * PAUSE_US);
        collect();
    }
    drain(pair[0]);
    if (ep.rtu)
        checkRtuAnswers(out, options.corruptCrcEvery != 0);
    else
        checkTcpAnswers(out);
    return 0;
}
