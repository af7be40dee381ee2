#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace support {

// A .zip archive built in memory, for files that a user mails on: every system opens it without
// anything installed. Each entry is deflated when that makes it smaller, else stored. No ZIP64:
// the archive and each entry stay under 4 GiB and 65535 entries, far above what goes in here.
class ZipArchive
{
public:
    // `name` is the entry's path inside the archive, with '/' between folders (UTF-8).
    void add(const QString &name, const QByteArray &data, const QDateTime &modified);
    // The archive's bytes, central directory included; the archive can be added to afterwards.
    QByteArray bytes() const;

    // The CRC-32 the format checks every entry with (ISO-HDLC: zlib's, not Qt's CRC-16).
    static quint32 crc32(const QByteArray &data);

private:
    QByteArray m_entries;   // local headers and data
    QByteArray m_directory; // the central directory's entries
    quint16 m_count = 0;
};

} // namespace support
