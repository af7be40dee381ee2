#include "gui/report_saver.h"

#include "gui/file_dialogs.h"
#include "gui/report_collector.h"
#include "gui/service_report.h"
#include "gui/state_message.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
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
    const QString pdf = QCoreApplication::translate("MainWindow", "Документ PDF (*.pdf)");
    const QString html = QCoreApplication::translate("MainWindow", "Страница HTML (*.html)");
    const QString name =
        QStringLiteral("rvt52-report-%1")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString path =
        FileDialogs::askSave(&m_window, QStringLiteral("report"),
                             QCoreApplication::translate("MainWindow", "Отчёт"), name, {pdf, html});
    if (!path.isEmpty())
        save(path);
}

bool ReportSaver::save(const QString &path)
{
    const std::optional<ServiceReport::Format> format = ServiceReport::formatOf(path);
    QString error = QCoreApplication::translate("MainWindow", "выберите файл .pdf или .html");
    if (format && ServiceReport::save(m_report.gather(), path, *format, &error)) {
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
