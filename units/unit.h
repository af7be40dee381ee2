#pragma once
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace units {

// How the device stores a quantity; multi-byte values are little-endian.
enum class RawType : int {
    Int8 = 0,
    UInt8 = 1,
    Int16 = 2,
    UInt16 = 3,
};

// Constant descriptor of one fixed-point encoding: physical value = raw / scale.
struct Unit
{
    RawType rawType;
    double scale;              // raw counts per physical unit; the step is 1 / scale
    int decimals;              // shown and edited decimals; also steers rawRepresentation
    const char *symbol;        // UTF-8, translated in the context "UNITS" for display
    std::optional<double> min; // empty: step times the raw type's lowest value
    std::optional<double> max; // empty: step times the raw type's highest value

    constexpr std::size_t size() const
    {
        return rawType == RawType::Int16 || rawType == RawType::UInt16 ? 2 : 1;
    }

    // The allowed range: min and max when set, else the raw type's whole span.
    double lowest() const;
    double highest() const;

    // The caller guarantees that size() bytes are there.
    double interpret(const std::vector<std::uint8_t> &raw) const;
    double interpret(const std::uint8_t *raw) const;

    std::vector<std::uint8_t> rawRepresentation(double value) const;

    // Fixed-point text with `decimals` digits, a point as separator whatever the locale.
    QString str(double value, bool withUnit) const;
    QString interpretStr(const std::vector<std::uint8_t> &raw, bool withUnit) const;
    QString interpretStr(const std::uint8_t *raw, bool withUnit) const;

    // The symbol in the language of the program.
    QString shownSymbol() const;
};

// Whether two unit symbols name the same unit as a person reads them: Latin letters that look
// like Cyrillic ones ("A" and "А", "B" and "В") count as those, and spaces around do not count.
// A file edited by hand may hold either.
bool sameSymbol(const QString &a, const QString &b);

// A number as a person types it: an optional sign, digits, and a point or a comma as the
// decimal separator, whatever the language ("15.5", "15,5", "-0,25", ",5", "7."); spaces around
// it are ignored. Nothing else is a number: no group separators, no exponent, no second
// separator, no letters. `decimals` (when not null) receives the digits after the separator.
std::optional<double> parseDecimal(const QString &text, int *decimals = nullptr);

} // namespace units
