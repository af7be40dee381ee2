#include "modbus/link_settings.h"

#include "modbus/async_modbus.h"
#include "settings/sync.h"

#include <QSettings>

#include <iterator>

namespace modbus {

std::int32_t storedNumber(const QSettings &settings, const QString &key, std::int32_t fallback,
                          SettingRange range)
{
    bool isNumber = false;
    const int value = settings.value(key, fallback).toInt(&isNumber);
    return isNumber && range.contains(value) ? value : fallback;
}

namespace {

const char *const GROUP = "communication";
const char *const KEY_TCP_ADDRESS = "tcp_address";
const char *const KEY_TCP_PORT = "tcp_port";
const char *const KEY_SERIAL_PORT = "serial_port";
const char *const KEY_CONNECTION_TYPE = "connection_type";
const char *const KEY_RESPONSE_TIMEOUT_MS = "response_timeout_ms";
const char *const KEY_ATTEMPTS = "attempts";
const char *const KEY_POLL_PERIOD_MS = "poll_period_ms";
const char *const KEY_BAUD_RATE = "baud_rate";
const char *const KEY_PARITY = "parity";
const char *const KEY_DATA_BITS = "data_bits";
const char *const KEY_STOP_BITS = "stop_bits";
const char *const KEY_SLAVE_ID = "slave_id";
const char *const KEY_LOW_LATENCY = "low_latency";
const char *const KEY_RS485_MODE = "rs485_mode";
const char *const KEY_RTS = "rts";
const char *const KEY_RTS_DELAY_US = "rts_delay_us";

// The words the "rts" key takes, by RtsMode.
const char *const RTS_WORDS[] = {"none", "up", "down"};

// Longer than any host name (253 characters) or path of a port (PATH_MAX) can be: a value of
// megabytes edited in by hand costs seconds and hundreds of megabytes everywhere it goes.
constexpr int MAX_HOST_LENGTH = 253;
constexpr int MAX_PORT_PATH_LENGTH = 4096;

std::string readText(const QSettings &settings, const char *key, const std::string &fallback,
                     int maxLength)
{
    const QString value = settings.value(key, QString::fromStdString(fallback)).toString();
    if (value.size() <= maxLength)
        return value.toStdString();
    qWarning("Setting %s/%s is %d characters long, longer than %d: the default is used", GROUP, key,
             int(value.size()), maxLength);
    return fallback;
}

// "true" or "false" as QSettings writes them, 1 or 0 as a person may; anything else is no
// setting.
bool readSwitch(const QSettings &settings, const char *key, bool fallback)
{
    const QString text = settings.value(key).toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return fallback;
}

void loadPortModes(const QSettings &settings, Settings &s)
{
    s.lowLatency = readSwitch(settings, KEY_LOW_LATENCY, s.lowLatency);
    s.rs485Mode = readSwitch(settings, KEY_RS485_MODE, s.rs485Mode);
    const QString rts = settings.value(KEY_RTS).toString().trimmed().toLower();
    for (int mode = 0; mode < int(std::size(RTS_WORDS)); ++mode) {
        if (rts == QLatin1String(RTS_WORDS[mode]))
            s.rts = static_cast<RtsMode>(mode);
    }
    s.rtsDelayUs = storedNumber(settings, KEY_RTS_DELAY_US, s.rtsDelayUs, RTS_DELAY_US_RANGE);
}

void loadTransport(const QSettings &settings, Settings &s)
{
    s.tcpAddress = readText(settings, KEY_TCP_ADDRESS, s.tcpAddress, MAX_HOST_LENGTH);
    // A port that is no number (the file was edited by hand) is no setting: the default holds.
    bool portIsNumber = false;
    const int port = settings.value(KEY_TCP_PORT, s.tcpPort).toInt(&portIsNumber);
    if (portIsNumber)
        s.tcpPort = port;
    s.serialPort = readText(settings, KEY_SERIAL_PORT, s.serialPort, MAX_PORT_PATH_LENGTH);
    // Only the two known numbers are taken; anything else keeps the default transport.
    switch (settings.value(KEY_CONNECTION_TYPE, int(s.connectionType)).toInt()) {
    case int(ConnectionType::Tcp):
        s.connectionType = ConnectionType::Tcp;
        break;
    case int(ConnectionType::Rtu):
        s.connectionType = ConnectionType::Rtu;
        break;
    default:
        break;
    }
}

void loadLine(const QSettings &settings, Settings &s)
{
    setResponseTimeoutMs(s, storedNumber(settings, KEY_RESPONSE_TIMEOUT_MS, responseTimeoutMs(s),
                                         RESPONSE_TIMEOUT_MS_RANGE));
    s.attempts = storedNumber(settings, KEY_ATTEMPTS, s.attempts, ATTEMPTS_RANGE);
    s.pollPeriodMs =
        storedNumber(settings, KEY_POLL_PERIOD_MS, s.pollPeriodMs, POLL_PERIOD_MS_RANGE);
    s.baud = storedNumber(settings, KEY_BAUD_RATE, s.baud, BAUD_RANGE);
    const QString parity = settings.value(KEY_PARITY).toString();
    if (parity.size() == 1 && isParity(parity.at(0).toLatin1()))
        s.parity = parity.at(0).toLatin1();
    s.dataBits = static_cast<std::uint8_t>(
        storedNumber(settings, KEY_DATA_BITS, s.dataBits, DATA_BITS_RANGE));
    s.stopBits = static_cast<std::uint8_t>(
        storedNumber(settings, KEY_STOP_BITS, s.stopBits, STOP_BITS_RANGE));
}

void writeLink(QSettings &settings, const Settings &s)
{
    settings.setValue(KEY_TCP_ADDRESS, QString::fromStdString(s.tcpAddress));
    settings.setValue(KEY_TCP_PORT, s.tcpPort);
    settings.setValue(KEY_SERIAL_PORT, QString::fromStdString(s.serialPort));
    settings.setValue(KEY_CONNECTION_TYPE, int(s.connectionType));
    settings.setValue(KEY_RESPONSE_TIMEOUT_MS, responseTimeoutMs(s));
    settings.setValue(KEY_ATTEMPTS, s.attempts);
    settings.setValue(KEY_POLL_PERIOD_MS, s.pollPeriodMs);
    settings.setValue(KEY_BAUD_RATE, s.baud);
    settings.setValue(KEY_PARITY, QString(QLatin1Char(s.parity)));
    settings.setValue(KEY_DATA_BITS, int(s.dataBits));
    settings.setValue(KEY_STOP_BITS, int(s.stopBits));
    settings.setValue(KEY_LOW_LATENCY, s.lowLatency);
    settings.setValue(KEY_RS485_MODE, s.rs485Mode);
    settings.setValue(KEY_RTS, QString::fromLatin1(RTS_WORDS[int(s.rts)]));
    // The library's own delay has no number of its own: the key stays out until one is chosen.
    if (RTS_DELAY_US_RANGE.contains(s.rtsDelayUs))
        settings.setValue(KEY_RTS_DELAY_US, s.rtsDelayUs);
    else
        settings.remove(KEY_RTS_DELAY_US);
}
// A key that must be there: a whole number within its range, or none.
std::optional<std::int32_t> strictNumber(const QSettings &settings, const char *key,
                                         SettingRange range)
{
    bool isNumber = false;
    const int value = settings.value(key).toInt(&isNumber);
    if (!settings.contains(key) || !isNumber || !range.contains(value))
        return std::nullopt;
    return value;
}

// A key that must be there: text, not empty, not longer than maxLength.
std::optional<std::string> strictText(const QSettings &settings, const char *key, int maxLength)
{
    const QString value = settings.value(key).toString().trimmed();
    if (value.isEmpty() || value.size() > maxLength)
        return std::nullopt;
    return value.toStdString();
}

// Where the link goes, as read() needs it; the name of the first key that fails, or empty.
QString readDestination(const QSettings &settings, Settings &s)
{
    const std::optional<std::int32_t> type =
        strictNumber(settings, KEY_CONNECTION_TYPE, SettingRange{0, 1});
    if (!type)
        return QLatin1String(KEY_CONNECTION_TYPE);
    s.connectionType = ConnectionType(*type);
    if (s.connectionType == ConnectionType::Tcp) {
        const auto host = strictText(settings, KEY_TCP_ADDRESS, MAX_HOST_LENGTH);
        const auto port = strictNumber(settings, KEY_TCP_PORT, TCP_PORT_RANGE);
        if (!host || !port)
            return QLatin1String(!host ? KEY_TCP_ADDRESS : KEY_TCP_PORT);
        s.tcpAddress = *host;
        s.tcpPort = *port;
        return QString();
    }
    const auto port = strictText(settings, KEY_SERIAL_PORT, MAX_PORT_PATH_LENGTH);
    const auto baud = strictNumber(settings, KEY_BAUD_RATE, BAUD_RANGE);
    const QString parity = settings.value(KEY_PARITY).toString();
    const auto dataBits = strictNumber(settings, KEY_DATA_BITS, DATA_BITS_RANGE);
    const auto stopBits = strictNumber(settings, KEY_STOP_BITS, STOP_BITS_RANGE);
    const bool parityOk = parity.size() == 1 && isParity(parity.at(0).toLatin1());
    const std::pair<bool, const char *> checks[] = {{bool(port), KEY_SERIAL_PORT},
                                                    {bool(baud), KEY_BAUD_RATE},
                                                    {parityOk, KEY_PARITY},
                                                    {bool(dataBits), KEY_DATA_BITS},
                                                    {bool(stopBits), KEY_STOP_BITS}};
    for (const auto &[ok, key] : checks)
        if (!ok)
            return QLatin1String(key);
    s.serialPort = *port;
    s.baud = *baud;
    s.parity = parity.at(0).toLatin1();
    s.dataBits = static_cast<std::uint8_t>(*dataBits);
    s.stopBits = static_cast<std::uint8_t>(*stopBits);
    return QString();
}

} // namespace

std::optional<LinkSettings> LinkSettings::read(const QSettings &settings, QString *badKey)
{
    LinkSettings read;
    read.link = AsyncModbus::defaultSettings();
    // The tuning keys first, as load() takes them; then those of the destination, strictly.
    loadLine(settings, read.link);
    loadPortModes(settings, read.link);
    *badKey = readDestination(settings, read.link);
    if (!badKey->isEmpty())
        return std::nullopt;
    const auto slave = strictNumber(settings, KEY_SLAVE_ID, slaveIdRange(read.link.connectionType));
    if (!slave) {
        *badKey = QLatin1String(KEY_SLAVE_ID);
        return std::nullopt;
    }
    read.slaveId = static_cast<std::uint8_t>(*slave);
    return read;
}

void LinkSettings::write(QSettings &settings) const
{
    writeLink(settings, link);
    settings.setValue(KEY_SLAVE_ID, int(slaveId));
}

LinkSettings LinkSettings::load()
{
    LinkSettings stored;
    stored.link = AsyncModbus::defaultSettings();
    QSettings settings;
    settings.beginGroup(GROUP);
    loadTransport(settings, stored.link);
    loadLine(settings, stored.link);
    loadPortModes(settings, stored.link);
    // Any address a link can carry is taken, whatever the stored transport: one that this
    // transport cannot use is refused when the client connects, and the settings dialog names
    // it. Falling back to the default instead would talk to another device without a word.
    stored.slaveId = static_cast<std::uint8_t>(
        storedNumber(settings, KEY_SLAVE_ID, DEFAULT_SLAVE_ID, TCP_SLAVE_ID_RANGE));
    return stored;
}

bool LinkSettings::save() const
{
    QSettings settings;
    settings.beginGroup(GROUP);
    writeLink(settings, link);
    settings.setValue(KEY_SLAVE_ID, int(slaveId));
    return ::settings::sync(settings);
}

bool LinkSettings::saveLink(const Settings &link)
{
    QSettings settings;
    settings.beginGroup(GROUP);
    writeLink(settings, link);
    return ::settings::sync(settings);
}

bool LinkSettings::saveSlaveId(std::uint8_t slaveId)
{
    QSettings settings;
    settings.beginGroup(GROUP);
    settings.setValue(KEY_SLAVE_ID, int(slaveId));
    return ::settings::sync(settings);
}

} // namespace modbus
