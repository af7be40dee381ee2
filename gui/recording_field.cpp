#include "gui/recording_field.h"

#include "gui/csv_recorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace gui {

RecordingField::RecordingField(const CsvRecorder &recorder, QWidget *parent)
    : QLabel(parent), m_recorder(recorder)
{
    connect(&recorder, &CsvRecorder::rowsWritten, this, &RecordingField::refresh);
    connect(&recorder, &CsvRecorder::stopped, this, &RecordingField::refresh);
    connect(&recorder, &CsvRecorder::failed, this, &RecordingField::refresh);
    refresh();
}

void RecordingField::refresh()
{
    const bool recording = m_recorder.isRecording();
    setVisible(recording);
    if (!recording)
        return;
    setText(QCoreApplication::translate("MainWindow", "Запись: %1, строк: %2")
                .arg(QFileInfo(m_recorder.path()).fileName())
                .arg(m_recorder.rows()));
    setToolTip(QDir::toNativeSeparators(m_recorder.path()));
}

} // namespace gui
