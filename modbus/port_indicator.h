#pragma once
#include "modbus/core.h"
#include "modbus/serial_ports.h"
#include "qindicator/push_button.h"

#include <QElapsedTimer>

#include <optional>

namespace modbus {

class AsyncModbus;

// The status-bar button that names the client's connection in use, and the slave address once
// it is given ("RTU /dev/ttyUSB0 · адрес 3"): red without a connection, green with one. A port
// set by its stable name is named by the node that name leads to, the name in the tool tip.
class PortIndicator : public qindicator::PushButton
{
    Q_OBJECT
public:
    // `byIdDir`: where the stable names are.
    explicit PortIndicator(AsyncModbus &client, QWidget *parent = nullptr,
                           PortNameLookup portNameOf = &portName,
                           const QString &byIdDir = QString::fromLatin1(SERIAL_BY_ID_DIR));

    void handleClientStateChanged(modbus::State state);
    // The device's slave address, named after the connection from now on.
    void setSlaveId(quint8 slaveId);

private:
    void showConnection(const Settings &settings);
    void showText();

    AsyncModbus &m_client;
    PortNameLookup m_portNameOf;
    QString m_byIdDir;
    std::optional<Settings> m_shown; // the connection the text names
    QString m_connectionText;        // what it is called, looked up once
    QString m_toolTip;               // the button's own, before the port setting's
    std::optional<quint8> m_slaveId;
    QElapsedTimer m_sincePortLookup; // valid once the port list has been read
};

} // namespace modbus
