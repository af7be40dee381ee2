#pragma once
#include "device/main_data.h"
#include "gui/trend_buckets.h"

#include <QString>

#include <array>
#include <cstdint>

namespace units {
struct Unit;
} // namespace units

namespace gui {

// The series of the trends, in the order of TrendBuckets::Sample.
struct TrendSeries
{
    device::main_data::Param param;
    const ::units::Unit *unit;
    const char *name; // translated in the context "gui::TrendHistory"
};
extern const std::array<TrendSeries, TrendBuckets::SERIES> TREND_SERIES;

// The measured values of every main-data block, kept at three resolutions so that each of the
// time spans shown has a bounded number of buckets, about as many as a chart has pixels across,
// and so that a shorter stretch within the last hour can still be shown finely.
class TrendHistory
{
public:
    static constexpr int BUCKETS_PER_SPAN = 600;
    static constexpr std::array<std::int64_t, 3> SPANS_MS{60 * 1000, 10 * 60 * 1000,
                                                          60 * 60 * 1000};

    TrendHistory();

    // Times in milliseconds since the epoch.
    void add(std::int64_t timeMs, const device::main_data::Block &block);
    void clear();
    bool isEmpty() const { return m_levels.back().isEmpty(); }
    std::int64_t lastMs() const { return m_lastMs; }

    // The finest resolution that holds the whole of [fromMs, toMs) with no more than
    // BUCKETS_PER_SPAN buckets across it, else the coarsest.
    const TrendBuckets &levelFor(std::int64_t fromMs, std::int64_t toMs) const;

    // The series' name and unit symbol, translated.
    static QString seriesName(int series);
    static QString seriesUnit(int series);

private:
    std::array<TrendBuckets, SPANS_MS.size()> m_levels;
    TrendBuckets::Sample m_sample{};
    std::int64_t m_firstMs = 0; // of the first sample since the start or clear()
    std::int64_t m_lastMs = 0;
};

} // namespace gui
