/*
 * Scales each raw main-data block into one sample and folds it into three bucket levels of
 * different widths. add() feeds the levels alike, and levelFor() picks the one a reader should
 * draw from. One index selects a series' value in the sample, its name and its unit, so the order
 * of the table binds them all.
 */
#include "gui/trend_history.h"

#include "device/core.h"
#include "units/unit.h"

#include <QCoreApplication>

#include <algorithm>

namespace gui {

using device::main_data::Param;

const std::array<TrendSeries, TrendBuckets::SERIES> TREND_SERIES{{
    {Param::VoltageA, &device::units::U, QT_TRANSLATE_NOOP("gui::TrendHistory", "Ua")},
    {Param::VoltageB, &device::units::U, QT_TRANSLATE_NOOP("gui::TrendHistory", "Ub")},
    {Param::VoltageC, &device::units::U, QT_TRANSLATE_NOOP("gui::TrendHistory", "Uc")},
    {Param::CurrentA, &device::units::I, QT_TRANSLATE_NOOP("gui::TrendHistory", "Ia")},
    {Param::CurrentB, &device::units::I, QT_TRANSLATE_NOOP("gui::TrendHistory", "Ib")},
    {Param::CurrentC, &device::units::I, QT_TRANSLATE_NOOP("gui::TrendHistory", "Ic")},
    {Param::Frequency, &device::units::FREQUENCY, QT_TRANSLATE_NOOP("gui::TrendHistory", "f")},
    {Param::PowerActive, &device::units::P_ACTIVE, QT_TRANSLATE_NOOP("gui::TrendHistory", "Pа")},
    {Param::PowerFull, &device::units::P_FULL, QT_TRANSLATE_NOOP("gui::TrendHistory", "Pп")},
    {Param::PowerReactive, &device::units::P_REACTIVE,
     QT_TRANSLATE_NOOP("gui::TrendHistory", "Pр")},
}};

// Finest first, as the search in levelFor() needs: buckets of 100 ms, 1 s and 6 s, the first from
// 60,000 ms / 600.
TrendHistory::TrendHistory()
    : m_levels{TrendBuckets(SPANS_MS[0] / BUCKETS_PER_SPAN, BUCKETS_PER_SPAN),
               TrendBuckets(SPANS_MS[1] / BUCKETS_PER_SPAN, BUCKETS_PER_SPAN),
               TrendBuckets(SPANS_MS[2] / BUCKETS_PER_SPAN, BUCKETS_PER_SPAN)}
{}

void TrendHistory::add(std::int64_t timeMs, const device::main_data::Block &block)
{
    for (std::size_t s = 0; s < TREND_SERIES.size(); ++s) {
        const std::size_t index =
            std::size_t(TREND_SERIES[s].param) - device::main_data::MainData::READ_ADDRESS;
        // A parameter past the block's end reads as raw 0; one below READ_ADDRESS would wrap to a
        // huge unsigned index and fail the same test.
        const std::uint16_t raw = index < block.size() ? block[index] : 0;
        // The unit decides the sign and the scale, as for the text forms.
        const std::uint8_t littleEndian[2] = {std::uint8_t(raw & 0xFF), std::uint8_t(raw >> 8)};
        m_sample[s] = TREND_SERIES[s].unit->interpret(littleEndian);
    }
    // Must be asked before the levels take the sample, while they can still be empty.
    if (isEmpty())
        m_firstMs = timeMs;
    for (TrendBuckets &level : m_levels)
        level.add(timeMs, m_sample);
    m_lastMs = timeMs;
}

void TrendHistory::clear()
{
    for (TrendBuckets &level : m_levels)
        level.clear();
    m_firstMs = m_lastMs = 0;
}

const TrendBuckets &TrendHistory::levelFor(std::int64_t fromMs, std::int64_t toMs) const
{
    const std::int64_t span = toMs - fromMs;
    // Nothing older than the first sample exists anywhere: a level that still holds it holds
    // everything there is of the stretch.
    const std::int64_t needed = std::max(fromMs, m_firstMs);
    // The first match is the finest. A stretch of 5 minutes, 300,000 ms, is too long for the 100
    // ms level (60,000 ms) but fits the 1 s level (600,000 ms), if that still reaches back far
    // enough.
    for (const TrendBuckets &level : m_levels) {
        if (level.widthMs() * BUCKETS_PER_SPAN >= span && level.beginMs() <= needed)
            return level;
    }
    return m_levels.back();
}

QString TrendHistory::seriesName(int series)
{
    return QCoreApplication::translate("gui::TrendHistory", TREND_SERIES[std::size_t(series)].name);
}

QString TrendHistory::seriesUnit(int series)
{
    return QCoreApplication::translate("UNITS", TREND_SERIES[std::size_t(series)].unit->symbol);
}

} // namespace gui
