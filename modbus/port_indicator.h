#pragma once
#include "modbus/core.h"
#include "qindicator/push_button.h"

namespace modbus {

// The status-bar button that names the connection in use: red without a connection, green
// with one.
class PortIndicator : public qindicator::PushButton
{
    Q_OBJECT
public:
    explicit PortIndicator(QWidget *parent = nullptr);

    void handleClientStateChanged(modbus::State state);
};

} // namespace modbus
