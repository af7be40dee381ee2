/*
 * Adds a connection menu to the window's menu bar and a context menu of profiles to the port
 * button. Both lists are filled when they are about to open, from what ConnectionProfiles holds at
 * that moment, and a chosen entry goes to device::useLink with the client and the device. Apart
 * from the menus, the client's state updates are watched, and a connection that succeeds is noted
 * as used.
 */
#include "gui/connection_menu.h"

#include "device/device.h"
#include "gui/profiles_dialog.h"
#include "modbus/async_modbus.h"
#include "modbus/connection_profiles.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

namespace gui {

// The window is the parent and deletes this object. The client and the device are kept as
// references and must outlive it.
ConnectionMenu::ConnectionMenu(modbus::AsyncModbus &client, device::Device &device,
                               QMainWindow &window, QPushButton &portButton)
    : QObject(&window), m_client(client), m_device(device), m_window(window)
{
    m_menu = new QMenu(tr("&Подключение"), &window);
    m_menu->setObjectName(QStringLiteral("menuConnection"));
    QAction *profiles = m_menu->addAction(tr("Профили..."));
    profiles->setObjectName(QStringLiteral("actionProfiles"));
    profiles->setStatusTip(tr("Именованные подключения: связь, адрес устройства и заметка"));
    connect(profiles, &QAction::triggered, this, &ConnectionMenu::showProfilesDialog);
    m_recent = m_menu->addMenu(tr("Недавние"));
    m_recent->setObjectName(QStringLiteral("menuRecent"));
    connect(m_recent, &QMenu::aboutToShow, this, &ConnectionMenu::fillRecent);
    // Beside the other menus, before "Сервис".
    const QList<QAction *> menus = window.menuBar()->actions();
    // Takes the second place: with three menus it lands between the first and the second. With one
    // or none, the null action makes insertMenu append it.
    window.menuBar()->insertMenu(menus.size() > 1 ? menus.at(1) : nullptr, m_menu);

    m_profiles = new QMenu(&portButton);
    connect(m_profiles, &QMenu::aboutToShow, this, &ConnectionMenu::fillProfiles);
    // With this policy the button emits customContextMenuRequested, in its own coordinates, while
    // popup() expects screen coordinates.
    portButton.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(
        &portButton, &QWidget::customContextMenuRequested, this,
        [this, &portButton](const QPoint &at) { m_profiles->popup(portButton.mapToGlobal(at)); });
    connect(&client, &modbus::AsyncModbus::stateUpdate, this, &ConnectionMenu::handleStateUpdate);
}

void ConnectionMenu::showProfilesDialog()
{
    ProfilesDialog dialog(m_client, m_device, &m_window);
    dialog.exec();
}

void ConnectionMenu::fillRecent()
{
    // clear() deletes the old actions and their connections with them, so repeated openings do not
    // pile up handlers.
    m_recent->clear();
    const std::vector<modbus::LinkSettings> recent = modbus::ConnectionProfiles::recent();
    if (recent.empty())
        m_recent->addAction(tr("нет"))->setEnabled(false);
    for (const modbus::LinkSettings &link : recent) {
        QAction *action = m_recent->addAction(modbus::linkText(link));
        // The link is captured by value, as the vector is gone by the time an entry is clicked.
        connect(action, &QAction::triggered, this,
                [this, link] { device::useLink(m_client, m_device, link); });
    }
}

void ConnectionMenu::fillProfiles()
{
    m_profiles->clear();
    const modbus::ConnectionProfiles::Loaded loaded = modbus::ConnectionProfiles::load();
    if (loaded.profiles.empty())
        m_profiles->addAction(tr("Профилей нет"))->setEnabled(false);
    // Taken from the client's settings and the device's address, so the tick marks the link that
    // is set, connected or not.
    const modbus::LinkSettings current{m_client.settings(), m_device.slaveId()};
    for (const modbus::ConnectionProfile &profile : loaded.profiles) {
        QAction *action = m_profiles->addAction(profile.name);
        action->setToolTip(modbus::linkText(profile.link));
        action->setCheckable(true);
        action->setChecked(modbus::sameConnection(profile.link, current));
        const modbus::LinkSettings link = profile.link;
        connect(action, &QAction::triggered, this,
                [this, link] { device::useLink(m_client, m_device, link); });
    }
    m_profiles->addSeparator();
    connect(m_profiles->addAction(tr("Профили...")), &QAction::triggered, this,
            &ConnectionMenu::showProfilesDialog);
}

// A connection that was made is one used. The same one made again (a lost TCP connection comes
// back every second, a bus scan's pause ends) is noted once, not written to the file each time.
void ConnectionMenu::handleStateUpdate(modbus::State state)
{
    // Other states leave m_lastNoted as it is, so a drop and a return to the same link count as
    // one use.
    if (state.status != modbus::Status::Connected)
        return;
    const modbus::LinkSettings used{m_client.settings(), m_device.slaveId()};
    // Only the latest link is compared: A, A, B, A is noted three times.
    if (m_lastNoted && modbus::sameConnection(*m_lastNoted, used))
        return;
    m_lastNoted = used;
    modbus::ConnectionProfiles::noteUsed(used);
}

} // namespace gui
