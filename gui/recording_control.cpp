/*
 * Ties the two recording actions to the recorder: the start action opens the dialog, whose path
 * and interval go to start(), and the stop action ends the recording. The enabled states are taken
 * from the recorder's isRecording() after each start and on its stopped and failed signals, so no
 * second copy of the state is kept here.
 */
#include "gui/recording_control.h"

#include "gui/csv_recorder.h"
#include "gui/recording_dialog.h"

#include <QAction>
#include <QCoreApplication>
#include <QMessageBox>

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
    RecordingDialog dialog(&m_window);
    if (dialog.exec() == QDialog::Accepted)
        start(dialog.path(), dialog.intervalMs());
}

bool RecordingControl::start(const QString &path, int intervalMs)
{
    QString error;
    // Set before the start, so the recording has its rate from the first row.
    m_recorder.setIntervalMs(intervalMs);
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
    // The actions are not touched here; they follow the recorder's stopped signal.
    m_recorder.stop();
}

void RecordingControl::handleFailed(const QString &message)
{
    // Before the warning, which is modal: the actions are right while it is still open.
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
