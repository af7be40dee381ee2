#pragma once
#include "device/calibration_adjust.h"
#include "gui/calibration_wizard.h"

#include <QObject>
#include <QPointer>

class QMenu;
class QWidget;

namespace modbus {
class AsyncModbus;
} // namespace modbus
namespace device {
class Device;
} // namespace device

namespace gui {

// The service menu's "Мастер калибровки...": the adjustment, fed by the device's main-data loop
// and stopped by a change of device, and the wizard that runs it. The adjustment outlives each
// wizard, so the session's last protocol stays for the service report.
class CalibrationControl : public QObject
{
    Q_OBJECT
public:
    CalibrationControl(modbus::AsyncModbus &client, device::Device &device, QMenu &serviceMenu,
                       QWidget &window);

    const device::calibration::Adjustment &adjustment() const { return *m_adjustment; }
    // Opens the wizard, or brings the open one to the front.
    void showWizard();
    CalibrationWizard *wizard() const { return m_wizard; }

private:
    device::Device &m_device;
    QWidget &m_window;
    device::calibration::Adjustment *m_adjustment = nullptr;
    QPointer<CalibrationWizard> m_wizard;
    device::calibration::Settings m_lastSettings; // the next wizard starts from them
};

} // namespace gui
