#include "tools/simulator/options.h"

#include "tools/simulator/device_model.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <vector>

#include <arpa/inet.h>

namespace sim {
namespace {

// Decimal or 0x-prefixed hexadecimal, the whole text, within [min, max].
bool parseNumber(const std::string &text, long long min, long long max, long long &value)
{
    if (text.empty())
        return false;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char *begin = text.c_str() + (hex ? 2 : 0);
    if (*begin == '\0' || *begin == ' ' || *begin == '+')
        return false;
    char *end = nullptr;
    errno = 0;
    const long long v = std::strtoll(begin, &end, hex ? 16 : 10);
    if (errno != 0 || *end != '\0' || v < min || v > max)
        return false;
    value = v;
    return true;
}

bool parseTcp(const std::string &text, Options &o)
{
    std::string address = "127.0.0.1";
    std::string port = text;
    const auto colon = text.rfind(':');
    if (colon != std::string::npos) {
        address = text.substr(0, colon);
        port = text.substr(colon + 1);
        in_addr probe{};
        if (inet_pton(AF_INET, address.c_str(), &probe) != 1)
            return false;
    }
    long long p = 0;
    if (!parseNumber(port, 0, 65535, p))
        return false;
    o.tcpAddress = address;
    o.tcpPort = static_cast<std::uint16_t>(p);
    return true;
}

bool isSupportedBaud(long long baud)
{
    static const long long rates[] = {1200,  2400,   4800,   9600,   19200, 38400,
                                      57600, 115200, 230400, 460800, 921600};
    for (long long r : rates)
        if (r == baud)
            return true;
    return false;
}

struct Spec
{
    const char *name;
    const char *valueName; // nullptr for a flag
    const char *help;
    // Applies the value; false when it is not acceptable.
    std::function<bool(Options &, const std::string &)> apply;
};

SerialLine &line(Options &o)
{
    if (!o.serial)
        o.serial = SerialLine{};
    return *o.serial;
}

std::function<bool(Options &, const std::string &)> count(unsigned Options::*field,
                                                          long long min = 1)
{
    return [field, min](Options &o, const std::string &v) {
        long long n = 0;
        if (!parseNumber(v, min, 1000000000, n))
            return false;
        o.*field = static_cast<unsigned>(n);
        return true;
    };
}

const std::vector<Spec> &specs()
{
    static const std::vector<Spec> all = {
        {"--tcp", "[ADDR:]PORT",
         "Modbus TCP on PORT (0 picks a free one), address 127.0.0.1 unless ADDR is given",
         [](Options &o, const std::string &v) { return parseTcp(v, o); }},
        {"--serial", "DEVICE", "Modbus RTU on a serial device",
         [](Options &o, const std::string &v) {
             if (v.empty() || (o.serial && !o.serial->device.empty()))
                 return false;
             line(o).device = v;
             line(o).pty = false;
             return true;
         }},
        {"--pty", "LINK",
         "Modbus RTU on a new pseudo-terminal, reachable through the symbolic link LINK",
         [](Options &o, const std::string &v) {
             if (v.empty() || (o.serial && !o.serial->device.empty()))
                 return false;
             line(o).device = v;
             line(o).pty = true;
             return true;
         }},
        {"--baud", "N", "serial speed (default 115200)",
         [](Options &o, const std::string &v) {
             long long n = 0;
             if (!parseNumber(v, 1, 4000000, n) || !isSupportedBaud(n))
                 return false;
             line(o).baud = static_cast<unsigned>(n);
             return true;
         }},
        {"--parity", "N|E|O", "serial parity (default E)",
         [](Options &o, const std::string &v) {
             if (v.size() != 1 || std::string("NEOneo").find(v[0]) == std::string::npos)
                 return false;
             line(o).parity = static_cast<char>(std::toupper(v[0]));
             return true;
         }},
        {"--data-bits", "5-8", "serial data bits (default 8)",
         [](Options &o, const std::string &v) {
             long long n = 0;
             if (!parseNumber(v, 5, 8, n))
                 return false;
             line(o).dataBits = static_cast<unsigned>(n);
             return true;
         }},
        {"--stop-bits", "1|2", "serial stop bits (default 1)",
         [](Options &o, const std::string &v) {
             long long n = 0;
             if (!parseNumber(v, 1, 2, n))
                 return false;
             line(o).stopBits = static_cast<unsigned>(n);
             return true;
         }},
        {"--slave", "N",
         "slave address, 1-255 (default 1); RTU requests for other addresses are ignored, "
         "TCP answers this unit id and 255",
         [](Options &o, const std::string &v) {
             long long n = 0;
             if (!parseNumber(v, 1, 255, n))
                 return false;
             o.slave = static_cast<std::uint8_t>(n);
             return true;
         }},
        {"--static", nullptr, "freeze every value",
         [](Options &o, const std::string &) { return o.frozen = true; }},
        {"--set", "REG=VALUE",
         "fix register REG (197-215) at VALUE (decimal, negative or 0x hex); repeatable",
         [](Options &o, const std::string &v) {
             const auto eq = v.find('=');
             long long reg = 0;
             long long value = 0;
             if (eq == std::string::npos
                 || !parseNumber(v.substr(0, eq), FIRST_REGISTER,
                                 FIRST_REGISTER + REGISTER_COUNT - 1, reg)
                 || !parseNumber(v.substr(eq + 1), -32768, 65535, value))
                 return false;
             o.pinned[static_cast<std::uint16_t>(reg)] = static_cast<std::uint16_t>(value);
             return true;
         }},
        {"--eeprom", "FILE",
         "keep the calibration memory in FILE across runs (created when missing)",
         [](Options &o, const std::string &v) {
             o.eepromFile = v;
             return !v.empty();
         }},
        {"--seed", "N", "seed of the live values, for a repeatable run",
         [](Options &o, const std::string &v) {
             long long n = 0;
             if (!parseNumber(v, 0, 0xFFFFFFFFLL, n))
                 return false;
             o.seed = static_cast<std::uint32_t>(n);
             return true;
         }},
        {"--drop-every", "N", "leave every Nth request unanswered", count(&Options::dropEvery)},
        {"--delay-ms", "MS", "delay every answer by MS milliseconds", count(&Options::delayMs, 0)},
        {"--late-every", "N", "send every Nth answer 400 ms late", count(&Options::lateEvery)},
        {"--corrupt-crc-every", "N", "spoil the CRC of every Nth answer (RTU)",
         count(&Options::corruptCrcEvery)},
        {"--wrong-slave-every", "N", "answer every Nth request from another slave address",
         count(&Options::wrongSlaveEvery)},
        {"--mismatch", nullptr, "answer 100 and 101 with a wrong echoed address",
         [](Options &o, const std::string &) { return o.mismatch = true; }},
        {"--exception", "FC:CODE",
         "answer function FC with exception CODE (1-255 each); repeatable",
         [](Options &o, const std::string &v) {
             const auto colon = v.find(':');
             long long fc = 0;
             long long code = 0;
             if (colon == std::string::npos || !parseNumber(v.substr(0, colon), 1, 127, fc)
                 || !parseNumber(v.substr(colon + 1), 1, 255, code))
                 return false;
             o.exceptions[static_cast<std::uint8_t>(fc)] = static_cast<std::uint8_t>(code);
             return true;
         }},
        {"--silent-after", "N", "answer nothing after the first N requests",
         [](Options &o, const std::string &v) {
             long long n = 0;
             if (!parseNumber(v, 0, 1000000000, n))
                 return false;
             o.silentAfter = static_cast<unsigned>(n);
             return true;
         }},
        {"--close-after", "N", "TCP: close a connection once it has had N requests",
         count(&Options::closeAfter)},
        {"-v", nullptr, "log one line per request to stderr (also --verbose)",
         [](Options &o, const std::string &) { return o.verbose = true; }},
        {"--verbose", nullptr, nullptr,
         [](Options &o, const std::string &) { return o.verbose = true; }},
        {"-h", nullptr, "show this help (also --help)",
         [](Options &o, const std::string &) { return o.help = true; }},
        {"--help", nullptr, nullptr, [](Options &o, const std::string &) { return o.help = true; }},
    };
    return all;
}

} // namespace

ParseResult parseOptions(int argc, char **argv)
{
    ParseResult r;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool inlineValue = false;
        const auto eq = arg.find('=');
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inlineValue = true;
        }
        const Spec *spec = nullptr;
        for (const Spec &s : specs())
            if (arg == s.name)
                spec = &s;
        if (!spec) {
            r.error = "unknown option '" + arg + "' (see --help)";
            return r;
        }
        if (spec->valueName) {
            if (!inlineValue) {
                if (i + 1 >= argc) {
                    r.error = "option " + arg + " needs a value " + spec->valueName;
                    return r;
                }
                value = argv[++i];
            }
        } else if (inlineValue) {
            r.error = "option " + arg + " takes no value";
            return r;
        }
        if (!spec->apply(r.options, value)) {
            r.error = "invalid value '" + value + "' for " + arg
                      + (spec->valueName ? std::string(" (expected ") + spec->valueName + ")"
                                         : std::string());
            return r;
        }
    }
    if (r.options.help)
        return r;
    if (r.options.serial && r.options.serial->device.empty())
        r.error = "serial line settings given without --serial or --pty";
    else if (!r.options.tcpAddress && !r.options.serial)
        r.error = "nothing to listen on: give --tcp, --serial or --pty (see --help)";
    return r;
}

std::string usage(const char *program)
{
    std::string text = std::string("Usage: ") + program + " [options]\n"
                       + "Simulates an RVT-5-2 device as a Modbus slave over TCP and/or RTU.\n"
                       + "Prints one line \"listening on ...\" per transport when ready; "
                       + "SIGINT or SIGTERM end it.\n\nOptions:\n";
    for (const Spec &s : specs()) {
        if (!s.help)
            continue;
        std::string head = std::string("  ") + s.name;
        if (s.valueName)
            head += std::string(" ") + s.valueName;
        if (head.size() < 28)
            head.resize(28, ' ');
        else
            head += "\n" + std::string(28, ' ');
        text += head + s.help + "\n";
    }
    text += "\nExit codes: 0 stopped by a signal, 1 a port or device could not be opened,\n"
            "2 a bad command line.\n";
    return text;
}

} // namespace sim
