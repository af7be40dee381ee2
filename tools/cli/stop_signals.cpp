/*
 * Keeps the stop flag at file scope, because a signal handler gets no object to work on; every
 * StopSignals object therefore shares it.
 */
#include "tools/cli/stop_signals.h"

#include <csignal>

namespace cli {

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

} // namespace

StopSignals::StopSignals()
{
    stopRequested = 0;
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
}

StopSignals::~StopSignals()
{
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

bool StopSignals::requested() const
{
    return stopRequested != 0;
}

} // namespace cli
