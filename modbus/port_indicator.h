#pragma once
#include "modbus/core.h"
#include "qindicator/push_button.h"

#include <QElapsedTimer>

#include <optional>

namespace modbus {

class AsyncModbus;

// The status-bar button that names the client's connection in use: red without a connection,
// green with one.
class PortIndicator : public qindicator::PushButton
{
    Q_OBJECT
public:
    explicit PortIndicator(AsyncModbus &client, QWidget *parent = nullptr,
                           PortNameLookup portNameOf = &portName);

    void handleClientStateChanged(modbus::State state);

private:
    void showConnection(const Settings &settings);

    AsyncModbus &m_client;
    PortNameLookup m_portNameOf;
    std::optional<Settings> m_shown; // the connection the text names
    QElapsedTimer m_sincePortLookup; // valid once the port list has been read
};

} // namespace modbus
