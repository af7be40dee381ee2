#pragma once // four folders have a core.h: name-based guards would collide
#include <QString>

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

} // namespace app
