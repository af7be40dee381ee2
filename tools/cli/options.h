#pragma once
#include "device/calibration_protocol.h"
#include "device/row_pacer.h"
#include "modbus/core.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace cli {

// What the process ends with; scripts tell the failure classes apart by it. No underlying type:
// lupdate would lose the classes below and file their texts under the wrong context.
enum ExitCode {
    EXIT_DONE = 0,
    EXIT_DEVICE = 1, // the device, the link or a file could not be used
    EXIT_USAGE = 2,  // the command line, or a calibration file refused before anything was sent
    EXIT_VERIFICATION = 3, // a write was confirmed but the device does not hold what was written
    // calibration adjust: written and verified, but a residual is beyond tolerance or the
    // device did not respond as expected (with --dry-run: a channel is beyond tolerance)
    EXIT_ADJUST_RESIDUAL = 4,
};

enum class Command {
    Info,
    CalibrationRead,
    CalibrationWrite,
    CalibrationAdjust,
    Watch,
    Diag,
    Scan,
};

// What `scan` tries: empty lists mean every standard rate, every parity, addresses 1-247.
struct ScanOptions
{
    std::vector<std::uint8_t> slaves;
    std::vector<std::int32_t> bauds;
    std::vector<char> parities;
    bool first = false;
    std::optional<int> extraLatencyMs;
};

struct Options
{
    Command command = Command::Info;
    modbus::Settings settings; // the stored ones with the command line's changes
    std::uint8_t slaveId = 1;
    QString file; // calibration write FILE
    // calibration read/adjust -o FILE (empty or "-": standard output), diag -o FILE ("-":
    // standard output)
    QString output;
    QString csv; // watch --csv FILE
    std::optional<double> seconds;
    // watch: one row per interval, its last block; RowPacer::EVERY_BLOCK every block
    int intervalMs = device::main_data::RowPacer::DEFAULT_INTERVAL_MS;
    bool force = false;
    bool json = false;
    ScanOptions scan;
    // calibration adjust: the references, averaging time and tolerance; --dry-run
    device::calibration::Settings adjust;
    bool dryRun = false;
};

// The result of reading the command line: options to run with, or a text to print and the code
// to end with (the help on standard output with 0, a usage error on standard error with 2).
struct ParseResult
{
    std::optional<Options> options;
    QString text;
    int exitCode = EXIT_DONE;
};

// The locale that a value of --lang names ("en" gives "en_US", "ru" "ru_RU"); nothing for any
// other value.
std::optional<QString> languageOf(const QString &value);
// The value of --lang on a command line, found before the command line is read, so that the
// help and the complaints about the rest come in that language; empty when not given.
QString languageArgument(const QStringList &arguments);

class OptionParser
{
    Q_DECLARE_TR_FUNCTIONS(cli::OptionParser)
public:
    // `stored` and `storedSlaveId` are the user's settings, which every option overrides.
    static ParseResult parse(const QStringList &arguments, const modbus::Settings &stored,
                             std::uint8_t storedSlaveId);
};

} // namespace cli
