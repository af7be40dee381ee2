/*
 * Describes the measured channels and turns the record of a calibration run into a JSON report and
 * into the words shown to the user. A channel is a number from 0 to 5, from which its quantity,
 * phase, calibration parameter, reading register and unit are worked out. A ChannelRecord computes
 * its own errors in percent, and Protocol combines them with the tolerance and with whether
 * anything was written to judge the channel. Report and shown verdict both use that judgement, so
 * they cannot disagree. The report uses fixed keys, while ProtocolWords gives translated text.
 */
#include "device/calibration_protocol.h"

#include "device/core.h"
#include "support/file_save.h"
#include "units/unit.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <cmath>
#include <limits>

namespace device::calibration {

namespace {

// Indexed by channel number, like the titles below: voltages first, then currents, each in the
// order of the phases. The arithmetic in quantityOf, phaseOf, calibrationOf and readingOf depends
// on the same order.
constexpr const char *CHANNEL_NAMES[CHANNEL_COUNT] = {"Ua", "Ub", "Uc", "Ia", "Ib", "Ic"};

// The macro only marks the texts for translation; channelTitle translates them when called. The
// context named here must stay that of ProtocolWords::tr, or the translations will not be found.
constexpr const char *CHANNEL_TITLES[CHANNEL_COUNT] = {
    QT_TRANSLATE_NOOP("device::calibration::ProtocolWords", "Напряжение A"),
    QT_TRANSLATE_NOOP("device::calibration::ProtocolWords", "Напряжение B"),
    QT_TRANSLATE_NOOP("device::calibration::ProtocolWords", "Напряжение C"),
    QT_TRANSLATE_NOOP("device::calibration::ProtocolWords", "Ток A"),
    QT_TRANSLATE_NOOP("device::calibration::ProtocolWords", "Ток B"),
    QT_TRANSLATE_NOOP("device::calibration::ProtocolWords", "Ток C"),
};

// The names of the outcomes and proposals in the file: never translated.
QString outcomeKey(Outcome outcome)
{
    // There is no default label, so a compiler that checks switches over enumerations can warn
    // about a new outcome without a key. None leaves the switch and gets the last return.
    switch (outcome) {
    case Outcome::None:
        break;
    case Outcome::Passed:
        return QStringLiteral("passed");
    case Outcome::OutOfTolerance:
        return QStringLiteral("out_of_tolerance");
    case Outcome::NotResponding:
        return QStringLiteral("not_responding");
    case Outcome::WriteFailed:
        return QStringLiteral("write_failed");
    case Outcome::VerifyFailed:
        return QStringLiteral("verify_failed");
    case Outcome::Cancelled:
        return QStringLiteral("cancelled");
    case Outcome::NotWritten:
        return QStringLiteral("not_written");
    }
    return QStringLiteral("none");
}

QString proposalKey(Proposal proposal)
{
    // Unchanged shares the final return with any value outside the enumeration.
    switch (proposal) {
    case Proposal::Change:
        return QStringLiteral("change");
    case Proposal::Unchanged:
        break;
    case Proposal::Refused:
        return QStringLiteral("refused");
    }
    return QStringLiteral("unchanged");
}

// Readings with the decimals a block carries and one more: the mean of many blocks is finer.
double rounded(double value, int decimals)
{
    // Halves are rounded away from zero: 12.3456 with two decimals becomes 1234.56, then 1235,
    // then 12.35.
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

QJsonObject statisticsJson(const Statistics &s, int decimals)
{
    // Mean and deviation are written with two decimals beyond those passed in, min and max with
    // exactly those. With 1 decimal, a mean of 230.0467 is written as 230.047.
    return QJsonObject{
        {QStringLiteral("count"), s.count},
        {QStringLiteral("mean"), rounded(s.mean, decimals + 2)},
        {QStringLiteral("stddev"), rounded(s.stddev, decimals + 2)},
        {QStringLiteral("min"), rounded(s.min, decimals)},
        {QStringLiteral("max"), rounded(s.max, decimals)},
    };
}

QJsonValue optionalNumber(const std::optional<double> &value, int decimals)
{
    // An unknown number is written as null, so a reader of the file can tell it from a true 0.
    return value ? QJsonValue(rounded(*value, decimals)) : QJsonValue(QJsonValue::Null);
}

QJsonObject channelJson(const Protocol &protocol, const ChannelRecord &r)
{
    const ::units::Unit &unit = readingUnit(r.channel);
    // The residual and the verdict are asked of the protocol and not of the record, since they
    // depend on the tolerance and on whether anything was written. Rounding affects only the
    // numbers written: with a tolerance of 0.5, a residual of 0.5004 appears as 0.5 and still has
    // "passed" false.
    return QJsonObject{
        {QStringLiteral("channel"), channelName(r.channel)},
        {QStringLiteral("parameter"), eeprom::parameterName(calibrationOf(r.channel))},
        {QStringLiteral("unit"), QString::fromUtf8(unit.symbol)},
        {QStringLiteral("reference"), r.reference},
        {QStringLiteral("before"), statisticsJson(r.before, unit.decimals)},
        {QStringLiteral("error_before_percent"), rounded(r.errorBeforePercent(), 3)},
        {QStringLiteral("old"), r.oldValue},
        {QStringLiteral("new"), r.newValue},
        {QStringLiteral("proposal"), proposalKey(r.proposal)},
        {QStringLiteral("hint"), r.hint},
        {QStringLiteral("expected_residual_percent"), rounded(r.expectedResidualPercent, 3)},
        {QStringLiteral("after"), r.after ? QJsonValue(statisticsJson(*r.after, unit.decimals))
                                          : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("residual_percent"), optionalNumber(protocol.residualPercent(r), 3)},
        {QStringLiteral("responded"), r.responded},
        {QStringLiteral("passed"), protocol.passed(r)},
    };
}

} // namespace

Quantity quantityOf(int channel)
{
    // Channels 0 to 2 are voltages and 3 to 5 currents. The range is not checked here, nor in the
    // next three functions, so the caller must pass a valid channel.
    return channel < 3 ? Quantity::Voltage : Quantity::Current;
}

int phaseOf(int channel)
{
    // Channel 4, "Ib", gives 1, the same phase as channel 1, "Ub".
    return channel % 3;
}

eeprom::ParamAddress calibrationOf(int channel)
{
    // Holds only while the calibration addresses are consecutive and in channel order, so that
    // channel 3 lands on the first current parameter.
    return static_cast<eeprom::ParamAddress>(eeprom::FIRST_ADDRESS + channel);
}

main_data::Param readingOf(int channel)
{
    // Likewise needs the registers of the three voltages and three currents to follow one another,
    // starting at VoltageA.
    return static_cast<main_data::Param>(int(main_data::Param::VoltageA) + channel);
}

const ::units::Unit &readingUnit(int channel)
{
    return quantityOf(channel) == Quantity::Voltage ? units::U : units::I;
}

QString channelName(int channel)
{
    // A number outside the table gives an empty string instead of a read past its end.
    return channel >= 0 && channel < CHANNEL_COUNT ? QString::fromLatin1(CHANNEL_NAMES[channel])
                                                   : QString();
}

QString channelTitle(int channel)
{
    // The translation is looked up at each call, so the title follows the language in force at
    // that moment.
    return channel >= 0 && channel < CHANNEL_COUNT ? ProtocolWords::tr(CHANNEL_TITLES[channel])
                                                   : QString();
}

bool Settings::anyChosen() const
{
    for (const std::optional<double> &reference : references) {
        // Tests whether a reference is present, not its value: a reference of 0 would count as
        // chosen.
        if (reference)
            return true;
    }
    return false;
}

double Statistics::relativeStddevPercent() const
{
    // A mean of zero has no relative spread. Infinity exceeds any finite limit, whereas 0 / 0
    // would give NaN, which compares as false with everything.
    if (mean == 0)
        return std::numeric_limits<double>::infinity();
    // The absolute mean keeps the result from turning negative. A deviation of 0.5 at a mean of
    // 250 gives 0.2 percent.
    return stddev / std::fabs(mean) * 100.0;
}

double ChannelRecord::errorBeforePercent() const
{
    // Positive when the device reads too high: 231 against a reference of 230 gives about +0.435.
    // The reference must not be zero, as it is the divisor.
    return (before.mean - reference) / reference * 100.0;
}

std::optional<double> ChannelRecord::residualPercent() const
{
    // Without a second measurement the record alone cannot tell what error is left;
    // Protocol::residualPercent decides what that means.
    if (!after)
        return std::nullopt;
    return (after->mean - reference) / reference * 100.0;
}

std::optional<double> Protocol::residualPercent(const ChannelRecord &record) const
{
    if (record.after)
        return record.residualPercent();
    // Nothing was written: the device still reads as it did before.
    if (!written)
        return record.errorBeforePercent();
    // Something was written but not measured afterwards: the earlier error no longer applies and
    // the new one is unknown.
    return std::nullopt;
}

bool Protocol::passed(const ChannelRecord &record) const
{
    const std::optional<double> residual = residualPercent(record);
    // An unknown residual never passes. The limit itself does: with a tolerance of 0.5, both 0.5
    // and -0.5 are accepted, provided that the channel responded.
    return residual && std::fabs(*residual) <= settings.tolerancePercent && record.responded;
}

QByteArray Protocol::toJson() const
{
    QJsonArray list;
    for (const ChannelRecord &r : channels)
        list.append(channelJson(*this, r));
    // A run that has not ended has an invalid finishing time, which is written as null. The
    // outcome is a fixed key, while the message is stored exactly as it stands.
    const QJsonObject root{
        {QStringLiteral("format"), QString::fromLatin1(FORMAT_NAME)},
        {QStringLiteral("version"), FORMAT_VERSION},
        {QStringLiteral("started"), isoTimeStr(started)},
        {QStringLiteral("finished"),
         finished.isValid() ? QJsonValue(isoTimeStr(finished)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("device"), eeprom::identityJson(identity)},
        {QStringLiteral("averaging_seconds"), settings.seconds},
        {QStringLiteral("tolerance_percent"), settings.tolerancePercent},
        {QStringLiteral("current_transformer"), currentTransformer},
        {QStringLiteral("outcome"), outcomeKey(outcome)},
        {QStringLiteral("message"), message},
        {QStringLiteral("written"), written},
        {QStringLiteral("backup"), backupPath},
        {QStringLiteral("channels"), list},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool Protocol::save(const QString &path, QString *error) const
{
    // On the disk before it replaces anything: a protocol is the record of a change made to a
    // device.
    QString reason;
    // The failure text is collected locally, so a caller that does not want it may pass a null
    // error.
    if (support::FileSave::save(path, toJson(), &reason))
        return true;
    if (error)
        *error = ProtocolWords::tr("Не удалось сохранить %1: %2")
                     .arg(QDir::toNativeSeparators(path), reason);
    return false;
}

QString Protocol::folder()
{
    // Only forms the path, as backupFolder does, with a subfolder of its own in the same data
    // folder.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
           + QStringLiteral("/protocols");
}

std::optional<QString> Protocol::saveInFolder(QString *error) const
{
    // Named after the start of the run, which is known even if the run never finished. Saving the
    // same run twice therefore asks freePath for the same base name.
    const QString name = QStringLiteral("protocol-%1-slave%2-%3")
                             .arg(identity.productCode)
                             .arg(identity.slaveId)
                             .arg(started.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")));
    const std::optional<QString> path =
        support::FileSave::freePath(folder(), name, QStringLiteral(".json"), error);
    // The path is dereferenced only if one was found, and it is returned only once the file has
    // been saved.
    if (!path || !save(*path, error))
        return std::nullopt;
    return path;
}

QString ProtocolWords::proposal(Proposal proposal)
{
    switch (proposal) {
    case Proposal::Change:
        return tr("изменить");
    case Proposal::Unchanged:
        break;
    case Proposal::Refused:
        return tr("не предлагается");
    }
    return tr("без изменений");
}

QString ProtocolWords::outcome(Outcome outcome, bool written)
{
    // Only the text for OutOfTolerance depends on written. None gives an empty string, where
    // outcomeKey gives "none".
    switch (outcome) {
    case Outcome::None:
        break;
    case Outcome::Passed:
        return tr("Все каналы в допуске.");
    case Outcome::OutOfTolerance:
        return written ? tr("Записано и проверено, но не все каналы в допуске.")
                       : tr("Ничего не записано; не все каналы в допуске.");
    case Outcome::NotResponding:
        return tr("Остановлено: устройство не отвечает на калибровку как ожидалось.");
    case Outcome::WriteFailed:
        return tr("Запись не выполнена; на устройстве ничего не изменено.");
    case Outcome::VerifyFailed:
        return tr("Записано, но проверка измерением не удалась.");
    case Outcome::Cancelled:
        return tr("Записано; проверка отменена.");
    case Outcome::NotWritten:
        return tr("Измерено; ничего не записано.");
    }
    return QString();
}

QString ProtocolWords::verdict(const Protocol &protocol, const ChannelRecord &record)
{
    // Tested first, because passed() is false for such a channel too and the user would be told
    // only that it is out of tolerance. A channel whose residual is unknown is shown as out of
    // tolerance.
    if (!record.responded)
        return tr("не отвечает");
    return protocol.passed(record) ? tr("в допуске") : tr("вне допуска");
}

QString ProtocolWords::signedPercent(double value)
{
    // Rounding comes before the choice of sign, so that -0.004 and 0.004 both give a plain "0.00"
    // and not "-0.00" or "+0.00". 1.236 becomes "+1.24"; a minus sign comes from the number
    // itself.
    const double shown = std::round(value * 100) / 100;
    if (shown == 0)
        return QStringLiteral("0.00");
    return (shown > 0 ? QStringLiteral("+") : QString()) + QString::number(shown, 'f', 2);
}

QString ProtocolWords::mean(int channel, double value)
{
    const ::units::Unit &unit = readingUnit(channel);
    // One decimal more than the unit's own, because a mean is finer than a single reading; the
    // report keeps one more still.
    return QStringLiteral("%1 %2").arg(QString::number(value, 'f', unit.decimals + 1),
                                       unit.shownSymbol());
}

QString ProtocolWords::reference(const ChannelRecord &record)
{
    return readingUnit(record.channel).str(record.reference, true);
}

QString ProtocolWords::calibration(double value)
{
    return units::PHASE_CALIBRATION.str(value, true);
}

} // namespace device::calibration
