#pragma once
#include <QObject>
#include <QString>

class QAction;
class QMainWindow;

namespace gui {

class ReportCollector;

// The service menu's report entry: asks for a file and its format, saves the report the
// collector gathers, and says in the window's status bar where it went, or why not. Its texts are
// the main window's.
class ReportSaver : public QObject
{
    Q_OBJECT
public:
    ReportSaver(const ReportCollector &report, QAction &entry, QMainWindow &window);

    // Asks for a file and its format, then saves the report.
    void ask();
    // PDF or HTML as the suffix says; false, after telling the user why, when not saved.
    bool save(const QString &path);

private:
    const ReportCollector &m_report;
    QMainWindow &m_window;
};

} // namespace gui
