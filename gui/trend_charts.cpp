#include "gui/trend_charts.h"

#include "gui/trend_history.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace QtCharts;

namespace gui {

namespace {

// Series of each chart, [first, end): voltages, currents, then frequency and the powers.
constexpr int CHART_SERIES[TrendCharts::CHARTS + 1] = {0, 3, 6, 10};
constexpr int FREQUENCY_SERIES = 6;
constexpr int TICKS = 7;
// A time label and the gap to the next, in widths of a label.
constexpr double TIME_LABEL_SPACING = 1.25;

// Phase colours as on the device's own wiring: A yellow, B green, C red.
const QColor SERIES_COLORS[TrendBuckets::SERIES] = {
    QColor(0xd4, 0xa0, 0x00), QColor(0x00, 0x90, 0x30), QColor(0xd0, 0x20, 0x20),
    QColor(0xd4, 0xa0, 0x00), QColor(0x00, 0x90, 0x30), QColor(0xd0, 0x20, 0x20),
    QColor(0x60, 0x60, 0x60), QColor(0x20, 0x50, 0xd0), QColor(0x90, 0x30, 0xb0),
    QColor(0x00, 0xa0, 0xa0)};

} // namespace

TrendCharts::TrendCharts()
{
    for (int c = 0; c < CHARTS; ++c)
        build(c, CHART_SERIES[c], CHART_SERIES[c + 1]);
}

void TrendCharts::build(int index, int firstSeries, int endSeries)
{
    auto *chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->setMargins(QMargins(4, 4, 4, 4));
    auto *time = new QDateTimeAxis;
    time->setFormat(QStringLiteral("hh:mm:ss"));
    time->setTickCount(TICKS);
    chart->addAxis(time, Qt::AlignBottom);
    auto *values = new QValueAxis;
    chart->addAxis(values, Qt::AlignLeft);
    for (int s = firstSeries; s < endSeries; ++s) {
        auto *series = new QLineSeries;
        series->setName(TrendHistory::seriesName(s));
        series->setPen(QPen(SERIES_COLORS[s], 1.5));
        chart->addSeries(series);
        series->attachAxis(time);
        m_series[std::size_t(s)] = series;
    }
    QValueAxis *frequency = nullptr;
    if (firstSeries <= FREQUENCY_SERIES && FREQUENCY_SERIES < endSeries) {
        frequency = new QValueAxis;
        frequency->setTitleText(TrendHistory::seriesUnit(FREQUENCY_SERIES));
        chart->addAxis(frequency, Qt::AlignRight);
        m_frequencyAxis = frequency;
    }
    // The powers share one axis in three units: its title names each of them once.
    QStringList units;
    for (int s = firstSeries; s < endSeries; ++s) {
        const bool onFrequency = s == FREQUENCY_SERIES;
        m_series[std::size_t(s)]->attachAxis(onFrequency ? frequency : values);
        if (!onFrequency && !units.contains(TrendHistory::seriesUnit(s)))
            units << TrendHistory::seriesUnit(s);
    }
    values->setTitleText(units.join(QStringLiteral(", ")));
    m_charts[std::size_t(index)] = chart;
    m_timeAxes[std::size_t(index)] = time;
    m_valueAxes[std::size_t(index)] = values;
}

void TrendCharts::show(const TrendHistory &history, std::int64_t fromMs, std::int64_t toMs)
{
    const TrendBuckets &level = history.levelFor(fromMs, toMs);
    for (int s = 0; s < TrendBuckets::SERIES; ++s) {
        QLineSeries *series = m_series[std::size_t(s)];
        if (!series->isVisible()) {
            m_stats[std::size_t(s)] = TrendStats();
            continue;
        }
        level.points(s, fromMs, toMs, m_points);
        series->replace(m_points);
        m_stats[std::size_t(s)] = level.stats(s, fromMs, toMs);
    }
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(fromMs);
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(toMs);
    for (int c = 0; c < CHARTS; ++c) {
        m_timeAxes[std::size_t(c)]->setRange(from, to);
        const bool powers = c == CHARTS - 1;
        fitValueAxis(m_valueAxes[std::size_t(c)], powers ? FREQUENCY_SERIES + 1 : CHART_SERIES[c],
                     CHART_SERIES[c + 1]);
    }
    fitValueAxis(m_frequencyAxis, FREQUENCY_SERIES, FREQUENCY_SERIES + 1);
    alignPlotAreas();
}

std::vector<int> TrendCharts::layoutKey() const
{
    std::vector<int> key;
    for (const QChart *chart : m_charts) {
        key.push_back(qRound(chart->size().width()));
        key.push_back(qRound(chart->size().height()));
    }
    std::array<QValueAxis *, CHARTS + 1> axes{};
    std::copy(m_valueAxes.begin(), m_valueAxes.end(), axes.begin());
    axes.back() = m_frequencyAxis;
    for (const QValueAxis *axis : axes) {
        // The widest label is that of one end: it has the most digits, or the sign.
        const QFontMetrics metrics(axis->labelsFont());
        const QByteArray format = axis->labelFormat().toLatin1();
        key.push_back(std::max(
            metrics.horizontalAdvance(QString::asprintf(format.constData(), axis->min())),
            metrics.horizontalAdvance(QString::asprintf(format.constData(), axis->max()))));
    }
    return key;
}

void TrendCharts::alignPlotAreas()
{
    // Laying the charts out three more times costs more than a redraw's worth of points: only
    // when their size or the room their labels need has changed.
    std::vector<int> key = layoutKey();
    if (key == m_alignedFor)
        return;
    m_alignedFor = std::move(key);
    // Where each chart would put its plot area by itself, its labels as wide as they now are.
    std::array<QRectF, CHARTS> natural;
    for (int c = 0; c < CHARTS; ++c) {
        QChart *chart = m_charts[std::size_t(c)];
        chart->setPlotArea(QRectF());
        chart->layout()->invalidate();
        chart->layout()->activate();
        natural[std::size_t(c)] = chart->plotArea();
    }
    double left = natural[0].left();
    double right = natural[0].right();
    for (const QRectF &area : natural) {
        left = std::max(left, area.left());
        right = std::min(right, area.right());
    }
    if (right <= left)
        return; // too narrow to show anything: leave each chart as it is
    // The times under a narrow plot would run into each other, or be cut to "12:3...": as many
    // as their font leaves room for.
    const QFontMetricsF metrics(m_timeAxes[0]->labelsFont());
    const double labelWidth =
        metrics.horizontalAdvance(QStringLiteral("00:00:00")) * TIME_LABEL_SPACING;
    const int timeTicks = std::clamp(int((right - left) / labelWidth) + 1, 2, TICKS);
    // Too narrow for even the two ends' times: none rather than a smudge.
    const bool timeLabels = right - left > labelWidth;
    for (int c = 0; c < CHARTS; ++c) {
        const QRectF &area = natural[std::size_t(c)];
        m_charts[std::size_t(c)]->setPlotArea(
            QRectF(QPointF(left, area.top()), QPointF(right, area.bottom())));
        m_timeAxes[std::size_t(c)]->setTickCount(timeTicks);
        m_timeAxes[std::size_t(c)]->setLabelsVisible(timeLabels);
    }
}

void TrendCharts::fitValueAxis(QValueAxis *axis, int firstSeries, int endSeries)
{
    double low = 0;
    double high = 0;
    bool any = false;
    for (int s = firstSeries; s < endSeries; ++s) {
        const TrendStats &st = m_stats[std::size_t(s)];
        if (st.samples == 0)
            continue;
        low = any ? std::min(low, st.min) : st.min;
        high = any ? std::max(high, st.max) : st.max;
        any = true;
    }
    if (!any)
        return; // keep the last range: a stretch without data shows an empty chart
    // A flat line sits in the middle rather than on an edge.
    const double margin = high > low ? (high - low) * 0.05 : std::max(1.0, std::abs(high) * 0.01);
    axis->setRange(low - margin, high + margin);
    // One decimal finer than the step between the ticks, as the chart would choose by itself;
    // spelt out so that the width of the labels is known without laying the chart out.
    const double step = (axis->max() - axis->min()) / std::max(1, axis->tickCount() - 1);
    const int decimals = std::max(int(-std::floor(std::log10(step))), 0) + 1;
    axis->setLabelFormat(QStringLiteral("%.%1f").arg(decimals));
}

QImage TrendCharts::picture(const TrendHistory &history, std::int64_t fromMs, std::int64_t toMs,
                            const QSize &size)
{
    TrendCharts charts;
    const int height = size.height() / CHARTS;
    // Each view owns its chart from here on and deletes it.
    std::array<std::unique_ptr<QChartView>, CHARTS> views;
    for (int c = 0; c < CHARTS; ++c) {
        views[std::size_t(c)] = std::make_unique<QChartView>(charts.chart(c));
        views[std::size_t(c)]->setRenderHint(QPainter::Antialiasing);
        views[std::size_t(c)]->resize(size.width(), height);
        // A view that was never shown passes its size on to its chart only when drawn; the
        // plot areas are aligned before that, at the charts' final size.
        charts.chart(c)->resize(size.width(), height);
    }
    charts.show(history, fromMs, toMs);
    // The charts lay their items out when the event loop gets to it, which it does not before
    // the picture is taken: the plot areas and ticks just set would not be drawn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // QGraphicsView's own render() draws the scene only; the widget's draws it as shown.
    for (int c = 0; c < CHARTS; ++c)
        views[std::size_t(c)]->QWidget::render(&painter, QPoint(0, c * height));
    return image;
}

} // namespace gui
