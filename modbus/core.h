#pragma once // four folders have a core.h: name-based guards would collide
#include <QByteArray>
#include <QLoggingCategory>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace modbus {

// errno-style number from libmodbus or the operating system; 0 means no error.
using ErrNum = std::int32_t;

enum class ErrNumCategory : std::int32_t {
    None = 0,
    ModbusException = 1, // exception codes reported by the slave
    Protocol = 2,        // libmodbus's own framing and data errors
    System = 3,          // everything else: operating-system numbers, time-outs, refusals
};

enum class Status : std::int32_t {
    NoConnection = 0,
    Connected = 1,
    TransactionError = 2,
    TransactionOk = 3,
};

enum class ErrorSource : std::int32_t {
    None = 0,
    Settings = 1,
    Connection = 2,
    Transaction = 3,
};

// An error is present exactly when errnum is non-zero; callers test errnum, not source.
struct Error
{
    Error() = default;
    Error(ErrNum number, ErrorSource from, QString words = QString())
        : errnum(number), source(from), detail(std::move(words))
    {}

    ErrNum errnum = 0;
    ErrorSource source = ErrorSource::None;
    // What the worker found out about the failure while it still held, in the user's words,
    // where the number alone leads nowhere: the group that owns a port, the program that holds
    // it, the setting at fault. Empty otherwise.
    QString detail;

    // The detail, else what the number means; empty without an error.
    QString meaning() const;
};

struct State
{
    Status status = Status::NoConnection;
    Error error;
    std::int32_t updateNumber = 0;

    QString description() const;
    // The description followed by what its error number means, number and words, as support
    // reads it; the window shows stateText() (modbus/error_text.h), the log the description.
    QString explained() const;
};

enum class ConnectionType : std::int32_t {
    Tcp = 0,
    Rtu = 1,
};

// Who drives RTS around a request on an RS-485 line: nobody, or the library, high or low while
// sending. The values are libmodbus's own.
enum class RtsMode : std::int32_t {
    None = 0,
    Up = 1,
    Down = 2,
};

struct Settings
{
    std::string tcpAddress; // UTF-8, as typed: a host, an IP address or a URL
    std::int32_t tcpPort = 0;
    std::string serialPort;
    std::int32_t baud = 0;
    char parity = 0; // 'N', 'E' or 'O'
    std::uint8_t dataBits = 0;
    std::uint8_t stopBits = 0;
    std::uint32_t byteTimeoutSec = 0;
    std::uint32_t byteTimeoutUsec = 0;
    std::uint32_t responseTimeoutSec = 0;
    std::uint32_t responseTimeoutUsec = 0;
    ConnectionType connectionType = ConnectionType::Tcp;
    // Attempts of each exchange the device's loops make; a transaction of anyone else keeps its
    // own count.
    std::int32_t attempts = 3;
    // Pause between the end of one main-data exchange and the next; 0 asks again at once.
    std::int32_t pollPeriodMs = 0;
    // Serial line only. A USB adapter asked for its lowest latency: an FTDI one otherwise
    // holds each answer up to 16 ms.
    bool lowLatency = true;
    // For a UART that drives an RS-485 transceiver: the kernel switches its direction.
    bool rs485Mode = false;
    RtsMode rts = RtsMode::None;  // with rs485Mode
    std::int32_t rtsDelayUs = -1; // with an RTS mode; -1: the library's, one character
};

// What a serial port made of the modes the settings ask for, as the last connection found;
// none of it is an error.
enum class ModeState : std::int32_t {
    NotAsked = 0, // off in the settings
    On = 1,
    Refused = 2, // the driver has no such mode; the line works without it
};
struct LineModes
{
    bool serial = false; // false over TCP, and before a connection
    ModeState lowLatency = ModeState::NotAsked;
    ModeState rs485 = ModeState::NotAsked;
    ErrNum rs485Errnum = 0; // why RS-485 mode was refused
};

// The response time-out as one number of milliseconds, and back.
std::int32_t responseTimeoutMs(const Settings &settings);
void setResponseTimeoutMs(Settings &settings, std::int32_t ms);

// What a stored or typed link setting may hold: outside it the settings file's value gives way
// to the default and the settings dialog refuses to apply.
struct SettingRange
{
    std::int32_t min;
    std::int32_t max;
    constexpr bool contains(std::int32_t value) const { return value >= min && value <= max; }
};
inline constexpr SettingRange TCP_PORT_RANGE{1, 65535};
inline constexpr SettingRange RESPONSE_TIMEOUT_MS_RANGE{10, 60000};
inline constexpr SettingRange ATTEMPTS_RANGE{1, 10};
inline constexpr SettingRange POLL_PERIOD_MS_RANGE{0, 60000};
inline constexpr SettingRange BAUD_RANGE{50, 4000000};
inline constexpr SettingRange DATA_BITS_RANGE{5, 8};
inline constexpr SettingRange STOP_BITS_RANGE{1, 2};
inline constexpr SettingRange RTS_DELAY_US_RANGE{0, 100000};
bool isParity(char parity); // 'N', 'E' or 'O'

// The slave addresses a request may go to. 0 is the broadcast address, which no device answers;
// on a serial line 248..255 are reserved, while a TCP gateway passes any unit number on.
inline constexpr SettingRange RTU_SLAVE_ID_RANGE{1, 247};
inline constexpr SettingRange TCP_SLAVE_ID_RANGE{1, 255};
constexpr SettingRange slaveIdRange(ConnectionType type)
{
    return type == ConnectionType::Rtu ? RTU_SLAVE_ID_RANGE : TCP_SLAVE_ID_RANGE;
}

// Debug lines only with RVT52_MODBUS_LOG=1 or a logging rule that enables them.
const QLoggingCategory &ModbusLog();
const QLoggingCategory &WorkThreadLog();
const QLoggingCategory &ParentThreadLog();

QString errnumDescription(ErrNum e);
ErrNumCategory errnumCategory(ErrNum e);

// The port name of the present serial port at this system location, or the location itself.
// Finding it means reading the system's whole port list, which takes milliseconds on a machine
// with many devices.
QString portName(const QString &location);
using PortNameLookup = QString (*)(const QString &location);

// The connection the settings name, as the port button shows it: "TCP host:port" or
// "RTU port", the port named through the look-up.
QString connectionStr(const Settings &settings, PortNameLookup portNameOf = &portName);

// The host part of a typed TCP address, as the library resolves it: a name outside ASCII in its
// ASCII-compatible (punycode) form; empty when the text holds no host.
QByteArray tcpHost(const std::string &tcpAddress);
// A host written as an IPv4 address, four numbers and dots, with a number above 255
// ("192.168.0.300"): a typing error, which a name look-up would only send to the network's name
// server.
bool isMalformedIpv4(const QByteArray &host);

} // namespace modbus

Q_DECLARE_METATYPE(modbus::Error)
Q_DECLARE_METATYPE(modbus::State)
Q_DECLARE_METATYPE(std::optional<quint8>)
