#pragma once
#include <QString>

#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

// A pseudo-terminal of this process, its master held open for the object's lifetime: the slave
// side is a real character device node, as an adapter's is, for tests of what the system says
// about a node. `slave` stays empty when none could be made.
struct Pty
{
    int master = -1;
    QString slave;
    Pty()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0)
            slave = QString::fromLocal8Bit(ptsname(master));
    }
    ~Pty()
    {
        if (master >= 0)
            ::close(master);
    }
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;
};
