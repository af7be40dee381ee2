/*
 * Folds timed samples into fixed-width time buckets held in a ring, and reads extremes, means and
 * chart points back out of them. A time divided by the width gives a bucket number, and that
 * number modulo the capacity gives its slot. The numbers held run from m_newest - m_filled + 1 to
 * m_newest: add() moves that window forward through advanceTo(), while stats() and points() clip
 * their stretch to it through numbers().
 */
#include "gui/trend_buckets.h"

#include <algorithm>
#include <cmath>

namespace gui {

namespace {

// Bucket number of a time; floor division, so times before the epoch stay in order too.
std::int64_t numberOf(std::int64_t timeMs, std::int64_t widthMs)
{
    // Division truncates towards zero: with a width of 100, -50 gives quotient 0 and remainder
    // -50, so it goes to bucket -1.
    const std::int64_t q = timeMs / widthMs;
    return (timeMs % widthMs < 0) ? q - 1 : q;
}

} // namespace

TrendBuckets::TrendBuckets(std::int64_t widthMs, int capacity)
    : m_widthMs(std::max<std::int64_t>(1, widthMs)), m_ring(std::size_t(std::max(1, capacity)))
{}

void TrendBuckets::clear()
{
    // The old counts stay in the ring; with m_filled at 0 the next add() makes advanceTo() zero
    // them.
    m_filled = 0;
    m_newest = 0;
}

std::int64_t TrendBuckets::beginMs() const
{
    return m_filled == 0 ? 0 : (m_newest - m_filled + 1) * m_widthMs;
}

std::int64_t TrendBuckets::endMs() const
{
    return m_filled == 0 ? 0 : (m_newest + 1) * m_widthMs;
}

void TrendBuckets::advanceTo(std::int64_t number)
{
    if (m_filled == 0 || number - m_newest >= capacity()) {
        // Nothing held, or a gap longer than the ring: every bucket starts over.
        for (Bucket &b : m_ring)
            b.count = 0;
        m_newest = number;
        m_filled = 1;
        return;
    }
    // A reused slot still holds the bucket from one capacity earlier: with 600 buckets, number
    // 1003 takes over the slot of 403. Skipped buckets are emptied too and count as held.
    while (m_newest < number) {
        ++m_newest;
        bucket(m_newest).count = 0;
        m_filled = std::min(m_filled + 1, capacity());
    }
}

void TrendBuckets::add(std::int64_t timeMs, const Sample &values)
{
    const std::int64_t number = numberOf(timeMs, m_widthMs);
    if (m_filled == 0 || number > m_newest)
        advanceTo(number);
    Bucket &b = bucket(m_newest);
    // The extremes and sums of an empty bucket are leftovers, so its first sample overwrites them.
    if (b.count == 0) {
        for (int s = 0; s < SERIES; ++s) {
            b.min[s] = b.max[s] = values[s];
            b.sum[s] = values[s];
        }
    } else {
        for (int s = 0; s < SERIES; ++s) {
            const double v = values[s];
            b.min[s] = std::min(b.min[s], v);
            b.max[s] = std::max(b.max[s], v);
            b.sum[s] += values[s];
        }
    }
    ++b.count;
}

std::pair<std::int64_t, std::int64_t> TrendBuckets::numbers(std::int64_t fromMs,
                                                            std::int64_t toMs) const
{
    if (m_filled == 0 || toMs <= fromMs)
        return {1, 0};
    // The end is exclusive, hence toMs - 1: at width 100, [200, 400) touches buckets 2 and 3, not
    // 4. A stretch outside the window gives first > last.
    const std::int64_t first = std::max(m_newest - m_filled + 1, numberOf(fromMs, m_widthMs));
    const std::int64_t last = std::min(m_newest, numberOf(toMs - 1, m_widthMs));
    return {first, last};
}

TrendStats TrendBuckets::stats(int series, std::int64_t fromMs, std::int64_t toMs) const
{
    TrendStats result;
    double sum = 0;
    const auto [first, last] = numbers(fromMs, toMs);
    for (std::int64_t n = first; n <= last; ++n) {
        const Bucket &b = bucket(n);
        if (b.count == 0)
            continue;
        if (result.samples == 0) {
            result.min = b.min[series];
            result.max = b.max[series];
        } else {
            result.min = std::min(result.min, b.min[series]);
            result.max = std::max(result.max, b.max[series]);
        }
        // Adding up sums and counts weights the mean by samples, not by buckets.
        sum += b.sum[series];
        result.samples += b.count;
    }
    if (result.samples > 0)
        result.mean = sum / double(result.samples);
    return result;
}

void TrendBuckets::points(int series, std::int64_t fromMs, std::int64_t toMs,
                          QVector<QPointF> &points) const
{
    points.resize(0); // keeps the capacity, unlike clear()
    const auto [first, last] = numbers(fromMs, toMs);
    for (std::int64_t n = first; n <= last; ++n) {
        const Bucket &b = bucket(n);
        if (b.count == 0)
            continue;
        const double x = double(n * m_widthMs) + double(m_widthMs) / 2;
        const double low = b.min[series];
        const double high = b.max[series];
        if (low == high) {
            points.append(QPointF(x, low));
            continue;
        }
        // After a point at 10, a bucket of 11 to 15 is drawn low end first; a tie also starts low.
        const bool fromBelow =
            points.isEmpty()
            || std::abs(points.last().y() - low) <= std::abs(points.last().y() - high);
        points.append(QPointF(x, fromBelow ? low : high));
        points.append(QPointF(x, fromBelow ? high : low));
    }
}

} // namespace gui
