#include "gui/relay_switches.h"

#include "device/main_data.h"
#include "gui/register_tool_tips.h"
#include "modbus/async_modbus.h"

#include <QCheckBox>

namespace gui {

RelaySwitches::RelaySwitches(std::array<QCheckBox *, 2> boxes, device::main_data::MainData &data,
                             const modbus::AsyncModbus &client, QObject *parent)
    : QObject(parent), m_boxes(boxes), m_data(data),
      m_connected(client.state().status != modbus::Status::NoConnection)
{
    for (std::size_t i = 0; i < m_boxes.size(); ++i)
        connect(m_boxes[i], &QCheckBox::clicked, this,
                [this, i](bool checked) { handleClick(i, checked); });
    // Direct, as the window's values: the box shows the block the labels show.
    connect(&data, &device::main_data::MainData::updated, this, &RelaySwitches::refresh);
    connect(&data, &device::main_data::MainData::relayStateChanged, this, &RelaySwitches::refresh);
    connect(&data, &device::main_data::MainData::cleared, this, &RelaySwitches::refresh);
    connect(&data, &device::main_data::MainData::relayCommandFailed, this,
            [this] { emit commandFailed(tr("команда реле не выполнена: нет связи")); });
    connect(&client, &modbus::AsyncModbus::stateUpdate, this, &RelaySwitches::handleClientState);
    refresh();
}

void RelaySwitches::setStale(bool stale)
{
    m_stale = stale;
    refresh();
}

QString RelaySwitches::blockedReason() const
{
    if (!m_connected)
        return tr("Недоступно: нет связи с устройством.");
    if (!m_data.relaysKnown())
        return tr("Недоступно: состояние реле ещё не прочитано на этом подключении.");
    if (m_stale)
        return tr("Недоступно: данные устарели, состояние реле неизвестно.");
    return QString();
}

void RelaySwitches::handleClick(std::size_t index, bool checked)
{
    // Refused by the data when its word is not known after all; the box then shows the device's
    // state again.
    if (blockedReason().isEmpty())
        m_data.setRelayToWrite(static_cast<std::uint8_t>(index), checked);
    refresh();
}

void RelaySwitches::handleClientState(modbus::State state)
{
    // A state comes after every exchange: only a change of connection redraws the boxes.
    const bool connected = state.status != modbus::Status::NoConnection;
    if (connected == m_connected)
        return;
    m_connected = connected;
    refresh();
}

void RelaySwitches::refresh()
{
    const QString blocked = blockedReason();
    for (std::size_t i = 0; i < m_boxes.size(); ++i) {
        QCheckBox &box = *m_boxes[i];
        const auto index = static_cast<std::uint8_t>(i);
        const std::optional<bool> pending = m_data.pendingRelay(index);
        // setChecked() does not emit clicked(): showing a state sends no command.
        box.setChecked(pending.value_or(m_data.relay(index)));
        const QString reason =
            pending ? tr("Команда отправлена, ждёт подтверждения устройства.") : blocked;
        box.setEnabled(reason.isEmpty());
        // Made again only when the reason changes: refresh() runs for every block.
        if (m_shownReasons[i] == reason)
            continue;
        m_shownReasons[i] = reason;
        box.setToolTip(reason.isEmpty()
                           ? relayToolTip(int(i))
                           : QStringLiteral("%1\n\n%2").arg(relayToolTip(int(i)), reason));
    }
}

} // namespace gui
