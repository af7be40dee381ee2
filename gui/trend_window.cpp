/*
 * Shows a stretch of the trend history in three chart views and a statistics table. Every change
 * of the stretch ends in redraw(), which has the charts read the history and then copies their
 * statistics into the table. While the window runs, redraw() recomputes the stretch from the
 * clock; while it is paused, the stretch stays as zoom(), pan() and resetZoom() leave it. The
 * views turn mouse positions into times and hand them to the window through callbacks. Controls,
 * charts and table must all exist before the first redraw, so the constructor selects the span
 * last.
 */
#include "gui/trend_window.h"

#include "units/unit.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtCharts/QChartView>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>

#include <algorithm>
#include <functional>

using namespace QtCharts;

namespace gui {

namespace {

constexpr int REDRAW_INTERVAL_MS = 100; // ten redraws a second at most
constexpr int DEFAULT_SPAN = 0;
constexpr double WHEEL_ZOOM_IN = 0.8;
constexpr std::int64_t SHORTEST_RANGE_MS = 1000;
// In the order of TrendHistory::SPANS_MS: the index in the combo box is used directly as the index
// of the span.
const char *const SPAN_NAMES[] = {QT_TRANSLATE_NOOP("gui::TrendWindow", "1 мин"),
                                  QT_TRANSLATE_NOOP("gui::TrendWindow", "10 мин"),
                                  QT_TRANSLATE_NOOP("gui::TrendWindow", "1 ч")};
// StatsColumns is the number of columns. The header labels and the array of values in
// fillStatsTable() follow this order.
enum StatsColumn { MinColumn, MaxColumn, MeanColumn, StatsColumns };
// Longer than any value of the table: five digits, sign and point, and two decimals.
const QString WIDEST_STATS_VALUE = QStringLiteral("-88888.88");
constexpr int CELL_PADDING = 12;

// Hands the wheel and a drag to the window while it is paused; otherwise a plain view.
class TrendChartView : public QChartView
{
public:
    TrendChartView(QChart *chart, const TrendWindow &window) : QChartView(chart), m_window(window)
    {
        setRenderHint(QPainter::Antialiasing);
    }
    // zoomed and panned are called without a check, so they must be set before the window can be
    // paused; resized may stay empty.
    std::function<void(double factor, std::int64_t centerMs)> zoomed;
    std::function<void(std::int64_t deltaMs)> panned;
    std::function<void()> resized;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QChartView::resizeEvent(event);
        if (resized)
            resized();
    }
    void wheelEvent(QWheelEvent *event) override
    {
        // A purely horizontal wheel movement has y == 0 and gives no direction to zoom in.
        if (!m_window.isPaused() || event->angleDelta().y() == 0)
            return QChartView::wheelEvent(event);
        // The two factors are reciprocal, 0.8 and 1.25, so a step out undoes a step in around the
        // same moment.
        const double factor = event->angleDelta().y() > 0 ? WHEEL_ZOOM_IN : 1 / WHEEL_ZOOM_IN;
        zoomed(factor, timeAt(event->position().x()));
        event->accept();
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // Noted even when not paused, then passed on, so that the legend still gets its clicks.
        m_dragX = event->pos().x();
        QChartView::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (m_window.isPaused() && (event->buttons() & Qt::LeftButton)) {
            // Dragging right gives a negative time, so the curves follow the mouse: with 60 s
            // across 600 pixels, 10 pixels to the right shift the stretch by -1000 ms. Both times
            // must be taken before panned() changes the visible stretch.
            const std::int64_t delta = timeAt(m_dragX) - timeAt(event->pos().x());
            m_dragX = event->pos().x();
            panned(delta);
            event->accept();
            return;
        }
        QChartView::mouseMoveEvent(event);
    }

private:
    std::int64_t timeAt(double x) const
    {
        // Linear over the plot area: with its left edge at 50 and a width of 600, x = 200 is a
        // share of 0.25, or 15 s into a minute. Positions beside the area give times outside the
        // stretch. An area without width counts as its middle, which avoids a division by zero.
        const QRectF area = chart()->plotArea();
        const double share = area.width() > 0 ? (x - area.left()) / area.width() : 0.5;
        const double from = double(m_window.visibleFromMs());
        return std::int64_t(from
                            + share * double(m_window.visibleToMs() - m_window.visibleFromMs()));
    }

    const TrendWindow &m_window;
    int m_dragX = 0;
};

QString statsText(int series, double value)
{
    return TREND_SERIES[std::size_t(series)].unit->str(value, false);
}

} // namespace

TrendWindow::TrendWindow(const TrendHistory &history, QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_history(history), m_redrawTimer(new QTimer(this))
{
    setWindowTitle(tr("Графики"));
    auto *layout = new QVBoxLayout(this);
    buildControls();
    auto *body = new QHBoxLayout;
    auto *charts = new QVBoxLayout;
    for (int c = 0; c < TrendCharts::CHARTS; ++c) {
        auto *view = new TrendChartView(m_charts.chart(c), *this);
        view->zoomed = [this](double factor, std::int64_t centerMs) { zoom(factor, centerMs); };
        view->panned = [this](std::int64_t deltaMs) { pan(deltaMs); };
        // A resize of one view realigns all three charts, since they share their left and right
        // edges.
        view->resized = [this] { m_charts.alignPlotAreas(); };
        view->setToolTip(tr("Щелчок по названию в легенде скрывает или показывает величину. "
                            "На паузе колесо мыши меняет масштаб, перетаскивание сдвигает."));
        view->setMinimumHeight(150);
        charts->addWidget(view);
        connectLegend(c);
    }
    buildStatsTable();
    body->addLayout(charts, 3);
    body->addWidget(m_statsTW, 1);
    layout->addLayout(body);
    resize(1000, 700);

    m_redrawTimer->setInterval(REDRAW_INTERVAL_MS);
    // The timer keeps ticking during a pause, but only redraws when the window follows the
    // present.
    connect(m_redrawTimer, &QTimer::timeout, this, [this] {
        if (!m_paused)
            redraw();
    });
    // The combo box already stands at this index, so no signal comes back; the call sets the first
    // stretch and fills the table.
    setSpanIndex(DEFAULT_SPAN);
}

TrendWindow::~TrendWindow() = default;

void TrendWindow::buildControls()
{
    auto *row = new QHBoxLayout;
    auto *spanLabel = new QLabel(tr("Интервал:"), this);
    m_spanCB = new QComboBox(this);
    for (const char *name : SPAN_NAMES)
        m_spanCB->addItem(tr(name));
    m_spanCB->setToolTip(tr("Отрезок времени, который показывают графики"));
    spanLabel->setBuddy(m_spanCB);
    m_pauseB = new QPushButton(tr("Пауза"), this);
    m_pauseB->setCheckable(true);
    m_pauseB->setToolTip(tr("Остановить графики, чтобы рассмотреть их: колесо мыши меняет "
                            "масштаб, перетаскивание сдвигает. Данные собираются и на паузе."));
    m_resetB = new QPushButton(tr("Весь интервал"), this);
    m_resetB->setToolTip(tr("Вернуть масштаб к выбранному интервалу"));
    m_resetB->setEnabled(false);
    row->addWidget(spanLabel);
    row->addWidget(m_spanCB);
    row->addWidget(m_pauseB);
    row->addWidget(m_resetB);
    row->addStretch(1);
    // The constructor must have installed the vertical layout by now.
    static_cast<QVBoxLayout *>(layout())->addLayout(row);

    // Connected only after the items are in: the first addItem() moves the index from -1 to 0, and
    // the slot would then redraw into a table that does not exist yet.
    connect(m_spanCB, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &TrendWindow::setSpanIndex);
    connect(m_pauseB, &QPushButton::toggled, this, &TrendWindow::setPaused);
    connect(m_resetB, &QPushButton::clicked, this, &TrendWindow::resetZoom);
}

void TrendWindow::buildStatsTable()
{
    m_statsTW = new QTableWidget(TrendBuckets::SERIES, StatsColumns, this);
    m_statsTW->setHorizontalHeaderLabels({tr("Мин."), tr("Макс."), tr("Среднее")});
    m_statsTW->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_statsTW->setSelectionMode(QAbstractItemView::NoSelection);
    m_statsTW->setToolTip(tr("Минимум, максимум и среднее каждой показанной величины на "
                             "видимом отрезке времени"));
    m_statsTW->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int s = 0; s < TrendBuckets::SERIES; ++s) {
        m_statsTW->setVerticalHeaderItem(
            s, new QTableWidgetItem(QStringLiteral("%1, %2").arg(TrendHistory::seriesName(s),
                                                                 TrendHistory::seriesUnit(s))));
        for (int c = 0; c < StatsColumns; ++c) {
            auto *item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_statsTW->setItem(s, c, item);
        }
    }
    // Comes after the header labels are set, as the widths are measured from them.
    fitStatsColumns();
}

void TrendWindow::fitStatsColumns()
{
    // Stretched columns share whatever width the table gets; the table must not get less than
    // each header and the longest value need, or they are cut.
    QHeaderView *header = m_statsTW->horizontalHeader();
    int column = m_statsTW->fontMetrics().horizontalAdvance(WIDEST_STATS_VALUE) + CELL_PADDING;
    for (int c = 0; c < StatsColumns; ++c)
        column = std::max(column, header->sectionSizeHint(c));
    header->setMinimumSectionSize(column);
    m_statsTW->setMinimumWidth(m_statsTW->verticalHeader()->sizeHint().width()
                               + StatsColumns * column + 2 * m_statsTW->frameWidth());
}

void TrendWindow::connectLegend(int chart)
{
    for (QLegendMarker *marker : m_charts.chart(chart)->legend()->markers()) {
        // The marker knows only its series, so the click looks up the index by comparing pointers
        // and then toggles that series.
        connect(marker, &QLegendMarker::clicked, this, [this, marker] {
            for (int s = 0; s < TrendBuckets::SERIES; ++s) {
                if (static_cast<QAbstractSeries *>(m_charts.series(s)) == marker->series())
                    setSeriesVisible(s, !isSeriesVisible(s));
            }
        });
    }
}

int TrendWindow::spanIndex() const
{
    return m_spanCB->currentIndex();
}

void TrendWindow::setSpanIndex(int index)
{
    if (index < 0 || index >= int(TrendHistory::SPANS_MS.size()))
        return;
    // The nested call finds the index already equal, so the recursion ends after one step.
    if (m_spanCB->currentIndex() != index)
        m_spanCB->setCurrentIndex(index); // comes back here through the signal
    resetZoom();
}

std::int64_t TrendWindow::spanMs() const
{
    // An empty selection, index -1, counts as the first span.
    return TrendHistory::SPANS_MS[std::size_t(std::max(0, spanIndex()))];
}

void TrendWindow::setPaused(bool paused)
{
    m_paused = paused;
    // setChecked() emits toggled() and re-enters here once; by then the button agrees and the
    // recursion stops.
    if (m_pauseB->isChecked() != paused)
        m_pauseB->setChecked(paused);
    m_resetB->setEnabled(paused);
    // Resuming drops any zoom or pan, as redraw() goes back to the whole span ending now.
    if (!paused)
        redraw();
}

void TrendWindow::setSeriesVisible(int series, bool visible)
{
    QLineSeries *line = m_charts.series(series);
    // Has to precede the marker changes below, which undo what Qt does to the marker on hiding.
    line->setVisible(visible);
    // Qt hides a hidden series' legend marker too; it must stay, to switch the series back on.
    for (int c = 0; c < TrendCharts::CHARTS; ++c) {
        // Charts that do not hold the series return no markers, so its own chart need not be
        // looked up.
        for (QLegendMarker *marker : m_charts.chart(c)->legend()->markers(line)) {
            marker->setVisible(true);
            QColor color = marker->labelBrush().color();
            color.setAlphaF(visible ? 1.0 : 0.4);
            marker->setLabelBrush(color);
        }
    }
    m_statsTW->setRowHidden(series, !visible);
    // The value axes fit the visible series only, so they and the statistics must be worked out
    // anew.
    redraw();
}

bool TrendWindow::isSeriesVisible(int series) const
{
    return m_charts.series(series)->isVisible();
}

void TrendWindow::zoom(double factor, std::int64_t centerMs)
{
    if (!m_paused)
        return;
    // Both edges move towards the centre by the same factor, which keeps that moment under the
    // mouse. With 0 to 60,000 ms, centre 15,000 and factor 0.8, the stretch becomes 3,000 to
    // 51,000, and the centre is still a quarter of the way in.
    const double from = double(centerMs) - double(centerMs - m_fromMs) * factor;
    const double to = double(centerMs) + double(m_toMs - centerMs) * factor;
    if (to - from < SHORTEST_RANGE_MS)
        return;
    setRange(std::int64_t(from), std::int64_t(to));
}

void TrendWindow::pan(std::int64_t deltaMs)
{
    if (m_paused)
        setRange(m_fromMs + deltaMs, m_toMs + deltaMs);
}

void TrendWindow::resetZoom()
{
    // During a pause the right edge stays where it is and only the left one moves.
    const std::int64_t end = m_paused ? m_toMs : QDateTime::currentMSecsSinceEpoch();
    setRange(end - spanMs(), end);
}

void TrendWindow::setRange(std::int64_t fromMs, std::int64_t toMs)
{
    // Never wider than the longest span: the history holds no more.
    const std::int64_t longest = TrendHistory::SPANS_MS.back();
    // Too wide a stretch loses its older part: zooming 50 minutes out by 1.25 asks for 62.5 and
    // gets the last 60.
    m_fromMs = std::max(fromMs, toMs - longest);
    m_toMs = toMs;
    redraw();
}

void TrendWindow::redraw()
{
    if (!m_paused) {
        m_toMs = QDateTime::currentMSecsSinceEpoch();
        m_fromMs = m_toMs - spanMs();
    }
    m_charts.show(m_history, m_fromMs, m_toMs);
    fillStatsTable();
}

void TrendWindow::fillStatsTable()
{
    for (int s = 0; s < TrendBuckets::SERIES; ++s) {
        const TrendStats &st = m_charts.stats()[std::size_t(s)];
        // Without samples the numbers mean nothing, so the cells are left blank.
        const bool known = st.samples > 0;
        const double values[StatsColumns] = {st.min, st.max, st.mean};
        for (int c = 0; c < StatsColumns; ++c) {
            const QString text = known ? statsText(s, values[c]) : QString();
            QTableWidgetItem *item = m_statsTW->item(s, c);
            // Unchanged cells are left alone, which spares the table needless updates at every
            // redraw.
            if (item->text() != text)
                item->setText(text);
        }
    }
}

void TrendWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Drawn at once, since the timer first fires an interval later and the picture may be old.
    redraw();
    m_redrawTimer->start();
}

void TrendWindow::hideEvent(QHideEvent *event)
{
    m_redrawTimer->stop();
    QWidget::hideEvent(event);
}

} // namespace gui
