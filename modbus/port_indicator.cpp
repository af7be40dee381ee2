#include "modbus/port_indicator.h"

#include "app/application.h"
#include "gui/status_colors.h"
#include "modbus/async_modbus.h"

namespace modbus {

namespace {
enum ButtonStatus { Disconnected = 0, Connected = 1 };
} // namespace

PortIndicator::PortIndicator(QWidget *parent) : qindicator::PushButton(parent)
{
    setStatusColors({QColor::fromRgba(gui::STATUS_RED), QColor::fromRgba(gui::STATUS_GREEN)});
    setText(tr("Порт"));
    connect(app::Application::instance()->client(), &AsyncModbus::stateUpdate, this,
            &PortIndicator::handleClientStateChanged);
}

void PortIndicator::handleClientStateChanged(modbus::State state)
{
    // The settings the worker applied, not the stored ones: after a change in the settings
    // dialog the button names the new connection as soon as it is reported.
    setText(connectionStr(app::Application::instance()->client()->settings()));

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

} // namespace modbus
