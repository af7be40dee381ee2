#include "modbus/port_indicator.h"

#include "modbus/async_modbus.h"
#include "modbus/status_colors.h"

#include <QFileInfo>

namespace modbus {

namespace {
enum ButtonStatus { Disconnected = 0, Connected = 1 };

// While a serial connection is down, how often the port list is read again: an adapter that
// was pulled out or plugged in changes the name shown.
constexpr qint64 PORT_LOOKUP_WHILE_DOWN_MS = 1000;

// A stable name's file name is long ("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"); while it
// leads nowhere it is shown cut in the middle to this many characters: the maker's start, and
// the end of the serial number with the port, which tells two adapters apart.
constexpr int SHORT_STABLE_NAME_CHARS = 30;
constexpr int SHORT_STABLE_NAME_HEAD = 12;

QString shortStableName(const QString &setting)
{
    const QString name = QFileInfo(setting).fileName();
    if (name.size() <= SHORT_STABLE_NAME_CHARS)
        return name;
    const int head = SHORT_STABLE_NAME_HEAD;
    const int tail = SHORT_STABLE_NAME_CHARS - head - 1;
    return name.left(head) + QChar(0x2026) + name.right(tail);
}

// The fields the text is made of.
bool namesSameConnection(const Settings &a, const Settings &b)
{
    if (a.connectionType != b.connectionType)
        return false;
    if (a.connectionType == ConnectionType::Rtu)
        return a.serialPort == b.serialPort;
    return a.tcpAddress == b.tcpAddress && a.tcpPort == b.tcpPort;
}
} // namespace

PortIndicator::PortIndicator(AsyncModbus &client, QWidget *parent, PortNameLookup portNameOf,
                             const QString &byIdDir)
    : qindicator::PushButton(parent), m_client(client), m_portNameOf(portNameOf), m_byIdDir(byIdDir)
{
    setStatusColors({QColor::fromRgba(STATUS_RED), QColor::fromRgba(STATUS_GREEN)});
    setText(tr("Порт"));
    m_toolTip = tr("Подключение: зелёный — связь установлена, красный — её нет. Щелчок открывает "
                   "настройки связи");
    setToolTip(m_toolTip);
    connect(&client, &AsyncModbus::stateUpdate, this, &PortIndicator::handleClientStateChanged);
}

void PortIndicator::handleClientStateChanged(modbus::State state)
{
    // The settings the worker applied, not the stored ones: after a change in the settings
    // dialog the button names the new connection as soon as it is reported. A state arrives
    // after every exchange, so the text is only rebuilt when it would say something new.
    const Settings s = m_client.settings();
    const bool serialDown =
        s.connectionType == ConnectionType::Rtu && state.status == Status::NoConnection;
    if (!m_shown || !namesSameConnection(*m_shown, s)
        || (serialDown && m_sincePortLookup.hasExpired(PORT_LOOKUP_WHILE_DOWN_MS)))
        showConnection(s);

    switch (state.status) {
    case Status::NoConnection:
        setStatus(Disconnected);
        break;
    case Status::Connected:
    case Status::TransactionError:
    case Status::TransactionOk:
        setStatus(Connected);
        break;
    }
}

void PortIndicator::setSlaveId(quint8 slaveId)
{
    m_slaveId = slaveId;
    if (m_shown)
        showText();
}

void PortIndicator::showConnection(const Settings &s)
{
    m_shown = s;
    if (s.connectionType != ConnectionType::Rtu) {
        m_connectionText = connectionStr(s, m_portNameOf);
        setToolTip(m_toolTip);
        showText();
        return;
    }
    m_sincePortLookup.start();
    // A stable name is too long for the status bar: the node it leads to now is shown, the
    // name itself in the tool tip; unplugged, it leads nowhere and is shown shortened. Other
    // links are the user's own names, shown as they are.
    const QString setting = QString::fromStdString(s.serialPort);
    const bool stable = setting.startsWith(m_byIdDir + QLatin1Char('/'));
    const QString node = stable ? portDevice(setting) : setting;
    if (stable && node == setting) {
        m_connectionText = QStringLiteral("RTU %1").arg(shortStableName(setting));
    } else {
        Settings atNode = s;
        atNode.serialPort = node.toStdString();
        m_connectionText = connectionStr(atNode, m_portNameOf);
    }
    setToolTip(stable ? m_toolTip + QLatin1Char('\n') + tr("Порт в настройках: %1").arg(setting)
                      : m_toolTip);
    showText();
}

void PortIndicator::showText()
{
    // The address tells two devices on one line or gateway apart.
    setText(m_slaveId
                ? QStringLiteral("%1 · %2").arg(m_connectionText, tr("адрес %1").arg(*m_slaveId))
                : m_connectionText);
}

} // namespace modbus
