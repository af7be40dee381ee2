#pragma once
#include <QString>

class QMainWindow;

namespace gui {

// A window's place, size and bars kept in the settings file, in a group of its own, when the
// interface options ask for it.
class WindowGeometry
{
public:
    // The place the window was left in; its natural size when none is kept or keeping is off.
    static void restore(QMainWindow &window, const QString &group);
    // Nothing is written while keeping is off.
    static void save(const QMainWindow &window, const QString &group);
};

} // namespace gui
