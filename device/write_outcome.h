#pragma once
#include "device/calibration_file.h"
#include "device/eeprom.h"

#include <QCoreApplication>
#include <QString>

#include <functional>
#include <optional>

namespace device::eeprom {

// The words for a calibration write: how it ended, and why a file of another product is not
// written without asking. One home for the calibration window and the command-line tool.
class WriteOutcome
{
    Q_DECLARE_TR_FUNCTIONS(device::eeprom::WriteOutcome)
public:
    // A failed exchange in words ("нет ответа (тайм-аут)"), or an answer that did not fit its
    // request (errnum 0).
    static QString failureCause(modbus::ErrNum errnum);

    // How the write ended, as one sentence: "Записано и проверено.", "Запись не выполнена: нет
    // ответа (тайм-аут).". A failed verification names each parameter through
    // `nameOf`, with its unit.
    static QString text(const WriteResult &result,
                        const std::function<QString(ParamAddress)> &nameOf);

    // One parameter read back other than written: "<name>: записано 2.00 %, прочитано 1.20 %".
    static QString difference(const Difference &difference, const QString &name);

    // A file saved from another product than the one connected (or than one not yet known):
    // "Файл записан с изделия 52 (протокол 1.2), подключено изделие 53 (протокол 1.2)".
    static QString otherProduct(const Identity &file, const std::optional<Identity> &connected);
};

} // namespace device::eeprom
