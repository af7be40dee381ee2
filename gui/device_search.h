#pragma once
#include <QObject>

class QAction;
class QMainWindow;
class QMenu;
class QPushButton;

namespace modbus {
class AsyncModbus;
class SilenceWatch;
} // namespace modbus
namespace device {
class Device;
} // namespace device

namespace gui {

class ScanWindow;

// The ways into the bus scan from the main window: "Сервис" → "Поиск устройств...", and the
// status bar's offer while the device's address says nothing ("нет ответа — найти
// устройство?"). The scan window is made at its first opening and kept.
class DeviceSearch : public QObject
{
    Q_OBJECT
public:
    // `silence` tells when the address has said nothing for a while: the offer shows until
    // something comes again.
    DeviceSearch(modbus::AsyncModbus &client, device::Device &device, QMenu &serviceMenu,
                 QMainWindow &window, modbus::SilenceWatch &silence);

    void open();
    // The status bar's offer, shown while the address is silent.
    void offer();
    void withdrawOffer();
    // Null before the first opening.
    ScanWindow *window() const { return m_scanWindow; }
    QAction *action() const { return m_action; }
    QPushButton *offerButton() const { return m_offer; }

private:
    modbus::AsyncModbus &m_client;
    device::Device &m_device;
    QMainWindow &m_window;
    QAction *m_action = nullptr;
    QPushButton *m_offer = nullptr;
    ScanWindow *m_scanWindow = nullptr;
};

} // namespace gui
