#pragma once // four folders have a core.h: name-based guards would collide
#include <QString>

class QSettings;

namespace app {

// Interface preferences, group "gui" of the settings file.
struct GuiSettings
{
    bool restoring_windows_geometry = true;
    bool use_qss = false;
    QString qss_file_path;
};

bool operator==(const GuiSettings &a, const GuiSettings &b);
inline bool operator!=(const GuiSettings &a, const GuiSettings &b)
{
    return !(a == b);
}

GuiSettings loadGuiSettings();
void saveGuiSettings(const GuiSettings &settings);

// Writes what was set on `settings` to its file and tells whether it got there. Every owner of
// settings saves through it, so a file that cannot be written is told to the user (once, by the
// application object) instead of failing silently.
bool syncSettings(QSettings &settings);

} // namespace app
