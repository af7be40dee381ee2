/*
 * Turns a menu action into a saved service report. The action runs ask(), which shows the dialog
 * and passes an accepted path to save(); save() joins the collector's data with the fields read
 * back from the settings, writes the file and tells the user the outcome. The dialog must
 * therefore have stored its fields before save() runs.
 */
#include "gui/report_saver.h"

#include "gui/report_collector.h"
#include "gui/report_dialog.h"
#include "gui/service_report.h"
#include "gui/state_message.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>

namespace gui {

ReportSaver::ReportSaver(const ReportCollector &report, QAction &entry, QMainWindow &window)
    : QObject(&window), m_report(report), m_window(window)
{
    connect(&entry, &QAction::triggered, this, &ReportSaver::ask);
}

void ReportSaver::ask()
{
    ReportDialog dialog(&m_window);
    if (dialog.exec() == QDialog::Accepted)
        save(dialog.path());
}

bool ReportSaver::save(const QString &path)
{
    const std::optional<ServiceReport::Format> format = ServiceReport::formatOf(path);
    // Stands for an unknown suffix: without a format the writer below is not called, and this text
    // reaches the warning unchanged.
    QString error = QCoreApplication::translate("MainWindow", "выберите файл .pdf или .html");
    ServiceReportData data = m_report.gather();
    // Read from the settings and not passed in, so save() also works without a dialog before it.
    const ReportFields fields = ReportFields::stored();
    data.site = fields.site;
    data.serialNumber = fields.serialNumber;
    data.engineer = fields.engineer;
    if (format && ServiceReport::save(data, path, *format, &error)) {
        m_window.statusBar()->showMessage(
            QCoreApplication::translate("MainWindow", "Отчёт сохранён: %1")
                .arg(QDir::toNativeSeparators(path)),
            StateMessage::STATUS_MESSAGE_MS);
        return true;
    }
    QMessageBox::warning(
        &m_window, QCoreApplication::translate("MainWindow", "Отчёт"),
        QCoreApplication::translate("MainWindow", "Отчёт не сохранён в %1: %2").arg(path, error));
    return false;
}

} // namespace gui
