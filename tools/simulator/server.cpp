#include "tools/simulator/server.h"

#include "modbus/framing.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace sim {
namespace {

namespace fr = modbus::framing;

// A pause this long ends whatever frame was in progress: a truncated frame is dropped and the
// next request starts clean. Far above the RTU inter-frame gap (4 ms at 9600 baud) so that
// USB adapters and loaded machines that split frames do not cut them, and far below a client's
// 250 ms time-out so that its retry is framed on its own.
constexpr std::int64_t FRAME_GAP_US = 100000;
constexpr std::int64_t LATE_US = 400000;
constexpr std::int64_t US_PER_MS = 1000;
constexpr std::size_t MAX_QUEUED_ANSWERS = 64;
constexpr std::size_t MAX_CLIENTS = 32;
// A connection without a request for this long is a master that went away without closing it
// (killed, or behind a dead link): it gives way when a new one finds every place taken.
constexpr std::int64_t IDLE_CLOSE_US = 10 * 1000000;
// How long before a paced answer falls due the loop stops sleeping; about what a wake-up on a
// virtual machine is late by.
constexpr std::int64_t PACED_SPIN_US = 200;

std::int64_t nowUs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

std::string errorText(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

// Leaves speed as it was for a rate that is not in the table, which has to hold the same rates as
// isSupportedBaud in options.cpp.
bool speedFor(unsigned baud, speed_t &speed)
{
    static const struct
    {
        unsigned baud;
        speed_t speed;
    } table[] = {{1200, B1200},     {2400, B2400},     {4800, B4800},    {9600, B9600},
                 {19200, B19200},   {38400, B38400},   {57600, B57600},  {115200, B115200},
                 {230400, B230400}, {460800, B460800}, {921600, B921600}};
    for (const auto &row : table)
        if (row.baud == baud) {
            speed = row.speed;
            return true;
        }
    return false;
}

// What a receiver set to another speed or parity makes of a frame: every character shifted by
// a bit, the top bit taken for the stop bit. Never a frame with a good CRC, so never an answer.
void garble(std::vector<std::uint8_t> &frame)
{
    for (std::uint8_t &byte : frame)
        byte = static_cast<std::uint8_t>((byte >> 1) | 0x80);
    if (fr::checkCrc(frame.data(), frame.size()))
        frame.back() ^= 0x01;
}

std::string hexCode(unsigned code)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02X", code);
    return text;
}

// A unit id other than the one asked, by turns: the next one, and the two with which a gateway
// answers for itself (0 and 255). A master must take none of them for the device it asked.
std::uint8_t otherUnit(std::uint8_t asked, unsigned turn)
{
    const std::uint8_t candidates[] = {static_cast<std::uint8_t>(asked + 1), 0, 0xFF};
    for (unsigned i = 0;; ++i) {
        const std::uint8_t unit = candidates[(turn + i) % 3];
        if (unit != asked)
            return unit;
    }
}

} // namespace

Server::Server(const Options &options, Bus &bus) : m_options(options), m_bus(bus) {}

Outcome Server::AbsentTarget::serve(const std::uint8_t *pdu, std::size_t size,
                                    std::vector<std::uint8_t> &response)
{
    Outcome o;
    o.function = size > 0 ? pdu[0] : 0;
    o.exception = GATEWAY_TARGET_FAILED;
    response = fr::buildExceptionPdu(o.function, o.exception);
    return o;
}

Server::~Server()
{
    for (auto &c : m_clients)
        ::close(c->fd);
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    // m_line stays allocated after its descriptor is closed, since its name is still needed for
    // the link below.
    if (m_line)
        ::close(m_line->fd);
    if (m_ptySlaveFd >= 0)
        ::close(m_ptySlaveFd);
    // Leave a link that someone else has pointed elsewhere in the meantime alone.
    if (!m_ptyLink.empty()) {
        char target[256] = {};
        const ssize_t n = ::readlink(m_ptyLink.c_str(), target, sizeof target - 1);
        if (n > 0 && m_line && std::string(target) == m_line->name)
            ::unlink(m_ptyLink.c_str());
    }
}

// Collects its lines and prints them only when all transports are open, so a program waiting for
// "listening on" sees nothing of a start that fails half-way.
bool Server::open(std::string &error)
{
    std::vector<std::string> ready;
    if (m_options.tcpAddress) {
        if (!openTcp(error))
            return false;
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&bound), &length);
        ready.push_back(*m_options.tcpAddress + ":" + std::to_string(ntohs(bound.sin_port)));
    }
    if (m_options.serial) {
        if (m_options.serial->pty) {
            if (!openPty(error))
                return false;
            ready.push_back("pty " + m_ptyLink + " (" + m_line->name + ")");
        } else {
            if (!openSerial(error))
                return false;
            ready.push_back("serial " + m_options.serial->device);
        }
    }
    for (const std::string &line : ready)
        std::printf("listening on %s\n", line.c_str());
    std::fflush(stdout);
    return true;
}

bool Server::openTcp(std::string &error)
{
    const std::string where = *m_options.tcpAddress + ":" + std::to_string(m_options.tcpPort);
    // Non-blocking because acceptClients calls accept until it fails; a blocking socket would stop
    // the whole loop there. Stored in the member at once, so the destructor closes it whatever
    // fails next.
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) {
        error = errorText("cannot listen on " + where);
        return false;
    }
    const int yes = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_options.tcpPort);
    ::inet_pton(AF_INET, m_options.tcpAddress->c_str(), &address.sin_addr);
    if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listenFd, 16) != 0) {
        error = errorText("cannot listen on " + where);
        return false;
    }
    return true;
}

bool Server::openSerial(std::string &error)
{
    const SerialLine &s = *m_options.serial;
    const int fd = ::open(s.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errorText("cannot open " + s.device);
        return false;
    }
    m_line = std::make_unique<Endpoint>();
    m_line->fd = fd;
    m_line->rtu = true;
    m_line->name = s.device;
    termios tio{};
    speed_t speed = B115200;
    speedFor(s.baud, speed);
    if (::tcgetattr(fd, &tio) != 0) {
        error = errorText("cannot open " + s.device + " as a serial line");
        return false;
    }
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    // cfmakeraw has set 8 bits and no parity, so the line's own format must come after it. The
    // fields are cleared first because CSIZE is a mask of several bits and an OR alone could mix
    // two sizes.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag |= s.dataBits == 5 ? CS5 : s.dataBits == 6 ? CS6 : s.dataBits == 7 ? CS7 : CS8;
    if (s.parity != 'N')
        tio.c_cflag |= PARENB | (s.parity == 'O' ? PARODD : 0);
    if (s.stopBits == 2)
        tio.c_cflag |= CSTOPB;
    // With both at 0 a read that finds nothing returns 0 at once, which is why readInput does not
    // take that for the end of a serial line.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        error = errorText("cannot configure " + s.device);
        return false;
    }
    ::tcflush(fd, TCIOFLUSH);
    return true;
}

bool Server::openPty(std::string &error)
{
    const std::string &link = m_options.serial->device;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        error = errorText("cannot open a pseudo-terminal");
        if (master >= 0)
            ::close(master);
        return false;
    }
    m_line = std::make_unique<Endpoint>();
    m_line->fd = master;
    m_line->rtu = true;
    m_line->name = ::ptsname(master);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

    // Holding the other side open keeps the master readable (no hang-up) while no client has
    // the port open. Only raw mode is set: line settings such as parity are the client's to
    // choose, and a pseudo-terminal may refuse to be set to the parity it already has.
    m_ptySlaveFd = ::open(m_line->name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (m_ptySlaveFd < 0 || ::tcgetattr(m_ptySlaveFd, &tio) != 0) {
        error = errorText("cannot open " + m_line->name);
        return false;
    }
    ::cfmakeraw(&tio);
    ::tcsetattr(m_ptySlaveFd, TCSANOW, &tio);

    struct stat st
    {
    };
    // lstat looks at the link itself, so one whose pseudo-terminal is gone is still found and
    // replaced, while a file or directory of that name is left alone.
    if (::lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            error = "cannot create the link " + link + ": a file of that name exists";
            return false;
        }
        ::unlink(link.c_str()); // a link left behind by an earlier run
    }
    if (::symlink(m_line->name.c_str(), link.c_str()) != 0) {
        error = errorText("cannot create the link " + link);
        return false;
    }
    // Set only after the link exists, so the destructor does not remove a name that this run did
    // not create.
    m_ptyLink = link;
    return true;
}

bool Server::run(volatile std::sig_atomic_t &stop, std::string &error)
{
#ifdef __linux__
    // A paced answer falls due to the microsecond; the wait's default slack of 50 us would add
    // to every exchange.
    if (m_options.serial && m_options.serial->lineRate)
        ::prctl(PR_SET_TIMERSLACK, 1000UL);
#endif
    constexpr std::int64_t TICK_US = DeviceModel::TICK_MS * US_PER_MS;
    std::int64_t nextTick = nowUs() + TICK_US;
    sigset_t unblocked;
    sigemptyset(&unblocked);
    while (!stop) {
        const std::int64_t now = nowUs();
        if (now >= nextTick) {
            m_bus.tick();
            nextTick = now + TICK_US;
        }
        std::int64_t wake = nextTick;
        m_nextAnswerUs = std::numeric_limits<std::int64_t>::max();
        if (!runTimers(now, wake, error))
            return false;
        buildPollSet();
        std::int64_t waitUs = std::max<std::int64_t>(0, wake - now);
        // A sleeping process wakes a little late, often by a hundred microseconds or more on a
        // virtual machine, and a line does not: the last stretch before a paced answer is
        // polled without sleeping, so that the answer leaves when its last character would
        // arrive.
        if (m_options.serial && m_options.serial->lineRate && m_nextAnswerUs == wake)
            waitUs = std::max<std::int64_t>(0, waitUs - PACED_SPIN_US);
        const timespec timeout{static_cast<time_t>(waitUs / 1000000),
                               static_cast<long>(waitUs % 1000000) * 1000};
        const int ready = ::ppoll(m_pollSet.data(), m_pollSet.size(), &timeout, &unblocked);
        if (ready < 0 && errno != EINTR) {
            error = errorText("poll failed");
            return false;
        }
        if (ready > 0 && !dispatchReady(nowUs(), error))
            return false;
    }
    return true;
}

// Only a write error can make the line fail here, since closing is set on TCP endpoints alone, so
// errno still belongs to that write.
bool Server::runTimers(std::int64_t now, std::int64_t &wake, std::string &error)
{
    if (m_line && !runTimers(*m_line, now, wake)) {
        error = errorText("cannot write to " + m_line->name);
        return false;
    }
    for (auto client = m_clients.begin(); client != m_clients.end();)
        client = runTimers(**client, now, wake) ? client + 1 : closeClient(client);
    return true;
}

bool Server::runTimers(Endpoint &ep, std::int64_t now, std::int64_t &wake)
{
    // Expiry comes first because the pause can complete a request, and the answer it queues has to
    // count in the wake time below.
    expireInput(ep, now);
    if (!flush(ep, now))
        return false;
    // While the descriptor takes no more data, its POLLOUT ends the wait; a due time already past
    // would only make the loop spin.
    if (!ep.output.empty() && !ep.waitingToWrite) {
        wake = std::min(wake, ep.output.front().dueUs);
        m_nextAnswerUs = std::min(m_nextAnswerUs, ep.output.front().dueUs);
    }
    if (!ep.input.empty() || ep.discarding)
        wake = std::min(wake, ep.lastInputUs + FRAME_GAP_US);
    return true;
}

// m_pollSet and m_pollOwners run in parallel: the same index gives the descriptor and its
// endpoint, and a null owner stands for the listening socket. Both are rebuilt in each pass, as
// clients may have come or gone since.
void Server::buildPollSet()
{
    m_pollSet.clear();
    m_pollOwners.clear();
    if (m_listenFd >= 0) {
        m_pollSet.push_back({m_listenFd, POLLIN, 0});
        m_pollOwners.push_back(nullptr);
    }
    auto watch = [this](Endpoint &ep) {
        // POLLOUT is asked for only when a write was refused; an idle socket is writable nearly
        // all the time and would end each wait at once.
        m_pollSet.push_back({ep.fd, short(POLLIN | (ep.waitingToWrite ? POLLOUT : 0)), 0});
        m_pollOwners.push_back(&ep);
    };
    if (m_line)
        watch(*m_line);
    for (auto &c : m_clients)
        watch(*c);
}

bool Server::dispatchReady(std::int64_t now, std::string &error)
{
    // Closing waits until the loop is over, so no owner in the list is freed while it runs. New
    // clients do not disturb the pointers, as each endpoint is allocated on its own.
    std::vector<Endpoint *> closed;
    for (std::size_t i = 0; i < m_pollSet.size(); ++i) {
        const short events = m_pollSet[i].revents;
        Endpoint *ep = m_pollOwners[i];
        if (events == 0)
            continue;
        if (!ep) {
            acceptClients(now);
            continue;
        }
        if (serveEvents(*ep, events, now))
            continue;
        if (ep == m_line.get()) {
            error = errorText(m_line->name + " failed");
            return false;
        }
        closed.push_back(ep);
    }
    for (Endpoint *ep : closed)
        closeClient(std::find_if(m_clients.begin(), m_clients.end(),
                                 [ep](const auto &c) { return c.get() == ep; }));
    return true;
}

bool Server::serveEvents(Endpoint &ep, short events, std::int64_t now)
{
    bool alive = true;
    if (events & POLLOUT) {
        ep.waitingToWrite = false;
        alive = flush(ep, now);
    }
    if (alive && (events & (POLLIN | POLLHUP | POLLERR)))
        alive = readInput(ep, now);
    return alive;
}

// Frees the endpoint, so its pointer in m_pollOwners is dead until buildPollSet runs again. The
// iterator returned lets runTimers go on with the next client.
Server::Clients::iterator Server::closeClient(Clients::iterator client)
{
    log(**client, "connection closed");
    ::close((*client)->fd);
    return m_clients.erase(client);
}

void Server::acceptClients(std::int64_t now)
{
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        if (!makeRoom(now)) {
            std::fprintf(stderr,
                         "connection refused: %zu connections open, none without a request for "
                         "%lld s\n",
                         m_clients.size(), static_cast<long long>(IDLE_CLOSE_US / 1000000));
            ::close(fd);
            continue;
        }
        const int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        auto ep = std::make_unique<Endpoint>();
        ep->fd = fd;
        ep->name = "tcp" + std::to_string(++m_connections);
        ep->lastInputUs = now;
        ep->lastRequestUs = now;
        log(*ep, "connection opened");
        m_clients.push_back(std::move(ep));
    }
}

bool Server::makeRoom(std::int64_t now)
{
    if (m_clients.size() < MAX_CLIENTS)
        return true;
    const auto idlest =
        std::min_element(m_clients.begin(), m_clients.end(), [](const auto &a, const auto &b) {
            return a->lastRequestUs < b->lastRequestUs;
        });
    const std::int64_t idleUs = now - (*idlest)->lastRequestUs;
    if (idleUs < IDLE_CLOSE_US)
        return false;
    // Said whatever -v says: a master that finds its connection gone should find out why.
    std::fprintf(stderr,
                 "%s: closed after %lld s without a request, to make room for a new "
                 "connection (%zu open)\n",
                 (*idlest)->name.c_str(), static_cast<long long>(idleUs / 1000000),
                 m_clients.size());
    closeClient(idlest);
    return true;
}

bool Server::readInput(Endpoint &ep, std::int64_t now)
{
    std::uint8_t buffer[4096];
    ssize_t n = 0;
    do
        n = ep.rtu ? ::read(ep.fd, buffer, sizeof buffer) : ::recv(ep.fd, buffer, sizeof buffer, 0);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK;
    if (n == 0)
        return ep.rtu; // end of a TCP stream; a serial line has just nothing to say
    // The old pause is judged before the time is renewed; otherwise bytes after a long pause would
    // be added to the truncated frame before it.
    expireInput(ep, now);
    ep.lastInputUs = now;
    // Even dropped bytes have renewed lastInputUs, so discarding ends only after 100 ms without
    // any input.
    if (ep.closing || ep.discarding)
        return true;
    if (ep.input.empty())
        ep.frameStartUs = now;
    ep.input.insert(ep.input.end(), buffer, buffer + n);
    if (ep.rtu)
        frameRtu(ep, now);
    else
        frameTcp(ep, now);
    return true;
}

void Server::expireInput(Endpoint &ep, std::int64_t now)
{
    if (now - ep.lastInputUs < FRAME_GAP_US)
        return;
    ep.discarding = false;
    if (ep.input.empty())
        return;
    // A function code whose frame length is unknown is framed by the pause after it, as a
    // device on a line does; the device then answers that it does not know the function.
    if (ep.rtu && fr::rtuRequestSize(ep.input.data(), ep.input.size()) == 0
        && ep.input.size() >= fr::MIN_RTU_ADU_SIZE
        && fr::checkCrc(ep.input.data(), ep.input.size())) {
        // The frame leaves ep.input before it is served, so the buffer is already empty for the
        // next one. Of a frame of 8 bytes, 5 are the PDU: the slave address and the two CRC bytes
        // go.
        std::vector<std::uint8_t> frame;
        frame.swap(ep.input);
        ep.requestEndUs = ep.frameStartUs + lineUs(double(frame.size()));
        handleRequest(ep, frame[0], 0, frame.data() + 1, frame.size() - 3, now);
        return;
    }
    log(ep, "incomplete frame of " + std::to_string(ep.input.size()) + " bytes dropped");
    ep.input.clear();
}

void Server::frameTcp(Endpoint &ep, std::int64_t now)
{
    // [transaction id, protocol id, length, unit id] then the PDU; see modbus/framing.h
    std::size_t pos = 0;
    while (!ep.closing && ep.input.size() - pos >= fr::MBAP_SIZE) {
        const fr::MbapHeader h = fr::parseMbap(ep.input.data() + pos);
        if (!fr::isValidMbap(h)) {
            log(ep, "malformed MBAP header: input dropped");
            ep.input.clear();
            ep.discarding = true;
            return;
        }
        // The length field counts the unit id, which is also the last byte of the header, hence
        // the 1 taken off. With a 7-byte header and a length of 6, the frame has 12 bytes and its
        // PDU 5.
        const std::size_t total = fr::MBAP_SIZE - 1 + h.length;
        if (ep.input.size() - pos < total)
            break;
        // The PDU points into ep.input, so nothing that handleRequest calls may change that
        // buffer; what was used is erased after the loop.
        handleRequest(ep, h.unitId, h.transactionId, ep.input.data() + pos + fr::MBAP_SIZE,
                      h.length - 1u, now);
        pos += total;
    }
    if (ep.closing)
        ep.input.clear();
    else
        ep.input.erase(ep.input.begin(), ep.input.begin() + static_cast<std::ptrdiff_t>(pos));
}

void Server::frameRtu(Endpoint &ep, std::int64_t now)
{
    // [slave, PDU, CRC lo, CRC hi]; where it ends follows from the function code.
    std::size_t pos = 0;
    while (pos < ep.input.size()) {
        const std::uint8_t *frame = ep.input.data() + pos;
        const std::size_t available = ep.input.size() - pos;
        const std::size_t need = fr::rtuRequestSize(frame, available);
        if (need == 0 && available <= fr::MAX_RTU_ADU_SIZE)
            break; // unknown function: the pause will tell where it ends
        if (need == 0 || need > fr::MAX_RTU_ADU_SIZE) {
            log(ep, "oversized frame: input dropped");
            ep.input.clear();
            ep.discarding = true;
            return;
        }
        if (need > available)
            break;
        if (!fr::checkCrc(frame, need)) {
            // The line was disturbed: nothing up to the next pause can be trusted.
            log(ep, "bad CRC: input dropped");
            ep.input.clear();
            ep.discarding = true;
            return;
        }
        // Frames that came together followed each other on the line.
        ep.requestEndUs = ep.frameStartUs + lineUs(double(need));
        ep.frameStartUs = ep.requestEndUs;
        handleRequest(ep, frame[0], 0, frame + 1, need - 3, now);
        pos += need;
    }
    ep.input.erase(ep.input.begin(), ep.input.begin() + static_cast<std::ptrdiff_t>(pos));
}

Responder *Server::responderFor(const Endpoint &ep, std::uint8_t unit)
{
    if (Responder *device = m_bus.at(unit))
        return device;
    if (ep.rtu || unit == 0)
        return nullptr;
    // Over TCP 255 means "the device at the other end" to a device that is no gateway.
    if (m_options.gateway)
        return &m_absentTarget;
    return unit == 0xFF ? m_bus.first() : nullptr;
}

void Server::handleRequest(Endpoint &ep, std::uint8_t unit, std::uint16_t transactionId,
                           const std::uint8_t *pdu, std::size_t size, std::int64_t now)
{
    ep.lastRequestUs = now;
    const bool broadcast = ep.rtu && unit == 0;
    Responder *target = broadcast ? nullptr : responderFor(ep, unit);
    if (!target && !broadcast) {
        if (m_options.verbose)
            log(ep, "request for slave " + std::to_string(unit) + " ignored");
        return;
    }
    ++m_requests;
    ++ep.requests;
    if (!ep.rtu && m_options.closeAfter && ep.requests >= m_options.closeAfter)
        ep.closing = true;

    const char *unanswered = nullptr;
    const Outcome served = serveWithFaults(target, pdu, size, unanswered);
    if (m_options.verbose)
        logRequest(ep, served, unanswered, broadcast);
    if (unanswered || broadcast)
        return;
    if (ep.output.size() >= MAX_QUEUED_ANSWERS) {
        log(ep, "client does not read its answers: answer dropped");
        return;
    }
    queueAnswer(ep, unit, transactionId, served, now);
}

Outcome Server::serveWithFaults(Responder *target, const std::uint8_t *pdu, std::size_t size,
                                const char *&unanswered)
{
    Outcome served;
    served.function = size > 0 ? pdu[0] : 0;
    const auto forced = m_options.exceptions.find(served.function);
    if (m_options.silentAfter && m_requests > *m_options.silentAfter)
        unanswered = "silent";
    else if (m_options.dropEvery && m_requests % m_options.dropEvery == 0)
        unanswered = "dropped";
    else if (forced != m_options.exceptions.end()) {
        m_response = fr::buildExceptionPdu(served.function, forced->second);
        served.exception = forced->second;
    } else if (target) {
        served = target->serve(pdu, size, m_response);
    } else {
        for (const auto &entry : m_bus.responders())
            served = entry.second->serve(pdu, size, m_response);
    }
    return served;
}

void Server::logRequest(const Endpoint &ep, const Outcome &served, const char *unanswered,
                        bool broadcast) const
{
    std::string text = "fc=" + std::to_string(served.function) + " addr="
                       + std::to_string(served.address) + " count=" + std::to_string(served.count);
    if (served.function == 23)
        text += " write=" + std::to_string(served.writeAddress)
                + " count=" + std::to_string(served.writeCount);
    text += " -> ";
    text += unanswered         ? unanswered
            : served.exception ? "exception " + hexCode(served.exception)
                               : std::string("ok");
    if (broadcast)
        text += " (broadcast: no answer)";
    log(ep, text);
}

// Memory answer: [code] [address hi] [address lo] [N] [N data bytes]
void Server::alterMemoryAnswer(const Outcome &served)
{
    // The PDU is altered before the frame is built around it, so the CRC is computed over the
    // altered bytes and only the content is wrong.
    const bool memory =
        served.function == fr::FC_EEPROM_READ || served.function == fr::FC_EEPROM_WRITE;
    if (!memory || served.exception != 0 || m_response.size() < 4)
        return;
    if (m_options.mismatch) {
        // The carry goes into the high byte: 0x00FF is echoed as 0x0100, and 0xFFFF wraps to 0.
        const std::uint16_t wrong =
            static_cast<std::uint16_t>(((m_response[1] << 8) | m_response[2]) + 1);
        m_response[1] = static_cast<std::uint8_t>(wrong >> 8);
        m_response[2] = static_cast<std::uint8_t>(wrong & 0xFF);
    }
    // The write went to memory as asked; only its echo tells otherwise.
    if (m_options.echoOtherData && served.function == fr::FC_EEPROM_WRITE) {
        for (std::size_t i = 4; i < m_response.size(); ++i)
            m_response[i] = static_cast<std::uint8_t>(m_response[i] + 1);
    }
}

void Server::queueAnswer(Endpoint &ep, std::uint8_t unit, std::uint16_t transactionId,
                         const Outcome &served, std::int64_t now)
{
    alterMemoryAnswer(served);
    ++m_answers;
    const auto every = [this](unsigned n) { return n != 0 && m_answers % n == 0; };
    std::uint8_t from = unit;
    if (every(m_options.wrongSlaveEvery))
        from = unit == 0xFF ? 0xFE : static_cast<std::uint8_t>(unit + 1);

    Endpoint::Answer answer;
    if (ep.rtu) {
        answer.bytes = fr::buildRtuAdu(from, m_response.data(), m_response.size());
        if (every(m_options.corruptCrcEvery))
            answer.bytes.back() ^= 0xFF;
        if (lineSettingDiffers(ep)) {
            garble(answer.bytes);
            log(ep, "the line is set otherwise: answered with noise");
        }
    } else {
        if (every(m_options.wrongUnitEvery))
            from = otherUnit(unit, m_answers / m_options.wrongUnitEvery);
        answer.bytes = fr::buildTcpAdu(transactionId, from, m_response.data(), m_response.size());
    }
    answer.dueUs =
        answerDue(ep, answer.bytes.size(), now) + (every(m_options.lateEvery) ? LATE_US : 0);
    // Answers leave in the order of their requests, a late one holding back those behind it.
    if (!ep.output.empty())
        answer.dueUs = std::max(answer.dueUs, ep.output.back().dueUs);
    ep.output.push_back(std::move(answer));
    if (ep.output.size() == 1 && !ep.waitingToWrite)
        flush(ep, now);
}

bool Server::lineSettingDiffers(const Endpoint &ep) const
{
    if (&ep != m_line.get() || !m_options.serial || !m_options.serial->pty)
        return false;
    termios tio{};
    speed_t own = B115200;
    if (::tcgetattr(ep.fd, &tio) != 0 || !speedFor(m_options.serial->baud, own))
        return false;
    // A pseudo-terminal keeps no parity bit of its own (even parity reads as none), but it keeps
    // odd against not odd, the speed and the stop bits.
    const SerialLine &s = *m_options.serial;
    return ::cfgetospeed(&tio) != own || bool(tio.c_cflag & PARODD) != (s.parity == 'O')
           || bool(tio.c_cflag & CSTOPB) != (s.stopBits == 2);
}

std::int64_t Server::answerDue(const Endpoint &ep, std::size_t answerSize, std::int64_t now)
{
    std::int64_t due = now;
    if (ep.rtu && m_options.serial && m_options.serial->lineRate) {
        // A device on the line hears the request's last character, waits out the silence that
        // ends it, then sends; a pseudo-terminal hands the whole answer over at once, so it goes
        // when its last character would have arrived.
        due = std::max(now, ep.requestEndUs + lineUs(fr::RTU_SILENCE_CHARACTERS)
                                + lineUs(double(answerSize)));
    }
    // Widened before the multiplication, as the largest --delay-ms times 1000 does not fit 32
    // bits. The delay comes on top of the line's time.
    return due + std::int64_t(m_options.delayMs) * US_PER_MS;
}

// Gives 0 without --line-rate, so a request then counts as ended at the moment its first bytes
// were read.
std::int64_t Server::lineUs(double characters) const
{
    if (!m_options.serial || !m_options.serial->lineRate)
        return 0;
    const SerialLine &s = *m_options.serial;
    fr::SerialFormat line;
    line.baud = s.baud;
    line.parity = s.parity;
    line.dataBits = s.dataBits;
    line.stopBits = s.stopBits;
    return std::chrono::duration_cast<std::chrono::microseconds>(fr::lineTime(line, characters))
        .count();
}

// Sends what is due in queue order and stops at the first answer that is not. sentOfFirst keeps
// how much of the front answer is out, so a write that took 5 of 8 bytes goes on with the sixth.
// False means that the endpoint is finished: a write error, or a closing connection with an empty
// queue.
bool Server::flush(Endpoint &ep, std::int64_t now)
{
    while (!ep.output.empty() && !ep.waitingToWrite) {
        Endpoint::Answer &a = ep.output.front();
        if (a.dueUs > now)
            break;
        const std::uint8_t *data = a.bytes.data() + ep.sentOfFirst;
        const std::size_t left = a.bytes.size() - ep.sentOfFirst;
        const ssize_t n =
            ep.rtu ? ::write(ep.fd, data, left) : ::send(ep.fd, data, left, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                ep.waitingToWrite = true;
                return true;
            }
            return false;
        }
        ep.sentOfFirst += static_cast<std::size_t>(n);
        if (ep.sentOfFirst == a.bytes.size()) {
            ep.output.pop_front();
            ep.sentOfFirst = 0;
        }
    }
    return !(ep.closing && ep.output.empty());
}

void Server::log(const Endpoint &ep, const std::string &text) const
{
    if (m_options.verbose)
        std::fprintf(stderr, "%s: %s\n", ep.rtu ? "rtu" : ep.name.c_str(), text.c_str());
}

} // namespace sim
