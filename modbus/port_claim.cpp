#include "modbus/port_claim.h"

#include "modbus/error_text.h"
#include "modbus/serial_ports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <linux/serial.h>
#endif

namespace modbus {

namespace {

// Enough for any system's process list; a bound, so that a strange /proc cannot hold the
// worker.
constexpr int MAX_PROCESSES = 100000;

// /proc/locks, one lock a line:
//   "1: FLOCK  ADVISORY  WRITE 4242 00:05:3 0 EOF"
//   "1: -> FLOCK  ADVISORY  WRITE 4343 00:05:3 0 EOF"   (a process waiting for it)
// The file is named by its file system's device, major and minor in hexadecimal, and its inode.
std::optional<qint64> lockHolder(const QString &locksPath, const struct stat &node)
{
    QFile locks(locksPath);
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    const QString file = QStringLiteral("%1:%2:%3")
                             .arg(major(node.st_dev), 2, 16, QLatin1Char('0'))
                             .arg(minor(node.st_dev), 2, 16, QLatin1Char('0'))
                             .arg(quint64(node.st_ino));
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields.at(1) != "FLOCK")
            continue;
        bool isNumber = false;
        const qint64 pid = fields.at(4).toLongLong(&isNumber);
        if (isNumber && QString::fromLatin1(fields.at(5)).compare(file, Qt::CaseInsensitive) == 0)
            return pid;
    }
    return std::nullopt;
}

// Whether the process has the terminal open: its descriptors are links to what they opened.
bool hasOpen(const QByteArray &fdDir, dev_t terminal)
{
    DIR *dir = ::opendir(fdDir.constData());
    if (!dir)
        return false; // gone, or another user's
    bool found = false;
    while (const dirent *entry = ::readdir(dir)) {
        struct stat target
        {
        };
        if (entry->d_name[0] != '.'
            && ::stat((fdDir + '/' + entry->d_name).constData(), &target) == 0
            && S_ISCHR(target.st_mode) && target.st_rdev == terminal) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// A process with the terminal open; only the user's own processes (every one for root) let
// their descriptors be read.
std::optional<qint64> opener(const QString &proc, dev_t terminal)
{
    const QStringList processes = QDir(proc).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    int looked = 0;
    for (const QString &name : processes) {
        bool isNumber = false;
        const qint64 pid = name.toLongLong(&isNumber);
        if (!isNumber)
            continue;
        if (++looked > MAX_PROCESSES)
            break;
        if (hasOpen(QFile::encodeName(QStringLiteral("%1/%2/fd").arg(proc, name)), terminal))
            return pid;
    }
    return std::nullopt;
}

// The name the process was started with, else the kernel's short name for it.
QString programName(const QString &proc, qint64 pid)
{
    QFile cmdline(QStringLiteral("%1/%2/cmdline").arg(proc).arg(pid));
    if (cmdline.open(QIODevice::ReadOnly)) {
        const QByteArray first = cmdline.readAll().split('\0').value(0);
        if (!first.isEmpty())
            return QFileInfo(QFile::decodeName(first)).fileName();
    }
    QFile comm(QStringLiteral("%1/%2/comm").arg(proc).arg(pid));
    if (comm.open(QIODevice::ReadOnly))
        return QString::fromLocal8Bit(comm.readAll()).trimmed();
    return QString();
}

// The user is in the group by the group database, but this process was started before: the
// session still has the groups of its login.
bool joinedSinceLogin(gid_t gid)
{
    if (getegid() == gid)
        return false;
    std::vector<gid_t> active(static_cast<std::size_t>(std::max(0, ::getgroups(0, nullptr))));
    if (::getgroups(int(active.size()), active.data()) < 0)
        return false;
    for (gid_t g : active) {
        if (g == gid)
            return false;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *user = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &user) != 0 || !user)
        return false;
    int count = 64;
    std::vector<gid_t> listed(static_cast<std::size_t>(count));
    if (::getgrouplist(user->pw_name, user->pw_gid, listed.data(), &count) < 0) {
        listed.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(user->pw_name, user->pw_gid, listed.data(), &count) < 0)
            return false;
    }
    listed.resize(static_cast<std::size_t>(count));
    for (gid_t g : listed) {
        if (g == gid)
            return true;
    }
    return false;
}

// Why the port could not be taken, found out now, while the reason still holds.
Error refusal(int errnum, const QByteArray &device)
{
    const QString node = portDevice(QFile::decodeName(device));
    Error error{errnum, ErrorSource::Connection};
    if (errnum == EACCES || errnum == EPERM) {
        const NodeAccess access = nodeAccess(node);
        if (access.exists) {
            error.detail = noAccessText(node, access.owner, access.group, access.mode,
                                        access.groupMayUse(), joinedSinceLogin(access.gid));
        } else {
            error.detail = noAccessText(node, QString(), QString(), 0, false, false);
        }
    } else if (errnum == EBUSY) {
        const std::optional<PortHolder> holder = portHolder(node);
        error.detail =
            holder ? busyText(node, holder->program, holder->pid) : busyText(node, QString(), 0);
    }
    return error;
}

} // namespace

std::optional<PortHolder> portHolder(const QString &node, const QString &proc)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(node).constData(), &info) != 0)
        return std::nullopt;
    std::optional<qint64> pid = lockHolder(proc + QStringLiteral("/locks"), info);
    if (!pid && S_ISCHR(info.st_mode))
        pid = opener(proc, info.st_rdev);
    if (!pid)
        return std::nullopt;
    return PortHolder{programName(proc, *pid), *pid};
}

PortClaim::~PortClaim()
{
    release(-1);
}

Error PortClaim::take(const QByteArray &device)
{
    release(-1);
    // Non-blocking: a port whose modem lines say "not ready" must not hold the worker here.
    const int fd = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return refusal(errno, device);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        return refusal(EBUSY, device);
    }
    // A file system without locks is no reason to refuse the port: the exclusive mode is still
    // there.
    m_lockFd = fd;
    return {};
}

void PortClaim::hold(int fd, bool lowLatency, LineModes &modes)
{
    modes.serial = true;
    modes.lowLatency = ModeState::NotAsked;
    m_exclusive = ::ioctl(fd, TIOCEXCL) == 0;
    if (!lowLatency)
        return;
    modes.lowLatency = ModeState::Refused;
#ifdef Q_OS_LINUX
    // Pseudo-terminals and many drivers have no such setting; the line then works as it is.
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) != 0)
        return;
    if ((serial.flags & ASYNC_LOW_LATENCY) == 0) {
        serial.flags |= ASYNC_LOW_LATENCY;
        if (::ioctl(fd, TIOCSSERIAL, &serial) != 0)
            return;
        m_lowLatencySet = true;
    }
    modes.lowLatency = ModeState::On;
#endif
}

void PortClaim::release(int fd)
{
    if (fd >= 0) {
#ifdef Q_OS_LINUX
        serial_struct serial{};
        if (m_lowLatencySet && ::ioctl(fd, TIOCGSERIAL, &serial) == 0) {
            serial.flags &= ~ASYNC_LOW_LATENCY;
            ::ioctl(fd, TIOCSSERIAL, &serial);
        }
#endif
        if (m_exclusive)
            ::ioctl(fd, TIOCNXCL);
    }
    m_exclusive = false;
    m_lowLatencySet = false;
    if (m_lockFd >= 0) {
        ::close(m_lockFd); // the lock goes with the last descriptor of its open file
        m_lockFd = -1;
    }
}

} // namespace modbus
