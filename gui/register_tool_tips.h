#pragma once
#include "device/main_data.h"

#include <QString>

namespace gui {

// What each of the main window's values, codes, lamps and relay boxes is, for its tool tip: the
// register's name and number, and its unit or form. The texts are the window's, translated in
// its context.
QString registerToolTip(device::main_data::Param param);
QString lampToolTip(device::main_data::DiscreteSginal signal);
// `index` 0 for relay 1.
QString relayToolTip(int index);

} // namespace gui
