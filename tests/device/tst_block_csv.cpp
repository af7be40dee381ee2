/*
 * Checks the text that the CSV functions give for a block of main data: the header line, rows for
 * several blocks and times, and the ISO time that starts a row. The blocks come from one helper
 * that varies just the active power and the relay word, so the expected rows share their middle
 * part. The remaining cases guard the format against the default locale and against a local time
 * without its offset.
 */
#include "device/block_csv.h"
#include "device/core.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <QtTest>

using device::main_data::Block;

namespace {

// A block with every register set: 197 product code 1234, versions 1.10 and 2.3, discrete
// signals J2 and reliable sequence, 230.5/231.0/229.9 V, 5.0/0.0/12.3 A, powers, 50.00 Hz, the
// codes, relay 2 on, transaction code 7.
Block sampleBlock(std::uint16_t activePower, std::uint16_t relays)
{
    // The values go in by position, so their order must follow the members of Block. Both
    // parameters are raw register words: 0xFF9C is 65436, which as a signed number of tenths means
    // -10.0.
    return Block{1234,        0x010A, 0x0203, 0x0021, 2305,   2310,   2299,   50,     0, 123,
                 activePower, 15,     0,      5000,   0x00AB, 0x1A2B, 0xFFFF, relays, 7};
}

const QString HEADER = QStringLiteral(
    "time,Ua (V),Ub (V),Uc (V),Ia (A),Ib (A),Ic (A),P (kW),S (kVA),Q (kvar),f "
    "(Hz),J2,J3,J4,DO1,DO2,"
    "sequence reliable,sequence direct,relay 1,relay 2,channel 1 (hex),channel 2 (hex),key (hex),"
    "transaction (hex)");

} // namespace

class TestBlockCsv : public QObject
{
    Q_OBJECT
private slots:
    void header()
    {
        QCOMPARE(device::main_data::csvHeader(), HEADER);
        // A row has one field per header column.
        const QString row =
            device::main_data::csvRow(QDateTime::currentDateTime(), sampleBlock(0, 0));
        QCOMPARE(row.count(QLatin1Char(',')), HEADER.count(QLatin1Char(',')));
    }

    void row_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<Block>("block");
        QTest::addColumn<QString>("expected");
        const QDateTime moscow(QDate(2024, 5, 6), QTime(7, 8, 9, 10), Qt::OffsetFromUTC, 3 * 3600);
        const QString values = QStringLiteral("230.5,231.0,229.9,5.0,0.0,12.3,");
        // S 1.5, Q 0.0 and f 50.00 come first. The seven flags after them are 0x0021 read from the
        // lowest bit up: bits 0 and 5 are set, hence 1,0,0,0,0,1,0.
        const QString after = QStringLiteral(",1.5,0.0,50.00,1,0,0,0,0,1,0,");
        QTest::newRow("negative active power, relay 2")
            << moscow << sampleBlock(0xFF9C, 0x0002)
            << QStringLiteral("2024-05-06T07:08:09.010+03:00,") + values + QStringLiteral("-10.0")
                   + after + QStringLiteral("0,1,00AB,1A2B,FFFF,0007");
        // 0x8000 is -32768 as a signed word, the lower end of the range; 0x7FFF in the next row is
        // 32767, the upper end.
        QTest::newRow("largest negative power, both relays")
            << moscow << sampleBlock(0x8000, 0x0003)
            << QStringLiteral("2024-05-06T07:08:09.010+03:00,") + values + QStringLiteral("-3276.8")
                   + after + QStringLiteral("1,1,00AB,1A2B,FFFF,0007");
        QTest::newRow("positive power, no relay, UTC")
            << QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59, 999), Qt::UTC)
            << sampleBlock(0x7FFF, 0)
            << QStringLiteral("2023-12-31T23:59:59.999+00:00,") + values + QStringLiteral("3276.7")
                   + after + QStringLiteral("0,0,00AB,1A2B,FFFF,0007");
        // The offset is -19800 s, that is -05:30, and zero milliseconds are still written as .000.
        QTest::newRow("west of Greenwich")
            << QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::OffsetFromUTC, -(5 * 3600 + 1800))
            << sampleBlock(0, 0)
            << QStringLiteral("2024-01-02T03:04:05.000-05:30,") + values + QStringLiteral("0.0")
                   + after + QStringLiteral("0,0,00AB,1A2B,FFFF,0007");
    }
    void row()
    {
        QFETCH(QDateTime, time);
        QFETCH(Block, block);
        QFETCH(QString, expected);
        QCOMPARE(device::main_data::csvRow(time, block), expected);
    }

    void rowIgnoresDefaultLocale()
    {
        QLocale::setDefault(QLocale(QLocale::German));
        const QString row = device::main_data::csvRow(
            QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC), sampleBlock(0xFF9C, 0));
        // Put back before the check, because a failing QVERIFY2 returns at once and would leave
        // the German locale, with its decimal comma, to the tests that follow.
        QLocale::setDefault(QLocale::c());
        QVERIFY2(row.contains(QLatin1String(",-10.0,")), qPrintable(row));
    }

    void localTimeCarriesItsOffset()
    {
        const QDateTime now = QDateTime::currentDateTime();
        const QString text = device::isoTimeStr(now);
        const QRegularExpression iso(
            QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$)"));
        QVERIFY2(iso.match(text).hasMatch(), qPrintable(text));
        // The text names the same instant.
        QCOMPARE(QDateTime::fromString(text, Qt::ISODateWithMs).toMSecsSinceEpoch(),
                 now.toMSecsSinceEpoch());
    }
};

QTEST_APPLESS_MAIN(TestBlockCsv)
#include "tst_block_csv.moc"
