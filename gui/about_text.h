#pragma once
#include <QString>

namespace gui {

// What the About box says, one line each as support asks for them: the program's version, the
// commit it was built from, the Qt and libmodbus versions in use and the settings file's path.
// Rich text, translated in the main window's context.
QString aboutText();

} // namespace gui
