#pragma once
#include "modbus/core.h"

#include <QObject>
#include <QString>

#include <array>
#include <optional>

class QCheckBox;

namespace modbus {
class AsyncModbus;
} // namespace modbus
namespace device::main_data {
class MainData;
} // namespace device::main_data

namespace gui {

// The main window's two relay boxes. Each shows what the device last reported, or the state a
// click asked for while no block has confirmed it. A click commands the relay only on a live,
// known state: the boxes are disabled, with the reason in their tool tips, while there is no
// connection, while the relay word has not been read on this connection, while the values are
// stale, and while a command waits for its confirmation.
class RelaySwitches : public QObject
{
    Q_OBJECT
public:
    RelaySwitches(std::array<QCheckBox *, 2> boxes, device::main_data::MainData &data,
                  const modbus::AsyncModbus &client, QObject *parent = nullptr);

    // The values on screen are too old, or fresh again.
    void setStale(bool stale);
    // Why a click cannot command a relay now; empty when it can.
    QString blockedReason() const;

signals:
    // A command the user gave went unsent or unconfirmed: the text says so, for the status bar.
    void commandFailed(const QString &text);

private:
    void handleClick(std::size_t index, bool checked);
    void handleClientState(modbus::State state);
    void refresh();

    std::array<QCheckBox *, 2> m_boxes;
    device::main_data::MainData &m_data;
    bool m_connected = false;
    bool m_stale = false;
    std::array<std::optional<QString>, 2> m_shownReasons; // what each tool tip says beyond the tip
};

} // namespace gui
