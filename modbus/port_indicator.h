#pragma once
#include "modbus/core.h"
#include "qindicator/push_button.h"

#include <QElapsedTimer>

#include <optional>

namespace modbus {

// The status-bar button that names the connection in use: red without a connection, green
// with one.
class PortIndicator : public qindicator::PushButton
{
    Q_OBJECT
public:
    explicit PortIndicator(QWidget *parent = nullptr, PortNameLookup portNameOf = &portName);

    void handleClientStateChanged(modbus::State state);

private:
    void showConnection(const Settings &settings);

    PortNameLookup m_portNameOf;
    std::optional<Settings> m_shown; // the connection the text names
    QElapsedTimer m_sincePortLookup; // valid once the port list has been read
};

} // namespace modbus
