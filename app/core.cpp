/*
 * Loads and saves the interface preferences through a default-constructed QSettings, so the
 * application's identity and default format must be set before either call. Both directions share
 * the key names below.
 */
#include "app/core.h"

#include "settings/sync.h"

#include <QSettings>

namespace app {

namespace {
const char GROUP[] = "gui";
const char RESTORING_WINDOWS_GEOMETRY[] = "restoring_windows_geometry";
const char USE_QSS[] = "use_qss";
const char QSS_FILE_PATH[] = "qss_file_path";
} // namespace

// A field added to the struct must be compared here too, or values differing only in it count as
// equal.
bool operator==(const GuiSettings &a, const GuiSettings &b)
{
    return a.restoring_windows_geometry == b.restoring_windows_geometry && a.use_qss == b.use_qss
           && a.qss_file_path == b.qss_file_path;
}

GuiSettings loadGuiSettings()
{
    // Supplies the fallback for each absent key: without a stored use_qss, the result is false.
    const GuiSettings defaults;
    QSettings s;
    s.beginGroup(GROUP);
    GuiSettings r;
    r.restoring_windows_geometry =
        s.value(RESTORING_WINDOWS_GEOMETRY, defaults.restoring_windows_geometry).toBool();
    r.use_qss = s.value(USE_QSS, defaults.use_qss).toBool();
    r.qss_file_path = s.value(QSS_FILE_PATH, defaults.qss_file_path).toString();
    return r;
}

void saveGuiSettings(const GuiSettings &settings)
{
    QSettings s;
    s.beginGroup(GROUP);
    s.setValue(RESTORING_WINDOWS_GEOMETRY, settings.restoring_windows_geometry);
    s.setValue(USE_QSS, settings.use_qss);
    s.setValue(QSS_FILE_PATH, settings.qss_file_path);
    ::settings::sync(s);
}

} // namespace app
