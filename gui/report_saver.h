#pragma once
#include <QObject>
#include <QString>

class QAction;
class QMainWindow;

namespace gui {

class ReportCollector;

// The service menu's report entry: asks for the report's fields and file, saves the report the
// collector gathers, and says in the window's status bar where it went, or why not. Its texts are
// the main window's.
class ReportSaver : public QObject
{
    Q_OBJECT
public:
    ReportSaver(const ReportCollector &report, QAction &entry, QMainWindow &window);

    // Asks for the fields and the file, then saves the report.
    void ask();
    // PDF or HTML as the suffix says, with the fields last given; false, after telling the user
    // why, when not saved.
    bool save(const QString &path);

private:
    const ReportCollector &m_report;
    QMainWindow &m_window;
};

} // namespace gui
