#include "modbus/user_tr.h"

#include "modbus/framing.h"

#include <modbus.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
namespace framing = modbus::framing;

constexpr int TCP_HEADER_LENGTH = 7;
constexpr int RTU_HEADER_LENGTH = 1;
constexpr int RTU_CHECKSUM_LENGTH = 2;

// What the layer keeps per context. libmodbus 3.1.6 has no user pointer on a context, so the
// records live here, keyed by the context's address, until modbus_release_rsp_steppers().
struct ContextRecord
{
    std::vector<modbus_rsp_stepper_t> steppers;
    // Our own MBAP transaction identifiers, independent of the library's counter for its own
    // calls; started high so the two sequences rarely meet.
    std::uint16_t transactionId = 0x8000;
};

std::mutex &recordsMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::unordered_map<const modbus_t *, ContextRecord> &records()
{
    static std::unordered_map<const modbus_t *, ContextRecord> map;
    return map;
}

int fail(int errnum)
{
    errno = errnum;
    return -1;
}

std::chrono::microseconds timeout(std::uint32_t sec, std::uint32_t usec)
{
    return std::chrono::seconds(sec) + std::chrono::microseconds(usec);
}

// Waits for the descriptor with poll until the deadline. Returns 1 when ready, 0 on time-out,
// -1 with errno on failure.
int waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return 0;
        // Rounded up: a wait cut short by rounding down would report a time-out too early.
        const int ms = int(std::min<long long>((left.count() + 999) / 1000, 1 << 30));
        pollfd p{fd, events, 0};
        const int rc = ::poll(&p, 1, ms);
        if (rc > 0)
            return 1;
        if (rc == -1 && errno != EINTR)
            return -1;
    }
}

// Reads one response frame piece by piece: the first byte of a frame may take the response
// time-out, every later byte the byte time-out (or, without one, what is left of the response
// time-out), as libmodbus does for its own calls.
class Reader
{
public:
    Reader(int fd, bool socket, Clock::time_point responseDeadline,
           std::chrono::microseconds byteTimeout)
        : m_fd(fd), m_socket(socket), m_responseDeadline(responseDeadline),
          m_byteTimeout(byteTimeout)
    {}

    // A new frame starts: its first byte is again bound by the response deadline.
    void restartFrame() { m_started = false; }

    // Reads exactly n bytes to dst. Returns 0, or -1 with errno set.
    int read(std::uint8_t *dst, int n)
    {
        while (n > 0) {
            const Clock::time_point deadline = m_started && m_byteTimeout.count() > 0
                                                   ? Clock::now() + m_byteTimeout
                                                   : m_responseDeadline;
            const int ready = waitFor(m_fd, POLLIN, deadline);
            if (ready == 0)
                return fail(ETIMEDOUT);
            if (ready == -1)
                return -1;
            const ssize_t got =
                m_socket ? ::recv(m_fd, dst, std::size_t(n), 0) : ::read(m_fd, dst, std::size_t(n));
            if (got == 0)
                return fail(ECONNRESET); // the peer closed: libmodbus reports it so too
            if (got < 0) {
                if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                    continue;
                return -1;
            }
            m_started = true;
            dst += got;
            n -= int(got);
        }
        return 0;
    }

private:
    int m_fd;
    bool m_socket;
    Clock::time_point m_responseDeadline;
    std::chrono::microseconds m_byteTimeout;
    bool m_started = false;
};

int writeAll(int fd, bool socket, const std::uint8_t *data, std::size_t size,
             Clock::time_point deadline)
{
    while (size > 0) {
        // MSG_NOSIGNAL: a write to a reset connection must fail with EPIPE, not raise SIGPIPE.
        const ssize_t sent =
            socket ? ::send(fd, data, size, MSG_NOSIGNAL) : ::write(fd, data, size);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return -1;
            const int ready = waitFor(fd, POLLOUT, deadline);
            if (ready == 0)
                return fail(ETIMEDOUT);
            if (ready == -1)
                return -1;
            continue;
        }
        data += sent;
        size -= std::size_t(sent);
    }
    return 0;
}

} // namespace

int modbus_set_rsp_steppers(modbus_t *ctx, const modbus_rsp_stepper_t *steppers, int count)
{
    if (!ctx || count < 0 || (count > 0 && !steppers))
        return fail(EINVAL);
    if (std::any_of(steppers, steppers + count, [](modbus_rsp_stepper_t s) { return !s; }))
        return fail(EINVAL);
    std::lock_guard<std::mutex> lock(recordsMutex());
    records()[ctx].steppers.assign(steppers, steppers + count);
    return 0;
}

void modbus_release_rsp_steppers(modbus_t *ctx)
{
    std::lock_guard<std::mutex> lock(recordsMutex());
    records().erase(ctx);
}

int modbus_perform_user_tr(modbus_t *ctx, const std::uint8_t *req, int req_length,
                           std::uint8_t *rsp, int rsp_room)
{
    if (!ctx || !req || req_length < 2 || rsp_room < 0 || (rsp_room > 0 && !rsp))
        return fail(EINVAL);
    const int headerLength = modbus_get_header_length(ctx);
    const bool tcp = headerLength == TCP_HEADER_LENGTH;
    if (!tcp && headerLength != RTU_HEADER_LENGTH)
        return fail(EINVAL);
    const int fd = modbus_get_socket(ctx);
    if (fd < 0)
        return fail(EBADF);
    const std::size_t pduLength = std::size_t(req_length) - 1;
    if (pduLength > framing::MAX_PDU_SIZE)
        return fail(EMBMDATA);

    std::vector<modbus_rsp_stepper_t> steppers;
    std::uint16_t transactionId = 0;
    {
        std::lock_guard<std::mutex> lock(recordsMutex());
        auto found = records().find(ctx);
        if (found != records().end()) {
            steppers = found->second.steppers;
            transactionId = ++found->second.transactionId;
        } else {
            transactionId = ++records()[ctx].transactionId;
        }
    }

    std::uint32_t sec = 0;
    std::uint32_t usec = 0;
    modbus_get_response_timeout(ctx, &sec, &usec);
    const std::chrono::microseconds responseTimeout = timeout(sec, usec);
    modbus_get_byte_timeout(ctx, &sec, &usec);
    const std::chrono::microseconds byteTimeout = timeout(sec, usec);

    // TCP request: [transaction id hi, lo] [protocol 0, 0] [length hi, lo] [unit] [PDU...]
    // RTU request: [slave] [PDU...] [CRC lo, CRC hi]
    const std::vector<std::uint8_t> frame =
        tcp ? framing::buildTcpAdu(transactionId, req[0], req + 1, pduLength)
            : framing::buildRtuAdu(req[0], req + 1, pduLength);

    // Whatever waits in the input belongs to an earlier exchange.
    modbus_flush(ctx);
    if (writeAll(fd, tcp, frame.data(), frame.size(), Clock::now() + responseTimeout) == -1)
        return -1;

    Reader reader(fd, tcp, Clock::now() + responseTimeout, byteTimeout);
    // Large enough for the largest frame of either transport.
    std::uint8_t buffer[framing::MAX_TCP_ADU_SIZE + RTU_CHECKSUM_LENGTH];
    const std::uint8_t functionCode = req[1];
    const std::size_t checksumLength = tcp ? 0 : RTU_CHECKSUM_LENGTH;
    std::size_t mbapLength = 0;

    if (tcp) {
        for (;;) {
            if (reader.read(buffer, TCP_HEADER_LENGTH) == -1)
                return -1;
            const framing::MbapHeader header = framing::parseMbap(buffer);
            if (!framing::isValidMbap(header))
                return fail(EMBBADDATA);
            if (header.transactionId == transactionId) {
                mbapLength = header.length;
                break;
            }
            // The answer to an earlier request that timed out: skip it whole and wait on.
            std::uint8_t stale[framing::MAX_PDU_SIZE];
            if (reader.read(stale, header.length - 1) == -1)
                return -1;
            reader.restartFrame();
        }
    } else if (reader.read(buffer, RTU_HEADER_LENGTH) == -1) {
        return -1;
    }

    std::size_t received = std::size_t(headerLength);
    if (reader.read(buffer + received, 1) == -1)
        return -1;
    ++received;
    const std::uint8_t answeredCode = buffer[headerLength];
    const bool exception = answeredCode == (functionCode | framing::EXCEPTION_BIT);
    if (!exception && answeredCode != functionCode)
        return fail(EMBBADDATA);

    // An exception response carries one byte after its function code; otherwise the steppers
    // tell, stage by stage, how many bytes follow.
    if (!exception) {
        for (const modbus_rsp_stepper_t stepper : steppers) {
            const int step = stepper(std::uint8_t(headerLength), buffer);
            if (step < 0)
                return fail(EMBBADDATA);
            const std::size_t pduSoFar = received - std::size_t(headerLength);
            if (pduSoFar + std::size_t(step) > framing::MAX_PDU_SIZE)
                return fail(EMBMDATA);
            if (pduSoFar + std::size_t(step) > std::size_t(rsp_room))
                return fail(EMBMDATA);
            if (tcp && 1 + pduSoFar + std::size_t(step) > mbapLength)
                return fail(EMBBADDATA);
            if (reader.read(buffer + received, step) == -1)
                return -1;
            received += std::size_t(step);
        }
    } else {
        if (reader.read(buffer + received, 1) == -1)
            return -1;
        ++received;
    }
    if (checksumLength > 0) {
        if (reader.read(buffer + received, int(checksumLength)) == -1)
            return -1;
        received += checksumLength;
    }

    const std::size_t pduReceived = received - std::size_t(headerLength) - checksumLength;
    if (tcp) {
        if (mbapLength != 1 + pduReceived)
            return fail(EMBBADDATA);
    } else {
        if (!framing::checkCrc(buffer, received))
            return fail(EMBBADCRC);
        if (buffer[0] != req[0])
            return fail(EMBBADSLAVE);
    }
    if (exception) {
        const int code = buffer[headerLength + 1];
        return fail(code < 12 ? MODBUS_ENOBASE + code : EMBBADEXC);
    }
    if (pduReceived > std::size_t(rsp_room))
        return fail(EMBMDATA);
    std::copy(buffer + headerLength, buffer + headerLength + pduReceived, rsp);
    return int(pduReceived);
}
