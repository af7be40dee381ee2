/*
 * Tests how a unit descriptor turns raw device bytes into numbers and texts and back, and how
 * typed decimals are parsed. Values written to raw bytes are limited and cut to whole steps, while
 * texts are rounded for display, so the two directions have separate tables. One test walks
 * through every raw value of the listed units to show that reading and writing undo each other.
 * Others change the default locale or install a translator, which is state of the whole process
 * and has to be put back.
 */
#include "common/context_translator.h"
#include "device/core.h"
#include "units/unit.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLocale>
#include <QtTest>

#include <cmath>
#include <limits>
#include <vector>

// Needed for a unit to be a test column and to be fetched with QFETCH.
Q_DECLARE_METATYPE(units::Unit)

namespace {

// Descriptors are meant to be compile-time constants.
static_assert(device::units::P_ACTIVE.size() == 2);
static_assert(device::units::I_FILTER.size() == 1);

// A signed single byte, which none of the device's own units in the tables below has. The second
// field is the number of raw steps in one unit, the third the decimals shown.
constexpr units::Unit INT8_WHOLE{units::RawType::Int8, 1.0, 0, "x", std::nullopt, std::nullopt};
// The limits are given in the unit, not in raw steps: 5.0 at 10 steps a unit is raw 50.
constexpr units::Unit INT16_LIMITED{units::RawType::Int16, 10.0, 1, "x", -5.0, 5.0};
// Has only a lower limit, and one above zero, so that a value can be inside the raw type's range
// and still be too small.
constexpr units::Unit UINT8_FROM_TWO{units::RawType::UInt8, 10.0, 1, "x", 2.0, std::nullopt};

// Test data and expectations are kept as QByteArray, which is easily written and printed as hex;
// the units themselves work with vectors of bytes.
QByteArray toByteArray(const std::vector<std::uint8_t> &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()));
}

// Plain char may be signed. The conversion to uint8_t works modulo 256, so a byte ff arrives as
// 255 either way.
std::vector<std::uint8_t> toVector(const QByteArray &bytes)
{
    return std::vector<std::uint8_t>(bytes.cbegin(), bytes.cend());
}

} // namespace

class TestUnit : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls this after every test row, also after one that failed and returned early.
    // Without it the German locale set by some tests below would stay in force for the rows that
    // follow.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void rawRepresentation_data()
    {
        using namespace device::units;
        const double inf = std::numeric_limits<double>::infinity();
        QTest::addColumn<units::Unit>("unit");
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("expected");
        // On the grid and cut toward zero onto it.
        QTest::newRow("12.3 on the grid") << U_FILTER << 12.3 << QByteArray::fromHex("7b");
        QTest::newRow("100 A, low byte first")
            << I_TRANSFORMATOR << 100.0 << QByteArray::fromHex("e803");
        QTest::newRow("50 Hz") << FREQUENCY << 50.0 << QByteArray::fromHex("8813");
        // 49.999 at 100 steps a hertz is 4999.9 steps, cut to 4999 = 0x1387 and sent low byte
        // first as 87 13.
        QTest::newRow("49.999 Hz cut") << FREQUENCY << 49.999 << QByteArray::fromHex("8713");
        // I_FILTER has 20 steps to a percent, so its grid is 0.05: 1.23 gives 24.6 steps, cut to
        // 24 = 0x18, which reads back as 1.20.
        QTest::newRow("1.23 % cut to 1.20") << I_FILTER << 1.23 << QByteArray::fromHex("18");
        QTest::newRow("1.27 % cut to 1.25") << I_FILTER << 1.27 << QByteArray::fromHex("19");
        // 0.9998 of a step still counts as none. Whatever tolerance the conversion allows for
        // binary error has to be smaller than the missing 0.0002.
        QTest::newRow("0.04999 % cut to 0") << I_FILTER << 0.04999 << QByteArray::fromHex("00");
        // -100.5 steps become -100 = 0xff9c. Rounding down instead of toward zero would give -101.
        QTest::newRow("-10.05 kW cut toward zero")
            << P_ACTIVE << -10.05 << QByteArray::fromHex("9cff");
        QTest::newRow("-0.1 kW") << P_ACTIVE << -0.1 << QByteArray::fromHex("ffff");
        // Binary products that fall just short of a whole number of steps.
        QTest::newRow("0.29 Hz") << FREQUENCY << 0.29 << QByteArray::fromHex("1d00");
        // In binary floating point 0.57 * 100 is 56.99999999999999. Cutting that directly would
        // give 56, so the conversion has to see it as 57 = 0x39.
        QTest::newRow("0.57 Hz") << FREQUENCY << 0.57 << QByteArray::fromHex("3900");
        QTest::newRow("1.15 %") << I_FILTER << 1.15 << QByteArray::fromHex("17");
        QTest::newRow("0.1 + 0.2 V") << U << 0.1 + 0.2 << QByteArray::fromHex("0300");
        QTest::newRow("-2.3 kW") << P_ACTIVE << -2.3 << QByteArray::fromHex("e9ff");
        // Limits.
        QTest::newRow("30 V limited to 25.5") << U_FILTER << 30.0 << QByteArray::fromHex("ff");
        QTest::newRow("12.75 % is the top") << I_FILTER << 12.75 << QByteArray::fromHex("ff");
        QTest::newRow("6553.5 A is the top") << I << 6553.5 << QByteArray::fromHex("ffff");
        QTest::newRow("655.35 Hz is the top") << FREQUENCY << 655.35 << QByteArray::fromHex("ffff");
        // 65535.9 steps lie above the highest raw value and must end at ffff, not wrap round to a
        // small number.
        QTest::newRow("6553.59 A limited") << I << 6553.59 << QByteArray::fromHex("ffff");
        QTest::newRow("3276.7 kW is the top") << P_ACTIVE << 3276.7 << QByteArray::fromHex("ff7f");
        QTest::newRow("-3276.8 kW is the bottom")
            << P_ACTIVE << -3276.8 << QByteArray::fromHex("0080");
        QTest::newRow("5000 kW limited") << P_ACTIVE << 5000.0 << QByteArray::fromHex("ff7f");
        QTest::newRow("-5000 kW limited") << P_ACTIVE << -5000.0 << QByteArray::fromHex("0080");
        // A negative value on an unsigned unit becomes 0; wrapped round, -10 steps would be sent
        // as f6.
        QTest::newRow("negative on unsigned") << U_FILTER << -1.0 << QByteArray::fromHex("00");
        // Converting a double that is out of range to an integer is undefined in C++, so the
        // limits have to take effect before the conversion.
        QTest::newRow("+inf limited") << P_ACTIVE << inf << QByteArray::fromHex("ff7f");
        QTest::newRow("-inf limited") << P_ACTIVE << -inf << QByteArray::fromHex("0080");
        // NaN compares false with both limits, so limiting alone does not catch it and it needs a
        // rule of its own.
        QTest::newRow("NaN is zero") << FREQUENCY << std::nan("") << QByteArray::fromHex("0000");
        // 7.0 is limited to 5.0, which is 50 steps = 0x32. The next row gives -50 = 0xffce, sent
        // as ce ff.
        QTest::newRow("own max") << INT16_LIMITED << 7.0 << QByteArray::fromHex("3200");
        QTest::newRow("own min") << INT16_LIMITED << -7.0 << QByteArray::fromHex("ceff");
        // 49.6 steps are cut to 49 = 0x31: a unit with its own limits uses the same grid.
        QTest::newRow("inside own range") << INT16_LIMITED << 4.96 << QByteArray::fromHex("3100");
        // 1.0 is raised to the minimum 2.0, or 20 steps = 0x14, although 10 would fit the byte.
        QTest::newRow("below own positive min")
            << UINT8_FROM_TWO << 1.0 << QByteArray::fromHex("14");
        // Without decimals the value is rounded, halves away from zero, and still limited.
        QTest::newRow("99.5 rounded up") << PHASE_CALIBRATION << 99.5 << QByteArray::fromHex("64");
        // Tells rounding away from zero from rounding halves to even, which would give 2 here.
        QTest::newRow("2.5 rounded up") << PHASE_CALIBRATION << 2.5 << QByteArray::fromHex("03");
        QTest::newRow("1.4999 rounded down")
            << PHASE_CALIBRATION << 1.4999 << QByteArray::fromHex("01");
        // Becomes -1, which is ff as a signed byte.
        QTest::newRow("-0.5 rounded away") << INT8_WHOLE << -0.5 << QByteArray::fromHex("ff");
        QTest::newRow("-2.5 rounded away") << INT8_WHOLE << -2.5 << QByteArray::fromHex("fd");
        QTest::newRow("300 limited to 255")
            << PHASE_CALIBRATION << 300.0 << QByteArray::fromHex("ff");
        QTest::newRow("-3 limited to 0") << PHASE_CALIBRATION << -3.0 << QByteArray::fromHex("00");
        QTest::newRow("-200 limited to -128") << INT8_WHOLE << -200.0 << QByteArray::fromHex("80");
    }
    void rawRepresentation()
    {
        QFETCH(units::Unit, unit);
        QFETCH(double, value);
        QFETCH(QByteArray, expected);
        QCOMPARE(toByteArray(unit.rawRepresentation(value)), expected);
    }

    // The table shared by the two tests below. QtTest does not run it as a test, since its name
    // ends in _data. Units with limits of their own do not belong here: with INT16_LIMITED, raw 60
    // reads as 6.0 and would be written back as 50. A new device unit needs a row here and one in
    // deviceUnits_data().
    void allUnits_data()
    {
        using namespace device::units;
        QTest::addColumn<units::Unit>("unit");
        QTest::newRow("I_TRANSFORMATOR") << I_TRANSFORMATOR;
        QTest::newRow("PHASE_CALIBRATION") << PHASE_CALIBRATION;
        QTest::newRow("I") << I;
        QTest::newRow("P_FULL") << P_FULL;
        QTest::newRow("P_REACTIVE") << P_REACTIVE;
        QTest::newRow("U") << U;
        QTest::newRow("I_FILTER") << I_FILTER;
        QTest::newRow("P_ACTIVE") << P_ACTIVE;
        QTest::newRow("U_FILTER") << U_FILTER;
        QTest::newRow("FREQUENCY") << FREQUENCY;
        QTest::newRow("Int8") << INT8_WHOLE;
    }
    // QtTest finds a table by the test's name plus _data, so each test that shares the rows needs
    // such a forwarder.
    void zeroGivesZeroBytes_data() { allUnits_data(); }
    void zeroGivesZeroBytes()
    {
        QFETCH(units::Unit, unit);
        QCOMPARE(toByteArray(unit.rawRepresentation(0.0)), QByteArray(int(unit.size()), '\0'));
        // Negative zero is a distinct double, but integers have no such value, so it must give the
        // same bytes.
        QCOMPARE(toByteArray(unit.rawRepresentation(-0.0)), QByteArray(int(unit.size()), '\0'));
    }

    // Every raw value the device can send must survive interpret and rawRepresentation
    // unchanged, whatever binary error the scaling leaves.
    void everyRawValueRoundTrips_data() { allUnits_data(); }
    void everyRawValueRoundTrips()
    {
        QFETCH(units::Unit, unit);
        // The whole span of the raw type: 65536 values for two bytes, 256 for one.
        const unsigned int count = unit.size() == 2 ? 0x10000u : 0x100u;
        for (unsigned int raw = 0; raw < count; ++raw) {
            // Low byte first, as the device sends it: raw 1000 = 0x03e8 becomes e8 03. The cast to
            // uint8_t drops the upper bits.
            const std::vector<std::uint8_t> bytes =
                unit.size() == 2
                    ? std::vector<std::uint8_t>{std::uint8_t(raw), std::uint8_t(raw >> 8)}
                    : std::vector<std::uint8_t>{std::uint8_t(raw)};
            // For FREQUENCY, raw 57 reads as about 0.57 and has to come back as 39 00, which
            // depends on the tolerance for binary error tested above.
            const double value = unit.interpret(bytes);
            // A plain comparison, so that the message is put together only on failure. Its 17
            // significant digits are enough to identify the double exactly.
            if (unit.rawRepresentation(value) != bytes)
                QFAIL(qPrintable(QStringLiteral("raw %1 (value %2) came back as %3")
                                     .arg(raw)
                                     .arg(value, 0, 'g', 17)
                                     .arg(QString::fromLatin1(
                                         toByteArray(unit.rawRepresentation(value)).toHex()))));
        }
    }

    void interpret_data()
    {
        using namespace device::units;
        QTest::addColumn<units::Unit>("unit");
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<double>("expected");
        QTest::newRow("UInt16 low byte first")
            << I_TRANSFORMATOR << QByteArray::fromHex("e803") << 100.0;
        QTest::newRow("UInt16 top") << FREQUENCY << QByteArray::fromHex("ffff") << 655.35;
        QTest::newRow("UInt16 50 Hz") << FREQUENCY << QByteArray::fromHex("8813") << 50.0;
        // The same bytes as in the UInt16 row above, but signed: ffff is -1 step, so -0.1 and not
        // 6553.5.
        QTest::newRow("Int16 -0.1") << P_ACTIVE << QByteArray::fromHex("ffff") << -0.1;
        QTest::newRow("Int16 bottom") << P_ACTIVE << QByteArray::fromHex("0080") << -3276.8;
        QTest::newRow("Int16 top") << P_ACTIVE << QByteArray::fromHex("ff7f") << 3276.7;
        QTest::newRow("UInt8 top") << PHASE_CALIBRATION << QByteArray::fromHex("ff") << 255.0;
        QTest::newRow("UInt8 scaled") << I_FILTER << QByteArray::fromHex("19") << 1.25;
        QTest::newRow("Int8 -1") << INT8_WHOLE << QByteArray::fromHex("ff") << -1.0;
        QTest::newRow("Int8 bottom") << INT8_WHOLE << QByteArray::fromHex("80") << -128.0;
        QTest::newRow("Int8 top") << INT8_WHOLE << QByteArray::fromHex("7f") << 127.0;
        // Only the first size() bytes count, so a one-byte unit reads 7b = 123 steps and leaves ff
        // alone.
        QTest::newRow("bytes after the value ignored")
            << U_FILTER << QByteArray::fromHex("7bff") << 12.3;
    }
    void interpret()
    {
        QFETCH(units::Unit, unit);
        QFETCH(QByteArray, raw);
        QFETCH(double, expected);
        const std::vector<std::uint8_t> bytes = toVector(raw);
        // QCOMPARE allows doubles a small relative difference. That no raw step is lost is shown
        // by everyRawValueRoundTrips(), not here.
        QCOMPARE(unit.interpret(bytes), expected);
        // The pointer form carries no length, so the caller has to make sure that size() bytes are
        // there.
        QCOMPARE(unit.interpret(bytes.data()), expected);
        // The expected text comes from str() itself. This ties interpretStr() to interpret()
        // followed by str(); the wording of the text is checked in str() below.
        const QString text = unit.str(expected, true);
        QCOMPARE(unit.interpretStr(bytes, true), text);
        QCOMPARE(unit.interpretStr(bytes.data(), true), text);
    }

    void str_data()
    {
        using namespace device::units;
        QTest::addColumn<units::Unit>("unit");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("withUnit");
        QTest::addColumn<QString>("expected");
        QTest::newRow("voltage with unit") << U << 230.5 << true << QStringLiteral("230.5 \u0412");
        QTest::newRow("voltage alone") << U << 230.5 << false << QStringLiteral("230.5");
        QTest::newRow("two decimals kept") << FREQUENCY << 50.0 << false << QStringLiteral("50.00");
        // A text is rounded to the nearest step, unlike raw bytes: 49.999 is shown as 50.00 but
        // sent as 4999 steps, which is 49.99 Hz.
        QTest::newRow("rounded for display")
            << FREQUENCY << 49.999 << false << QStringLiteral("50.00");
        QTest::newRow("hertz") << FREQUENCY << 50.0 << true << QStringLiteral("50.00 \u0413\u0446");
        QTest::newRow("negative") << P_ACTIVE << -0.5 << false << QStringLiteral("-0.5");
        QTest::newRow("negative kW")
            << P_ACTIVE << -3276.8 << true << QStringLiteral("-3276.8 \u043a\u0412\u0442");
        QTest::newRow("no group separator")
            << I << 6553.5 << true << QStringLiteral("6553.5 \u0410");
        QTest::newRow("no decimals")
            << PHASE_CALIBRATION << 100.0 << true << QStringLiteral("100 %");
        // Far above what two raw bytes can hold: str() does not limit the value, and it puts no
        // separators between the thousands.
        QTest::newRow("large value") << P_FULL << 1234567.0 << false << QStringLiteral("1234567.0");
        // Values that round to zero show no sign.
        QTest::newRow("rounds to zero from below")
            << P_ACTIVE << -0.04 << false << QStringLiteral("0.0");
        QTest::newRow("negative zero")
            << P_ACTIVE << -0.0 << true << QStringLiteral("0.0 \u043a\u0412\u0442");
        QTest::newRow("two decimals to zero")
            << FREQUENCY << -0.004 << false << QStringLiteral("0.00");
        QTest::newRow("no decimals to zero")
            << PHASE_CALIBRATION << -0.4 << false << QStringLiteral("0");
        // The counterpart of -0.04 above: -0.06 rounds to a digit other than zero, so the sign has
        // to stay.
        QTest::newRow("smallest negative step")
            << P_ACTIVE << -0.06 << false << QStringLiteral("-0.1");
    }
    void str()
    {
        QFETCH(units::Unit, unit);
        QFETCH(double, value);
        QFETCH(bool, withUnit);
        QFETCH(QString, expected);
        QCOMPARE(unit.str(value, withUnit), expected);
    }

    // Takes the rows of str() unchanged, so the expected texts are the same under a German locale.
    void strIgnoresDefaultLocale_data() { str_data(); }
    void strIgnoresDefaultLocale()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(QLocale().toString(1234.5, 'f', 1), QStringLiteral("1.234,5")); // it did apply
        // Called as a plain function. Its QFETCH lines read the current row of the running test,
        // whose columns have the same names. cleanup() puts the locale back afterwards.
        str();
    }

    // Each constant as a whole: raw size, signedness, scale, decimals and the Cyrillic symbol
    // show in the texts of its lowest and highest raw values.
    void deviceUnits_data()
    {
        using namespace device::units;
        QTest::addColumn<units::Unit>("unit");
        QTest::addColumn<QByteArray>("lowestRaw");
        QTest::addColumn<QByteArray>("highestRaw");
        QTest::addColumn<QString>("lowest");
        QTest::addColumn<QString>("highest");
        const QByteArray zero8 = QByteArray::fromHex("00");
        const QByteArray zero16 = QByteArray::fromHex("0000");
        QTest::newRow("I_TRANSFORMATOR")
            << I_TRANSFORMATOR << zero16 << QByteArray::fromHex("ffff")
            << QStringLiteral("0.0 \u0410") << QStringLiteral("6553.5 \u0410");
        QTest::newRow("PHASE_CALIBRATION")
            << PHASE_CALIBRATION << zero8 << QByteArray::fromHex("ff") << QStringLiteral("0 %")
            << QStringLiteral("255 %");
        QTest::newRow("I") << I << zero16 << QByteArray::fromHex("ffff")
                           << QStringLiteral("0.0 \u0410") << QStringLiteral("6553.5 \u0410");
        QTest::newRow("P_FULL") << P_FULL << zero16 << QByteArray::fromHex("ffff")
                                << QStringLiteral("0.0 кВ·А") << QStringLiteral("6553.5 кВ·А");
        QTest::newRow("P_REACTIVE") << P_REACTIVE << zero16 << QByteArray::fromHex("ffff")
                                    << QStringLiteral("0.0 квар") << QStringLiteral("6553.5 квар");
        QTest::newRow("U") << U << zero16 << QByteArray::fromHex("ffff")
                           << QStringLiteral("0.0 \u0412") << QStringLiteral("6553.5 \u0412");
        QTest::newRow("I_FILTER") << I_FILTER << zero8 << QByteArray::fromHex("ff")
                                  << QStringLiteral("0.00 %") << QStringLiteral("12.75 %");
        // The only signed unit in this table: its lowest raw value is 0x8000, not zero.
        QTest::newRow("P_ACTIVE") << P_ACTIVE << QByteArray::fromHex("0080")
                                  << QByteArray::fromHex("ff7f")
                                  << QStringLiteral("-3276.8 \u043a\u0412\u0442")
                                  << QStringLiteral("3276.7 \u043a\u0412\u0442");
        QTest::newRow("U_FILTER") << U_FILTER << zero8 << QByteArray::fromHex("ff")
                                  << QStringLiteral("0.0 \u0412") << QStringLiteral("25.5 \u0412");
        QTest::newRow("FREQUENCY")
            << FREQUENCY << zero16 << QByteArray::fromHex("ffff")
            << QStringLiteral("0.00 \u0413\u0446") << QStringLiteral("655.35 \u0413\u0446");
    }
    void deviceUnits()
    {
        QFETCH(units::Unit, unit);
        QFETCH(QByteArray, lowestRaw);
        QFETCH(QByteArray, highestRaw);
        QFETCH(QString, lowest);
        QFETCH(QString, highest);
        // The highest raw value also states the expected width: one byte for ff, two for ffff.
        QCOMPARE(unit.size(), std::size_t(highestRaw.size()));
        // Without limits of its own a unit falls back on its raw type in lowest() and highest(),
        // which the last two comparisons rely on.
        QVERIFY(!unit.min.has_value());
        QVERIFY(!unit.max.has_value());
        QCOMPARE(unit.interpretStr(toVector(lowestRaw), true), lowest);
        QCOMPARE(unit.interpretStr(toVector(highestRaw), true), highest);
        // The range the editors and the calibration files allow is the raw type's span.
        QCOMPARE(unit.str(unit.lowest(), true), lowest);
        QCOMPARE(unit.str(unit.highest(), true), highest);
    }

    void parseDecimal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("number");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::newRow("point") << QStringLiteral("15.5") << true << 15.5 << 1;
        QTest::newRow("comma") << QStringLiteral("15,5") << true << 15.5 << 1;
        QTest::newRow("whole") << QStringLiteral("230") << true << 230.0 << 0;
        QTest::newRow("negative") << QStringLiteral("-0,25") << true << -0.25 << 2;
        QTest::newRow("plus") << QStringLiteral("+7") << true << 7.0 << 0;
        QTest::newRow("no whole part") << QStringLiteral(",5") << true << 0.5 << 1;
        // A separator with nothing after it is accepted and counts as no decimals.
        QTest::newRow("separator last") << QStringLiteral("7.") << true << 7.0 << 0;
        // Decimals are counted as typed, so the closing zero makes it two although the value is
        // just 12.3.
        QTest::newRow("spaces around") << QStringLiteral(" 12.30 ") << true << 12.3 << 2;
        QTest::newRow("empty") << QStringLiteral("") << false << 0.0 << 0;
        QTest::newRow("sign alone") << QStringLiteral("-") << false << 0.0 << 0;
        QTest::newRow("separator alone") << QStringLiteral(",") << false << 0.0 << 0;
        QTest::newRow("semicolon") << QStringLiteral("15;5") << false << 0.0 << 0;
        // Separators between thousands are refused rather than guessed at, since a point and a
        // comma both mean the decimal separator.
        QTest::newRow("two separators") << QStringLiteral("1,500.5") << false << 0.0 << 0;
        QTest::newRow("space inside") << QStringLiteral("1 500") << false << 0.0 << 0;
        QTest::newRow("exponent") << QStringLiteral("1e3") << false << 0.0 << 0;
        QTest::newRow("letters") << QStringLiteral("abc") << false << 0.0 << 0;
        QTest::newRow("sign after") << QStringLiteral("5-") << false << 0.0 << 0;
        // These are decimal digits to Unicode, and QChar::isDigit() accepts them, but only 0 to 9
        // may pass here.
        QTest::newRow("Arabic-Indic digits")
            << QString::fromUtf8("\u0661\u0665") << false << 0.0 << 0;
    }
    void parseDecimal()
    {
        QFETCH(QString, text);
        QFETCH(bool, number);
        QFETCH(double, value);
        QFETCH(int, decimals);
        // The language's own separators play no part.
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        // Starts at a count no text can have, so a call that does not set it fails the comparison
        // below.
        int digits = -1;
        const std::optional<double> parsed = units::parseDecimal(text, &digits);
        QCOMPARE(parsed.has_value(), number);
        // Ends here because an empty optional must not be dereferenced. What a refused text leaves
        // in digits is not checked.
        if (!number)
            return;
        QCOMPARE(*parsed, value);
        QCOMPARE(digits, decimals);
    }

    // The symbol is looked up when the text is made, not stored translated in the constant: the
    // same U gives V while the translator is installed and its own symbol after that.
    void symbolTranslatedInUnitsContext()
    {
        // Only the symbol for volts has a translation, so the ampere check below shows that an
        // untranslated one falls back to itself.
        ContextTranslator translator("UNITS", {{QStringLiteral("\u0412"), QStringLiteral("V")}});
        QVERIFY(QCoreApplication::installTranslator(&translator));
        QCOMPARE(device::units::U.str(230.5, true), QStringLiteral("230.5 V"));
        QCOMPARE(device::units::U.str(230.5, false), QStringLiteral("230.5"));
        QCOMPARE(device::units::I.str(1.0, true), QStringLiteral("1.0 \u0410")); // untranslated
        QCOMPARE(device::units::U.shownSymbol(), QStringLiteral("V"));
        // Removed by hand so that the last check sees the original symbol. If an earlier check
        // fails and returns, the destructor of QTranslator takes it out of the application.
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(device::units::U.str(230.5, true), QStringLiteral("230.5 \u0412"));
    }
};

QTEST_GUILESS_MAIN(TestUnit) // a translator needs an application
#include "tst_unit.moc"
