#pragma once
#include <QObject>
#include <QString>

class QAction;
class QWidget;

namespace gui {

class CsvRecorder;

// The service menu's recording entries: the start asks for a file, a start that fails and a
// recording that stops by itself are told to the user, and only the entry that applies is
// enabled. Its texts are the main window's.
class RecordingControl : public QObject
{
    Q_OBJECT
public:
    // Dialogs and warnings open over `window`, which also owns the control.
    RecordingControl(CsvRecorder &recorder, QAction &start, QAction &stop, QWidget &window);

    // Asks for a file and the rate, then records into it.
    void ask();
    // Every block, or one row per `intervalMs`. False, after telling the user why, when the file
    // cannot be written.
    bool start(const QString &path, int intervalMs = 0);
    void stop();

private:
    void handleFailed(const QString &message);
    void showState();

    CsvRecorder &m_recorder;
    QAction &m_start;
    QAction &m_stop;
    QWidget &m_window;
};

} // namespace gui
