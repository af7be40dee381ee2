#include "modbus/indicator.h"

#include "modbus/async_modbus.h"
#include "modbus/status_colors.h"

namespace modbus {

namespace {
// Lamp statuses; their order is the order of the colour list below.
enum LampStatus { Idle = 0, Failed = 1, Ok = 2 };
} // namespace

Indicator::Indicator(AsyncModbus &client, QWidget *parent) : qindicator::Label(parent)
{
    setStatusColors({QColor::fromRgba(STATUS_GREY), QColor::fromRgba(STATUS_RED),
                     QColor::fromRgba(STATUS_GREEN)});
    setText(QStringLiteral("Modbus"));
    setToolTip(tr("Обмен с устройством: зелёный — последний обмен удался, красный — не удался, "
                  "серый — обменов после подключения ещё не было"));
    connect(&client, &AsyncModbus::stateUpdate, this, &Indicator::handleClientStateChanged);
}

void Indicator::handleClientStateChanged(modbus::State state)
{
    switch (state.status) {
    case Status::NoConnection:
    case Status::Connected:
        setStatus(Idle);
        break;
    case Status::TransactionError:
        setStatus(Failed);
        break;
    case Status::TransactionOk:
        setStatus(Ok);
        break;
    }
    // Any other value leaves the lamp as it was.
}

} // namespace modbus
