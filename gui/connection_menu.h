#pragma once
#include "modbus/core.h"
#include "modbus/link_settings.h"

#include <QObject>

#include <optional>

class QMainWindow;
class QMenu;
class QPushButton;

namespace modbus {
class AsyncModbus;
} // namespace modbus
namespace device {
class Device;
} // namespace device

namespace gui {

// The main window's "Подключение" menu ("Профили...", "Недавние" with the last connections used)
// and the port button's context menu, which lists the profiles for a quick switch. Every
// connection made is noted among the recent ones.
class ConnectionMenu : public QObject
{
    Q_OBJECT
public:
    ConnectionMenu(modbus::AsyncModbus &client, device::Device &device, QMainWindow &window,
                   QPushButton &portButton);

    QMenu *menu() const { return m_menu; }
    QMenu *recentMenu() const { return m_recent; }
    // The port button's menu as it is shown: the profiles, then "Профили...".
    QMenu *profilesMenu() const { return m_profiles; }
    void showProfilesDialog();

private:
    void fillRecent();
    void fillProfiles();
    void handleStateUpdate(modbus::State state);

    modbus::AsyncModbus &m_client;
    device::Device &m_device;
    QMainWindow &m_window;
    QMenu *m_menu = nullptr;
    QMenu *m_recent = nullptr;
    QMenu *m_profiles = nullptr;
    std::optional<modbus::LinkSettings> m_lastNoted;
};

} // namespace gui
