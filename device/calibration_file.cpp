/*
 * Converts a set of calibration values, together with the identity of the device they came from,
 * to an indented JSON document and back, and moves that document to and from disk. Reading runs
 * through load, fromJson, parseDocument, readHeader and readParameters in that order; the first
 * stage to fail supplies the reason and nothing is returned. The NAMES table joins both
 * directions: a position in it is also the position in the list of values, whatever order the file
 * uses. A "raw" that disagrees with its value is collected for the caller and does not stop the
 * reading.
 */
#include "device/calibration_file.h"

#include "device/core.h"
#include "device/eeprom.h"
#include "device/json_keys.h"
#include "support/file_read.h"
#include "support/file_save.h"
#include "units/unit.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace device::eeprom {

namespace {

using Names = std::array<std::pair<ParamAddress, const char *>, PARAM_COUNT>;

// The parameters' names in the file: the store's own names, so they never depend on the
// window's language.
constexpr Names NAMES{{
    {ParamAddress::UCalibrationA, "UCalibrationA"},
    {ParamAddress::UCalibrationB, "UCalibrationB"},
    {ParamAddress::UCalibrationC, "UCalibrationC"},
    {ParamAddress::ICalibrationA, "ICalibrationA"},
    {ParamAddress::ICalibrationB, "ICalibrationB"},
    {ParamAddress::ICalibrationC, "ICalibrationC"},
    {ParamAddress::UFilter, "UFilter"},
    {ParamAddress::IFilter, "IFilter"},
    {ParamAddress::ITransformer, "ITransformer"},
}};

// Writer and reader share these constants. Changing the text of a required one, such as "saved",
// makes files already written unreadable even though their format version is still accepted.
const QString KEY_FORMAT = QStringLiteral("format");
const QString KEY_VERSION = QStringLiteral("version");
const QString KEY_SAVED = QStringLiteral("saved");
const QString KEY_DEVICE = QStringLiteral("device");
const QString KEY_PRODUCT = QStringLiteral("product_code");
const QString KEY_PROTOCOL = QStringLiteral("protocol_version");
const QString KEY_SOFTWARE = QStringLiteral("software_version");
const QString KEY_SLAVE = QStringLiteral("slave_id");
const QString KEY_CONNECTION = QStringLiteral("connection");
const QString KEY_PARAMETERS = QStringLiteral("parameters");
const QString KEY_ADDRESS = QStringLiteral("address");
const QString KEY_NAME = QStringLiteral("name");
const QString KEY_UNIT = QStringLiteral("unit");
const QString KEY_VALUE = QStringLiteral("value");
const QString KEY_RAW = QStringLiteral("raw");

// The index of a parameter among the nine, or -1 for any other number.
int indexOf(double address)
{
    // The comparison is made in double, so 257.5 or the caller's default of -1 matches nothing.
    // Converting the address to an integer first would turn 257.5 into a known address.
    for (std::size_t i = 0; i < NAMES.size(); ++i) {
        if (address == static_cast<double>(NAMES[i].first))
            return int(i);
    }
    return -1;
}

QString hex(const std::vector<std::uint8_t> &bytes)
{
    // Two digits per byte, in the order of the bytes: 0x7D becomes "7D". checkRaw relies on this
    // when it compares lengths and texts.
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()))
            .toHex()
            .toUpper());
}

// A whole number in [0, highest], as JSON holds every number as a double.
std::optional<std::uint32_t> wholeNumber(const QJsonValue &value, std::uint32_t highest)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // The range must be known before the cast, since converting a double that does not fit the
    // integer type is undefined. With a highest of 0xFF, 255 passes while 256, -1 and 1.5 are
    // refused.
    if (d < 0 || d > highest || std::floor(d) != d)
        return std::nullopt;
    return static_cast<std::uint32_t>(d);
}

// "major.minor" back into the register's two bytes.
std::optional<std::uint16_t> version(const QJsonValue &value)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})$"));
    // toString() gives an empty text for anything but a string, so a version written as the number
    // 1.1 is refused. It has to be text, as a number could not tell "1.10" from "1.1".
    const QRegularExpressionMatch match = pattern.match(value.toString());
    if (!value.isString() || !match.hasMatch())
        return std::nullopt;
    const int major = match.captured(1).toInt();
    const int minor = match.captured(2).toInt();
    // Three digits allow up to 999. Without this limit a large minor part would run into the major
    // byte: "2.256" would become 0x0300, which is 3.0.
    if (major > 0xFF || minor > 0xFF)
        return std::nullopt;
    // The minor part is a number of its own, not a decimal fraction: "1.10" gives 0x010A and "1.1"
    // gives 0x0101.
    return static_cast<std::uint16_t>(major << 8 | minor);
}

} // namespace

// Serves the calibration protocol as well as the calibration file, so a change here alters both
// documents. The versions go out as text, which version() turns back into register bytes when a
// calibration file is read.
QJsonObject identityJson(const Identity &identity)
{
    return QJsonObject{
        {KEY_PRODUCT, int(identity.productCode)},
        {KEY_PROTOCOL, main_data::versionStr(identity.protocolVersion)},
        {KEY_SOFTWARE, main_data::versionStr(identity.softwareVersion)},
        {KEY_SLAVE, int(identity.slaveId)},
        {KEY_CONNECTION, identity.connection},
    };
}

namespace {

QJsonObject parameterJson(std::size_t index, double value)
{
    const ::units::Unit &unit = getUnit(NAMES[index].first);
    // The unit's own decimals: the file shows 1.2, not the 1.2000000000000002 that the
    // division gives, and the number still encodes to the same bytes.
    const double shown = unit.str(value, false).toDouble();
    // "raw" is taken from the value as given and "value" from its shortened form. Both must stand
    // for the same bytes, or checkRaw would report a mismatch in a file that nobody has edited.
    return QJsonObject{
        {KEY_ADDRESS, int(NAMES[index].first)},
        {KEY_NAME, QString::fromLatin1(NAMES[index].second)},
        {KEY_UNIT, QString::fromUtf8(unit.symbol)},
        {KEY_VALUE, shown},
        {KEY_RAW, hex(unit.rawRepresentation(value))},
    };
}

// Each stage below fills its part of the file or returns the reason for refusing it.

std::optional<QJsonObject> parseDocument(const QByteArray &json, QString *error)
{
    // Before the parser, which keeps the last of two values without a word: nobody can tell
    // which one was meant.
    if (const std::optional<DuplicateKey> duplicate = firstDuplicateKey(json)) {
        *error = CalibrationFile::tr("Файл повреждён: ключ «%1» повторяется в строке %2.")
                     .arg(duplicate->key)
                     .arg(duplicate->line);
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        const int line = json.left(parseError.offset).count('\n') + 1;
        *error = CalibrationFile::tr("Файл повреждён: ошибка в строке %1 (%2).")
                     .arg(line)
                     .arg(parseError.errorString());
        return std::nullopt;
    }
    // The format is tested before the version, so that JSON of some other kind is called a foreign
    // file and not an unsupported version. A root that is an array, or has no "format", ends here
    // too.
    if (!document.isObject()
        || document.object().value(KEY_FORMAT).toString()
               != QLatin1String(CalibrationFile::FORMAT_NAME)) {
        *error = CalibrationFile::tr("Это не файл калибровочных параметров RVT52.");
        return std::nullopt;
    }
    const QJsonValue version = document.object().value(KEY_VERSION);
    // The default of -1 makes an absent version, or one written as the string "1", differ from the
    // supported number.
    if (version.toDouble(-1) != CalibrationFile::FORMAT_VERSION) {
        *error = CalibrationFile::tr("Версия формата файла %1 не поддерживается.")
                     .arg(version.toVariant().toString());
        return std::nullopt;
    }
    return document.object();
}

// One message covers an absent field and a malformed one, because the readers treat both alike.
QString missingField(const QString &key)
{
    return CalibrationFile::tr("Поле «%1» отсутствует или неверно.").arg(key);
}

bool readHeader(const QJsonObject &root, CalibrationFile &file, QString *error)
{
    // An absent or unreadable time gives an invalid QDateTime, so the single test below catches
    // both.
    file.saved = QDateTime::fromString(root.value(KEY_SAVED).toString(), Qt::ISODateWithMs);
    if (!file.saved.isValid()) {
        *error = missingField(KEY_SAVED);
        return false;
    }
    // If "device" is absent or not an object, this is an empty object. All the checks below then
    // fail, and the first of them names "device.product_code".
    const QJsonObject device = root.value(KEY_DEVICE).toObject();
    const auto product = wholeNumber(device.value(KEY_PRODUCT), 0xFFFF);
    const auto protocol = version(device.value(KEY_PROTOCOL));
    const auto software = version(device.value(KEY_SOFTWARE));
    const auto slave = wholeNumber(device.value(KEY_SLAVE), 0xFF);
    const QJsonValue connection = device.value(KEY_CONNECTION);
    // The order of this table decides which field is named when several are wrong. The connection
    // only has to be a string; an empty one is accepted.
    const std::pair<bool, QString> checks[] = {
        {product.has_value(), KEY_PRODUCT},      {protocol.has_value(), KEY_PROTOCOL},
        {software.has_value(), KEY_SOFTWARE},    {slave.has_value(), KEY_SLAVE},
        {connection.isString(), KEY_CONNECTION},
    };
    for (const auto &[ok, key] : checks) {
        if (!ok) {
            *error = missingField(KEY_DEVICE + QLatin1Char('.') + key);
            return false;
        }
    }
    // The optionals may be dereferenced only after the loop has passed them all. The narrowing
    // casts lose nothing, since wholeNumber() has already limited the product code to 0xFFFF and
    // the slave address to 0xFF.
    file.identity = Identity{static_cast<std::uint16_t>(*product), *protocol, *software,
                             static_cast<std::uint8_t>(*slave), connection.toString()};
    return true;
}

// The reason a parameter's "raw" is refused, or an empty string. `mismatch` is set when the
// bytes are well formed but are not those that the value gives.
QString checkRaw(const QJsonObject &entry, int index, double value,
                 std::optional<RawMismatch> *mismatch)
{
    if (!entry.contains(KEY_RAW))
        return QString(); // the value alone: converted as the window converts a typed one
    const ::units::Unit &unit = getUnit(NAMES[index].first);
    // The pattern takes whole pairs of digits only, so "7" and "7D6" are refused before the length
    // is compared.
    static const QRegularExpression hexDigits(QStringLiteral("^([0-9A-Fa-f]{2})+$"));
    const QString raw = entry.value(KEY_RAW).toString();
    // A parameter of two bytes needs exactly four digits. The message quotes the bytes that the
    // value gives, so the user can copy them into the file.
    if (!entry.value(KEY_RAW).isString() || !hexDigits.match(raw).hasMatch()
        || raw.size() != 2 * int(unit.size()))
        return CalibrationFile::tr("«%1» — это байты параметра в шестнадцатеричном виде, "
                                   "например «%3» (байтов: %2); его можно и убрать")
            .arg(KEY_RAW)
            .arg(unit.size())
            .arg(hex(unit.rawRepresentation(value)));
    // The expected text is made by the same calls that parameterJson uses for writing. Letter case
    // is ignored, so "7d" typed by hand agrees with "7D".
    const QString expected = hex(unit.rawRepresentation(value));
    if (raw.compare(expected, Qt::CaseInsensitive) != 0)
        *mismatch = RawMismatch{NAMES[index].first, value, expected, raw};
    return QString();
}

// The reason one parameter entry is refused, or an empty string; `index` is its place among
// the nine once its address is known.
QString checkParameter(const QJsonObject &entry, int index, double *value,
                       std::optional<RawMismatch> *mismatch)
{
    const ::units::Unit &unit = getUnit(NAMES[index].first);
    // The name repeats what the address already says. Comparing them catches an entry in which
    // only one of the two was changed.
    if (entry.value(KEY_NAME).toString() != QLatin1String(NAMES[index].second))
        return CalibrationFile::tr("имя должно быть «%1»")
            .arg(QString::fromLatin1(NAMES[index].second));
    if (!::units::sameSymbol(entry.value(KEY_UNIT).toString(), QString::fromUtf8(unit.symbol)))
        return CalibrationFile::tr("единица должна быть «%1»").arg(QString::fromUtf8(unit.symbol));
    const QJsonValue number = entry.value(KEY_VALUE);
    const double d = number.toDouble();
    if (!number.isDouble() || !(d >= unit.lowest() && d <= unit.highest())) {
        return CalibrationFile::tr("значение должно быть числом от %1 до %2")
            .arg(unit.str(unit.lowest(), false), unit.str(unit.highest(), false));
    }
    // This comes after the range check, so only a value the unit allows is converted to bytes. A
    // mismatch leaves the reason empty, and the value is still taken.
    const QString reason = checkRaw(entry, index, d, mismatch);
    if (reason.isEmpty())
        *value = d;
    return reason;
}

bool readParameters(const QJsonObject &root, CalibrationFile &file, QString *error)
{
    const QJsonArray entries = root.value(KEY_PARAMETERS).toArray();
    // An absent list counts as empty and is refused here. The exact count, together with the
    // refusal of doubled addresses below, is what proves that no parameter is missing.
    if (entries.size() != PARAM_COUNT) {
        *error = CalibrationFile::tr("В файле должно быть ровно %1 параметров.").arg(PARAM_COUNT);
        return false;
    }
    // An empty optional marks a parameter not met yet, which a plain 0 could not do because 0 may
    // be a real value.
    std::vector<std::optional<double>> values(PARAM_COUNT);
    for (int i = 0; i < entries.size(); ++i) {
        const QJsonObject entry = entries.at(i).toObject();
        const int index = indexOf(entry.value(KEY_ADDRESS).toDouble(-1));
        QString reason;
        double value = 0;
        std::optional<RawMismatch> mismatch;
        // The order matters: a negative index must be caught before it is used to look into
        // values.
        if (index < 0)
            reason = CalibrationFile::tr("нет параметра с адресом «%1»")
                         .arg(entry.value(KEY_ADDRESS).toVariant().toString());
        else if (values[index])
            reason =
                CalibrationFile::tr("адрес %1 встречается дважды").arg(int(NAMES[index].first));
        else
            reason = checkParameter(entry, index, &value, &mismatch);
        // The number shown is the entry's place in the file, counted from 1; a fourth entry with
        // an unknown address is "4 (?)". Name and reason go in through one arg() call, so a "%1"
        // quoted from the file is not taken for a placeholder.
        if (!reason.isEmpty()) {
            *error =
                CalibrationFile::tr("Параметр %1 (%2): %3.")
                    .arg(i + 1)
                    .arg(index < 0 ? QStringLiteral("?") : QString::fromLatin1(NAMES[index].second),
                         reason);
            return false;
        }
        // Stored by the parameter's index and not by i, so the file may list its entries in any
        // order.
        values[index] = value;
        if (mismatch)
            file.rawMismatches.push_back(*mismatch);
    }
    // The mismatches were collected in the order of the file, while the callers are promised
    // address order.
    std::sort(file.rawMismatches.begin(), file.rawMismatches.end(),
              [](const RawMismatch &a, const RawMismatch &b) { return a.address < b.address; });
    file.values.clear();
    for (const std::optional<double> &value : values)
        file.values.push_back(*value); // nine distinct known addresses: every one is there
    return true;
}

} // namespace

QStringList CalibrationFile::mismatchLines(const std::vector<RawMismatch> &mismatches)
{
    // Twelve significant digits show 12.5 as "12.5" and hide the noise of binary fractions far
    // behind the point.
    QStringList lines;
    for (const RawMismatch &m : mismatches)
        lines << tr("%1: значение %2 даёт байты %3, а в «raw» — %4")
                     .arg(parameterName(m.address), QString::number(m.value, 'g', 12), m.valueRaw,
                          m.fileRaw);
    return lines;
}

QString parameterName(ParamAddress address)
{
    // An address that is not in the table gives an empty string.
    for (const auto &[a, name] : NAMES) {
        if (a == address)
            return QString::fromLatin1(name);
    }
    return QString();
}

std::optional<Identity> Identity::fromBlock(const main_data::Block &block, std::uint8_t slaveId,
                                            const QString &connection)
{
    // Turns a register address into an index in the block. It checks nothing itself, so it may be
    // called only after the size test below.
    const auto at = [&block](main_data::Param param) {
        return block[static_cast<std::uint16_t>(param) - main_data::MainData::READ_ADDRESS];
    };
    if (block.size() < main_data::MainData::READ_COUNT)
        return std::nullopt;
    return Identity{at(main_data::Param::ProductCode), at(main_data::Param::ProtocolVersion),
                    at(main_data::Param::SoftwareVersion), slaveId, connection};
}

QByteArray CalibrationFile::toJson() const
{
    QJsonArray parameters;
    // values must hold all nine parameters for the result to be readable again: a shorter list
    // gives a shorter array, which readParameters refuses.
    for (std::size_t i = 0; i < NAMES.size() && i < values.size(); ++i)
        parameters.append(parameterJson(i, values[i]));
    // rawMismatches is left out, as it is a finding about a file that was read and not part of its
    // content.
    const QJsonObject root{
        {KEY_FORMAT, QString::fromLatin1(FORMAT_NAME)},
        {KEY_VERSION, FORMAT_VERSION},
        {KEY_SAVED, isoTimeStr(saved)},
        {KEY_DEVICE, identityJson(identity)},
        {KEY_PARAMETERS, parameters},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<CalibrationFile> CalibrationFile::fromJson(const QByteArray &json, QString *error)
{
    QString reason;
    CalibrationFile file;
    const std::optional<QJsonObject> root = parseDocument(json, &reason);
    // The order is essential: root is dereferenced only once parseDocument has succeeded. The
    // stages write to the local reason without testing it, so the caller may pass a null error. A
    // file filled only in part is dropped.
    if (!root || !readHeader(*root, file, &reason) || !readParameters(*root, file, &reason)) {
        if (error)
            *error = reason;
        return std::nullopt;
    }
    return file;
}

std::optional<CalibrationFile> CalibrationFile::load(const QString &path, QString *error)
{
    QString reason;
    // Reading and parsing share one reason, since parsing starts only if reading succeeded.
    std::optional<QByteArray> json = support::FileRead::read(path, SIZE_LIMIT, &reason);
    std::optional<CalibrationFile> file;
    if (json)
        file = fromJson(*json, &reason);
    if (!file && error)
        *error = reason;
    return file;
}

bool CalibrationFile::save(const QString &path, QString *error) const
{
    // On the disk before it replaces the earlier file: a backup that a power cut could leave
    // empty would be worse than none, because the write it guards goes ahead.
    QString reason;
    if (support::FileSave::save(path, toJson(), &reason))
        return true;
    if (error)
        *error = tr("Не удалось сохранить %1: %2").arg(QDir::toNativeSeparators(path), reason);
    return false;
}

QString CalibrationFile::backupFolder()
{
    // Only forms the path; nothing is created here.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
           + QStringLiteral("/backups");
}

std::optional<QString> CalibrationFile::saveBackup(QString *error) const
{
    // The name depends on saved, so it must be set beforehand. Product 1234, slave 1 and
    // 2024-05-06 07:08:09.010 give "calibration-1234-slave1-20240506-070809-010".
    const QString name = QStringLiteral("calibration-%1-slave%2-%3")
                             .arg(identity.productCode)
                             .arg(identity.slaveId)
                             .arg(saved.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")));
    const std::optional<QString> path =
        support::FileSave::freePath(backupFolder(), name, QStringLiteral(".json"), error);
    // save() runs only if there is a path. Each of the two steps receives the caller's error, so
    // the one that fails can give the reason.
    if (!path || !save(*path, error))
        return std::nullopt;
    return path;
}

} // namespace device::eeprom
