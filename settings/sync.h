#pragma once
#include <QObject>
#include <QString>

class QSettings;

namespace settings {

// Hears of the saves that did not reach the settings file. The newest one alive hears them: the
// window program makes one per application object and tells the user through it; a console
// program makes none, and a failed save there is a warning line only.
class SyncReporter : public QObject
{
    Q_OBJECT
public:
    explicit SyncReporter(QObject *parent = nullptr);
    ~SyncReporter() override;

    // The newest reporter alive, or null.
    static SyncReporter *current();

    // The first time only: a warning line and notSaved(). sync() calls it.
    void report(const QString &fileName);

signals:
    // The file could not be written; emitted once per reporter, however many saves fail.
    void notSaved(const QString &fileName);

private:
    SyncReporter *m_previous = nullptr;
    bool m_reported = false;
};

// Writes what was set on `settings` to its file and tells whether it got there. Every owner of
// settings saves through it, so a file that cannot be written is told to the user instead of
// failing silently.
bool sync(QSettings &settings);

} // namespace settings
