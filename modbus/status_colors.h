#pragma once
// The three colours the status-bar indicators, the lamps and the calibration cells show a state
// in. Beside the indicators, the widgets that show a state of the link.
#include <QColor>

namespace modbus {
constexpr QRgb STATUS_GREEN = 0xFF00B206; // connected, exchanging, switched on, confirmed
constexpr QRgb STATUS_RED = 0xFFF03621;   // disconnected, failing, unknown
constexpr QRgb STATUS_GREY = 0xFFE5E5E5;  // idle, switched off, edited but not yet written
} // namespace modbus
