#pragma once
#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <optional>

namespace support {

// Reads a file the user named, within bounds: only a regular file, and only up to a limit that
// the caller knows its files to stay far below. /dev/zero would otherwise be read until memory
// runs out, and a FIFO would hold the program in open() or read() for as long as nobody writes.
class FileRead
{
    Q_DECLARE_TR_FUNCTIONS(support::FileRead)
public:
    // The file's whole content; nullopt, with the reason in `error` (in words, without the
    // path), for a file that is not a regular one, is larger than `limit` bytes or cannot be read.
    static std::optional<QByteArray> read(const QString &path, qint64 limit, QString *error);
};

} // namespace support
