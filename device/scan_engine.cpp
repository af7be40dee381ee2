/*
 * Probes a list of Modbus addresses over serial line settings or one TCP connection and sorts each
 * outcome into findings, dubious answers or silence. run() builds a Scan, which opens a Line, puts
 * the questions an AddressProbe still has, and passes each classified reply back to the probe
 * until its verdict is settled. Serial probing is strictly one exchange at a time, while TCP keeps
 * a window of probes outstanding, matched by transaction id. Both paths share m_summary: setting
 * its end to something other than Completed is what makes the loops stop. All of it, observer
 * calls included, happens on the calling thread.
 */
#include "device/scan_engine.h"

#include "modbus/error_text.h"
#include "modbus/framing.h"
#include "modbus/port_claim.h"
#include "modbus/serial_ports.h"

#include <QByteArray>
#include <QCoreApplication>

#include <modbus.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <thread>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace device::scan {

namespace {

namespace fr = modbus::framing;
using Clock = std::chrono::steady_clock;

// Waits until the descriptor is readable or the deadline passes; true when readable.
bool waitReadable(int fd, Clock::time_point deadline)
{
    // The time left is worked out afresh on each pass, so a wait interrupted by a signal goes on
    // to the same deadline instead of starting over.
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        // ppoll() takes seconds and nanoseconds, finer than the whole milliseconds of poll():
        // 1,500,000 microseconds left become 1 s and 500,000,000 ns.
        const timespec timeout{static_cast<time_t>(left.count() / 1000000),
                               static_cast<long>(left.count() % 1000000) * 1000};
        pollfd p{fd, POLLIN, 0};
        const int ready = ::ppoll(&p, 1, &timeout, nullptr);
        // A hang-up or an error on the descriptor counts as readable too; the read that follows
        // then reports it.
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// Sends the whole buffer however many calls it takes. When a call fails, errno still holds the
// reason on return, and the callers read it before anything else can change it.
bool writeAll(int fd, bool socket, const std::vector<std::uint8_t> &bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; without it
        // SIGPIPE would by default end the process. send() works on sockets only, hence write()
        // for the serial port.
        const ssize_t n = socket
                              ? ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL)
                              : ::write(fd, bytes.data() + sent, bytes.size() - sent);
        if (n < 0 && errno == EINTR)
            continue;
        // The output buffer is full: wait up to 100 ms for room, then try again whatever poll()
        // said.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        if (n <= 0)
            return false;
        sent += std::size_t(n);
    }
    return true;
}

// The port or connection of the scan: libmodbus opens it and sets the line up, the scan then
// reads and writes its descriptor itself, to see every byte that comes. A serial port is held
// as the client's worker holds it: no other program sends on the line meanwhile.
class Line
{
public:
    Line() = default;
    ~Line() { close(); }
    // The context is freed by the destructor, so a copy would free it a second time.
    Line(const Line &) = delete;
    Line &operator=(const Line &) = delete;

    bool open(const modbus::Settings &link, const std::optional<LineSetting> &line, QString *error);
    int fd() const { return m_context ? modbus_get_socket(m_context) : -1; }

private:
    void close();
    bool fail(const modbus::Settings &link, const modbus::Error &error, QString *text);

    modbus_t *m_context = nullptr;
    modbus::PortClaim m_claim;
    bool m_serial = false;
};

// A line setting selects the serial port, nullopt the TCP connection. `error` must not be null, as
// each failure writes its text there.
bool Line::open(const modbus::Settings &link, const std::optional<LineSetting> &line,
                QString *error)
{
    // Must come before m_serial is changed: close() reads it to know whether a claim goes with the
    // old connection.
    close();
    m_serial = line.has_value();
    if (m_serial) {
        const QByteArray device = modbus::serialDevice(link.serialPort);
        // The claim is taken before the port is opened, so a port that cannot be claimed is never
        // touched.
        const modbus::Error claimed = m_claim.take(device);
        if (claimed.errnum != 0)
            return fail(link, claimed, error);
        m_context = modbus_new_rtu(device.constData(), line->baud, line->parity, 8, line->stopBits);
    } else {
        m_context = modbus_new_tcp_pi(modbus::tcpHost(link.tcpAddress).constData(),
                                      QByteArray::number(link.tcpPort).constData());
    }
    if (!m_context || modbus_connect(m_context) != 0) {
        // errno is saved first, because the calls inside close() may overwrite it.
        const modbus::Error failed{errno, modbus::ErrorSource::Connection};
        close();
        return fail(link, failed, error);
    }
    if (m_serial) {
        modbus::LineModes modes;
        m_claim.hold(fd(), false, modes);
    }
    return true;
}

void Line::close()
{
    // The claim is released while the descriptor is still open; after modbus_free() there would be
    // none to hand over.
    if (m_serial)
        m_claim.release(fd());
    if (m_context) {
        modbus_close(m_context);
        modbus_free(m_context);
    }
    // close() runs again from the destructor or the next open(); the null keeps it from freeing
    // the context twice.
    m_context = nullptr;
}

// Gives false in every case, so that open() can report and return in one statement. A detail the
// error carries wins over the general text made from its number.
bool Line::fail(const modbus::Settings &link, const modbus::Error &error, QString *text)
{
    *text = !error.detail.isEmpty()
                ? error.detail
                : QCoreApplication::translate("device::scan", "не удалось открыть %1: %2")
                      .arg(modbus::connectionStr(link), modbus::errnumMeaning(error.errnum));
    return false;
}

// The state of one scan, meant for a single run(). Request, observer and cancel flag are held by
// reference and must outlive it.
class Scan
{
public:
    Scan(const Request &request, Observer &observer, const std::atomic<bool> &cancelled)
        : m_request(request), m_observer(observer), m_cancelled(cancelled),
          m_tcp(request.link.connectionType == modbus::ConnectionType::Tcp)
    {}

    Summary run();

private:
    void scanLine(std::size_t index);
    void probeOnLine(std::uint8_t address, const LineSetting &line);
    Reply exchange(int fd, std::uint8_t slave, Question question, const LineSetting &line);
    std::vector<std::uint8_t> readFrame(int fd, Clock::time_point deadline);
    void keepSilence(const LineSetting &line);

    void scanTcp();
    bool sendTcp(int fd, AddressProbe &probe, std::uint16_t &transactionId);
    bool readTcp(int fd, std::vector<std::uint8_t> &input);

    void report(const AddressProbe &probe, const std::optional<LineSetting> &line);
    void progress(std::size_t settingIndex, const std::optional<LineSetting> &line,
                  std::uint8_t address);
    double secondsLeft(std::size_t settingIndex) const;
    // Completed doubles as "nothing has ended the scan yet"; fail() and report() replace it.
    bool stopping() const { return m_summary.end != Summary::End::Completed || m_cancelled; }
    void fail(const QString &error);

    const Request &m_request;
    Observer &m_observer;
    const std::atomic<bool> &m_cancelled;
    const bool m_tcp;
    Summary m_summary;
    Clock::time_point m_start;
    std::optional<Clock::time_point> m_lastFrameEnd;
    int m_idsDone = 0; // ids whose verdict is in
};

Summary Scan::run()
{
    m_start = Clock::now();
    if (m_tcp) {
        scanTcp();
    } else {
        for (std::size_t i = 0; i < m_request.lines.size() && !stopping(); ++i)
            scanLine(i);
    }
    // A scan that had already failed or stopped by itself keeps that reason, even if it was
    // cancelled as well.
    if (m_cancelled && m_summary.end == Summary::End::Completed)
        m_summary.end = Summary::End::Cancelled;
    // A mark set by report() during the scan stays; otherwise the findings are judged once more,
    // now with the number of ids that got a verdict.
    m_summary.gateway =
        m_summary.gateway || (m_tcp && looksLikeGateway(m_summary.findings, m_idsDone));
    m_summary.elapsedS = std::chrono::duration<double>(Clock::now() - m_start).count();
    return m_summary;
}

void Scan::fail(const QString &error)
{
    m_summary.end = Summary::End::Failed;
    m_summary.error = error;
}

// Called before the address is counted, so probesDone leaves out the one about to be asked. With 3
// settings and 247 addresses probesTotal is 741.
void Scan::progress(std::size_t settingIndex, const std::optional<LineSetting> &line,
                    std::uint8_t address)
{
    Progress p;
    p.settingIndex = int(settingIndex);
    p.settingCount = m_tcp ? 1 : int(m_request.lines.size());
    p.line = line;
    p.address = address;
    p.probesDone = m_summary.probes;
    p.probesTotal = p.settingCount * int(m_request.addresses.size());
    p.elapsedS = std::chrono::duration<double>(Clock::now() - m_start).count();
    p.leftS = secondsLeft(settingIndex);
    m_observer.progressed(p);
}

// As if every probe still to come waited its whole time-out: what a bus without devices takes.
double Scan::secondsLeft(std::size_t settingIndex) const
{
    // Probes are counted across all settings, so those of the earlier ones are taken off: with 247
    // addresses, 300 probes done and setting 1 running, 53 are done here and 194 remain.
    const std::size_t perSetting = m_request.addresses.size();
    const std::size_t doneHere = std::size_t(m_summary.probes) - settingIndex * perSetting;
    if (m_tcp) {
        const auto timeout = probeTimeout(Question::Identity, std::nullopt, m_request.timing);
        const double rounds = double(perSetting - doneHere) / TCP_WINDOW;
        return rounds * std::chrono::duration<double>(timeout).count();
    }
    double left = 0;
    for (std::size_t i = settingIndex; i < m_request.lines.size(); ++i) {
        const auto timeout = probeTimeout(Question::Identity, m_request.lines[i], m_request.timing);
        const std::size_t count = i == settingIndex ? perSetting - doneHere : perSetting;
        left += double(count) * std::chrono::duration<double>(timeout).count();
    }
    return left;
}

void Scan::report(const AddressProbe &probe, const std::optional<LineSetting> &line)
{
    // Silent and dubious ids count too: this is the number of verdicts, not of devices.
    ++m_idsDone;
    switch (probe.verdict) {
    case AddressProbe::Verdict::Pending:
    case AddressProbe::Verdict::Absent:
        return;
    case AddressProbe::Verdict::Dubious: {
        const Dubious dubious{line, probe.address, probe.identity.bytes};
        m_summary.dubious.push_back(dubious);
        m_observer.dubiousFound(dubious);
        return;
    }
    case AddressProbe::Verdict::Present:
        break;
    }
    const Finding finding = Finding::of(probe, line);
    m_summary.findings.push_back(finding);
    m_observer.found(finding);
    // Only a present device ends the scan here; a dubious answer has returned above and lets it go
    // on.
    if (m_request.stopAtFirst)
        m_summary.end = Summary::End::FirstFound;
    else if (m_tcp && looksLikeGateway(m_summary.findings, 0)) {
        // Enough of the same: more of it would list one device under every address.
        m_summary.gateway = true;
        m_summary.end = Summary::End::Gateway;
    }
}

// ---- serial line: one setting after the other, one address after the other ----

void Scan::scanLine(std::size_t index)
{
    const LineSetting &line = m_request.lines[index];
    QString error;
    Line port;
    // A port that does not open ends the whole scan, not just this setting. `port` is local, so it
    // is closed on every way out, before the next setting opens it again.
    if (!port.open(m_request.link, line, &error)) {
        fail(error);
        return;
    }
    // The silence is owed only after a frame on this opening of the port.
    m_lastFrameEnd.reset();
    const int fd = port.fd();
    for (const std::uint8_t address : m_request.addresses) {
        if (stopping())
            return;
        progress(index, line, address);
        AddressProbe probe;
        probe.address = address;
        // One address may take several exchanges, as take() decides whether a further question is
        // needed. Cancelling is noticed between exchanges, so the one under way runs to its answer
        // or time-out; an address left pending is counted but not reported.
        while (probe.verdict == AddressProbe::Verdict::Pending && !m_cancelled)
            probe.take(exchange(fd, address, probe.question, line), m_request.link.connectionType);
        ++m_summary.probes;
        if (probe.verdict != AddressProbe::Verdict::Pending)
            report(probe, line);
    }
}

// The line keeps 3.5 characters of silence after a frame before the next request begins.
void Scan::keepSilence(const LineSetting &line)
{
    if (!m_lastFrameEnd)
        return;
    // Rounded up, so that the pause is never short: at 9600 baud and 10 bits a character, 3.5
    // characters are 35 bits, about 3.65 ms.
    const auto due = *m_lastFrameEnd
                     + std::chrono::ceil<std::chrono::microseconds>(
                         fr::lineTime(line.format(), fr::RTU_SILENCE_CHARACTERS));
    if (Clock::now() < due)
        std::this_thread::sleep_until(due);
}

Reply Scan::exchange(int fd, std::uint8_t slave, Question question, const LineSetting &line)
{
    keepSilence(line);
    // Whatever waits in the input came after an earlier probe gave up on it.
    int pending = 0;
    // Has to be asked before the flush empties the queue. Whatever its length, the leftover counts
    // as one late answer; left in place, it would be read as the start of this reply.
    if (::ioctl(fd, FIONREAD, &pending) == 0 && pending > 0)
        ++m_summary.lateAnswers;
    ::tcflush(fd, TCIFLUSH);
    const std::vector<std::uint8_t> pdu = requestPdu(question);
    // [slave, PDU..., CRC lo, CRC hi]
    const Clock::time_point deadline =
        Clock::now() + probeTimeout(question, line, m_request.timing);
    // The deadline was set before the write, so the time-out covers sending the request as well as
    // waiting for the answer.
    if (!writeAll(fd, false, fr::buildRtuAdu(slave, pdu.data(), pdu.size()))) {
        // Taken before the text is made: a translation may leave errno changed.
        const int failed = errno;
        fail(QCoreApplication::translate("device::scan", "запись в порт не удалась: %1")
                 .arg(modbus::errnumMeaning(failed)));
        return {};
    }
    const std::vector<std::uint8_t> frame = readFrame(fd, deadline);
    // Set after a time-out too, so the next request keeps its distance from whatever ended the
    // reading.
    m_lastFrameEnd = Clock::now();
    const Reply reply = classifyRtu(frame, slave, functionCode(question));
    if (reply.kind == Reply::Kind::Late)
        ++m_summary.lateAnswers;
    return reply;
}

// Reads until the bytes make a whole frame by its length rules, or the deadline passes: noise
// is read to the deadline, so that none of it is left for the next probe.
std::vector<std::uint8_t> Scan::readFrame(int fd, Clock::time_point deadline)
{
    std::vector<std::uint8_t> frame;
    std::uint8_t buffer[fr::MAX_RTU_ADU_SIZE];
    while (waitReadable(fd, deadline)) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            break;
        // Past this size bytes are still read but no longer kept, so steady noise is drained
        // without the buffer growing beyond five times the largest frame.
        if (frame.size() < 4 * fr::MAX_RTU_ADU_SIZE)
            frame.insert(frame.end(), buffer, buffer + n);
        // The size must match exactly and the CRC must hold. A 25-byte answer arriving as 10 and
        // then 15 bytes ends the loop on the second read; with one stray byte before or after it,
        // reading normally goes on to the deadline.
        const std::size_t need = fr::rtuResponseSize(frame.data(), frame.size());
        if (need != 0 && need == frame.size() && fr::checkCrc(frame.data(), frame.size()))
            break;
    }
    return frame;
}

// ---- TCP: unit ids over one connection, several probes out at once ----

void Scan::scanTcp()
{
    // Each turn of the main loop fills the window, waits until input comes or the earliest
    // deadline passes, settles the complete frames, and only then expires overdue probes, so an
    // answer already read is not lost to its time-out.
    QString error;
    Line connection;
    if (!connection.open(m_request.link, std::nullopt, &error)) {
        fail(error);
        return;
    }
    const int fd = connection.fd();
    struct Outstanding
    {
        AddressProbe probe;
        Clock::time_point deadline;
    };
    std::map<std::uint16_t, Outstanding> out; // by transaction id
    std::uint16_t transactionId = 0;
    std::size_t next = 0;
    // Kept across reads: TCP is a byte stream, and one read may end in the middle of a frame or
    // bring several.
    std::vector<std::uint8_t> input;
    const auto resolve = [&](std::map<std::uint16_t, Outstanding>::iterator at,
                             const Reply &reply) {
        // Moved out first, since erasing makes `at` invalid.
        Outstanding entry = std::move(at->second);
        out.erase(at);
        entry.probe.take(reply, modbus::ConnectionType::Tcp);
        if (entry.probe.verdict != AddressProbe::Verdict::Pending) {
            report(entry.probe, std::nullopt);
            return;
        }
        // A further question goes out under a new id, so a late answer to the previous one finds
        // no entry and cannot be mistaken for this one's. The address keeps its place in the
        // window and is not counted as another probe.
        std::uint16_t id = transactionId;
        if (!stopping() && sendTcp(fd, entry.probe, id)) {
            transactionId = id;
            entry.deadline =
                Clock::now() + probeTimeout(entry.probe.question, std::nullopt, m_request.timing);
            out.emplace(id, std::move(entry));
        }
    };
    while (!stopping()) {
        while (int(out.size()) < TCP_WINDOW && next < m_request.addresses.size()) {
            AddressProbe probe;
            probe.address = m_request.addresses[next++];
            progress(0, std::nullopt, probe.address);
            ++m_summary.probes;
            std::uint16_t id = transactionId;
            // sendTcp() has already recorded the failure.
            if (!sendTcp(fd, probe, id))
                return;
            transactionId = id;
            out.emplace(id, Outstanding{probe, Clock::now()
                                                   + probeTimeout(Question::Identity, std::nullopt,
                                                                  m_request.timing)});
        }
        // Nothing is outstanding even after filling the window: every address has been asked and
        // settled, the normal end.
        if (out.empty())
            return;
        // The map is ordered by id, not by deadline, and time-outs may differ between questions,
        // so all entries are looked at.
        Clock::time_point earliest = out.begin()->second.deadline;
        for (const auto &entry : out)
            earliest = std::min(earliest, entry.second.deadline);
        // Running out of time is no failure here; it falls through to the sweep that expires
        // probes.
        if (waitReadable(fd, earliest) && !readTcp(fd, input))
            return;
        // [transaction id, protocol 0, length, unit id] [PDU]; see modbus/framing.h
        while (input.size() >= fr::MBAP_SIZE && !stopping()) {
            const fr::MbapHeader header = fr::parseMbap(input.data());
            // With a bad header the start of the next frame is unknown, so the stream cannot be
            // picked up again.
            if (!fr::isValidMbap(header)) {
                fail(QCoreApplication::translate("device::scan", "%1 отвечает не по Modbus TCP")
                         .arg(modbus::connectionStr(m_request.link)));
                return;
            }
            // The length field counts the unit id and the PDU, and the 7-byte header already
            // includes the unit id, hence the minus one: a length of 6 makes 7 - 1 + 6 = 12 bytes,
            // 5 of them PDU.
            const std::size_t size = fr::MBAP_SIZE - 1 + header.length;
            if (input.size() < size)
                break;
            const std::vector<std::uint8_t> pdu(input.begin() + fr::MBAP_SIZE,
                                                input.begin() + std::ptrdiff_t(size));
            // Taken off before the lookup, so frames that match no probe are consumed too.
            input.erase(input.begin(), input.begin() + std::ptrdiff_t(size));
            const auto at = out.find(header.transactionId);
            if (at == out.end()) {
                ++m_summary.lateAnswers;
                continue;
            }
            // An answer from another unit id is not this one's: it waits on, to its time-out.
            if (header.unitId != at->second.probe.address)
                continue;
            resolve(at, classifyPdu(pdu, functionCode(at->second.probe.question)));
        }
        // Read once for the whole sweep: a follow-up question that resolve() sends during it gets
        // a later deadline and is not expired in the same pass.
        const Clock::time_point now = Clock::now();
        for (auto at = out.begin(); at != out.end() && !stopping();) {
            // Advanced before resolve() erases the entry; the other iterators of a std::map stay
            // valid through erasing and inserting.
            const auto current = at++;
            if (current->second.deadline <= now)
                resolve(current, Reply{});
        }
    }
}

bool Scan::sendTcp(int fd, AddressProbe &probe, std::uint16_t &transactionId)
{
    const std::vector<std::uint8_t> pdu = requestPdu(probe.question);
    // The id after 65535 wraps to 0, which is skipped, so 1 follows. The callers pass a copy and
    // adopt it only when the send succeeded.
    ++transactionId;
    if (transactionId == 0)
        transactionId = 1;
    if (writeAll(fd, true, fr::buildTcpAdu(transactionId, probe.address, pdu.data(), pdu.size())))
        return true;
    const int failed = errno;
    fail(QCoreApplication::translate("device::scan", "связь с %1 прервалась: %2")
             .arg(modbus::connectionStr(m_request.link), modbus::errnumMeaning(failed)));
    return false;
}

// Appends what one recv() gives; anything beyond the buffer keeps the socket readable for the next
// turn. True also when there was nothing to read, false only once the connection is lost and
// fail() has been told.
bool Scan::readTcp(int fd, std::vector<std::uint8_t> &input)
{
    std::uint8_t buffer[4096];
    // MSG_DONTWAIT keeps a false wake-up from blocking the loop past the probes' deadlines.
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
        input.insert(input.end(), buffer, buffer + n);
        return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
        return true;
    const int failed = errno;
    // Zero bytes mean that the other side closed the connection; errno says nothing about that, so
    // it gets its own text.
    fail(QCoreApplication::translate("device::scan", "связь с %1 прервалась: %2")
             .arg(modbus::connectionStr(m_request.link),
                  n == 0 ? QCoreApplication::translate("device::scan", "соединение закрыто")
                         : modbus::errnumMeaning(failed)));
    return false;
}

} // namespace

// Reckons one identity time-out per address, as secondsLeft() does. On a serial port 247 addresses
// at time-outs of 0.5 s and 0.2 s for two settings give 123.5 + 49.4 = 172.9 s.
double worstCaseSeconds(const Request &request)
{
    const auto seconds = [&request](const std::optional<LineSetting> &line) {
        return std::chrono::duration<double>(probeTimeout(Question::Identity, line, request.timing))
            .count();
    };
    const double addresses = double(request.addresses.size());
    // The line settings play no part over TCP. A last round that is only partly filled still waits
    // a full time-out, hence the rounding up.
    if (request.link.connectionType == modbus::ConnectionType::Tcp)
        return std::ceil(addresses / TCP_WINDOW) * seconds(std::nullopt);
    double total = 0;
    for (const LineSetting &line : request.lines)
        total += addresses * seconds(line);
    return total;
}

// Blocks until the scan ends. `cancelled` is atomic so that another thread can set it meanwhile,
// and a fresh Scan each time carries nothing over from an earlier run.
Summary run(const Request &request, Observer &observer, const std::atomic<bool> &cancelled)
{
    Scan scan(request, observer, cancelled);
    return scan.run();
}

} // namespace device::scan
