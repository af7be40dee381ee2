#pragma once
#include "device/main_data.h"

#include <QString>

class QDateTime;

namespace device::main_data {

// One text line per main-data block, for the command-line tool's watch and the window's
// recording alike, so that both files read the same: the local time in ISO 8601 with
// milliseconds and UTC offset, the measured values in their units with a point as decimal
// separator, each discrete signal and relay as 0 or 1, and the codes as four hexadecimal
// digits. Comma-separated; no field ever holds a comma or a quote. No line end is included.
QString csvHeader();
QString csvRow(const QDateTime &time, const Block &block);

} // namespace device::main_data
