// rvt52-sim: a Modbus slave that behaves like the device, for trying the tool without one.
#include "tools/simulator/device_model.h"
#include "tools/simulator/options.h"
#include "tools/simulator/other_device.h"
#include "tools/simulator/server.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void requestStop(int)
{
    g_stop = 1;
}

// What the command line sets on every simulated device alike.
bool configureDevice(sim::DeviceModel &model, const sim::Options &options,
                     const std::string &memoryFile, std::string &error)
{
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
    return memoryFile.empty() || model.attachMemoryFile(memoryFile, error);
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
    sim::Bus bus;
    std::string error;
    const std::vector<std::uint8_t> addresses = options.deviceAddresses();
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        const std::uint8_t address = addresses[i];
        // Each device's values go their own way; the first one's are those of the seed.
        auto model = std::make_unique<sim::DeviceModel>(seed + std::uint32_t(i));
        // With several devices each keeps its memory in a file of its own.
        const std::string memoryFile = options.eepromFile.empty() || addresses.size() == 1
                                           ? options.eepromFile
                                           : options.eepromFile + "." + std::to_string(address);
        if (!configureDevice(*model, options, memoryFile, error))
            return fail(1, error);
        bus.add(address, std::move(model));
    }
    for (const std::uint8_t address : options.otherDevices)
        bus.add(address, std::make_unique<sim::OtherDevice>());

    sim::Server server(options, bus);
    if (!server.open(error))
        return fail(1, error);
    if (!server.run(g_stop, error))
        return fail(1, error);
    return 0;
}
