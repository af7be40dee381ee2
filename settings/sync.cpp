#include "settings/sync.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace settings {

namespace {
// Only the GUI thread saves settings: the reporters are its objects.
SyncReporter *g_current = nullptr;
} // namespace

SyncReporter::SyncReporter(QObject *parent) : QObject(parent), m_previous(g_current)
{
    g_current = this;
}

SyncReporter::~SyncReporter()
{
    // Reporters end in the reverse order of their making (one per pass of the program).
    if (g_current == this)
        g_current = m_previous;
}

SyncReporter *SyncReporter::current()
{
    return g_current;
}

void SyncReporter::report(const QString &fileName)
{
    if (m_reported)
        return;
    m_reported = true;
    qWarning("Settings not saved: %s", qUtf8Printable(QDir::toNativeSeparators(fileName)));
    emit notSaved(fileName);
}

bool sync(QSettings &settings)
{
    settings.sync();
    // status() cannot tell: for an application without an organization name it reports an
    // access error for every file, saved or not. A save needs a file it can write in a folder
    // it can write (the file is replaced, not rewritten in place).
    const QFileInfo file(settings.fileName());
    const bool saved =
        file.isFile() && file.isWritable() && QFileInfo(file.absolutePath()).isWritable();
    if (!saved) {
        if (SyncReporter *reporter = SyncReporter::current())
            reporter->report(settings.fileName());
        else
            qWarning("Settings not saved: %s",
                     qUtf8Printable(QDir::toNativeSeparators(settings.fileName())));
    }
    return saved;
}

} // namespace settings
