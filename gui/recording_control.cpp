#include "gui/recording_control.h"

#include "gui/csv_recorder.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>

namespace gui {

RecordingControl::RecordingControl(CsvRecorder &recorder, QAction &start, QAction &stop,
                                   QWidget &window)
    : QObject(&window), m_recorder(recorder), m_start(start), m_stop(stop), m_window(window)
{
    connect(&recorder, &CsvRecorder::stopped, this, &RecordingControl::showState);
    connect(&recorder, &CsvRecorder::failed, this, &RecordingControl::handleFailed);
    connect(&start, &QAction::triggered, this, &RecordingControl::ask);
    connect(&stop, &QAction::triggered, this, &RecordingControl::stop);
}

void RecordingControl::ask()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString name =
        QStringLiteral("rvt52-%1.csv")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString path = QFileDialog::getSaveFileName(
        &m_window, QCoreApplication::translate("MainWindow", "Начать запись"),
        QDir(folder).filePath(name),
        QCoreApplication::translate("MainWindow", "Файлы CSV (*.csv)"));
    if (!path.isEmpty())
        start(path);
}

bool RecordingControl::start(const QString &path)
{
    QString error;
    if (!m_recorder.start(path, &error)) {
        QMessageBox::warning(
            &m_window, QCoreApplication::translate("MainWindow", "Запись"),
            QCoreApplication::translate("MainWindow", "Не удалось начать запись в %1: %2")
                .arg(path, error));
        showState();
        return false;
    }
    showState();
    return true;
}

void RecordingControl::stop()
{
    m_recorder.stop();
}

void RecordingControl::handleFailed(const QString &message)
{
    showState();
    QMessageBox::warning(&m_window, QCoreApplication::translate("MainWindow", "Запись"), message);
}

void RecordingControl::showState()
{
    const bool recording = m_recorder.isRecording();
    m_start.setEnabled(!recording);
    m_stop.setEnabled(recording);
}

} // namespace gui
