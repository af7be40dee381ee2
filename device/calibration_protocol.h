#pragma once
#include "device/calibration_file.h"
#include "device/eeprom.h"
#include "device/main_data.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace units {
struct Unit;
} // namespace units

namespace device::calibration {

// The six measuring channels, numbered in the order of their calibrations at 257..262 and of
// their readings at 201..206: Ua, Ub, Uc, then Ia, Ib, Ic.
constexpr int CHANNEL_COUNT = 6;

enum class Quantity { Voltage, Current };

Quantity quantityOf(int channel);
int phaseOf(int channel); // 0 for A, 1 for B, 2 for C
eeprom::ParamAddress calibrationOf(int channel);
main_data::Param readingOf(int channel);
// The unit of the channel's reading (V or A).
const ::units::Unit &readingUnit(int channel);
// "Ua" .. "Ic": the same in every language, as the files and the command line write them.
QString channelName(int channel);
// The channel in the user's language: "Напряжение A", "Ток C".
QString channelTitle(int channel);

// What the user asks for. A channel takes part when it has a reference, in the units the main
// window shows: primary volts and amperes, after the current-transformer rating.
struct Settings
{
    std::array<std::optional<double>, CHANNEL_COUNT> references{};
    double seconds = 5.0;          // averaging time of each measurement
    double tolerancePercent = 1.0; // of reading: judges the result

    bool anyChosen() const;
};

// One channel's readings over one averaging time.
struct Statistics
{
    int count = 0;
    double mean = 0;
    double stddev = 0; // of the population of readings
    double min = 0;
    double max = 0;

    // The standard deviation against the mean, per cent; infinite for a mean of 0.
    double relativeStddevPercent() const;
};

// The proposal for one channel.
enum class Proposal {
    Change,    // its best step is another value: it is written
    Unchanged, // its best step is the value it has: left alone
    Refused,   // outside the unit's range or too far from the old value: left alone, with a hint
};

struct ChannelRecord
{
    int channel = 0;
    double reference = 0;
    Statistics before;
    std::optional<Statistics> after;
    double oldValue = 0; // calibration, per cent
    double newValue = 0; // the old value unless the proposal is Change
    double wanted = 0;   // old × reference ÷ mean, before rounding to the unit's step
    Proposal proposal = Proposal::Unchanged;
    double expectedResidualPercent = 0; // at the new value, from the readings before
    QString hint;                       // why a proposal was refused, and the likely causes
    bool responded = true;              // a written channel's reading moved as the calibration asks

    double errorBeforePercent() const;
    std::optional<double> residualPercent() const; // from the readings after
};

// How a pass ended.
enum class Outcome {
    None,           // not ended yet
    Passed,         // every channel within tolerance
    OutOfTolerance, // verified, but a residual is beyond tolerance
    NotResponding,  // written, but a reading did not move as the calibration asks
    WriteFailed,    // the write did not go through; nothing more was done
    VerifyFailed,   // written, but the readings after it could not be measured
    Cancelled,      // written, and the verification cancelled
    NotWritten,     // measured and proposed only
};

// Everything about one pass, as saved: the device, the time, the references, the readings
// before and after with their statistics, the old and new values, the residuals, the
// tolerance, the verdict and the backup made before the write.
//
//   { "format": "rvt52-calibration-protocol", "version": 1,
//     "started": "2024-05-06T07:08:09.010+03:00", "finished": "...",
//     "device": { "product_code": 52, ... as in a calibration file },
//     "averaging_seconds": 5, "tolerance_percent": 1, "current_transformer": 100,
//     "outcome": "passed", "message": "...", "written": true,
//     "backup": "/path/calibration-....json",
//     "channels": [ { "channel": "Ua", "parameter": "UCalibrationA", "unit": "В",
//                     "reference": 230, "before": { "count": 25, "mean": 227.4, "stddev": 0.1,
//                     "min": 227.2, "max": 227.6 }, "error_before_percent": -1.13,
//                     "old": 100, "new": 101, "proposal": "change", "hint": "",
//                     "expected_residual_percent": -0.13, "after": { ... } or null,
//                     "residual_percent": -0.1 or null, "responded": true,
//                     "passed": true }, ... the chosen channels, Ua to Ic ] }
struct Protocol
{
    static constexpr const char *FORMAT_NAME = "rvt52-calibration-protocol";
    static constexpr int FORMAT_VERSION = 1;

    QDateTime started;
    QDateTime finished;
    eeprom::Identity identity;
    Settings settings;
    double currentTransformer = 0; // A, as the device held it
    std::vector<ChannelRecord> channels;
    Outcome outcome = Outcome::None;
    QString message;      // the ending in words
    bool written = false; // new values went to the device
    QString backupPath;

    // The channel's error as the device now reads: after the write when it was measured again,
    // the error before when nothing was written; none when written and not measured again.
    std::optional<double> residualPercent(const ChannelRecord &record) const;
    bool passed(const ChannelRecord &record) const;
    QByteArray toJson() const;
    // Saved whole or not at all, as a calibration file is.
    bool save(const QString &path, QString *error) const;
    // A new file in the protocol folder, named by product code, slave address and time.
    std::optional<QString> saveInFolder(QString *error) const;
    // "protocols" in the application's data folder.
    static QString folder();
};

// The words for proposals and outcomes.
class ProtocolWords
{
    Q_DECLARE_TR_FUNCTIONS(device::calibration::ProtocolWords)
public:
    static QString proposal(Proposal proposal);
    // `written`: new values went to the device.
    static QString outcome(Outcome outcome, bool written);
    // "в допуске", "вне допуска", "не отвечает".
    static QString verdict(const Protocol &protocol, const ChannelRecord &record);
    // "+1.25", "-0.40", "0.00": the sign tells which way the reading is off.
    static QString signedPercent(double value);
    // A mean of many readings, with a decimal more than a block's, and the unit.
    static QString mean(int channel, double value);
    static QString reference(const ChannelRecord &record);
    static QString calibration(double value);
};

} // namespace device::calibration
