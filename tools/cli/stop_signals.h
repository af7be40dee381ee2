#pragma once

namespace cli {

// While an object lives, SIGINT and SIGTERM only raise a flag: a command that runs until it is
// stopped (watch, scan) looks at it from its event loop and ends as at its own end, with its
// output whole. The default handling comes back when the object goes.
class StopSignals
{
public:
    // How often a command looks at the flag.
    static constexpr int POLL_MS = 100;

    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    bool requested() const;
};

} // namespace cli
