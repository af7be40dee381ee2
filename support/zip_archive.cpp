#include "support/zip_archive.h"

#include <QtEndian>

#include <array>

namespace support {

namespace {

constexpr quint32 LOCAL_HEADER = 0x04034b50;
constexpr quint32 DIRECTORY_HEADER = 0x02014b50;
constexpr quint32 DIRECTORY_END = 0x06054b50;
constexpr quint16 VERSION_NEEDED = 20;      // 2.0: deflate
constexpr quint16 VERSION_MADE_BY = 0x0314; // Unix, 2.0: the external attributes are modes
constexpr quint16 UTF8_NAMES = 0x0800;      // general-purpose flag bit 11
constexpr quint16 STORED = 0;
constexpr quint16 DEFLATED = 8;
constexpr quint32 REGULAR_FILE_0644 = 0100644u << 16;

void put16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void put32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// MS-DOS time and date, local time, two-second steps, years from 1980.
quint16 dosTime(const QDateTime &t)
{
    const QTime time = t.time();
    return quint16(time.hour() << 11 | time.minute() << 5 | time.second() / 2);
}

quint16 dosDate(const QDateTime &t)
{
    const QDate date = t.date();
    const int year = qBound(1980, date.year(), 2107);
    return quint16((year - 1980) << 9 | date.month() << 5 | date.day());
}

// The deflate stream alone. qCompress gives a 4-byte length, zlib's 2-byte header (no preset
// dictionary) and the stream, then zlib's 4-byte Adler-32: the format wants the stream bare.
QByteArray deflated(const QByteArray &data)
{
    const QByteArray zlib = qCompress(data, 9);
    if (zlib.size() < 4 + 2 + 4)
        return QByteArray();
    return zlib.mid(4 + 2, zlib.size() - 4 - 2 - 4);
}

} // namespace

quint32 ZipArchive::crc32(const QByteArray &data)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Local header:  signature, version needed, flags, method, time, date, CRC-32, compressed size,
//                size, name length, extra length (0), name; then the data.
// Directory entry: signature, version made by, the local header's fields from version needed to
//                extra length, comment length, disk, internal attributes, external attributes
//                (the Unix mode in the upper half), the local header's offset, name.
void ZipArchive::add(const QString &name, const QByteArray &data, const QDateTime &modified)
{
    const QByteArray path = name.toUtf8();
    QByteArray packed = deflated(data);
    quint16 method = DEFLATED;
    if (packed.isNull() || packed.size() >= data.size()) {
        packed = data;
        method = STORED;
    }
    const quint32 crc = crc32(data);
    const quint32 offset = quint32(m_entries.size());

    QByteArray common; // from the version needed to the extra length, in both headers
    put16(common, VERSION_NEEDED);
    put16(common, UTF8_NAMES);
    put16(common, method);
    put16(common, dosTime(modified));
    put16(common, dosDate(modified));
    put32(common, crc);
    put32(common, quint32(packed.size()));
    put32(common, quint32(data.size()));
    put16(common, quint16(path.size()));
    put16(common, 0);

    put32(m_entries, LOCAL_HEADER);
    m_entries.append(common).append(path).append(packed);

    put32(m_directory, DIRECTORY_HEADER);
    put16(m_directory, VERSION_MADE_BY);
    m_directory.append(common);
    put16(m_directory, 0); // comment length
    put16(m_directory, 0); // disk
    put16(m_directory, 0); // internal attributes
    put32(m_directory, REGULAR_FILE_0644);
    put32(m_directory, offset);
    m_directory.append(path);
    ++m_count;
}

// End of the central directory: signature, this disk (0), the directory's disk (0), entries on
// this disk, entries in all, the directory's size and offset, comment length (0).
QByteArray ZipArchive::bytes() const
{
    QByteArray out = m_entries + m_directory;
    put32(out, DIRECTORY_END);
    put16(out, 0);
    put16(out, 0);
    put16(out, m_count);
    put16(out, m_count);
    put32(out, quint32(m_directory.size()));
    put32(out, quint32(m_entries.size()));
    put16(out, 0);
    return out;
}

} // namespace support
