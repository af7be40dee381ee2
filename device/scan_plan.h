#pragma once
// What a bus scan asks, in which order, how long it waits, and what it makes of the answers.
// Plain values and functions: the engine (device/scan_engine.h) does the talking.
#include "modbus/core.h"
#include "modbus/framing.h"

#include <QMetaType>
#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace device::scan {

// One way a serial line can be set; the data bits are always 8.
struct LineSetting
{
    std::int32_t baud = 115200;
    char parity = 'E'; // 'N', 'E' or 'O'
    std::uint8_t stopBits = 1;

    bool operator==(const LineSetting &other) const
    {
        return baud == other.baud && parity == other.parity && stopBits == other.stopBits;
    }
    bool operator!=(const LineSetting &other) const { return !(*this == other); }
    // "115200 8E1"
    QString text() const;
    // The line's timing: what its characters and silences take.
    modbus::framing::SerialFormat format() const;
    static LineSetting of(const modbus::Settings &settings);
};

// The rates a scan offers, slowest first, and the parities.
inline constexpr std::array<std::int32_t, 8> STANDARD_BAUDS{1200,  2400,  4800,  9600,
                                                            19200, 38400, 57600, 115200};
inline constexpr std::array<char, 3> PARITIES{'E', 'N', 'O'};

// Every combination of the rates, parities and stop bits given.
std::vector<LineSetting> combinations(const std::vector<std::int32_t> &bauds,
                                      const std::vector<char> &parities,
                                      const std::vector<std::uint8_t> &stopBits = {1});
// The order the chosen settings are tried in: the current one first (when chosen), then 115200
// and 9600 with 8E1 and 8N1, then the rest, the fastest first, since their probes are the
// shortest. Each setting once.
std::vector<LineSetting> lineOrder(const std::vector<LineSetting> &chosen,
                                   const LineSetting &current);
// The order the chosen addresses are probed in within a setting: 1 and the current address
// first (a device from the shelf still has its factory address), then the rest, rising.
std::vector<std::uint8_t> addressOrder(const std::vector<std::uint8_t> &chosen,
                                       std::uint8_t current);
// first..last, both included.
std::vector<std::uint8_t> addressRange(int first, int last);

// The two questions of a probe, both read-only: the identity registers of the main block, then,
// from a device that answered, the first ten bytes of the calibration memory.
enum class Question { Identity, Memory };
inline constexpr std::uint16_t IDENTITY_ADDRESS = 197; // product code, protocol, software
inline constexpr std::uint8_t IDENTITY_COUNT = 3;
inline constexpr std::uint16_t MEMORY_ADDRESS = 257;
inline constexpr std::uint8_t MEMORY_COUNT = 10;
// The request PDU: [3, 0x00, 0xC5, 0x00, 0x03] or [100, 0x01, 0x01, 10].
std::vector<std::uint8_t> requestPdu(Question question);
std::uint8_t functionCode(Question question);
// RTU frame sizes, slave address and CRC included: the request, and the full answer.
std::size_t rtuRequestSize(Question question);
std::size_t rtuAnswerSize(Question question);

// How long a probe waits for its answer: the request's and the full answer's time on the wire
// at the line's rate, the device's turnaround and the user's extra latency (an adapter's
// buffering, a gateway's relay). Over TCP there is no wire time: only the two margins.
struct Timing
{
    static constexpr int DEFAULT_TURNAROUND_MS = 20;
    int turnaroundMs = DEFAULT_TURNAROUND_MS;
    int extraLatencyMs = 0;

    // The "scan" group of the settings file ("turnaround_ms", "extra_latency_ms"); a missing or
    // unusable key keeps its default.
    static Timing load();
    bool save() const; // false when the file was not written
};
inline constexpr modbus::SettingRange TIMING_MS_RANGE{0, 60000};
std::chrono::microseconds probeTimeout(Question question, const std::optional<LineSetting> &line,
                                       const Timing &timing);

// What one question got.
struct Reply
{
    enum class Kind {
        Silence,   // nothing came
        Answer,    // a good frame from the probed address
        Exception, // a good exception frame from the probed address
        Broken,    // bytes that make no good frame: noise, a wrong rate or parity
        Late,      // a good frame from another address: an earlier probe's answer, late
    };
    Kind kind = Kind::Silence;
    std::vector<std::uint8_t> bytes; // Answer, Exception: the PDU; Broken: what came
    std::uint8_t exceptionCode = 0;

    // "03 06 00 34 01 02 01 07"
    QString hex() const;
};
// The reply in an RTU frame as it was read for a request to `slave` with `function`.
Reply classifyRtu(const std::vector<std::uint8_t> &frame, std::uint8_t slave,
                  std::uint8_t function);
// The reply in a TCP answer's PDU (after its MBAP header) to a request with `function`.
Reply classifyPdu(const std::vector<std::uint8_t> &pdu, std::uint8_t function);

// The identity registers' words, when the reply is a full answer to the identity question.
std::optional<std::array<std::uint16_t, IDENTITY_COUNT>> identityWords(const Reply &reply);
// True when the reply is a well-formed read of the calibration memory asked for.
bool memoryAnswered(const Reply &reply);

// One address in the course of its probe.
struct AddressProbe
{
    std::uint8_t address = 0;
    Question question = Question::Identity;
    int attempt = 0;
    Reply identity;
    Reply memory;
    enum class Verdict { Pending, Absent, Present, Dubious };
    Verdict verdict = Verdict::Pending;

    // Takes the reply to the question asked. Afterwards either the verdict is in, or `question`
    // (and `attempt`) say what to ask next: a broken reply is asked once more, silence never.
    void take(const Reply &reply, modbus::ConnectionType transport);
};

enum class Kind { Rvt52, Other };

// A device that answered.
struct Finding
{
    std::uint8_t address = 0;
    std::optional<LineSetting> line; // serial line only
    Kind kind = Kind::Other;
    Reply identity;
    Reply memory;

    static Finding of(const AddressProbe &probe, const std::optional<LineSetting> &line);
    // "RVT-5-2" or "другое устройство"
    QString kindText() const;
    // "код изделия 52, протокол 1.2, ПО 1.7", or what another device answered
    QString description() const;
};

// Bytes that came at a setting without making a frame: probably the wrong rate or parity.
struct Dubious
{
    std::optional<LineSetting> line;
    std::uint8_t address = 0;
    std::vector<std::uint8_t> bytes;

    QString description() const;
};

// Over TCP: when this many unit ids answer alike, or every id probed does, the gateway (or
// device) probably ignores the unit id, and the ids are not so many devices.
inline constexpr int GATEWAY_ALIKE_IDS = 8;
bool answersAlike(const Finding &a, const Finding &b);
bool looksLikeGateway(const std::vector<Finding> &findings, int probedIds);

struct Progress
{
    int settingIndex = 0; // of the settings tried
    int settingCount = 1;
    std::optional<LineSetting> line;
    std::uint8_t address = 0;
    int probesDone = 0; // identity questions answered or given up on
    int probesTotal = 0;
    double elapsedS = 0;
    double leftS = 0; // if every probe left waits its whole time-out
};

struct Summary
{
    enum class End { Completed, FirstFound, Gateway, Cancelled, Failed };
    End end = End::Completed;
    QString error; // Failed: why
    std::vector<Finding> findings;
    std::vector<Dubious> dubious;
    bool gateway = false; // see looksLikeGateway
    // Answers that came after their probe's time-out: the extra latency is too short.
    int lateAnswers = 0;
    int probes = 0;
    double elapsedS = 0;

    // "шлюз отвечает за все адреса" with the identity they all gave; empty unless gateway.
    QString gatewayText() const;
};

// The findings and dubious settings as CSV, with fixed English headers:
// address,line,kind,product_code,protocol_version,software_version,description,identity,memory
QString csv(const Summary &summary, modbus::ConnectionType transport);

} // namespace device::scan

Q_DECLARE_METATYPE(device::scan::Progress)
Q_DECLARE_METATYPE(device::scan::Finding)
Q_DECLARE_METATYPE(device::scan::Dubious)
Q_DECLARE_METATYPE(device::scan::Summary)
