/*
 * Puts the result of a calibration write into one translated sentence, and words the warning about
 * a file taken from another product. text() chooses the sentence by outcome: outcomes that come
 * with an error number get their cause from failureCause(), and a failed verification is listed
 * parameter by parameter through difference(). The functions are static and keep nothing between
 * calls, so the sentence depends on the arguments alone.
 */
#include "device/write_outcome.h"

#include "modbus/error_text.h"
#include "units/unit.h"

#include <QDir>
#include <QStringList>

namespace device::eeprom {

QString WriteOutcome::failureCause(modbus::ErrNum errnum)
{
    if (errnum == 0)
        return tr("ответ устройства не соответствует запросу");
    return modbus::errnumMeaning(errnum);
}

QString WriteOutcome::text(const WriteResult &result,
                           const std::function<QString(ParamAddress)> &nameOf)
{
    using Outcome = WriteResult::Outcome;
    // Cancelled is the one case that leaves the switch: the code below it tells a write already
    // confirmed from one cut short.
    switch (result.outcome) {
    case Outcome::Verified:
        return tr("Записано и проверено.");
    case Outcome::VerificationFailed: {
        // nameOf is called in this case only, once for each difference; the entries are then
        // joined with "; " into one sentence.
        QStringList differences;
        for (const Difference &d : result.differences)
            differences << difference(d, nameOf(d.address));
        return tr("Проверка записи не пройдена: устройство подтвердило запись, но хранит другие "
                  "значения: %1.")
            .arg(differences.join(QStringLiteral("; ")));
    }
    case Outcome::ReadBackFailed:
        return tr("Запись подтверждена, но не проверена: параметры не прочитаны после неё, %1.")
            .arg(failureCause(result.errnum));
    case Outcome::WriteFailed:
        return tr("Запись не выполнена: %1.").arg(failureCause(result.errnum));
    case Outcome::ReadBeforeFailed:
        return tr("Запись не выполнена: параметры устройства не прочитаны перед записью, %1.")
            .arg(failureCause(result.errnum));
    case Outcome::BackupFailed:
        return tr("Резервная копия значений устройства не сохранена, поэтому ничего не записано: "
                  "%1")
            .arg(result.reason);
    case Outcome::Cancelled:
        break;
    }
    // The device asked had written the values when the user switched to another one: the write
    // is done, and nothing on the screen would tell.
    if (result.confirmed)
        return tr("запись в устройство с адресом %1 (%2) подтверждена до переключения; "
                  "резервная копия: %3")
            .arg(result.slaveId)
            .arg(result.connection, QDir::toNativeSeparators(result.backupPath));
    return tr("Запись прервана: связь с устройством потеряна или изменена.");
}

QString WriteOutcome::difference(const Difference &difference, const QString &name)
{
    const ::units::Unit &unit = getUnit(difference.address);
    // The three values go into one arg() call, which fills the places in a single pass: a "%2"
    // inside a name would stay as text. Chained calls would take it for a place still to be
    // filled.
    return tr("%1: записано %2, прочитано %3")
        .arg(name, unit.interpretStr(difference.written, true),
             unit.interpretStr(difference.read, true));
}

QString WriteOutcome::otherProduct(const Identity &file, const std::optional<Identity> &connected)
{
    // Without a connected identity there are no numbers to compare, so the second half of the
    // sentence says that the product is not known yet.
    const QString device = connected ? tr("подключено изделие %1 (протокол %2)")
                                           .arg(connected->productCode)
                                           .arg(main_data::versionStr(connected->protocolVersion))
                                     : tr("подключённое изделие ещё не известно");
    return tr("Файл записан с изделия %1 (протокол %2), %3")
        .arg(file.productCode)
        .arg(main_data::versionStr(file.protocolVersion), device);
}

} // namespace device::eeprom
