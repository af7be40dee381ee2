/*
 * Converts byte strings to and from Qt's type, prints them in hexadecimal and handles them as
 * little-endian bit strings. bitSlice() copies the bytes its range touches, moves them down with
 * operator>> and clears the bits above the range.
 */
#include "device/bytes.h"

#include <QStringList>

namespace device {

Bytes::Bytes(const QByteArray &bytes)
    : std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                reinterpret_cast<const std::uint8_t *>(bytes.constData())
                                    + bytes.size())
{}

Bytes::operator QByteArray() const
{
    return QByteArray(reinterpret_cast<const char *>(data()), static_cast<int>(size()));
}

void Bytes::setBit(unsigned int i)
{
    (*this)[i / 8] = static_cast<std::uint8_t>((*this)[i / 8] | (1u << (i % 8)));
}

void Bytes::resetBit(unsigned int i)
{
    (*this)[i / 8] = static_cast<std::uint8_t>((*this)[i / 8] & ~(1u << (i % 8)));
}

std::uint8_t Bytes::getBit(unsigned int i) const
{
    return static_cast<std::uint8_t>(((*this)[i / 8] >> (i % 8)) & 1u);
}

QString Bytes::toString() const
{
    QStringList parts;
    parts.reserve(static_cast<int>(size()));
    for (const std::uint8_t byte : *this)
        parts << QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char(':'));
}

Bytes Bytes::operator>>(unsigned int n) const
{
    Bytes result(size());
    // back() below needs at least one byte.
    if (empty())
        return result;
    for (std::size_t k = 0; k + 1 < size(); ++k) {
        // The next byte supplies the bits that enter from above: 34 12 (hex) shifted by 4 gives 23
        // 01.
        const unsigned int pair = (static_cast<unsigned int>((*this)[k + 1]) << 8) | (*this)[k];
        result[k] = static_cast<std::uint8_t>((pair >> n) & 0xFFu);
    }
    result.back() = static_cast<std::uint8_t>(back() >> n);
    return result;
}

Bytes Bytes::bitSlice(unsigned int begin, unsigned int end) const
{
    const unsigned int length = end - begin;
    const std::size_t resultSize = (length + 7) / 8;
    const std::size_t first = begin / 8;
    const std::size_t last = (end + 7) / 8; // one past the byte that holds bit end - 1
    Bytes part(begin < end ? Bytes(this->begin() + static_cast<std::ptrdiff_t>(first),
                                   this->begin() + static_cast<std::ptrdiff_t>(last))
                           : Bytes());
    Bytes result = part >> (begin % 8);
    // A range can touch more bytes than its result needs: bits 6 to 9 lie in two bytes but fit in
    // one.
    result.resize(resultSize, 0);
    // Bits past `end` came along with the last byte; a length of 4 keeps only the mask 0x0F.
    if (length % 8 != 0)
        result.back() = static_cast<std::uint8_t>(result.back() & ((1u << (length % 8)) - 1u));
    return result;
}

} // namespace device
