#pragma once
#include "device/main_data.h"
#include "modbus/core.h"

#include <cstdint>

namespace device::main_data {

// Thins the stream of good blocks to one row per interval of time, the interval's last block: at
// the loop's full rate a recording would write thousands of nearly equal rows a second. The
// intervals are whole multiples of the interval counted from the epoch, so two recordings at one
// rate keep rows of the same moments. An interval of 0 keeps every block.
class RowPacer
{
public:
    static constexpr int EVERY_BLOCK = 0;
    static constexpr int DEFAULT_INTERVAL_MS = 100;
    static constexpr int MAX_INTERVAL_MS = 24 * 3600 * 1000;
    // What an interval may be, wherever one is asked or stored.
    static constexpr modbus::SettingRange INTERVAL_MS_RANGE{EVERY_BLOCK, MAX_INTERVAL_MS};

    struct Row
    {
        std::int64_t timeMs = 0; // the block's own time, milliseconds since the epoch
        Block block;
    };

    explicit RowPacer(int intervalMs = EVERY_BLOCK);

    int intervalMs() const { return m_intervalMs; }
    // Forgets the block held, as at the start of a recording.
    void reset(int intervalMs);

    // Each call returns the row to write now, or null; the row stays valid until the next call.
    // Blocks are copied into buffers that are reused, so taking one allocates nothing.

    // A block received at `timeMs`: the previous interval's row once this block opens another.
    const Row *take(std::int64_t timeMs, const Block &block);
    // The row held, once the clock says that its interval is over (no block may come to end it).
    const Row *release(std::int64_t nowMs);
    // The row held, its interval cut short: the recording ends.
    const Row *finish();

private:
    std::int64_t intervalOf(std::int64_t timeMs) const;
    const Row *handOut();

    int m_intervalMs = EVERY_BLOCK;
    Row m_held;
    bool m_holding = false;
    Row m_out;
};

} // namespace device::main_data
