#include "modbus/port_indicator.h"

#include "modbus/async_modbus.h"
#include "modbus/status_colors.h"

namespace modbus {

namespace {
enum ButtonStatus { Disconnected = 0, Connected = 1 };

// While a serial connection is down, how often the port list is read again: an adapter that
// was pulled out or plugged in changes the name shown.
constexpr qint64 PORT_LOOKUP_WHILE_DOWN_MS = 1000;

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

PortIndicator::PortIndicator(AsyncModbus &client, QWidget *parent, PortNameLookup portNameOf)
    : qindicator::PushButton(parent), m_client(client), m_portNameOf(portNameOf)
{
    setStatusColors({QColor::fromRgba(STATUS_RED), QColor::fromRgba(STATUS_GREEN)});
    setText(tr("Порт"));
    setToolTip(tr("Подключение: зелёный — связь установлена, красный — её нет. Щелчок открывает "
                  "настройки связи"));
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
    m_connectionText = connectionStr(s, m_portNameOf);
    if (s.connectionType == ConnectionType::Rtu)
        m_sincePortLookup.start();
    m_shown = s;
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
