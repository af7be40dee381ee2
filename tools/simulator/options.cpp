/*
 * Turns the command line into an Options value by way of a table of Spec entries, each pairing an
 * option's name with a function that checks its text and stores it. parseOptions finds the entry
 * for each argument, calls its function, and tests how the options fit together only after the
 * last one is read, so their order on the command line is free. usage prints the same table, so an
 * entry added to a group is both parsed and listed. Failures come back as false from the small
 * parsers and as a message in ParseResult; nothing is opened or printed here.
 */
#include "tools/simulator/options.h"

#include "tools/simulator/device_model.h"

#include <algorithm>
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
    // A bare "0x" is too short to count as hexadecimal; it is read as decimal, stops at the x and
    // is refused.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char *begin = text.c_str() + (hex ? 2 : 0);
    // strtoll would itself accept a leading space or plus sign. A minus stays allowed, for ranges
    // that reach below zero such as the values of --set.
    if (*begin == '\0' || *begin == ' ' || *begin == '+')
        return false;
    char *end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an error left by an
    // earlier call would make a good number look bad.
    errno = 0;
    const long long v = std::strtoll(begin, &end, hex ? 16 : 10);
    // An end short of the terminator means trailing text, as in "12a". On every failure the
    // caller's value stays as it was.
    if (errno != 0 || *end != '\0' || v < min || v > max)
        return false;
    value = v;
    return true;
}

// A decimal number with a point, optionally signed, the whole text, within [min, max].
bool parseDecimal(const std::string &text, double min, double max, double &value)
{
    // strtod skips leading white space, so it has to be refused beforehand; trailing white space
    // is caught by the test of end.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
        return false;
    char *end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // The comparisons are false for NaN, and an infinity lies outside every range.
    if (errno != 0 || *end != '\0' || !(v >= min && v <= max))
        return false;
    value = v;
    return true;
}

// Splits "a,b,c" at its commas; empty parts are kept, so that the caller refuses them.
std::vector<std::string> splitList(const std::string &text)
{
    std::vector<std::string> parts;
    std::string::size_type from = 0;
    for (;;) {
        const auto comma = text.find(',', from);
        // At the last part comma is npos, and the huge count that results makes substr stop at the
        // end of the text. "1,,3" gives "1", "" and "3", and an empty text gives one empty part.
        parts.push_back(text.substr(from, comma - from));
        if (comma == std::string::npos)
            return parts;
        from = comma + 1;
    }
}

// "U,I": the volts and amperes of the source.
bool parseSource(const std::string &text, Options &o)
{
    const std::vector<std::string> parts = splitList(text);
    // Filled aside, so a bad second number leaves no half-set source in the options. The limit
    // 6553.5 is the largest reading the device model can show: it publishes tenths in a 16-bit
    // register, and 6553.5 x 10 = 65535.
    Source source;
    if (parts.size() != 2 || !parseDecimal(parts[0], 0, 6553.5, source.voltage)
        || !parseDecimal(parts[1], 0, 6553.5, source.current))
        return false;
    o.source = source;
    return true;
}

// The channels a name of --gain-error stands for: "A" both of phase A, "Ua" its voltage alone,
// "Ic" the current of phase C. Case does not matter. Channels 0..2 are the voltages.
std::vector<std::size_t> channelsNamed(std::string name)
{
    // The cast matters because toupper is undefined for negative values, which a plain char
    // outside ASCII can have.
    for (char &c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A phase's current channel lies three above its voltage channel: "B" gives 1 and 4, while
    // "Ib" below gives only 3 + 1 = 4.
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'C')
        return {std::size_t(name[0] - 'A'), std::size_t(3 + name[0] - 'A')};
    if (name.size() == 2 && (name[0] == 'U' || name[0] == 'I') && name[1] >= 'A' && name[1] <= 'C')
        return {std::size_t((name[0] == 'U' ? 0 : 3) + name[1] - 'A')};
    // An empty list means an unknown name, which parseGainErrors refuses.
    return {};
}

// "A:+2.5,Ib:-1.0,...": per cent, from -100 (the channel reads nothing) to +100.
bool parseGainErrors(const std::string &text, Options &o)
{
    for (const std::string &part : splitList(text)) {
        const auto colon = part.find(':');
        double percent = 0;
        if (colon == std::string::npos || !parseDecimal(part.substr(colon + 1), -100, 100, percent))
            return false;
        const std::vector<std::size_t> channels = channelsNamed(part.substr(0, colon));
        if (channels.empty())
            return false;
        // Later parts override earlier ones: "A:2,Ua:1" leaves channel 0 at 1 and channel 3 at 2.
        // Channels that are not named keep their value.
        for (std::size_t channel : channels)
            o.gainError[channel] = percent;
    }
    return true;
}

// "FIRST<separator>SECOND", each part a number as parseNumber reads it, within its own range.
bool parsePair(const std::string &text, char separator, const long long (&firstRange)[2],
               const long long (&secondRange)[2], long long &first, long long &second)
{
    // The split is at the first separator, so the second number may carry a minus sign even when
    // the separator is a minus too. The first number may already be stored when the second one
    // fails, so callers use neither unless the result is true.
    const auto at = text.find(separator);
    return at != std::string::npos
           && parseNumber(text.substr(0, at), firstRange[0], firstRange[1], first)
           && parseNumber(text.substr(at + 1), secondRange[0], secondRange[1], second);
}

// A text without a colon is a port alone and keeps the loopback address. Otherwise the part before
// the last colon must be a numeric IPv4 address, since inet_pton resolves no host names and
// refuses an empty text. Address and port are stored only once both are good.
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

// The range given to parseNumber for --baud is only a coarse bound; this list decides. 14400, for
// one, lies within the range and is still refused.
bool isSupportedBaud(long long baud)
{
    static const long long rates[] = {1200,  2400,   4800,   9600,   19200, 38400,
                                      57600, 115200, 230400, 460800, 921600};
    for (long long r : rates)
        if (r == baud)
            return true;
    return false;
}

// "1,17,200" or "1-5,9": addresses 1-255, each once.
bool parseAddresses(const std::string &text, std::vector<std::uint8_t> &addresses)
{
    // Collected aside and handed over only when the whole list is good. A second --slaves
    // therefore replaces the first list instead of adding to it.
    std::vector<std::uint8_t> parsed;
    for (const std::string &item : splitList(text)) {
        long long first = 0;
        long long last = 0;
        if (item.find('-') != std::string::npos) {
            // "3-5" stands for 3, 4 and 5, and "4-4" for 4 alone; a falling range such as "5-3" is
            // refused.
            if (!parsePair(item, '-', {1, 255}, {1, 255}, first, last) || last < first)
                return false;
        } else if (parseNumber(item, 1, 255, first)) {
            last = first;
        } else {
            return false;
        }
        // The counter is wider than an address on purpose: an 8-bit one would wrap from 255 to 0
        // and never get past a last address of 255.
        for (long long a = first; a <= last; ++a) {
            // Catches overlaps as well as plain repeats: "1-5,3" fails at the 3.
            if (std::find(parsed.begin(), parsed.end(), a) != parsed.end())
                return false;
            parsed.push_back(static_cast<std::uint8_t>(a));
        }
    }
    addresses = std::move(parsed);
    return true;
}

using Apply = std::function<bool(Options &, const std::string &)>;

// One row of the option table. valueName decides whether parseOptions takes a value for the
// option; a flag's apply function gets an empty text instead.
struct Spec
{
    const char *name;
    const char *valueName; // nullptr for a flag
    // Null keeps a second spelling, such as --verbose beside -v, out of the help while it is still
    // parsed.
    const char *help;
    // Applies the value; false when it is not acceptable.
    Apply apply;
};

// Creates the serial line at first use, so --baud or --parity may come before --serial or --pty. A
// line whose device is still empty at the end tells parseOptions that neither of those two was
// given.
SerialLine &line(Options &o)
{
    if (!o.serial)
        o.serial = SerialLine{};
    return *o.serial;
}

// A whole number within [min, max], stored as Value into a field of that type or its optional.
template <typename Value, typename Field>
Apply number(Field Options::*field, long long min, long long max)
{
    // The captures are copies because the function lives on in the option table long after this
    // call has returned.
    return [field, min, max](Options &o, const std::string &v) {
        long long n = 0;
        if (!parseNumber(v, min, max, n))
            return false;
        // The cast comes after the range check, so the range passed in must itself fit Value, as 1
        // to 255 does for an 8-bit address.
        o.*field = static_cast<Value>(n);
        return true;
    };
}

// For the "every Nth" options, where 0 is refused unless the caller lowers the minimum, as
// --delay-ms does.
Apply count(unsigned Options::*field, long long min = 1)
{
    return number<unsigned>(field, min, 1000000000);
}

Apply flag(bool Options::*field)
{
    // The assignment yields true, so one expression both sets the flag and reports success. Giving
    // a flag twice changes nothing.
    return [field](Options &o, const std::string &) { return o.*field = true; };
}

// Like number, but it reaches the field through line(), because the serial settings sit in an
// optional that may not exist yet.
Apply lineNumber(unsigned SerialLine::*field, long long min, long long max)
{
    return [field, min, max](Options &o, const std::string &v) {
        long long n = 0;
        if (!parseNumber(v, min, max, n))
            return false;
        line(o).*field = static_cast<unsigned>(n);
        return true;
    };
}

// Only one serial line: --serial and --pty exclude each other.
Apply lineDevice(bool pty)
{
    return [pty](Options &o, const std::string &v) {
        // A device already named means an earlier --serial or --pty, even the same option twice. A
        // line that only --baud or its like has created has no device yet and passes.
        if (v.empty() || (o.serial && !o.serial->device.empty()))
            return false;
        line(o).device = v;
        line(o).pty = pty;
        return true;
    };
}

std::vector<Spec> transportSpecs()
{
    return {
        {"--tcp", "[ADDR:]PORT",
         "Modbus TCP on PORT (0 picks a free one), address 127.0.0.1 unless ADDR is given",
         [](Options &o, const std::string &v) { return parseTcp(v, o); }},
        {"--serial", "DEVICE", "Modbus RTU on a serial device", lineDevice(false)},
        {"--pty", "LINK",
         "Modbus RTU on a new pseudo-terminal, reachable through the symbolic link LINK",
         lineDevice(true)},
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
             // The letter is known to be one of these six before toupper sees it, and it is stored
             // in upper case, so "e" and "E" mean the same afterwards.
             if (v.size() != 1 || std::string("NEOneo").find(v[0]) == std::string::npos)
                 return false;
             line(o).parity = static_cast<char>(std::toupper(v[0]));
             return true;
         }},
        {"--data-bits", "5-8", "serial data bits (default 8)",
         lineNumber(&SerialLine::dataBits, 5, 8)},
        {"--stop-bits", "1|2", "serial stop bits (default 1)",
         lineNumber(&SerialLine::stopBits, 1, 2)},
        {"--line-rate", nullptr,
         "RTU: answer as late as a real line at --baud, --parity and --stop-bits would: after the "
         "request's own time on the line, 3.5 characters of silence and the answer's time",
         [](Options &o, const std::string &) { return line(o).lineRate = true; }},
        {"--slave", "N",
         "slave address, 1-255 (default 1); RTU requests for other addresses are ignored, "
         "TCP answers this unit id and 255",
         number<std::uint8_t>(&Options::slave, 1, 255)},
        {"--slaves", "LIST",
         "several devices on one line or TCP port, each with its own registers, relays and "
         "calibration memory: addresses 1-255 as 1,17,200 or 1-5 (instead of --slave)",
         [](Options &o, const std::string &v) { return parseAddresses(v, o.slaves); }},
        {"--other-device", "N",
         "a device of another kind at address N: function 3 and 4 read registers of its own, "
         "every other function (100 included) is answered with exception 01; repeatable",
         [](Options &o, const std::string &v) {
             long long n = 0;
             if (!parseNumber(v, 1, 255, n))
                 return false;
             // Repeats are let through here; addressTwice finds them once all addresses are known.
             o.otherDevices.push_back(static_cast<std::uint8_t>(n));
             return true;
         }},
        {"--gateway", nullptr,
         "TCP: answer as a gateway does: exception 0x0B for a unit id with no device behind it",
         flag(&Options::gateway)},
    };
}

// main gives these settings to every simulated device alike, with two exceptions: each device adds
// its index to the seed, and with several devices each appends its address to the name of the
// memory file.
std::vector<Spec> deviceSpecs()
{
    return {
        {"--static", nullptr, "freeze every value", flag(&Options::frozen)},
        {"--set", "REG=VALUE",
         "fix register REG (197-215) at VALUE (decimal, negative or 0x hex); repeatable",
         [](Options &o, const std::string &v) {
             long long reg = 0;
             long long value = 0;
             // The register range is a safeguard too, since DeviceModel::pin uses the number as an
             // array index without a check of its own. The value range covers signed and unsigned
             // readings of a 16-bit word.
             if (!parsePair(v, '=', {FIRST_REGISTER, LAST_REGISTER}, {-32768, 65535}, reg, value))
                 return false;
             // A negative value becomes its two's complement, so -1 is stored as 65535. The last
             // --set for a register wins.
             o.pinned[static_cast<std::uint16_t>(reg)] = static_cast<std::uint16_t>(value);
             return true;
         }},
        {"--relays", "WORD",
         "relay register 214 at start (decimal or 0x hex); writes change it, as on a device",
         number<std::uint16_t>(&Options::relays, 0, 65535)},
        {"--eeprom", "FILE",
         "keep the calibration memory in FILE across runs (created when missing)",
         [](Options &o, const std::string &v) {
             o.eepromFile = v;
             // An empty name is refused because main takes an empty eepromFile to mean that no
             // file was asked for.
             return !v.empty();
         }},
        {"--seed", "N", "seed of the live values, for a repeatable run",
         number<std::uint32_t>(&Options::seed, 0, 0xFFFFFFFFLL)},
    };
}

std::vector<Spec> calibrationSpecs()
{
    return {
        {"--source", "U,I",
         "steady U volts and I amperes on all three phases, as a reference calibrator applies",
         [](Options &o, const std::string &v) { return parseSource(v, o); }},
        {"--gain-error", "CH:PCT,...",
         "each channel's error in per cent, -100 to 100 (CH: A, B, C for both of a phase, or "
         "Ua..Uc, Ia..Ic); a reading is true x (1 + error) x calibration / 100",
         [](Options &o, const std::string &v) { return parseGainErrors(v, o); }},
        {"--noise", "PERCENT",
         "with --source: the readings' noise, standard deviation in per cent (default 0.05)",
         [](Options &o, const std::string &v) {
             // Remembered separately because the noise has a default, so its value alone cannot
             // show whether the option was given without --source.
             o.noiseGiven = true;
             return parseDecimal(v, 0, 10, o.noisePercent);
         }},
        {"--unresponsive-calibration", nullptr,
         "the readings ignore the calibration memory, whatever is written to it",
         flag(&Options::ignoreCalibration)},
    };
}

// Deliberate misbehaviour, for testing how a client copes with it. Each option fills a field of
// its own, so several can be given together.
std::vector<Spec> faultSpecs()
{
    return {
        {"--drop-every", "N", "leave every Nth request unanswered", count(&Options::dropEvery)},
        {"--delay-ms", "MS", "delay every answer by MS milliseconds", count(&Options::delayMs, 0)},
        {"--late-every", "N", "send every Nth answer 400 ms late", count(&Options::lateEvery)},
        {"--corrupt-crc-every", "N", "spoil the CRC of every Nth answer (RTU)",
         count(&Options::corruptCrcEvery)},
        {"--wrong-slave-every", "N", "answer every Nth request from another slave address",
         count(&Options::wrongSlaveEvery)},
        {"--wrong-unit-every", "N",
         "TCP: answer every Nth request with another unit id in its header (by turns the next, "
         "0 and 255)",
         count(&Options::wrongUnitEvery)},
        {"--mismatch", nullptr, "answer 100 and 101 with a wrong echoed address",
         flag(&Options::mismatch)},
        {"--echo-other-data", nullptr,
         "store what 101 writes, but echo other data bytes (each one plus 1)",
         flag(&Options::echoOtherData)},
        {"--forget-writes", nullptr, "confirm 101 with its echo and keep nothing of it",
         flag(&Options::forgetWrites)},
        {"--exception", "FC:CODE",
         "answer function FC with exception CODE (1-255 each); repeatable",
         [](Options &o, const std::string &v) {
             long long fc = 0;
             long long code = 0;
             if (!parsePair(v, ':', {1, 127}, {1, 255}, fc, code))
                 return false;
             // A second --exception for the same function replaces the first code.
             o.exceptions[static_cast<std::uint8_t>(fc)] = static_cast<std::uint8_t>(code);
             return true;
         }},
        {"--silent-after", "N", "answer nothing after the first N requests",
         number<unsigned>(&Options::silentAfter, 0, 1000000000)},
        {"--close-after", "N", "TCP: close a connection once it has had N requests",
         count(&Options::closeAfter)},
    };
}

std::vector<Spec> programSpecs()
{
    return {
        {"-v", nullptr, "log one line per request to stderr (also --verbose)",
         flag(&Options::verbose)},
        {"--verbose", nullptr, nullptr, flag(&Options::verbose)},
        {"-h", nullptr, "show this help (also --help)", flag(&Options::help)},
        {"--help", nullptr, nullptr, flag(&Options::help)},
    };
}

// Every option, in the order --help lists them.
const std::vector<Spec> &specs()
{
    // Built once, at the first call, and unchanged from then on, which is why parseOptions may
    // keep a pointer to an entry.
    static const std::vector<Spec> all = [] {
        std::vector<Spec> specs;
        // The order of the groups here is the order of the help text. Each call of group() returns
        // a fresh vector, so its entries can be moved out.
        for (auto group : {transportSpecs, deviceSpecs, calibrationSpecs, faultSpecs, programSpecs})
            for (Spec &spec : group())
                specs.push_back(std::move(spec));
        return specs;
    }();
    return all;
}

} // namespace

// The list is never empty: without --slaves it holds the single --slave address. Its order
// matters, because main derives each device's seed from the position in it.
std::vector<std::uint8_t> Options::deviceAddresses() const
{
    return slaves.empty() ? std::vector<std::uint8_t>{slave} : slaves;
}

namespace {
// The first address that two devices would share, or 0.
int addressTwice(const Options &o)
{
    // parseAddresses has already refused repeats within --slaves, so only the other devices need
    // checking, against the list and, as each is appended, against one another. Bus::add would
    // keep the first device at a shared address and drop the second, and main does not look at its
    // result. 0 can mean "none" because addresses start at 1.
    std::vector<std::uint8_t> all = o.deviceAddresses();
    for (const std::uint8_t other : o.otherDevices) {
        if (std::find(all.begin(), all.end(), other) != all.end())
            return other;
        all.push_back(other);
    }
    return 0;
}
} // namespace

// Stops at the first bad argument and returns its message, with the options read so far. Callers
// must look at the error before they use the options, as main does.
ParseResult parseOptions(int argc, char **argv)
{
    ParseResult r;
    bool slaveGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool inlineValue = false;
        const auto eq = arg.find('=');
        // Only the first equals sign splits, so "--set=200=5" becomes the option --set with the
        // value "200=5". Short options are not split, which makes "-v=1" an unknown option.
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
                // The next argument is taken as it stands, even when it begins with a dash; "--tcp
                // --static" therefore fails on "--static" as a port.
                value = argv[++i];
            }
        } else if (inlineValue) {
            // The test is for the equals sign, not for a non-empty value, so "--static=" is
            // refused as well.
            r.error = "option " + arg + " takes no value";
            return r;
        }
        // The slave address has a default, so only this flag can tell an explicit --slave from
        // none when --slaves is given too.
        slaveGiven = slaveGiven || arg == "--slave";
        if (!spec->apply(r.options, value)) {
            r.error = "invalid value '" + value + "' for " + arg
                      + (spec->valueName ? std::string(" (expected ") + spec->valueName + ")"
                                         : std::string());
            return r;
        }
    }
    // Help skips the checks below; otherwise --help alone would fail for having nothing to listen
    // on.
    if (r.options.help)
        return r;
    // The chain reports only the first conflict it meets.
    if (r.options.serial && r.options.serial->device.empty())
        r.error = "serial line settings given without --serial or --pty";
    else if (r.options.noiseGiven && !r.options.source)
        r.error = "--noise given without --source";
    else if (r.options.gateway && !r.options.tcpAddress)
        r.error = "--gateway answers over TCP only: give --tcp";
    else if (!r.options.slaves.empty() && slaveGiven)
        r.error = "--slave and --slaves exclude each other";
    else if (const int twice = addressTwice(r.options); twice > 0)
        r.error = "address " + std::to_string(twice) + " given to two devices";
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
        // Besides hiding second spellings, this keeps a null pointer out of the string
        // concatenation below.
        if (!s.help)
            continue;
        std::string head = std::string("  ") + s.name;
        if (s.valueName)
            head += std::string(" ") + s.valueName;
        // The help text starts at column 28. "  --tcp [ADDR:]PORT" has 19 characters and is
        // padded, while "  --unresponsive-calibration" has exactly 28, which would leave no gap,
        // so its help goes on the next line.
        if (head.size() < 28)
            head.resize(28, ' ');
        else
            head += "\n" + std::string(28, ' ');
        text += head + s.help + "\n";
    }
    // These codes have to match what main returns: 2 for an error from parseOptions, 1 when
    // setting up a device or running the server fails.
    text += "\nExit codes: 0 stopped by a signal, 1 a port or device could not be opened,\n"
            "2 a bad command line.\n";
    return text;
}

} // namespace sim
