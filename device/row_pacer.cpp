#include "device/row_pacer.h"

#include <algorithm>
#include <utility>

namespace device::main_data {

RowPacer::RowPacer(int intervalMs)
{
    reset(intervalMs);
}

void RowPacer::reset(int intervalMs)
{
    m_intervalMs = std::clamp(intervalMs, EVERY_BLOCK, MAX_INTERVAL_MS);
    m_holding = false;
}

std::int64_t RowPacer::intervalOf(std::int64_t timeMs) const
{
    // Rounded down for times before the epoch too, so that no interval is twice as long.
    const std::int64_t quotient = timeMs / m_intervalMs;
    return timeMs % m_intervalMs < 0 ? quotient - 1 : quotient;
}

const RowPacer::Row *RowPacer::take(std::int64_t timeMs, const Block &block)
{
    if (m_intervalMs == EVERY_BLOCK) {
        m_out.timeMs = timeMs;
        m_out.block.assign(block.begin(), block.end());
        return &m_out;
    }
    // A clock set back starts a new interval too: the row held belongs to another stretch.
    const Row *ended =
        m_holding && intervalOf(timeMs) != intervalOf(m_held.timeMs) ? handOut() : nullptr;
    m_held.timeMs = timeMs;
    m_held.block.assign(block.begin(), block.end());
    m_holding = true;
    return ended;
}

const RowPacer::Row *RowPacer::release(std::int64_t nowMs)
{
    if (!m_holding || intervalOf(nowMs) == intervalOf(m_held.timeMs))
        return nullptr;
    return handOut();
}

const RowPacer::Row *RowPacer::finish()
{
    return m_holding ? handOut() : nullptr;
}

const RowPacer::Row *RowPacer::handOut()
{
    // Swapped, not copied: the held buffer's room is used again by the next block.
    std::swap(m_out, m_held);
    m_holding = false;
    return &m_out;
}

} // namespace device::main_data
