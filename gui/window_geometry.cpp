/*
 * Keeps a main window's geometry and its toolbar and dock layout as two byte arrays under the
 * caller's group. Both methods consult the interface option first, and they meet only if given the
 * same group.
 */
#include "gui/window_geometry.h"

#include "app/core.h"
#include "settings/sync.h"

#include <QByteArray>
#include <QMainWindow>
#include <QSettings>

namespace gui {

namespace {
const QString GEOMETRY_KEY = QStringLiteral("geometry");
const QString STATE_KEY = QStringLiteral("state");
// restoreState rejects a layout saved under another version number.
constexpr int STATE_VERSION = 0;
} // namespace

void WindowGeometry::restore(QMainWindow &window, const QString &group)
{
    const app::GuiSettings gui = app::loadGuiSettings();
    QSettings settings;
    settings.beginGroup(group);
    const QByteArray geometry = settings.value(GEOMETRY_KEY, QByteArray()).toByteArray();
    if (gui.restoring_windows_geometry && !geometry.isEmpty()) {
        window.restoreGeometry(geometry);
        // The layout is read only once a geometry was found; a missing one leaves the bars as
        // built.
        const QByteArray state = settings.value(STATE_KEY, QByteArray()).toByteArray();
        if (!state.isEmpty())
            window.restoreState(state, STATE_VERSION);
        // Going on to adjustSize would override the restored size.
        return;
    }
    window.adjustSize();
}

void WindowGeometry::save(const QMainWindow &window, const QString &group)
{
    if (!app::loadGuiSettings().restoring_windows_geometry)
        return;
    QSettings settings;
    settings.beginGroup(group);
    settings.setValue(GEOMETRY_KEY, window.saveGeometry());
    settings.setValue(STATE_KEY, window.saveState(STATE_VERSION));
    ::settings::sync(settings);
}

} // namespace gui
