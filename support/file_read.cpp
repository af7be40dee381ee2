#include "support/file_read.h"

#include "modbus/error_text.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace support {

namespace {

std::optional<QByteArray> fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return std::nullopt;
}

QString notRegular(const struct stat &st)
{
    if (S_ISDIR(st.st_mode))
        return FileRead::tr("это папка");
    return FileRead::tr("это не обычный файл");
}

QString tooLarge(qint64 limit)
{
    constexpr double MIB = 1024.0 * 1024.0;
    return FileRead::tr("файл больше %1 МиБ").arg(double(limit) / MIB, 0, 'g', 4);
}

// Up to limit + 1 bytes: one more than allowed is enough to tell that the file is too large,
// even when it grew after its size was looked at.
std::optional<QByteArray> readUpTo(int fd, qint64 limit, QString *error)
{
    QByteArray content;
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    while (content.size() <= limit) {
        const ssize_t got = ::read(fd, chunk.data(), std::size_t(chunk.size()));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return fail(error, modbus::systemErrorText(errno));
        }
        if (got == 0)
            return content;
        content.append(chunk.constData(), int(got));
    }
    return fail(error, tooLarge(limit));
}

} // namespace

std::optional<QByteArray> FileRead::read(const QString &path, qint64 limit, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    // Looked at before it is opened: opening a device can have effects of its own.
    if (::stat(name.constData(), &st) != 0)
        return fail(error, modbus::systemErrorText(errno));
    if (!S_ISREG(st.st_mode))
        return fail(error, notRegular(st));
    if (st.st_size > limit)
        return fail(error, tooLarge(limit));
    // Non-blocking and checked again once open: the name may lead elsewhere by now.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(error, modbus::systemErrorText(errno));
    std::optional<QByteArray> content;
    if (::fstat(fd, &st) != 0)
        content = fail(error, modbus::systemErrorText(errno));
    else if (!S_ISREG(st.st_mode))
        content = fail(error, notRegular(st));
    else
        content = readUpTo(fd, limit, error);
    ::close(fd);
    return content;
}

} // namespace support
