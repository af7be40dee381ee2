#pragma once
#include "modbus/core.h"

#include <QObject>

class QAction;
class QMenu;

namespace modbus {
class AsyncModbus;
} // namespace modbus

namespace gui {

// "Отключиться" and "Подключиться" at the top of the "Подключение" menu. "Отключиться" releases
// the port or socket, so that another program may use it, and nothing takes it again by itself;
// "Подключиться" takes it again with the settings in use. The settings stay as they are, and so
// does the device: its values stay in sight, marked by their age.
class ConnectionRelease : public QObject
{
    Q_OBJECT
public:
    ConnectionRelease(modbus::AsyncModbus &client, QMenu &menu, QObject *parent = nullptr);

    void disconnectFromDevice();
    void connectToDevice();

private:
    void handleClientState(modbus::State state);
    void showActions();

    modbus::AsyncModbus &m_client;
    QAction *m_disconnect = nullptr;
    QAction *m_connect = nullptr;
    bool m_released = false; // by the user, and not connected since
};

} // namespace gui
