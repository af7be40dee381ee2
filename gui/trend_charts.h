#pragma once
#include "gui/trend_buckets.h"

#include <QPointF>
#include <QVector>

#include <array>
#include <cstdint>
#include <vector>

class QImage;
class QSize;
namespace QtCharts {
class QChart;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;
} // namespace QtCharts

namespace gui {

class TrendHistory;

// The three stacked charts of the trends (voltages; currents; frequency and powers) on one
// time axis, filled from a trend history for a stretch of time. The charts belong to whoever
// shows them: a chart view takes a chart over with setChart().
class TrendCharts
{
public:
    static constexpr int CHARTS = 3;

    TrendCharts();

    QtCharts::QChart *chart(int index) const { return m_charts[std::size_t(index)]; }
    QtCharts::QLineSeries *series(int series) const { return m_series[std::size_t(series)]; }

    // Points and axes for [fromMs, toMs); the value axes fit the visible series.
    void show(const TrendHistory &history, std::int64_t fromMs, std::int64_t toMs);
    // Gives the three plot areas the same left and right edges, the narrowest that leaves room
    // for every chart's axis labels and legend, so that one moment sits at one x in all three.
    // For charts of one width, after their size or their axes' ranges change.
    void alignPlotAreas();
    // The shown series' statistics over the stretch of the last show().
    const std::array<TrendStats, TrendBuckets::SERIES> &stats() const { return m_stats; }

    // The three charts of [fromMs, toMs), one above the other, as a picture of `size`.
    static QImage picture(const TrendHistory &history, std::int64_t fromMs, std::int64_t toMs,
                          const QSize &size);

private:
    void build(int index, int firstSeries, int endSeries);
    void fitValueAxis(QtCharts::QValueAxis *axis, int firstSeries, int endSeries);
    // The charts' sizes and the widths of their widest value labels: what the room for the
    // axes depends on.
    std::vector<int> layoutKey() const;

    std::array<QtCharts::QChart *, CHARTS> m_charts{};
    std::array<QtCharts::QDateTimeAxis *, CHARTS> m_timeAxes{};
    std::array<QtCharts::QValueAxis *, CHARTS> m_valueAxes{};
    QtCharts::QValueAxis *m_frequencyAxis = nullptr; // right of the powers
    std::array<QtCharts::QLineSeries *, TrendBuckets::SERIES> m_series{};
    std::array<TrendStats, TrendBuckets::SERIES> m_stats{};
    QVector<QPointF> m_points;     // reused by every show()
    std::vector<int> m_alignedFor; // the layoutKey() of the last alignment
};

} // namespace gui
