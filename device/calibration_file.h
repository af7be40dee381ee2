#pragma once
#include "device/eeprom.h"
#include "device/main_data.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace device::eeprom {

// The parameter's name in the files, the store's own: "UCalibrationA", ..., "ITransformer".
QString parameterName(ParamAddress address);

// The device a set of calibration values came from, as its main-data block names it.
struct Identity
{
    std::uint16_t productCode = 0;
    std::uint16_t protocolVersion = 0; // high byte major, low byte minor
    std::uint16_t softwareVersion = 0; // high byte major, low byte minor
    std::uint8_t slaveId = 0;
    QString connection; // "TCP host:port" or "RTU port"

    // Registers 197..199 of a block; nullopt for a block that is too short (none read yet).
    static std::optional<Identity> fromBlock(const main_data::Block &block, std::uint8_t slaveId,
                                             const QString &connection);

    // Whether values saved from one device may go to the other without asking: the same product
    // code and protocol version. The address, the connection and the software may differ.
    bool sameProduct(const Identity &other) const
    {
        return productCode == other.productCode && protocolVersion == other.protocolVersion;
    }
};

// The identity as the files write it: product code, versions, slave address, connection.
QJsonObject identityJson(const Identity &identity);

// A parameter whose "raw" says other bytes than its "value" gives: the file was edited in one
// place only. Which one was meant only the user can say.
struct RawMismatch
{
    ParamAddress address;
    double value;     // the file's value, which the parameter then holds
    QString valueRaw; // the bytes the value gives, in hexadecimal
    QString fileRaw;  // the file's "raw", as written there
};

// The nine calibration parameters with the device they belong to, as one JSON document:
//
//   { "format": "rvt52-calibration", "version": 1, "saved": "2024-05-06T07:08:09.010+03:00",
//     "device": { "product_code": 1234, "protocol_version": "1.10", "software_version": "2.3",
//                 "slave_id": 1, "connection": "TCP 127.0.0.1:502" },
//     "parameters": [ { "address": 257, "name": "UCalibrationA", "unit": "%", "value": 100,
//                       "raw": "64" }, ... nine in address order ... ] }
//
// "raw" is the parameter's bytes as the device stores them (little-endian), in hexadecimal. It
// may be left out of a file written by hand: the value is what counts, and "raw" only confirms
// it. The unit may be written with Latin look-alikes ("A" for "А").
class CalibrationFile
{
    Q_DECLARE_TR_FUNCTIONS(device::eeprom::CalibrationFile)
public:
    static constexpr const char *FORMAT_NAME = "rvt52-calibration";
    static constexpr int FORMAT_VERSION = 1;

    QDateTime saved;
    Identity identity;
    std::vector<double> values; // the nine parameters in address order
    // Read from a file: the parameters whose "raw" disagrees with their value, in address order.
    // The values above are the file's values; whoever loads the file asks whether to take them.
    std::vector<RawMismatch> rawMismatches;

    // Far above the few kilobytes of any file this program writes; a file read is never larger.
    static constexpr qint64 SIZE_LIMIT = 1024 * 1024;

    QByteArray toJson() const;
    // Saves the file as support::FileSave does: a regular file whole or not at all (its earlier
    // content stays), a FIFO or character device written directly, a folder refused.
    bool save(const QString &path, QString *error) const;
    // Reads and checks a file: a regular file of at most SIZE_LIMIT bytes, then fromJson().
    // nullopt, with the reason in `error`, for any other.
    static std::optional<CalibrationFile> load(const QString &path, QString *error);
    // Saves the file as a new backup in the backup folder; the name holds the product code, the
    // slave address and the time. The path of the backup, or nullopt with the reason.
    std::optional<QString> saveBackup(QString *error) const;
    // "backups" in the application's data folder.
    static QString backupFolder();
    // A file that is not valid JSON, of another format or version, or holds a parameter that is
    // missing, doubled, of another unit, outside its unit's range or with a "raw" that is not
    // its unit's number of bytes is refused: nullopt, and `error` names the line or the
    // parameter. A "raw" that disagrees with the value is not refused: see rawMismatches.
    static std::optional<CalibrationFile> fromJson(const QByteArray &json, QString *error);
    // One mismatch per line: "UFilter: значение 12.5 даёт байты 7D, а в «raw» — 7B".
    static QStringList mismatchLines(const std::vector<RawMismatch> &mismatches);
};

} // namespace device::eeprom
