#include "units/unit.h"

#include <QCoreApplication>
#include <QLocale>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace units {

namespace {

double rawLowest(RawType type)
{
    switch (type) {
    case RawType::Int8:
        return -128.0;
    case RawType::Int16:
        return -32768.0;
    case RawType::UInt8:
    case RawType::UInt16:
        break;
    }
    return 0.0;
}

double rawHighest(RawType type)
{
    switch (type) {
    case RawType::Int8:
        return 127.0;
    case RawType::UInt8:
        return 255.0;
    case RawType::Int16:
        return 32767.0;
    case RawType::UInt16:
        break;
    }
    return 65535.0;
}

// True when a lies below b or within qFuzzyCompare's 1e-12 (relative) of it.
bool notAbove(double a, double b)
{
    return a < b || qFuzzyCompare(a, b);
}

// Cuts value toward zero onto the grid of steps and keeps it within [lower, upper]. The cut to
// decimals - 1 places lands within a few steps of the value; the rest is walked by repeated
// addition, and the fuzzy compare lets a value such as 0.29, whose product with 100 falls just
// short of 29 in binary, still count as that step.
double onGrid(double value, int decimals, double step, double lower, double upper)
{
    double p = 1.0;
    for (int i = 1; i < decimals; ++i)
        p *= 10.0;
    const double g = std::trunc(value * p) / p;
    double last = g;
    if (value >= 0.0) {
        for (;;) {
            const double candidate = last + step;
            // A step too small to change the sum would never end the walk.
            if (candidate == last || !notAbove(candidate, value) || !notAbove(candidate, upper))
                break;
            last = candidate;
        }
    } else {
        for (;;) {
            const double candidate = last - step;
            if (candidate == last || !notAbove(value, candidate) || !notAbove(lower, candidate))
                break;
            last = candidate;
        }
    }
    // A cut value already beyond the limit stops the walk at once and ends up at the limit here.
    // Both limits apply, so a unit whose range leaves out zero keeps values of either sign in it.
    return lower <= upper ? std::clamp(last, lower, upper) : last;
}

} // namespace

double Unit::lowest() const
{
    return min.value_or(1.0 / scale * rawLowest(rawType));
}

double Unit::highest() const
{
    return max.value_or(1.0 / scale * rawHighest(rawType));
}

double Unit::interpret(const std::vector<std::uint8_t> &raw) const
{
    return interpret(raw.data());
}

double Unit::interpret(const std::uint8_t *raw) const
{
    long value = 0;
    switch (rawType) {
    case RawType::Int8:
        value = raw[0] >= 0x80 ? long(raw[0]) - 0x100 : long(raw[0]);
        break;
    case RawType::UInt8:
        value = raw[0];
        break;
    case RawType::Int16: {
        const long word = long(raw[0]) | (long(raw[1]) << 8);
        value = word >= 0x8000 ? word - 0x10000 : word;
        break;
    }
    case RawType::UInt16:
        value = long(raw[0]) | (long(raw[1]) << 8);
        break;
    }
    return static_cast<double>(value) * (1.0 / scale);
}

std::vector<std::uint8_t> Unit::rawRepresentation(double value) const
{
    // NaN has no place on the grid, and converting it to an integer is undefined.
    if (std::isnan(value))
        value = 0.0;
    const double step = 1.0 / scale;
    const double lower = lowest();
    const double upper = highest();
    double x = value;
    if (decimals > 0)
        x = onGrid(value, decimals, step, lower, upper);
    else if (lower <= upper)
        x = std::clamp(value, lower, upper); // rounded below, never cut
    // std::round takes halves away from zero. The raw type's bounds keep the conversion defined
    // even for limits set beyond what the type can hold.
    const double rounded =
        std::clamp(std::round(x * scale), rawLowest(rawType), rawHighest(rawType));
    const auto raw = static_cast<std::uint16_t>(static_cast<long>(rounded));
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(raw & 0xFFu)};
    if (size() == 2)
        bytes.push_back(static_cast<std::uint8_t>(raw >> 8));
    return bytes;
}

QString Unit::str(double value, bool withUnit) const
{
    // QString::number formats in the C locale whatever QLocale::setDefault chose, so the text
    // never picks up a decimal comma or group separators.
    QString number = QString::number(value, 'f', std::max(decimals, 0));
    // A small negative value rounds to zero digits but keeps its sign: "-0.0" is no reading.
    if (number.startsWith(QLatin1Char('-'))
        && std::all_of(number.cbegin() + 1, number.cend(),
                       [](QChar c) { return c == QLatin1Char('0') || c == QLatin1Char('.'); }))
        number.remove(0, 1);
    if (!withUnit)
        return number;
    return QStringLiteral("%1 %2").arg(number, shownSymbol());
}

QString Unit::shownSymbol() const
{
    return QCoreApplication::translate("UNITS", symbol);
}

QString Unit::interpretStr(const std::vector<std::uint8_t> &raw, bool withUnit) const
{
    return str(interpret(raw), withUnit);
}

QString Unit::interpretStr(const std::uint8_t *raw, bool withUnit) const
{
    return str(interpret(raw), withUnit);
}

namespace {

// Latin letters with a Cyrillic twin of the same look, and their twins, in the same order.
const QString LATIN = QStringLiteral("ABCEHKMOPTXaceopxy");
const QString CYRILLIC = QStringLiteral("АВСЕНКМОРТХасеорху");

QString cyrillicLook(const QString &symbol)
{
    QString folded = symbol.trimmed();
    for (QChar &c : folded) {
        const int at = LATIN.indexOf(c);
        if (at >= 0)
            c = CYRILLIC.at(at);
    }
    return folded;
}

} // namespace

bool sameSymbol(const QString &a, const QString &b)
{
    return cyrillicLook(a) == cyrillicLook(b);
}

std::optional<double> parseDecimal(const QString &text, int *decimals)
{
    const QString trimmed = text.trimmed();
    int at = 0;
    if (at < trimmed.size() && (trimmed[at] == QLatin1Char('-') || trimmed[at] == QLatin1Char('+')))
        ++at;
    QString normal = trimmed.left(at);
    int whole = 0;
    int fraction = -1; // digits after the separator; -1 without one
    for (; at < trimmed.size(); ++at) {
        const QChar c = trimmed[at];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            (fraction < 0 ? whole : fraction) += 1;
            normal += c;
        } else if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && fraction < 0) {
            fraction = 0;
            normal += QLatin1Char('.');
        } else {
            return std::nullopt;
        }
    }
    if (whole + std::max(fraction, 0) == 0)
        return std::nullopt;
    bool ok = false;
    // The C locale's reading of the point form: the same whatever QLocale::setDefault chose.
    const double value = QLocale::c().toDouble(normal, &ok);
    if (!ok)
        return std::nullopt;
    if (decimals)
        *decimals = std::max(fraction, 0);
    return value;
}

} // namespace units
