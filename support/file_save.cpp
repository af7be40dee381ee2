/*
 * Saves bytes in one of two ways, chosen by what the path leads to. FileSave::save has target()
 * classify the path, then either replaces a regular file through a temporary one and a rename, or
 * writes straight to a FIFO or character device. The low-level helpers report failure through
 * errno and their callers turn it into text, so errno must be read before another system call can
 * change it.
 */
#include "support/file_save.h"

#include "modbus/error_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace support {

namespace {

// A name for the temporary file that no other save picks at the same moment.
constexpr int TEMP_NAME_TRIES = 16;

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

bool failErrno(QString *error, int errnum)
{
    return fail(error, modbus::systemErrorText(errnum));
}

FileSave::Target refused(const QString &path, const QString &reason)
{
    return FileSave::Target{FileSave::Kind::Refused, path, reason};
}

FileSave::Target existingTarget(const QString &path, const struct stat &st)
{
    if (S_ISDIR(st.st_mode))
        return refused(path, FileSave::tr("это папка"));
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))
        return FileSave::Target{FileSave::Kind::Special, path, QString()};
    if (!S_ISREG(st.st_mode))
        return refused(path, FileSave::tr("это не файл, не канал и не символьное устройство"));
    // Through the links to the file itself: renaming over a link would cut it.
    char *real = ::realpath(native(path).constData(), nullptr);
    if (!real)
        return refused(path, modbus::systemErrorText(errno));
    // With a null buffer realpath() allocates the result by malloc, so it is copied and then
    // released with free().
    const QString file = QFile::decodeName(real);
    std::free(real);
    return FileSave::Target{FileSave::Kind::Regular, file, QString()};
}

FileSave::Target newTarget(const QString &path)
{
    struct stat st;
    // Only reached after stat() gave ENOENT. lstat() does not follow links, so success here means
    // a link leading nowhere, which a rename would replace with a file.
    if (::lstat(native(path).constData(), &st) == 0)
        return refused(path, FileSave::tr("символическая ссылка ведёт к несуществующему файлу"));
    const QString folder = QFileInfo(path).absolutePath();
    if (::stat(native(folder).constData(), &st) != 0) {
        if (errno == ENOENT)
            return refused(path,
                           FileSave::tr("папки %1 нет").arg(QDir::toNativeSeparators(folder)));
        return refused(path, modbus::systemErrorText(errno));
    }
    if (!S_ISDIR(st.st_mode))
        return refused(path,
                       FileSave::tr("%1 не является папкой").arg(QDir::toNativeSeparators(folder)));
    return FileSave::Target{FileSave::Kind::Regular, path, QString()};
}

// Writes all of `bytes`; -1 with errno set when the system took less.
int writeFully(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        // A write may be partial: if 4 of 10 bytes are taken, `data` moves on by 4 and `left`
        // becomes 6.
        const ssize_t written = ::write(fd, data, std::size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // No progress without an error could repeat for ever, so it becomes EIO, which gives the
        // caller an errno to report.
        if (written == 0) {
            errno = EIO;
            return -1;
        }
        data += written;
        left -= written;
    }
    return 0;
}

// A fresh file beside `path` that nobody else has; -1 with errno set.
int createTemp(const QString &path, QString *temp)
{
    // O_EXCL fails with EEXIST when the name is taken, and only that is worth another random name;
    // any other error ends the loop. The file sits in the folder of `path` because rename() cannot
    // cross file systems.
    for (int attempt = 0; attempt < TEMP_NAME_TRIES; ++attempt) {
        *temp = QStringLiteral("%1.%2.tmp")
                    .arg(path)
                    .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        // 0666 through the umask, as any new file of the user's.
        const int fd =
            ::open(native(*temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// The temporary file's stages; each returns 0, or -1 with errno set (size: EIO).
int fill(int fd, const QByteArray &bytes, const struct stat *earlier)
{
    // The earlier file's permissions stay: a report kept private stays private.
    if (earlier)
        ::fchmod(fd, earlier->st_mode & 07777);
    // Flushed before the rename in replaceRegular(); otherwise a crash could leave the path naming
    // a file whose content never reached the disk.
    if (writeFully(fd, bytes) != 0 || ::fsync(fd) != 0)
        return -1;
    struct stat written;
    if (::fstat(fd, &written) != 0)
        return -1;
    if (written.st_size != bytes.size()) {
        errno = EIO;
        return -1;
    }
    return 0;
}

// The rename itself reaches the disk only with the folder's entry.
void syncFolder(const QString &path)
{
    const int fd = ::open(native(QFileInfo(path).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool replaceRegular(const QString &path, const QByteArray &bytes, QString *error)
{
    struct stat earlier;
    const bool exists = ::stat(native(path).constData(), &earlier) == 0;
    QString temp;
    const int fd = createTemp(path, &temp);
    if (fd < 0)
        return failErrno(error, errno);
    int rc = fill(fd, bytes, exists ? &earlier : nullptr);
    // Kept now, because close() and unlink() may overwrite errno before it is reported.
    int savedErrno = errno;
    // close() can deliver a late write error, so it fails the save too, but an earlier error from
    // fill() takes precedence.
    if (::close(fd) != 0 && rc == 0) {
        rc = -1;
        savedErrno = errno;
    }
    if (rc == 0 && ::rename(native(temp).constData(), native(path).constData()) != 0) {
        rc = -1;
        savedErrno = errno;
    }
    if (rc != 0) {
        ::unlink(native(temp).constData());
        return failErrno(error, savedErrno);
    }
    syncFolder(path);
    return true;
}

} // namespace

FileSave::Target FileSave::target(const QString &path)
{
    if (path.isEmpty())
        return refused(path, tr("не указано имя файла"));
    struct stat st;
    if (::stat(native(path).constData(), &st) == 0)
        return existingTarget(path, st);
    // Only ENOENT can mean a free name; an error such as EACCES leaves open what is there.
    if (errno != ENOENT)
        return refused(path, modbus::systemErrorText(errno));
    return newTarget(path);
}

bool FileSave::save(const QString &path, const QByteArray &bytes, QString *error)
{
    const Target target = FileSave::target(path);
    switch (target.kind) {
    case Kind::Refused:
        return fail(error, target.error);
    case Kind::Regular:
        return replaceRegular(target.path, bytes, error);
    case Kind::Special:
        break;
    }
    const int fd = openSpecial(target.path, error);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, bytes, error);
    // The descriptor is closed in either case, but a close error is told only after a complete
    // write, so an earlier reason is not overwritten.
    if (::close(fd) != 0 && written)
        return failErrno(error, errno);
    return written;
}

std::optional<QString> FileSave::freePath(const QString &folder, const QString &name,
                                          const QString &suffix, QString *error)
{
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = tr("Не удалось создать папку %1").arg(QDir::toNativeSeparators(folder));
        return std::nullopt;
    }
    const QString stem = QDir(folder).filePath(name);
    QString path = stem + suffix;
    // The plain name counts as the first: with log.txt and log-2.txt present, the result is
    // log-3.txt.
    for (int n = 2; QFile::exists(path); ++n)
        path = QStringLiteral("%1-%2%3").arg(stem).arg(n).arg(suffix);
    return path;
}

bool FileSave::writeAll(int fd, const QByteArray &bytes, QString *error)
{
    // Must exist before the first write. The error text is built from errno before the guard's
    // destructor makes system calls of its own.
    SigpipeGuard guard;
    if (writeFully(fd, bytes) != 0)
        return failErrno(error, errno);
    return true;
}

int FileSave::openSpecial(const QString &path, QString *error)
{
    // Non-blocking: a FIFO that nobody reads would otherwise hold the program in open() for ever.
    const int fd = ::open(native(path).constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int openErrno = errno;
        struct stat st;
        // ENXIO on a FIFO means that no reader has it open, but devices can return it too, so the
        // type is checked before saying so.
        if (openErrno == ENXIO && ::stat(native(path).constData(), &st) == 0
            && S_ISFIFO(st.st_mode))
            fail(error, tr("у канала нет читателя"));
        else
            failErrno(error, openErrno);
        return -1;
    }
    // The node may have been replaced since it was looked at: never write into the start of a
    // regular file that is not being replaced whole.
    struct stat st;
    // Non-blocking mode was needed only for open(). Left on, a full pipe would fail with EAGAIN,
    // which writeFully() treats as an error instead of waiting.
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) || flags < 0
        || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        fail(error, tr("файл заменён во время сохранения"));
        return -1;
    }
    return fd;
}

SigpipeGuard::SigpipeGuard()
{
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    m_wasBlocked = sigismember(&old, SIGPIPE) == 1;
    sigset_t pending;
    sigpending(&pending);
    m_wasPending = sigismember(&pending, SIGPIPE) == 1;
}

SigpipeGuard::~SigpipeGuard()
{
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE already pending before the guard is not its own and stays. The zero timeout keeps
    // sigtimedwait() from waiting.
    if (!m_wasPending && sigismember(&pending, SIGPIPE) == 1) {
        const timespec now{0, 0};
        sigtimedwait(&pipe, nullptr, &now);
    }
    // Comes after the signal is taken, since unblocking first would deliver it. A thread that had
    // SIGPIPE blocked beforehand keeps it blocked, so guards can nest.
    if (!m_wasBlocked)
        pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
}

} // namespace support
