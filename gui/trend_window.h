#pragma once
#include "gui/trend_charts.h"
#include "gui/trend_history.h"

#include <QWidget>

#include <array>
#include <cstdint>

class QComboBox;
class QPushButton;
class QTableWidget;
class QTimer;

namespace gui {

// "Графики": the measured values over the last minute, ten minutes or hour, as three stacked
// charts on one time axis, with the minimum, maximum and mean of each shown series. It follows
// the present time until paused; while paused the wheel zooms and dragging pans. It shows a
// history that is collected without it: drawing waits for the next redraw, at most ten times a
// second, and only while the window is shown.
class TrendWindow : public QWidget
{
    Q_OBJECT
public:
    explicit TrendWindow(const TrendHistory &history, QWidget *parent = nullptr,
                         Qt::WindowFlags flags = Qt::Window);
    ~TrendWindow() override;

    const TrendHistory &history() const { return m_history; }

    int spanIndex() const;
    void setSpanIndex(int index);
    bool isPaused() const { return m_paused; }
    void setPaused(bool paused);
    void setSeriesVisible(int series, bool visible);
    bool isSeriesVisible(int series) const;

    // The stretch shown, in milliseconds since the epoch.
    std::int64_t visibleFromMs() const { return m_fromMs; }
    std::int64_t visibleToMs() const { return m_toMs; }
    // While paused: zoom around a moment (factor below 1 zooms in), pan by a time, and back to
    // the whole span. They do nothing while the window follows the present time.
    void zoom(double factor, std::int64_t centerMs);
    void pan(std::int64_t deltaMs);
    void resetZoom();

    // The statistics of the series as the last redraw found them; none for hidden series.
    const std::array<TrendStats, TrendBuckets::SERIES> &stats() const { return m_charts.stats(); }

    void redraw();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildControls();
    void buildStatsTable();
    void fitStatsColumns();
    void connectLegend(int chart);
    void fillStatsTable();
    void setRange(std::int64_t fromMs, std::int64_t toMs);
    std::int64_t spanMs() const;

    const TrendHistory &m_history;
    TrendCharts m_charts;
    QComboBox *m_spanCB = nullptr;
    QPushButton *m_pauseB = nullptr;
    QPushButton *m_resetB = nullptr;
    QTableWidget *m_statsTW = nullptr;
    QTimer *m_redrawTimer = nullptr;
    bool m_paused = false;
    std::int64_t m_fromMs = 0;
    std::int64_t m_toMs = 0;
};

} // namespace gui
