#pragma once
#include <QWidget>

class QLabel;

namespace gui {

class CsvRecorder;

// The status bar's field of a recording: a red dot and the rows taken ("● 120"), beside the
// link-health field and never in place of the connection's state; the file and the whole path
// in its tool tip ("Запись: rvt52.csv, строк: 120"). Shown only while recording. Translated in
// the main window's context.
class RecordingField : public QWidget
{
    Q_OBJECT
public:
    explicit RecordingField(const CsvRecorder &recorder, QWidget *parent = nullptr);

    void refresh();
    // The row count as shown.
    QString text() const;

private:
    const CsvRecorder &m_recorder;
    QLabel *m_icon = nullptr;
    QLabel *m_rows = nullptr;
};

} // namespace gui
