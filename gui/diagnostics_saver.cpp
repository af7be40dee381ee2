/*
 * Adds a help menu action that gathers the program's state into one archive and writes it to a
 * file the user picks. The action runs ask(), which passes the chosen path to save(); save() has
 * bundleInput() read the settings, link, traffic and log at that moment, and reports the outcome
 * itself, so ask() ignores its result.
 */
#include "gui/diagnostics_saver.h"

#include "device/calibration_file.h"
#include "device/device.h"
#include "gui/file_dialogs.h"
#include "gui/state_message.h"
#include "modbus/async_modbus.h"
#include "support/bundle.h"
#include "support/file_save.h"
#include "support/log_ring.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>

#include <utility>

namespace gui {

DiagnosticsSaver::DiagnosticsSaver(const modbus::AsyncModbus &client, const device::Device &device,
                                   const support::LogRing *log, TrafficRows traffic, QMenu &help,
                                   QAction *before, QMainWindow &window)
    : QObject(&window), m_client(client), m_device(device), m_log(log),
      m_traffic(std::move(traffic)), m_window(window)
{
    // Made here rather than in the form: it is the menu's one entry that needs the window's
    // collaborators.
    auto *action =
        new QAction(QCoreApplication::translate("MainWindow", "Сохранить диагностику..."), &window);
    action->setObjectName(QStringLiteral("actionSaveDiagnostics"));
    // The texts are looked up in the "MainWindow" context, not this class's; under another context
    // their existing translations would not be found.
    action->setStatusTip(QCoreApplication::translate(
        "MainWindow", "Сохранить в один файл .zip то, что нужно поддержке: версии, "
                      "настройки, связь, обмен, журнал, порты. Файл никуда не "
                      "отправляется."));
    // With a null `before`, Qt appends the action at the end of the menu.
    help.insertAction(before, action);
    connect(action, &QAction::triggered, this, &DiagnosticsSaver::ask);
}

void DiagnosticsSaver::ask()
{
    // Taken before the dialog opens, so the time behind the suggested name can be earlier than the
    // bundle's own `now`, which is read once a file is chosen.
    const QString name = support::Bundle::fileName(QDateTime::currentDateTime());
    const QString path = FileDialogs::askSave(
        &m_window, QStringLiteral("diagnostics"),
        QCoreApplication::translate("MainWindow", "Сохранить диагностику"), name,
        {QCoreApplication::translate("MainWindow", "Архив ZIP (*.zip)")});
    // An empty path means that no file was chosen: nothing is gathered or written, and no message
    // appears.
    if (!path.isEmpty())
        save(path);
}

bool DiagnosticsSaver::save(const QString &path)
{
    QString error;
    // The whole archive is built in memory before FileSave gets the path.
    if (support::FileSave::save(path, support::Bundle::archive(bundleInput()), &error)) {
        m_window.statusBar()->showMessage(
            QCoreApplication::translate("MainWindow", "Диагностика сохранена: %1")
                .arg(QDir::toNativeSeparators(path)),
            StateMessage::STATUS_MESSAGE_MS);
        return true;
    }
    // The box is modal, so false is returned only after the user has closed it.
    QMessageBox::warning(
        &m_window, QCoreApplication::translate("MainWindow", "Сохранить диагностику"),
        QCoreApplication::translate("MainWindow", "Диагностика не сохранена в %1: %2")
            .arg(QDir::toNativeSeparators(path), error));
    return false;
}

support::BundleInput DiagnosticsSaver::bundleInput() const
{
    support::BundleInput input;
    input.now = QDateTime::currentDateTime();
    // Built without arguments, so it opens the store named by the application's organization and
    // name.
    QSettings settings;
    settings.sync(); // the file as the program has it now
    input.settingsFile = settings.fileName();
    input.backupFolder = device::eeprom::CalibrationFile::backupFolder();
    // One copy of the settings serves both the port and the connection text; the address comes
    // from the device instead.
    const modbus::Settings link = m_client.settings();
    input.serialPort = QString::fromStdString(link.serialPort);
    input.connection = QCoreApplication::translate("MainWindow", "%1, адрес %2")
                           .arg(modbus::connectionStr(link))
                           .arg(m_device.slaveId());
    input.state = m_client.state().explained();
    // Without statistics, `health` keeps its default.
    if (modbus::LinkStatistics *statistics = m_client.linkStatistics())
        input.health = statistics->health();
    // Called unconditionally: an empty std::function would throw here, so the constructor must be
    // given a callable one.
    input.traffic = m_traffic();
    if (m_log)
        input.logLines = m_log->lines();
    return input;
}

} // namespace gui
