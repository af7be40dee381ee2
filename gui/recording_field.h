#pragma once
#include <QLabel>

namespace gui {

class CsvRecorder;

// The status bar's field of a recording: the file and the rows taken ("Запись: rvt52.csv,
// строк: 120", the whole path in its tool tip), shown only while recording. Translated in the
// main window's context.
class RecordingField : public QLabel
{
    Q_OBJECT
public:
    explicit RecordingField(const CsvRecorder &recorder, QWidget *parent = nullptr);

    void refresh();

private:
    const CsvRecorder &m_recorder;
};

} // namespace gui
