/*
 * Checks how samples are reduced to a minimum and a maximum for each time bucket, and that a
 * history made of such buckets draws long and short spans with a similar number of points. A test
 * adds samples, then asks points() and stats() about a stretch of time. points() replaces the
 * contents of the vector it is given, so one vector can serve several calls. Bucket width and ring
 * size are small here, to keep the expected values easy to work out by hand.
 */
#include "gui/trend_buckets.h"
#include "gui/trend_history.h"

#include <QtTest>

using gui::TrendBuckets;

// The data tables hand these lists over inside a QVariant, which has to know the type.
Q_DECLARE_METATYPE(QVector<QPointF>)

namespace {

constexpr std::int64_t WIDTH_MS = 100;
constexpr int CAPACITY = 5;

// A sample whose first series has `value` and the others its negative, so a mix-up of series
// shows.
TrendBuckets::Sample sampleOf(double value)
{
    TrendBuckets::Sample sample;
    sample.fill(-value);
    sample[0] = value;
    return sample;
}

} // namespace

class TestTrendBuckets : public QObject
{
    Q_OBJECT
private slots:
    void decimation_data()
    {
        // Samples as (time in ms, value); buckets of 100 ms, five of them held. The expected
        // points are (middle of the bucket, value): the minimum and the maximum of each bucket.
        QTest::addColumn<QVector<QPointF>>("samples");
        QTest::addColumn<QVector<QPointF>>("points");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("mean");
        // Times 0, 10 and 99 all fall into the bucket from 0 to 100, whose middle is 50. The mean
        // is (5 + 3 + 7) / 3 = 5.
        QTest::newRow("one bucket") << QVector<QPointF>{{0, 5}, {10, 3}, {99, 7}}
                                    << QVector<QPointF>{{50, 3}, {50, 7}} << 3.0 << 7.0 << 5.0;
        QTest::newRow("equal values give one point")
            << QVector<QPointF>{{120, 2}, {130, 2}} << QVector<QPointF>{{150, 2}} << 2.0 << 2.0
            << 2.0;
        // The mean counts samples, not buckets: (1 + 2 + 4) / 3 = 7/3, while averaging the two
        // bucket means 1.5 and 4 would give 2.75.
        QTest::newRow("a bucket without samples gives none")
            << QVector<QPointF>{{0, 1}, {50, 2}, {250, 4}}
            << QVector<QPointF>{{50, 1}, {50, 2}, {250, 4}} << 1.0 << 4.0 << 7.0 / 3;
        // The first bucket ends at its maximum, 10, so the second starts with its own maximum and
        // goes down to 0. Drawing the minimum first each time would add a jump that isn't in the
        // data.
        QTest::newRow("the line goes on from where it was")
            << QVector<QPointF>{{0, 10}, {50, 0}, {100, 10}, {150, 0}}
            << QVector<QPointF>{{50, 0}, {50, 10}, {150, 10}, {150, 0}} << 0.0 << 10.0 << 5.0;
        QTest::newRow("negative values")
            << QVector<QPointF>{{0, -10}, {10, -3.5}} << QVector<QPointF>{{50, -10}, {50, -3.5}}
            << -10.0 << -3.5 << -6.75;
        // Time 600 opens bucket 6. With five held, buckets 2 to 6 remain, so the samples at 0 and
        // 100 count neither in the points nor in the statistics.
        QTest::newRow("the ring drops the oldest buckets")
            << QVector<QPointF>{{0, 9}, {100, 1}, {600, 2}, {610, 3}}
            << QVector<QPointF>{{650, 2}, {650, 3}} << 2.0 << 3.0 << 2.5;
        QTest::newRow("a gap longer than the ring starts over")
            << QVector<QPointF>{{0, 1}, {10000, 3}} << QVector<QPointF>{{10050, 3}} << 3.0 << 3.0
            << 3.0;
        // Time 100 comes after 500 and is not sorted back: it joins the bucket from 500 to 600,
        // giving a mean of (4 + 8) / 2 = 6.
        QTest::newRow("a late sample counts into the newest bucket")
            << QVector<QPointF>{{500, 4}, {100, 8}} << QVector<QPointF>{{550, 4}, {550, 8}} << 4.0
            << 8.0 << 6.0;
    }
    void decimation()
    {
        QFETCH(QVector<QPointF>, samples);
        QFETCH(QVector<QPointF>, points);
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(double, mean);
        TrendBuckets buckets(WIDTH_MS, CAPACITY);
        for (const QPointF &s : samples)
            buckets.add(std::int64_t(s.x()), sampleOf(s.y()));
        QVector<QPointF> shown;
        buckets.points(0, buckets.beginMs(), buckets.endMs(), shown);
        QCOMPARE(shown, points);
        const gui::TrendStats stats = buckets.stats(0, buckets.beginMs(), buckets.endMs());
        QCOMPARE(stats.min, min);
        QCOMPARE(stats.max, max);
        // The mean comes from a division, so it is compared with a relative tolerance.
        QVERIFY2(qFuzzyCompare(stats.mean, mean), qPrintable(QString::number(stats.mean)));
        // The other series kept their own values.
        QCOMPARE(buckets.stats(1, buckets.beginMs(), buckets.endMs()).max, -min);
    }

    void stretchLimitsPointsAndStats()
    {
        TrendBuckets buckets(WIDTH_MS, CAPACITY);
        // Ten samples go into each bucket and the value equals the time, so bucket 100 runs from
        // 100 to 190.
        for (int t = 0; t < 500; t += 10)
            buckets.add(t, sampleOf(t));
        QVector<QPointF> shown;
        // [150, 350) touches the buckets starting at 100, 200 and 300.
        buckets.points(0, 150, 350, shown);
        QCOMPARE(shown,
                 (QVector<QPointF>{
                     {150, 100}, {150, 190}, {250, 200}, {250, 290}, {350, 300}, {350, 390}}));
        const gui::TrendStats stats = buckets.stats(0, 150, 350);
        // Buckets count whole, even where the stretch cuts them: 3 buckets of 10 samples, with a
        // minimum of 100 although the stretch starts at 150.
        QCOMPARE(stats.samples, std::int64_t(30));
        QCOMPARE(stats.min, 100.0);
        QCOMPARE(stats.max, 390.0);
        QCOMPARE(buckets.stats(0, 1000, 2000).samples, std::int64_t(0));
        // The vector still holds six points here, so a stretch that ends before it starts has to
        // empty it.
        buckets.points(0, 350, 150, shown);
        QVERIFY(shown.isEmpty());
    }

    // However many blocks come, a span is drawn with a bounded number of points.
    void historyBoundsThePointsOfEverySpan()
    {
        gui::TrendHistory history;
        const device::main_data::Block block(device::main_data::MainData::READ_COUNT, 2300);
        const std::int64_t start = 1'700'000'000'000;
        // Twice the last span, so that there is data from before the start of that stretch.
        const std::int64_t end = start + 2 * gui::TrendHistory::SPANS_MS.back();
        for (std::int64_t t = start; t < end; t += 20)
            history.add(t, block);
        QVector<QPointF> shown;
        for (const std::int64_t span : gui::TrendHistory::SPANS_MS) {
            const gui::TrendBuckets &level = history.levelFor(end - span, end);
            level.points(0, end - span, end, shown);
            // All blocks are equal, so each bucket gives one point and the size is the number of
            // buckets. A span that doesn't start on a bucket boundary can touch one more.
            QVERIFY2(shown.size() <= gui::TrendHistory::BUCKETS_PER_SPAN + 1,
                     qPrintable(QString::number(shown.size())));
            // The lower bound catches a level that is too coarse for the span.
            QVERIFY(shown.size() >= gui::TrendHistory::BUCKETS_PER_SPAN - 1);
            QCOMPARE(shown.first().y(), 230.0); // register 201 in 0.1 V
        }
    }
};

// No application object is created, as these tests use neither widgets nor events.
QTEST_APPLESS_MAIN(TestTrendBuckets)
#include "tst_trend_buckets.moc"
