#pragma once
#include "tools/simulator/device_model.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct SerialLine
{
    std::string device; // --serial DEVICE, or the link of --pty
    bool pty = false;
    unsigned baud = 115200;
    char parity = 'E'; // 'N', 'E' or 'O'
    unsigned dataBits = 8;
    unsigned stopBits = 1;
    // --line-rate: answer only as fast as a real line at these settings would carry it.
    bool lineRate = false;
};

struct Options
{
    std::optional<std::string> tcpAddress; // set together with tcpPort
    std::uint16_t tcpPort = 0;
    std::optional<SerialLine> serial;
    std::uint8_t slave = 1;
    // --slaves: several devices, each at its own address; empty: the one at `slave`.
    std::vector<std::uint8_t> slaves;
    // --other-device: devices of another kind, at addresses of their own.
    std::vector<std::uint8_t> otherDevices;
    // --gateway: over TCP, a unit id with nothing behind it is answered with exception 0x0B.
    bool gateway = false;

    bool frozen = false;                           // --static
    std::map<std::uint16_t, std::uint16_t> pinned; // --set REG=VALUE
    std::optional<std::uint16_t> relays;           // --relays WORD: register 214 at start
    std::string eepromFile;
    std::optional<std::uint32_t> seed;
    std::optional<Source> source;                  // --source U,I
    std::array<double, CHANNEL_COUNT> gainError{}; // --gain-error, per cent, Ua..Uc then Ia..Ic
    double noisePercent = 0.05;                    // --noise, with --source
    bool noiseGiven = false;
    bool ignoreCalibration = false; // --unresponsive-calibration

    // Fault injection; 0 means off.
    unsigned dropEvery = 0;
    unsigned delayMs = 0;
    unsigned lateEvery = 0;
    unsigned corruptCrcEvery = 0;
    unsigned wrongSlaveEvery = 0;
    unsigned wrongUnitEvery = 0; // TCP only
    bool mismatch = false;
    bool echoOtherData = false; // --echo-other-data
    bool forgetWrites = false;  // --forget-writes: 101 is confirmed, the memory keeps its bytes
    std::map<std::uint8_t, std::uint8_t> exceptions; // function code -> exception code
    std::optional<unsigned> silentAfter;
    unsigned closeAfter = 0;

    bool verbose = false;
    bool help = false;

    // The addresses of the simulated devices of this system's own kind.
    std::vector<std::uint8_t> deviceAddresses() const;
};

// Either the options, or one line that says what is wrong with the command line.
struct ParseResult
{
    Options options;
    std::string error;
};

ParseResult parseOptions(int argc, char **argv);
std::string usage(const char *program);

} // namespace sim
