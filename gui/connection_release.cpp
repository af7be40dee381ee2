#include "gui/connection_release.h"

#include "modbus/async_modbus.h"

#include <QAction>
#include <QMenu>

namespace gui {

ConnectionRelease::ConnectionRelease(modbus::AsyncModbus &client, QMenu &menu, QObject *parent)
    : QObject(parent), m_client(client)
{
    QAction *first = menu.actions().value(0);
    m_disconnect = new QAction(tr("Отключиться"), &menu);
    m_disconnect->setObjectName(QStringLiteral("actionDisconnect"));
    m_disconnect->setStatusTip(tr("Освободить порт для другой программы; настройки не меняются"));
    connect(m_disconnect, &QAction::triggered, this, &ConnectionRelease::disconnectFromDevice);
    m_connect = new QAction(tr("Подключиться"), &menu);
    m_connect->setObjectName(QStringLiteral("actionConnect"));
    m_connect->setStatusTip(tr("Занять порт снова с теми же настройками"));
    connect(m_connect, &QAction::triggered, this, &ConnectionRelease::connectToDevice);
    menu.insertActions(first, {m_disconnect, m_connect});
    if (first)
        menu.insertSeparator(first);
    connect(&client, &modbus::AsyncModbus::stateUpdate, this,
            &ConnectionRelease::handleClientState);
    showActions();
}

void ConnectionRelease::disconnectFromDevice()
{
    // The client's own retries stop with it: the port stays free until the user says.
    m_released = true;
    m_client.closeConnection();
    showActions();
}

void ConnectionRelease::connectToDevice()
{
    m_released = false;
    // The settings the client applied last, which may not be the stored ones.
    m_client.createConnection(m_client.settings());
    showActions();
}

void ConnectionRelease::handleClientState(modbus::State state)
{
    // Connected again by other means (the settings dialog, a profile, a scan's choice): nothing
    // released. Only a connect's end says so: an exchange on the line when the port was released
    // still reports its state.
    if (m_released && state.status == modbus::Status::Connected) {
        m_released = false;
        showActions();
    }
}

void ConnectionRelease::showActions()
{
    m_disconnect->setEnabled(!m_released);
    m_connect->setEnabled(m_released);
}

} // namespace gui
