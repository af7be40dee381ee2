/*
 * Shows a real gui::TrendWindow over a TrendHistory of made-up register blocks and compares its
 * time range, statistics, table and chart geometry with numbers worked out from those blocks. The
 * history is built before the window, which takes it in its constructor and so goes away first.
 * Blocks are stamped just before the present, because an unpaused window follows the clock. They
 * hold raw register words while the window reports scaled values: 2200 goes in and 220.0 V comes
 * out.
 */
#include "gui/trend_window.h"

#include <QDateTime>
#include <QHeaderView>
#include <QTableWidget>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtTest>

using device::main_data::Block;
using device::main_data::MainData;
using device::main_data::Param;

namespace {

// Both numbers index stats() and the rows of the table, so they must follow the order of the
// series in the window.
constexpr int UA = 0; // series of the phase A voltage and of the frequency
constexpr int FREQUENCY = 6;

void setRegister(Block &block, Param param, std::uint16_t value)
{
    // Param is a register address, while a block starts at READ_ADDRESS, hence the subtraction.
    // The parameter must lie among the READ_COUNT registers read.
    block[std::size_t(param) - MainData::READ_ADDRESS] = value;
}

// One block a second over the last `seconds`, the voltage of phase A rising from 220.0 V by
// 0.1 V a block, the frequency at 50.00 Hz.
void fill(gui::TrendHistory &history, std::int64_t nowMs, int seconds)
{
    Block block(MainData::READ_COUNT, 0);
    setRegister(block, Param::Frequency, 5000);
    for (int i = 0; i < seconds; ++i) {
        setRegister(block, Param::VoltageA, std::uint16_t(2200 + i));
        // Oldest block first, the newest one second before nowMs: with 30 seconds the stamps run
        // from nowMs - 30000 to nowMs - 1000.
        history.add(nowMs - (seconds - i) * 1000, block);
    }
}

} // namespace

class TestTrendWindow : public QObject
{
    Q_OBJECT
private slots:
    void followsThePresentAndShowsStats()
    {
        gui::TrendHistory history;
        gui::TrendWindow window(history);
        fill(history, QDateTime::currentMSecsSinceEpoch(), 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.redraw();
        QCOMPARE(window.visibleToMs() - window.visibleFromMs(), std::int64_t(60 * 1000));
        const gui::TrendStats &ua = window.stats()[UA];
        QCOMPARE(ua.samples, std::int64_t(30));
        QCOMPARE(ua.min, 220.0);
        // The 30 blocks carry 2200 to 2229, so the highest is 222.9 V. QCOMPARE on doubles allows
        // for rounding in the scaling.
        QCOMPARE(ua.max, 222.9);
        QCOMPARE(window.stats()[FREQUENCY].mean, 50.0);
        auto *table = window.findChild<QTableWidget *>();
        QVERIFY(table);
        QCOMPARE(table->item(UA, 1)->text(), QStringLiteral("222.9"));

        // The longer span holds the same 30 blocks, so the range grows to an hour while the sample
        // count stays.
        window.setSpanIndex(2);
        QCOMPARE(window.visibleToMs() - window.visibleFromMs(), std::int64_t(3600 * 1000));
        QCOMPARE(window.stats()[UA].samples, std::int64_t(30));
    }

    // A click on a legend marker hides the series, its statistics and its row; a second shows
    // them again, and the marker stays to be clicked.
    void legendSwitchesASeries()
    {
        gui::TrendHistory history;
        gui::TrendWindow window(history);
        fill(history, QDateTime::currentMSecsSinceEpoch(), 10);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *table = window.findChild<QTableWidget *>();
        QtCharts::QLegendMarker *marker = nullptr;
        // The test does not assume which chart draws the frequency, so it looks through the
        // legends of all views for the marker with its name.
        for (auto *view : window.findChildren<QtCharts::QChartView *>()) {
            for (auto *m : view->chart()->legend()->markers()) {
                if (m->label() == gui::TrendHistory::seriesName(FREQUENCY))
                    marker = m;
            }
        }
        QVERIFY(marker);
        // Emitting the signal stands in for a mouse click and needs no screen position.
        emit marker->clicked();
        QVERIFY(!window.isSeriesVisible(FREQUENCY));
        // Qt Charts hides the marker along with its series; unless the window shows it again,
        // nothing is left to click.
        QVERIFY(marker->isVisible());
        QCOMPARE(window.stats()[FREQUENCY].samples, std::int64_t(0));
        QVERIFY(table->isRowHidden(FREQUENCY));
        QCOMPARE(window.stats()[UA].samples, std::int64_t(10)); // the others stay
        emit marker->clicked();
        QVERIFY(window.isSeriesVisible(FREQUENCY));
        QCOMPARE(window.stats()[FREQUENCY].samples, std::int64_t(10));
        QVERIFY(!table->isRowHidden(FREQUENCY));
    }

    void zoomAndPanOnlyWhilePaused()
    {
        gui::TrendHistory history;
        gui::TrendWindow window(history);
        const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
        fill(history, now, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const std::int64_t from = window.visibleFromMs();
        // The window follows the present here, so neither call may change the width of one minute.
        window.zoom(0.5, from + 30000);
        window.pan(-1000);
        QCOMPARE(window.visibleToMs() - window.visibleFromMs(), std::int64_t(60 * 1000));

        window.setPaused(true);
        const std::int64_t to = window.visibleToMs();
        const std::int64_t center = window.visibleFromMs() + 30000;
        window.zoom(0.5, center);
        // Halving 60 s around its middle leaves 15 s on either side of the center, so both ends
        // move inwards by 15000 ms.
        QCOMPARE(window.visibleFromMs(), center - 15000);
        QCOMPARE(window.visibleToMs(), to - 15000);
        // About half of the blocks are in the half shown; the stats follow the stretch.
        const gui::TrendStats zoomed = window.stats()[UA];
        // 30 s at one block a second is about 30 samples; the margin of two covers where the edges
        // fall between blocks.
        QVERIFY2(zoomed.samples >= 28 && zoomed.samples <= 32,
                 qPrintable(QString::number(zoomed.samples)));
        window.pan(-5000);
        QCOMPARE(window.visibleFromMs(), center - 20000);
        QCOMPARE(window.visibleToMs(), to - 20000);
        // The voltage rises with time, so a stretch 5 s earlier has a lower maximum.
        QVERIFY(window.stats()[UA].max < zoomed.max);
        window.zoom(1e-6, center); // narrower than a second: refused
        QCOMPARE(window.visibleFromMs(), center - 20000);

        window.resetZoom();
        QCOMPARE(window.visibleToMs() - window.visibleFromMs(), std::int64_t(60 * 1000));
        window.setPaused(false);
        // Once resumed, the range follows the clock again and cannot end before the moment it was
        // paused.
        QVERIFY(window.visibleToMs() >= to);
    }

    // Labels of different widths (hundreds of volts, a few amperes, negative kilowatts, and the
    // frequency's own axis on the right) leave the plot areas one above the other, at every
    // size, paused or not; and no header of the statistics is cut.
    void chartsShareOneTimeAxis_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("paused");
        // A default QSize is invalid, which makes the test keep the window's own size.
        QTest::newRow("default") << QSize() << false;
        QTest::newRow("narrow, paused") << QSize(600, 500) << true;
        QTest::newRow("wide") << QSize(1600, 900) << false;
    }
    void chartsShareOneTimeAxis()
    {
        QFETCH(QSize, size);
        QFETCH(bool, paused);
        gui::TrendHistory history;
        gui::TrendWindow window(history);
        Block block(MainData::READ_COUNT, 0);
        setRegister(block, Param::VoltageA, 23015);
        setRegister(block, Param::CurrentA, 5);
        // The cast wraps -12345 to 53191, its two's complement in a 16-bit register.
        setRegister(block, Param::PowerActive, std::uint16_t(-12345));
        setRegister(block, Param::Frequency, 5000);
        history.add(QDateTime::currentMSecsSinceEpoch() - 1000, block);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setPaused(paused);
        if (size.isValid()) {
            window.resize(size);
            // Lets the resize and the layout it causes take effect before anything is measured.
            QCoreApplication::processEvents();
        }
        if (!paused)
            window.redraw();
        const QList<QtCharts::QChartView *> views = window.findChildren<QtCharts::QChartView *>();
        QCOMPARE(views.size(), 3);
        // Maps the left and right ends of a plot area to window coordinates, since each view has
        // an origin of its own.
        const auto edges = [&window](QtCharts::QChartView *view) {
            const QRectF area = view->chart()->plotArea();
            return qMakePair(view->mapTo(&window, QPoint(qRound(area.left()), 0)).x(),
                             view->mapTo(&window, QPoint(qRound(area.right()), 0)).x());
        };
        // Plot areas that are all empty would pass the comparison below without showing anything.
        QVERIFY(views[0]->chart()->plotArea().width() > 0);
        for (QtCharts::QChartView *view : views)
            QCOMPARE(edges(view), edges(views[0]));
        // Each time label has the room between two ticks: none runs into the next or is cut.
        for (QtCharts::QChartView *view : views) {
            auto *time = qobject_cast<QtCharts::QDateTimeAxis *>(
                view->chart()->axes(Qt::Horizontal).value(0));
            QVERIFY(time);
            const double label = QFontMetricsF(time->labelsFont())
                                     .horizontalAdvance(time->min().toString(time->format()));
            if (!time->labelsVisible()) { // only when too narrow for even two
                QVERIFY(view->chart()->plotArea().width() < 2 * label);
                continue;
            }
            // The ticks at both ends count too: 7 ticks on 600 px leave 6 gaps of 100 px.
            const double spacing = view->chart()->plotArea().width() / (time->tickCount() - 1);
            QVERIFY2(spacing > label, qPrintable(QStringLiteral("%1 ticks, %2 px for %3 px")
                                                     .arg(time->tickCount())
                                                     .arg(spacing)
                                                     .arg(label)));
        }

        auto *table = window.findChild<QTableWidget *>();
        QHeaderView *header = table->horizontalHeader();
        for (int c = 0; c < header->count(); ++c)
            QVERIFY2(header->sectionSize(c) >= header->sectionSizeHint(c),
                     qPrintable(table->horizontalHeaderItem(c)->text()));
    }
};

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(TestTrendWindow)
#include "tst_trend_window.moc"
