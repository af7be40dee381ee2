/*
 * Builds the tool tips from the device's own tables of names and units, with the enum values
 * serving as the register and bit numbers shown. A register with a unit is described by it; one
 * without falls to the switch, which picks the wording for its form, and hexadecimal is the form
 * of whatever the switch does not name.
 */
#include "gui/register_tool_tips.h"

#include "units/unit.h"

#include <QCoreApplication>

namespace gui {

using device::main_data::DiscreteSginal;
using device::main_data::Param;

// The context is spelled out in every call: lupdate only extracts literal arguments.
QString registerToolTip(Param param)
{
    const QString name = device::main_data::paramName(param);
    const QString reg = QString::number(static_cast<int>(param));
    // Tested first, so the cases below are reached only by registers that have no unit.
    if (const ::units::Unit *unit = device::main_data::paramUnit(param))
        return QCoreApplication::translate("MainWindow", "%1\nРегистр %2, единица: %3")
            .arg(name, reg, unit->shownSymbol());
    switch (param) {
    case Param::ProductCode:
        return QCoreApplication::translate("MainWindow", "%1\nРегистр %2, десятичное число")
            .arg(name, reg);
    // A word of 0x0102 is version 1.2: high byte 1, low byte 2.
    case Param::ProtocolVersion:
    case Param::SoftwareVersion:
        return QCoreApplication::translate("MainWindow",
                                           "%1\nРегистр %2: старший байт — основной номер "
                                           "версии, младший — дополнительный")
            .arg(name, reg);
    default:
        break;
    }
    return QCoreApplication::translate("MainWindow", "%1\nРегистр %2, шестнадцатеричный код")
        .arg(name, reg);
}

// The signal's enum value is its bit in the DiscreteSignals register, so renumbering the enum
// would change the text.
QString lampToolTip(DiscreteSginal signal)
{
    return QCoreApplication::translate("MainWindow",
                                       "%1\nРегистр %2, бит %3: зелёный — 1, серый — 0")
        .arg(device::main_data::signalName(signal),
             QString::number(static_cast<int>(Param::DiscreteSignals)),
             QString::number(static_cast<int>(signal)));
}

// The user counts relays from 1 and the register counts bits from 0: index 1 reads as relay 2, bit
// 1.
QString relayToolTip(int index)
{
    return QCoreApplication::translate("MainWindow",
                                       "Реле %1\nРегистр %2, бит %3: отмечено — устройство "
                                       "сообщает, что реле включено. Щелчок посылает команду "
                                       "со следующим обменом.")
        .arg(QString::number(index + 1), QString::number(static_cast<int>(Param::Relays)),
             QString::number(index));
}

} // namespace gui
