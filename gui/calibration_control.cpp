#include "gui/calibration_control.h"

#include "device/device.h"
#include "device/main_data.h"
#include "gui/calibration_wizard.h"
#include "modbus/async_modbus.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QWidget>

namespace gui {

CalibrationControl::CalibrationControl(modbus::AsyncModbus &client, device::Device &device,
                                       QMenu &serviceMenu, QWidget &window)
    : QObject(&window), m_device(device), m_window(window),
      m_adjustment(new device::calibration::Adjustment(*device.eeprom(), client, this))
{
    device::main_data::MainData *data = device.mainData();
    // Direct: the block read is the one just stored, before the next exchange replaces it.
    connect(data, &device::main_data::MainData::updated, m_adjustment,
            [this, data] { m_adjustment->takeBlock(data->block()); });
    connect(&device, &device::Device::deviceChanged, m_adjustment,
            &device::calibration::Adjustment::handleDeviceChanged);
    // Made here rather than in the form: it needs the window's collaborators. It goes after
    // the calibration window's entry.
    auto *action =
        new QAction(QCoreApplication::translate("MainWindow", "Мастер калибровки..."), &window);
    action->setObjectName(QStringLiteral("actionCalibrationWizard"));
    action->setStatusTip(QCoreApplication::translate(
        "MainWindow", "Калибровка по эталону: измерить, предложить, записать, проверить и "
                      "сохранить протокол."));
    const QList<QAction *> entries = serviceMenu.actions();
    serviceMenu.insertAction(entries.size() > 1 ? entries.at(1) : nullptr, action);
    connect(action, &QAction::triggered, this, &CalibrationControl::showWizard);
}

void CalibrationControl::showWizard()
{
    if (!m_wizard) {
        m_wizard =
            new CalibrationWizard(*m_adjustment, *m_device.mainData(), m_lastSettings, &m_window);
        m_wizard->setAttribute(Qt::WA_DeleteOnClose);
        // The calibration window, a child of the same window, waits too: one write at a time.
        m_wizard->setWindowModality(Qt::WindowModal);
        connect(m_wizard, &CalibrationWizard::started, this,
                [this](const device::calibration::Settings &s) { m_lastSettings = s; });
    }
    m_wizard->show();
    m_wizard->raise();
    m_wizard->activateWindow();
}

} // namespace gui
