#pragma once
#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <optional>

namespace support {

// Every save of the program goes through here, so that a file is written whole or not at all and
// nothing that is not a file of ours is ever replaced by one:
// - a regular file, or a name not yet taken, is written to a temporary file beside it, flushed
//   to the disk, checked for its size and renamed over it: the path holds either its earlier
//   content or the whole new one. A symbolic link stays; the file it leads to is replaced;
// - an existing FIFO or character device (a pipe to another program, /dev/stdout, a terminal)
//   is written directly in one pass: renaming a file over it would take it away from everyone
//   who uses it;
// - a folder, a path through a folder that does not exist, and any other kind of node (a block
//   device, a socket) are refused with the reason.
class FileSave
{
    Q_DECLARE_TR_FUNCTIONS(support::FileSave)
public:
    enum class Kind {
        Regular, // an existing regular file or a free name in an existing folder
        Special, // an existing FIFO or character device
        Refused,
    };
    struct Target
    {
        Kind kind = Kind::Refused;
        // Regular: the file itself, symbolic links followed; Special: the path as given.
        QString path;
        QString error; // Refused: why, for the user
    };
    // What a save to `path` would write to.
    static Target target(const QString &path);

    // False, with the reason in `error` (in words, without the path), when `bytes` could not be
    // written whole; a regular target then keeps its earlier content and no temporary file stays.
    static bool save(const QString &path, const QByteArray &bytes, QString *error);

    // A name not yet taken in `folder`, which is made if need be: `name` + `suffix`, or with "-2",
    // "-3"... before the suffix, so that two files named for the same millisecond both stay.
    // nullopt, with the reason in `error`, when the folder cannot be made.
    static std::optional<QString> freePath(const QString &folder, const QString &name,
                                           const QString &suffix, QString *error);

    // Writes all of `bytes` to an open descriptor, such as standard output. A reader that has
    // gone away is an error (EPIPE), never a signal that ends the program.
    static bool writeAll(int fd, const QByteArray &bytes, QString *error);

    // Opens an existing FIFO or character device for writing, without waiting for a reader that
    // is not there (a FIFO without one is refused). The descriptor, or -1 with `error` set.
    static int openSpecial(const QString &path, QString *error);
};

// Keeps SIGPIPE from ending the program while one thread writes to a pipe: blocked for the
// thread meanwhile, and a SIGPIPE that the writes raised is taken back before it is unblocked.
class SigpipeGuard
{
public:
    SigpipeGuard();
    ~SigpipeGuard();
    SigpipeGuard(const SigpipeGuard &) = delete;
    SigpipeGuard &operator=(const SigpipeGuard &) = delete;

private:
    bool m_wasPending = false;
    bool m_wasBlocked = false;
};

} // namespace support
