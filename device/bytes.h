#pragma once
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace device {

// A byte string read as one little-endian number where bits are concerned: bit i is bit
// (i mod 8) of byte (i div 8), bit 0 being the least significant.
class Bytes : public std::vector<std::uint8_t>
{
public:
    using std::vector<std::uint8_t>::vector;
    Bytes() = default;
    Bytes(const std::vector<std::uint8_t> &other) : std::vector<std::uint8_t>(other) {}
    Bytes(std::vector<std::uint8_t> &&other) : std::vector<std::uint8_t>(std::move(other)) {}
    Bytes(const QByteArray &bytes);

    operator QByteArray() const;

    // The bit accessors trust the index: callers keep it below 8 * size().
    void setBit(unsigned int i);
    void resetBit(unsigned int i);
    std::uint8_t getBit(unsigned int i) const;

    // "0A:FF:12"; empty for no bytes.
    QString toString() const;

    // Shift right by n bits (0..8), zeros entering at the top of the last byte.
    Bytes operator>>(unsigned int n) const;

    // Bits [begin, end) repacked from bit 0; requires begin <= end <= 8 * size().
    Bytes bitSlice(unsigned int begin, unsigned int end) const;
};

} // namespace device
