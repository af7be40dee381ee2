/*
 * Checks how RowPacer thins a stream of timed blocks down to at most one row per interval. Each
 * case is a script of text events replayed in order against one pacer, and the rows it hands back
 * are collected as "time:code" text and compared as a list. A second test checks the range in
 * which the pacer keeps its interval.
 */
#include "device/row_pacer.h"

#include <QtTest>

using device::main_data::RowPacer;

namespace {

device::main_data::Block blockWithCode(std::uint16_t code)
{
    // The code sits in the last register because rowText() reads it back from there; the zeros
    // before it play no part.
    device::main_data::Block block(device::main_data::MainData::READ_COUNT, 0);
    block.back() = code;
    return block;
}

QString rowText(const RowPacer::Row &row)
{
    return QStringLiteral("%1:%2").arg(row.timeMs).arg(row.block.back());
}

} // namespace

class TestRowPacer : public QObject
{
    Q_OBJECT
private slots:
    // Events: "T:CODE" a block at time T, "release T" the clock at T, "finish", "reset".
    void rows_data()
    {
        QTest::addColumn<int>("interval");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("every block")
            << 0 << QStringList{"0:1", "0:2", "7:3", "finish"} << QStringList{"0:1", "0:2", "7:3"};
        // Intervals are aligned to multiples of 100, not to the first block: 10, 50 and 99 share
        // 0..99, and only the last survives. 100 opens the next interval, and finish hands over
        // 250:5.
        QTest::newRow("last block of each interval")
            << 100 << QStringList{"10:1", "50:2", "99:3", "100:4", "250:5", "finish"}
            << QStringList{"99:3", "100:4", "250:5"};
        // The later release and finish must not hand out the same row again.
        QTest::newRow("released once the interval is over")
            << 100 << QStringList{"10:1", "release 99", "release 100", "release 300", "finish"}
            << QStringList{"10:1"};
        QTest::newRow("intervals without a block leave no row")
            << 100 << QStringList{"10:1", "530:2", "finish"} << QStringList{"10:1", "530:2"};
        // 4900 lies in 4000..4999, before the held block's 5000..5999, so both rows come out, in
        // order of arrival.
        QTest::newRow("a clock set back ends the interval")
            << 1000 << QStringList{"5500:1", "4900:2", "finish"} << QStringList{"5500:1", "4900:2"};
        // Needs division rounding down: -1 belongs to -100..-1 and 0 to 0..99. Rounding towards
        // zero would put both in one interval and lose -1:4.
        QTest::newRow("before the epoch the intervals are as long")
            << 100 << QStringList{"-150:1", "-101:2", "-100:3", "-1:4", "0:5", "finish"}
            << QStringList{"-101:2", "-1:4", "0:5"};
        QTest::newRow("a reset forgets the block held")
            << 100 << QStringList{"10:1", "reset", "finish"} << QStringList{};
        QTest::newRow("nothing held, nothing to finish")
            << 100 << QStringList{"finish"} << QStringList{};
    }
    void rows()
    {
        QFETCH(int, interval);
        QFETCH(QStringList, events);
        QFETCH(QStringList, rows);
        RowPacer pacer(interval);
        QStringList written;
        for (const QString &event : events) {
            const RowPacer::Row *row = nullptr;
            if (event == QLatin1String("finish"))
                row = pacer.finish();
            else if (event == QLatin1String("reset"))
                pacer.reset(interval);
            else if (event.startsWith(QLatin1String("release ")))
                row = pacer.release(event.section(QLatin1Char(' '), 1).toLongLong());
            else
                row = pacer.take(event.section(QLatin1Char(':'), 0, 0).toLongLong(),
                                 blockWithCode(event.section(QLatin1Char(':'), 1).toUShort()));
            // Turned into text at once, before the next event changes the pacer that handed out
            // the pointer.
            if (row)
                written << rowText(*row);
        }
        QCOMPARE(written, rows);
    }

    void intervalKeptInItsRange_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("kept");
        QTest::newRow("every block") << 0 << 0;
        QTest::newRow("default") << 100 << 100;
        QTest::newRow("negative") << -5 << 0;
        // Values outside the range are moved to its nearest end, not replaced by the default.
        QTest::newRow("beyond a day") << RowPacer::MAX_INTERVAL_MS + 1 << RowPacer::MAX_INTERVAL_MS;
    }
    void intervalKeptInItsRange()
    {
        QFETCH(int, asked);
        QFETCH(int, kept);
        QCOMPARE(RowPacer(asked).intervalMs(), kept);
    }
};

QTEST_APPLESS_MAIN(TestRowPacer)
#include "tst_row_pacer.moc"
