#pragma once
#include <QPointF>
#include <QVector>

#include <array>
#include <cstdint>
#include <vector>

namespace gui {

// The extremes and the mean of one series over a stretch of time.
struct TrendStats
{
    double min = 0;
    double max = 0;
    double mean = 0;
    std::int64_t samples = 0; // none: the other three mean nothing
};

// Samples of several series folded into buckets of a fixed width of time, each keeping only
// the minimum, the maximum, the sum and the count of what fell into it. A ring of a fixed
// number of buckets holds the most recent stretch: however many samples arrive, memory and the
// points drawn stay bounded, and adding a sample neither allocates nor looks at more than one
// bucket.
class TrendBuckets
{
public:
    static constexpr int SERIES = 10;
    using Sample = std::array<double, SERIES>;

    TrendBuckets(std::int64_t widthMs, int capacity);

    // Times are milliseconds on any clock that does not jump back; a sample older than the
    // newest bucket counts into the newest bucket.
    void add(std::int64_t timeMs, const Sample &values);
    void clear();

    std::int64_t widthMs() const { return m_widthMs; }
    bool isEmpty() const { return m_filled == 0; }
    // Start of the oldest bucket held and end of the newest; equal when empty.
    std::int64_t beginMs() const;
    std::int64_t endMs() const;

    TrendStats stats(int series, std::int64_t fromMs, std::int64_t toMs) const;
    // At the middle of each bucket that touches [fromMs, toMs): its minimum and its maximum, in
    // the order that continues the line from the bucket before, or one point when they are
    // equal. Buckets without samples give none. `points` is cleared first; its capacity is kept.
    void points(int series, std::int64_t fromMs, std::int64_t toMs, QVector<QPointF> &points) const;

private:
    struct Bucket
    {
        std::array<double, SERIES> min;
        std::array<double, SERIES> max;
        std::array<double, SERIES> sum;
        std::int64_t count = 0;
    };

    Bucket &bucket(std::int64_t number) { return m_ring[std::size_t(number % capacity())]; }
    const Bucket &bucket(std::int64_t number) const
    {
        return m_ring[std::size_t(number % capacity())];
    }
    std::int64_t capacity() const { return std::int64_t(m_ring.size()); }
    void advanceTo(std::int64_t number);
    // Bucket numbers held that touch [fromMs, toMs); first > last when none.
    std::pair<std::int64_t, std::int64_t> numbers(std::int64_t fromMs, std::int64_t toMs) const;

    std::int64_t m_widthMs;
    std::vector<Bucket> m_ring;
    std::int64_t m_newest = 0; // number of the newest bucket: its start is number * width
    std::int64_t m_filled = 0; // buckets held, at most the capacity
};

} // namespace gui
