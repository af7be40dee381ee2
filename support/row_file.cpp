/*
 * Writes batches of rows through a descriptor. open() lets FileSave judge the path and opens it to
 * match; append() writes until all is taken or the system fails, then cuts a regular file back to
 * its last whole row. Every cut is measured from m_size, so that field must grow by whole rows
 * only.
 */
#include "support/row_file.h"

#include "modbus/error_text.h"
#include "support/file_save.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace support {

bool RowFile::open(const QString &path, QString *error)
{
    close();
    const FileSave::Target target = FileSave::target(path);
    int fd = -1;
    switch (target.kind) {
    case FileSave::Kind::Refused:
        if (error)
            *error = target.error;
        return false;
    case FileSave::Kind::Special:
        fd = FileSave::openSpecial(target.path, error);
        break;
    case FileSave::Kind::Regular:
        fd = ::open(QFile::encodeName(target.path).constData(),
                    O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0 && error)
            *error = modbus::systemErrorText(errno);
        break;
    }
    if (fd < 0)
        return false;
    m_fd = fd;
    m_regular = target.kind == FileSave::Kind::Regular;
    m_size = 0;
    return true;
}

void RowFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

RowFile::Appended RowFile::append(const QByteArray &text)
{
    Appended result;
    if (m_fd < 0) {
        result.error = modbus::systemErrorText(EBADF);
        return result;
    }
    SigpipeGuard guard;
    qint64 written = 0;
    int writeErrno = 0;
    while (written < text.size()) {
        const ssize_t n =
            ::write(m_fd, text.constData() + written, std::size_t(text.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing sets no errno, so EIO stands for it; going on would loop
        // forever.
        if (n <= 0) {
            writeErrno = n < 0 ? errno : EIO;
            break;
        }
        written += n;
    }
    // Whole rows only: what follows the last line end that reached the file goes again.
    qint64 whole = written;
    // With 6 bytes of "1,2\n3,4\n" written, the search goes back from index 5 to the line end at
    // 3, so 4 bytes stay. No line end gives -1 + 1 = 0. Zero written is set apart, because
    // position -1 would mean the last byte.
    if (written < text.size())
        whole = written == 0 ? 0 : text.lastIndexOf('\n', int(written) - 1) + 1;
    result.rows = text.left(int(whole)).count('\n');
    if (writeErrno != 0)
        result.error = modbus::systemErrorText(writeErrno);
    if (m_regular && whole != written) {
        // Cutting does not move the write position: without the seek the next batch would leave a
        // gap of zero bytes.
        if (::ftruncate(m_fd, m_size + whole) != 0 || ::lseek(m_fd, m_size + whole, SEEK_SET) < 0)
            result.error = tr("%1; файл не удалось обрезать до последней целой строки: %2")
                               .arg(result.error, modbus::systemErrorText(errno));
    }
    m_size += whole;
    return result;
}

bool RowFile::deleted() const
{
    struct stat st;
    return m_fd >= 0 && m_regular && ::fstat(m_fd, &st) == 0 && st.st_nlink == 0;
}

} // namespace support
