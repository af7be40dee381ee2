// rvt52-sim: a Modbus slave that behaves like the device, for trying the tool without one.
#include "tools/simulator/device_model.h"
#include "tools/simulator/options.h"
#include "tools/simulator/server.h"

#include <csignal>
#include <cstdio>
#include <ctime>

#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void requestStop(int)
{
    g_stop = 1;
}

int fail(int code, const std::string &text)
{
    std::fprintf(stderr, "rvt52-sim: %s\n", text.c_str());
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    const sim::ParseResult parsed = sim::parseOptions(argc, argv);
    if (!parsed.error.empty())
        return fail(2, parsed.error);
    const sim::Options &options = parsed.options;
    if (options.help) {
        std::fputs(sim::usage("rvt52-sim").c_str(), stdout);
        return 0;
    }

    // The signals stay blocked except inside the loop's wait, so a stop request can never
    // slip in between checking the flag and going to sleep.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    struct sigaction action = {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    const std::uint32_t seed =
        options.seed ? *options.seed : static_cast<std::uint32_t>(std::time(nullptr) ^ getpid());
    sim::DeviceModel model(seed);
    model.setFrozen(options.frozen);
    model.setForgetWrites(options.forgetWrites);
    model.setGainErrors(options.gainError);
    model.setIgnoreCalibration(options.ignoreCalibration);
    if (options.source)
        model.setSource(*options.source, options.noisePercent);
    if (options.relays)
        model.setRegister(sim::RELAYS_REGISTER, *options.relays);
    for (const auto &[reg, value] : options.pinned)
        model.pin(reg, value);
    std::string error;
    if (!options.eepromFile.empty() && !model.attachMemoryFile(options.eepromFile, error))
        return fail(1, error);

    sim::Server server(options, model);
    if (!server.open(error))
        return fail(1, error);
    if (!server.run(g_stop, error))
        return fail(1, error);
    return 0;
}
