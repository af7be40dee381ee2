#include "modbus/core.h"

#include "modbus/error_text.h"

#include <QCoreApplication>
#include <QSerialPortInfo>
#include <QUrl>

#include <modbus.h>

#include <algorithm>

namespace modbus {

namespace {
// First and last codes of each libmodbus range above MODBUS_ENOBASE.
constexpr std::uint32_t EXCEPTION_COUNT = 12; // MODBUS_ENOBASE + 0 .. + 11
constexpr std::uint32_t PROTOCOL_FIRST = MODBUS_ENOBASE + 12;
constexpr std::uint32_t PROTOCOL_COUNT = 6; // bad CRC .. bad slave
} // namespace

// The number is printed even when it is 0: a default State reads "нет подключения (0)".
QString State::description() const
{
    // The context is spelled out in every call: lupdate only extracts literal arguments.
    switch (status) {
    case Status::NoConnection:
        return QStringLiteral("%1 (%2)")
            .arg(QCoreApplication::translate("Communication", "нет подключения"))
            .arg(QString::number(error.errnum, 10));
    case Status::Connected:
        return QCoreApplication::translate("Communication", "подключено");
    case Status::TransactionError:
        return QStringLiteral("%1 (%2)")
            .arg(QCoreApplication::translate("Communication", "ошибка"))
            .arg(QString::number(error.errnum, 10));
    case Status::TransactionOk:
        return QCoreApplication::translate("Communication", "ок");
    }
    // Reached only by a value outside the enum; without a default label the compiler can warn
    // about a status that was added but not handled.
    return QString();
}

QString Error::meaning() const
{
    return detail.isEmpty() ? errnumMeaning(errnum) : detail;
}

QString State::explained() const
{
    const QString meaning = error.meaning();
    // Connected and OK states carry no error worth saying, whatever their number holds.
    if (meaning.isEmpty() || status == Status::Connected || status == Status::TransactionOk)
        return description();
    return QStringLiteral("%1 — %2").arg(description(), meaning);
}

namespace {
// The client logs every step of every exchange, tens of thousands of lines a second over TCP:
// its debug lines are off unless asked for. Qt's logging rules (QT_LOGGING_RULES) still turn
// them on or off over this.
QtMsgType leastLogged()
{
    return qEnvironmentVariableIntValue("RVT52_MODBUS_LOG") == 1 ? QtDebugMsg : QtInfoMsg;
}
} // namespace

const QLoggingCategory &ModbusLog()
{
    static const QLoggingCategory category("Modbus", leastLogged());
    return category;
}

const QLoggingCategory &WorkThreadLog()
{
    static const QLoggingCategory category("Modbus.WorkThread", leastLogged());
    return category;
}

const QLoggingCategory &ParentThreadLog()
{
    static const QLoggingCategory category("Modbus.ParentThread", leastLogged());
    return category;
}

QString errnumDescription(ErrNum e)
{
    return QString::number(e, 10);
}

ErrNumCategory errnumCategory(ErrNum e)
{
    if (e == 0)
        return ErrNumCategory::None;
    // Unsigned differences: a negative number wraps far above both ranges.
    const auto value = static_cast<std::uint32_t>(e);
    // Numbers below the range wrap too, so one comparison checks both ends. For MODBUS_ENOBASE + 3
    // the difference is 3 - 12, a huge value, and the next test takes it as an exception; + 14
    // gives 2 and is a protocol error; + 18 gives 6 and passes both tests to System.
    if (value - PROTOCOL_FIRST < PROTOCOL_COUNT)
        return ErrNumCategory::Protocol;
    if (value - static_cast<std::uint32_t>(MODBUS_ENOBASE) < EXCEPTION_COUNT)
        return ErrNumCategory::ModbusException;
    return ErrNumCategory::System;
}

std::int32_t responseTimeoutMs(const Settings &settings)
{
    // Microseconds short of a whole millisecond are dropped: 1 s and 500999 us give 1500.
    return static_cast<std::int32_t>(settings.responseTimeoutSec * 1000
                                     + settings.responseTimeoutUsec / 1000);
}

void setResponseTimeoutMs(Settings &settings, std::int32_t ms)
{
    // Clamped before the cast, as -1 would otherwise become a time-out of 4294967295 ms.
    const auto value = static_cast<std::uint32_t>(std::max(0, ms));
    settings.responseTimeoutSec = value / 1000;
    // Only the remainder goes here, so the field stays below one million: 1500 ms is stored as 1 s
    // and 500000 us.
    settings.responseTimeoutUsec = value % 1000 * 1000;
}

// Upper case only; the 0 of a default Settings is not a parity either.
bool isParity(char parity)
{
    return parity == 'N' || parity == 'E' || parity == 'O';
}

QString portName(const QString &location)
{
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &port : ports) {
        // The comparison is exact: on Linux "/dev/ttyUSB0" finds "ttyUSB0", while a bare "ttyUSB0"
        // matches no location and comes back unchanged.
        if (port.systemLocation() == location)
            return port.portName();
    }
    // A port that is unplugged at the moment still gets a usable label.
    return location;
}

// The look-up is called for RTU alone, so a TCP label never costs a scan of the ports; a caller
// that redraws often can pass a cheaper one.
QString connectionStr(const Settings &settings, PortNameLookup portNameOf)
{
    switch (settings.connectionType) {
    case ConnectionType::Tcp:
        // Both values go in with one arg() call because the address is typed text: with chained
        // calls the "%2" in "fe80::1%2" would be replaced by the port as well.
        return QStringLiteral("TCP %1:%2")
            .arg(QString::fromStdString(settings.tcpAddress), QString::number(settings.tcpPort));
    case ConnectionType::Rtu:
        break;
    }
    return QStringLiteral("RTU %1").arg(portNameOf(QString::fromStdString(settings.serialPort)));
}

QByteArray tcpHost(const std::string &tcpAddress)
{
    // Users type or paste anything URL input accepts ("tcp://10.0.0.7:502/"): only the host
    // counts. Latin-1 would turn every other letter into '?'.
    const QString host =
        QUrl::fromUserInput(QString::fromStdString(tcpAddress)).host(QUrl::FullyDecoded);
    // Empty for a host that has no ASCII form as a domain name, which is what selects the fallback
    // below.
    const QByteArray ace = QUrl::toAce(host);
    // toAce leaves IPv6 addresses out; they are ASCII already.
    return ace.isEmpty() ? host.toLatin1() : ace;
}

bool isMalformedIpv4(const QByteArray &host)
{
    const QList<QByteArray> parts = host.split('.');
    if (parts.size() != 4)
        return false;
    bool tooLarge = false;
    for (const QByteArray &part : parts) {
        if (part.isEmpty()
            || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        bool isInt = false;
        const int value = part.toInt(&isInt);
        tooLarge = tooLarge || !isInt || value > 255;
    }
    return tooLarge;
}

} // namespace modbus
