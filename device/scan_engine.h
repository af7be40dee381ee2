#pragma once
// The bus scan itself: it opens the line or the TCP connection of its own, asks each candidate
// the probe's questions and reports each as it goes. Synchronous: device::BusScan runs it on a
// thread of its own, the command-line tool the same way.
#include "device/scan_plan.h"
#include "modbus/core.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace device::scan {

struct Request
{
    // The transport, the serial port or the host and port; a serial line's own settings come
    // from `lines`.
    modbus::Settings link;
    std::vector<LineSetting> lines;      // serial line: in the order tried (see lineOrder)
    std::vector<std::uint8_t> addresses; // in the order probed (see addressOrder)
    Timing timing;
    bool stopAtFirst = false;
};

// How many probes are out at once over TCP, each with its own transaction id: silent unit ids
// cost their time-out side by side instead of one after the other.
inline constexpr int TCP_WINDOW = 8;

// How long the scan takes at most: as long as on a line where nothing answers, every probe
// waiting its whole time-out (the few that answer cost less).
double worstCaseSeconds(const Request &request);

// Told of each step, on the scan's thread.
class Observer
{
public:
    virtual ~Observer() = default;
    virtual void progressed(const Progress &) {}
    virtual void found(const Finding &) {}
    virtual void dubiousFound(const Dubious &) {}
};

// Scans as asked and returns what was found. `cancelled` is looked at before every question;
// none waits longer than its time-out, so a cancel ends the scan within one of them.
Summary run(const Request &request, Observer &observer, const std::atomic<bool> &cancelled);

} // namespace device::scan
