#include "modbus/user_tr.h"

#include "modbus/framing.h"

#include <modbus.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
namespace framing = modbus::framing;

constexpr int TCP_HEADER_LENGTH = 7;
constexpr int RTU_HEADER_LENGTH = 1;
constexpr int RTU_CHECKSUM_LENGTH = 2;

// When a TCP request went out: an answer that comes late is matched to its request by the
// transaction identifier.
struct SentRequest
{
    std::uint16_t transactionId = 0;
    Clock::time_point at;
};
// Enough for the attempts of one exchange and those of the one before it.
constexpr std::size_t SENT_KEPT = 16;

// A TCP answer that an exchange stopped reading in the middle of, a time-out most often: the
// rest of it is still on its way, ahead of any later answer, and read as the next answer's
// header it would fail that one as "invalid data". `socket` is the connection's inode, which a
// new connection does not share. `owed` counts once the header is whole.
struct CutFrame
{
    ino_t socket = 0;
    std::vector<std::uint8_t> header; // the first bytes of the frame, up to its whole header
    std::size_t owed = 0;
};
// A cut answer's rest may take each gap of a response time-out to come, and this many in all.
constexpr int CUT_ROUNDS = 10;

// What the layer keeps per context. libmodbus 3.1.6 has no user pointer on a context, so the
// records live here, keyed by the context's address, until modbus_release_rsp_steppers().
struct ContextRecord
{
    std::vector<modbus_rsp_stepper_t> steppers;
    // Our own MBAP transaction identifiers, independent of the library's counter for its own
    // calls; started high so the two sequences rarely meet.
    std::uint16_t transactionId = 0x8000;
    std::array<SentRequest, SENT_KEPT> sent{}; // a ring, indexed by the identifier
    modbus::user_tr::LateAnswers late;
    std::optional<CutFrame> cut;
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

void noteLateAnswer(modbus_t *ctx, std::uint16_t transactionId)
{
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> lock(recordsMutex());
    ContextRecord &record = records()[ctx];
    const SentRequest &sent = record.sent[transactionId % SENT_KEPT];
    ++record.late.count;
    record.late.lastAfter.reset();
    if (sent.transactionId == transactionId && sent.at != Clock::time_point())
        record.late.lastAfter =
            std::chrono::duration_cast<std::chrono::microseconds>(now - sent.at);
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

    // Reads exactly n bytes to dst. Returns 0, or -1 with errno set; lastRead() tells how many
    // came before the failure.
    int read(std::uint8_t *dst, int n)
    {
        m_lastRead = 0;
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
            m_lastRead += int(got);
            dst += got;
            n -= int(got);
        }
        return 0;
    }
    int lastRead() const { return m_lastRead; }

private:
    int m_fd;
    bool m_socket;
    Clock::time_point m_responseDeadline;
    std::chrono::microseconds m_byteTimeout;
    bool m_started = false;
    int m_lastRead = 0;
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

// One user-function exchange, in the stages of a frame: send the request; read the header
// (for TCP skipping answers to earlier requests); read the body as the steppers tell; check
// the tail. Each stage returns 0, or -1 with errno set.
class Exchange
{
public:
    Exchange(modbus_t *ctx, const std::uint8_t *req, std::size_t rspRoom)
        : m_ctx(ctx), m_req(req), m_rspRoom(rspRoom)
    {}

    int open(int reqLength);
    int sendRequest();
    int readHeader();
    int readBody();
    int checkTail();
    // Answers the PDU length, or -1 with errno set for an exception response.
    int deliver(std::uint8_t *rsp) const;
    // After a failure: over TCP, the rest of a frame left unread, for the next flush to drop.
    void keepCutFrame() const;

private:
    std::size_t checksumLength() const { return m_tcp ? 0 : RTU_CHECKSUM_LENGTH; }
    std::size_t pduReceived() const { return m_received - std::size_t(m_headerLength); }
    void takeRecord();
    void noteSent(Clock::time_point at);
    int readSteps();
    int readByRule();
    // Fails when a PDU of this size cannot be the answer: too large, or beyond the MBAP length.
    int checkGrowth(std::size_t pduAfter) const;
    int read(std::size_t n);

    modbus_t *m_ctx;
    const std::uint8_t *m_req;
    std::size_t m_rspRoom;
    std::size_t m_pduLength = 0;
    int m_headerLength = 0;
    bool m_tcp = false;
    int m_fd = -1;
    std::vector<modbus_rsp_stepper_t> m_steppers;
    std::uint16_t m_transactionId = 0;
    std::chrono::microseconds m_responseTimeout{};
    std::chrono::microseconds m_byteTimeout{};
    std::optional<Reader> m_reader; // from the moment the request is sent
    // Large enough for the largest frame of either transport.
    std::uint8_t m_buffer[framing::MAX_TCP_ADU_SIZE + RTU_CHECKSUM_LENGTH] = {};
    std::size_t m_received = 0;
    std::size_t m_mbapLength = 0;
    bool m_exception = false;
    // TCP: of the frame being read (this exchange's answer or an earlier one's), the bytes that
    // came, a failed read's included, and its whole length once its header tells (0 before).
    std::size_t m_frameBytes = 0;
    std::size_t m_frameSize = 0;
};

int Exchange::open(int reqLength)
{
    m_headerLength = modbus_get_header_length(m_ctx);
    m_tcp = m_headerLength == TCP_HEADER_LENGTH;
    if (!m_tcp && m_headerLength != RTU_HEADER_LENGTH)
        return fail(EINVAL);
    m_fd = modbus_get_socket(m_ctx);
    if (m_fd < 0)
        return fail(EBADF);
    m_pduLength = std::size_t(reqLength) - 1;
    if (m_pduLength > framing::MAX_PDU_SIZE)
        return fail(EMBMDATA);
    takeRecord();
    std::uint32_t sec = 0;
    std::uint32_t usec = 0;
    modbus_get_response_timeout(m_ctx, &sec, &usec);
    m_responseTimeout = timeout(sec, usec);
    modbus_get_byte_timeout(m_ctx, &sec, &usec);
    m_byteTimeout = timeout(sec, usec);
    return 0;
}

void Exchange::takeRecord()
{
    std::lock_guard<std::mutex> lock(recordsMutex());
    ContextRecord &record = records()[m_ctx];
    m_steppers = record.steppers;
    m_transactionId = ++record.transactionId;
}

int Exchange::sendRequest()
{
    // TCP request: [transaction id hi, lo] [protocol 0, 0] [length hi, lo] [unit] [PDU...]
    // RTU request: [slave] [PDU...] [CRC lo, CRC hi]
    const std::vector<std::uint8_t> frame =
        m_tcp ? framing::buildTcpAdu(m_transactionId, m_req[0], m_req + 1, m_pduLength)
              : framing::buildRtuAdu(m_req[0], m_req + 1, m_pduLength);
    // Whatever waits in the input belongs to an earlier exchange.
    modbus::user_tr::flush(m_ctx);
    const Clock::time_point sent = Clock::now();
    if (writeAll(m_fd, m_tcp, frame.data(), frame.size(), sent + m_responseTimeout) == -1)
        return -1;
    if (m_tcp)
        noteSent(sent);
    m_reader.emplace(m_fd, m_tcp, Clock::now() + m_responseTimeout, m_byteTimeout);
    return 0;
}

void Exchange::noteSent(Clock::time_point at)
{
    std::lock_guard<std::mutex> lock(recordsMutex());
    records()[m_ctx].sent[m_transactionId % SENT_KEPT] = {m_transactionId, at};
}

int Exchange::read(std::size_t n)
{
    const int rc = m_reader->read(m_buffer + m_received, int(n));
    m_frameBytes = m_received + std::size_t(m_reader->lastRead());
    if (rc == -1)
        return -1;
    m_received += n;
    return 0;
}

int Exchange::readHeader()
{
    if (!m_tcp)
        return read(RTU_HEADER_LENGTH);
    for (;;) {
        m_frameSize = 0;
        const int rc = m_reader->read(m_buffer, TCP_HEADER_LENGTH);
        m_frameBytes = std::size_t(m_reader->lastRead());
        if (rc == -1)
            return -1;
        const framing::MbapHeader header = framing::parseMbap(m_buffer);
        if (!framing::isValidMbap(header))
            return fail(EMBBADDATA);
        m_frameSize = TCP_HEADER_LENGTH - 1 + header.length;
        if (header.transactionId == m_transactionId) {
            m_mbapLength = header.length;
            m_received = TCP_HEADER_LENGTH;
            return 0;
        }
        // The answer to an earlier request that timed out: skip it whole and wait on.
        noteLateAnswer(m_ctx, header.transactionId);
        std::uint8_t stale[framing::MAX_PDU_SIZE];
        const int staleRc = m_reader->read(stale, header.length - 1);
        m_frameBytes += std::size_t(m_reader->lastRead());
        if (staleRc == -1)
            return -1;
        m_reader->restartFrame();
    }
}

// An exception response carries one byte after its function code; otherwise the steppers
// tell, stage by stage, how many bytes follow, and for a standard function code its own rule.
int Exchange::readBody()
{
    if (read(1) == -1)
        return -1;
    const std::uint8_t functionCode = m_req[1];
    const std::uint8_t answeredCode = m_buffer[m_headerLength];
    m_exception = answeredCode == (functionCode | framing::EXCEPTION_BIT);
    if (!m_exception && answeredCode != functionCode)
        return fail(EMBBADDATA);
    if (m_exception)
        return read(1);
    return framing::isUserFunction(functionCode) ? readSteps() : readByRule();
}

int Exchange::checkGrowth(std::size_t pduAfter) const
{
    if (pduAfter > framing::MAX_PDU_SIZE || pduAfter > m_rspRoom)
        return fail(EMBMDATA);
    if (m_tcp && 1 + pduAfter > m_mbapLength)
        return fail(EMBBADDATA);
    return 0;
}

int Exchange::readSteps()
{
    for (const modbus_rsp_stepper_t stepper : m_steppers) {
        const int step = stepper(std::uint8_t(m_headerLength), m_buffer);
        if (step < 0)
            return fail(EMBBADDATA);
        if (checkGrowth(pduReceived() + std::size_t(step)) == -1 || read(std::size_t(step)) == -1)
            return -1;
    }
    return 0;
}

// The frame so far tells how long it is (for 3, 4 and 23 through its byte count); the MBAP
// length is checked against that, never trusted for it.
int Exchange::readByRule()
{
    for (;;) {
        const std::size_t need = framing::responsePduSize(m_buffer + m_headerLength, pduReceived());
        if (need == 0)
            return fail(EMBBADDATA); // a function whose answer has no known length
        if (need <= pduReceived())
            return 0;
        if (checkGrowth(need) == -1 || read(need - pduReceived()) == -1)
            return -1;
    }
}

// TCP: the MBAP length must cover exactly what was read, and the unit id be the one asked, as on
// RTU the slave address: a gateway's 0 or 255 is another device unless the request went there.
// RTU: the CRC, then the slave.
int Exchange::checkTail()
{
    if (m_tcp) {
        if (m_mbapLength != 1 + pduReceived())
            return fail(EMBBADDATA);
        return m_buffer[TCP_HEADER_LENGTH - 1] == m_req[0] ? 0 : fail(EMBBADSLAVE);
    }
    if (read(checksumLength()) == -1)
        return -1;
    if (!framing::checkCrc(m_buffer, m_received))
        return fail(EMBBADCRC);
    if (m_buffer[0] != m_req[0])
        return fail(EMBBADSLAVE);
    m_received -= checksumLength();
    return 0;
}

int Exchange::deliver(std::uint8_t *rsp) const
{
    if (m_exception) {
        const int code = m_buffer[m_headerLength + 1];
        return fail(code < 12 ? MODBUS_ENOBASE + code : EMBBADEXC);
    }
    if (pduReceived() > m_rspRoom)
        return fail(EMBMDATA);
    std::copy(m_buffer + m_headerLength, m_buffer + m_headerLength + pduReceived(), rsp);
    return int(pduReceived());
}

void Exchange::keepCutFrame() const
{
    const bool cut = m_frameSize == 0 ? m_frameBytes > 0 && m_frameBytes < TCP_HEADER_LENGTH
                                      : m_frameBytes < m_frameSize;
    struct stat st;
    if (!m_tcp || !cut || ::fstat(m_fd, &st) != 0)
        return;
    CutFrame frame;
    frame.socket = st.st_ino;
    frame.header.assign(m_buffer,
                        m_buffer + std::min<std::size_t>(m_frameBytes, TCP_HEADER_LENGTH));
    frame.owed = m_frameSize == 0 ? 0 : m_frameSize - m_frameBytes;
    std::lock_guard<std::mutex> lock(recordsMutex());
    records()[m_ctx].cut = std::move(frame);
}

// One piece of what comes within the deadline, at most `n` bytes, into dst (nullptr: dropped).
// Returns its size, 0 on a time-out, -1 when the connection failed. One piece per call: the
// caller sets the next gap's deadline.
int readPiece(int fd, std::uint8_t *dst, std::size_t n, Clock::time_point deadline)
{
    std::uint8_t sink[256];
    for (;;) {
        const int ready = waitFor(fd, POLLIN, deadline);
        if (ready <= 0)
            return ready;
        const ssize_t got = ::recv(fd, dst ? dst : sink, dst ? n : std::min(n, sizeof sink), 0);
        if (got > 0)
            return int(got);
        if (got == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            return -1;
    }
}

// The rest of a cut answer, as it comes: each piece within a response time-out of the last, all
// of it within CUT_ROUNDS of them. Returns the bytes dropped.
int dropRest(int fd, CutFrame cut, std::chrono::microseconds gap)
{
    const Clock::time_point giveUp = Clock::now() + CUT_ROUNDS * gap;
    int dropped = 0;
    const auto piece = [&](std::uint8_t *dst, std::size_t n) {
        const int got = readPiece(fd, dst, n, std::min(Clock::now() + gap, giveUp));
        if (got > 0)
            dropped += got;
        return got;
    };
    while (cut.header.size() < std::size_t(TCP_HEADER_LENGTH)) {
        std::uint8_t bytes[TCP_HEADER_LENGTH];
        const int got = piece(bytes, TCP_HEADER_LENGTH - cut.header.size());
        if (got <= 0)
            return dropped;
        cut.header.insert(cut.header.end(), bytes, bytes + got);
        if (cut.header.size() == std::size_t(TCP_HEADER_LENGTH)) {
            const framing::MbapHeader header = framing::parseMbap(cut.header.data());
            if (!framing::isValidMbap(header))
                return dropped; // no frame after all: the flush drops what is there
            cut.owed = header.length - 1u;
        }
    }
    while (cut.owed > 0) {
        const int got = piece(nullptr, cut.owed);
        if (got <= 0)
            return dropped;
        cut.owed -= std::size_t(got);
    }
    return dropped;
}

} // namespace

int modbus::user_tr::flush(modbus_t *ctx)
{
    std::optional<CutFrame> cut;
    {
        std::lock_guard<std::mutex> lock(recordsMutex());
        const auto found = records().find(ctx);
        if (found != records().end())
            cut = std::exchange(found->second.cut, std::nullopt);
    }
    const int fd = modbus_get_socket(ctx);
    struct stat st;
    int dropped = 0;
    if (cut && fd >= 0 && ::fstat(fd, &st) == 0 && st.st_ino == cut->socket) {
        std::uint32_t sec = 0;
        std::uint32_t usec = 0;
        modbus_get_response_timeout(ctx, &sec, &usec);
        dropped = dropRest(fd, std::move(*cut), timeout(sec, usec));
    }
    const int flushed = modbus_flush(ctx);
    return flushed < 0 ? flushed : dropped + flushed;
}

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

modbus::user_tr::LateAnswers modbus::user_tr::takeLateAnswers(modbus_t *ctx)
{
    std::lock_guard<std::mutex> lock(recordsMutex());
    const auto found = records().find(ctx);
    if (found == records().end())
        return {};
    return std::exchange(found->second.late, {});
}

int modbus_perform_user_tr(modbus_t *ctx, const std::uint8_t *req, int req_length,
                           std::uint8_t *rsp, int rsp_room)
{
    if (!ctx || !req || req_length < 2 || rsp_room < 0 || (rsp_room > 0 && !rsp))
        return fail(EINVAL);
    Exchange exchange(ctx, req, std::size_t(rsp_room));
    if (exchange.open(req_length) == -1 || exchange.sendRequest() == -1)
        return -1;
    if (exchange.readHeader() == -1 || exchange.readBody() == -1 || exchange.checkTail() == -1) {
        const int failure = errno;
        exchange.keepCutFrame();
        return fail(failure);
    }
    return exchange.deliver(rsp);
}
