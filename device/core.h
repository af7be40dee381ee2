#pragma once // four folders have a core.h: name-based guards would collide
#include "units/unit.h"

#include <QString>
#include <QtGlobal>

#include <optional>

class QDateTime;

namespace device {

// The time in ISO 8601 with milliseconds and its offset from UTC, "+00:00" for UTC itself:
// "2024-05-06T07:08:09.010+03:00". A local time gets the offset in force at that moment.
QString isoTimeStr(const QDateTime &time);

// Encodings of the device's quantities. None sets a range of its own: each spans its raw type.
// The symbols are marked for lupdate in the context that Unit::str translates them in.
namespace units {

// Inside namespace device this namespace hides the top-level one, so "units::Unit" written in
// device code finds these aliases instead of failing.
using ::units::RawType;
using ::units::Unit;

inline constexpr ::units::Unit I_TRANSFORMATOR{
    ::units::RawType::UInt16, 10.0, 1, QT_TRANSLATE_NOOP("UNITS", "А"), std::nullopt, std::nullopt};
inline constexpr ::units::Unit PHASE_CALIBRATION{
    ::units::RawType::UInt8, 1.0, 0, QT_TRANSLATE_NOOP("UNITS", "%"), std::nullopt, std::nullopt};
inline constexpr ::units::Unit I{::units::RawType::UInt16,        10.0,         1,
                                 QT_TRANSLATE_NOOP("UNITS", "А"), std::nullopt, std::nullopt};
// Full and reactive power are not counted in watts: an engineer reads "kW" on them as active
// power.
inline constexpr ::units::Unit P_FULL{
    ::units::RawType::UInt16,           10.0,         1,
    QT_TRANSLATE_NOOP("UNITS", "кВ·А"), std::nullopt, std::nullopt};
inline constexpr ::units::Unit P_REACTIVE{
    ::units::RawType::UInt16,           10.0,         1,
    QT_TRANSLATE_NOOP("UNITS", "квар"), std::nullopt, std::nullopt};
inline constexpr ::units::Unit U{::units::RawType::UInt16,        10.0,         1,
                                 QT_TRANSLATE_NOOP("UNITS", "В"), std::nullopt, std::nullopt};
inline constexpr ::units::Unit I_FILTER{
    ::units::RawType::UInt8, 20.0, 2, QT_TRANSLATE_NOOP("UNITS", "%"), std::nullopt, std::nullopt};
inline constexpr ::units::Unit P_ACTIVE{
    ::units::RawType::Int16,           10.0,         1,
    QT_TRANSLATE_NOOP("UNITS", "кВт"), std::nullopt, std::nullopt};
inline constexpr ::units::Unit U_FILTER{
    ::units::RawType::UInt8, 10.0, 1, QT_TRANSLATE_NOOP("UNITS", "В"), std::nullopt, std::nullopt};
inline constexpr ::units::Unit FREQUENCY{
    ::units::RawType::UInt16,         100.0,        2,
    QT_TRANSLATE_NOOP("UNITS", "Гц"), std::nullopt, std::nullopt};

} // namespace units

class Device;
namespace main_data {
class MainData;
} // namespace main_data
namespace eeprom {
class Eeprom;
} // namespace eeprom

// The device object that is a direct child of the application object, and its two models; null
// before there is one. For callers that have no better way: the device is handed to whoever
// is made with it.
Device *device();
namespace main_data {
MainData *mainData();
} // namespace main_data
namespace eeprom {
Eeprom *eeprom();
} // namespace eeprom

} // namespace device
