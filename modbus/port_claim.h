#pragma once
#include "modbus/core.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace modbus {

// A process that holds a port, as /proc tells it.
struct PortHolder
{
    QString program; // the name it was started with
    qint64 pid = 0;
};

// Who holds the device node: the process whose lock is on it, else one that has it open among
// those this user may look into. None when neither is found.
std::optional<PortHolder> portHolder(const QString &node,
                                     const QString &proc = QStringLiteral("/proc"));

// Holds a serial port for one connection, so that no second program, and no second instance of
// ours, ever sends on the same line and mixes its frames with ours. Two locks, because each
// misses a case: an advisory lock (flock) on a descriptor of its own, which also stops root and
// is taken before the library opens the port and changes its line settings under whoever may be
// using it; and the terminal's exclusive mode (TIOCEXCL), which refuses every later open but
// root's, also by programs that never ask for a lock.
class PortClaim
{
public:
    PortClaim() = default;
    ~PortClaim();
    PortClaim(const PortClaim &) = delete;
    PortClaim &operator=(const PortClaim &) = delete;

    // Opens and locks the port. The error says why not, in words, with what to do.
    Error take(const QByteArray &device);
    // Once the library has its own descriptor open: exclusive mode, and low latency if asked.
    // Refusals are no errors; `modes` tells what came of them.
    void hold(int fd, bool lowLatency, LineModes &modes);
    // Undoes hold() and lets the port go. Before the library closes fd: undone on a closed
    // descriptor, the exclusive mode would keep the port from us too while any other program
    // still has it open.
    void release(int fd);

private:
    int m_lockFd = -1;
    bool m_exclusive = false;
    bool m_lowLatencySet = false; // by us: given back as it was found
};

} // namespace modbus
