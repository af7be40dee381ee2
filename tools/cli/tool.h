#pragma once
#include "device/calibration_file.h"
#include "device/eeprom.h"
#include "device/main_data.h"
#include "tools/cli/link.h"
#include "tools/cli/options.h"

#include <QObject>
#include <QTextStream>

class QCoreApplication;

namespace modbus {
class AsyncModbus;
} // namespace modbus
namespace device {
class Device;
} // namespace device
namespace support {
class LogRing;
} // namespace support

namespace cli {

// Runs one command against the device and tells its outcome by the exit code.
class Tool : public QObject
{
    Q_OBJECT
public:
    // Writes the calibration through the device's store, at the address the options give; a
    // support bundle holds the lines of `log`.
    Tool(const Options &options, modbus::AsyncModbus *client, device::Device &device,
         const support::LogRing &log, QTextStream &out, QTextStream &err);

    int run();

private:
    int info();
    void printValues(const device::main_data::Block &block);
    int calibrationRead();
    int calibrationWrite(const device::eeprom::CalibrationFile &file);
    int watch();
    int diag();
    // The calibration file of `calibration write`, or the exit code of refusing it.
    std::optional<device::eeprom::CalibrationFile> loadFile(int *code);
    // Refuses a file of another product or protocol version unless --force.
    bool sameDevice(const device::eeprom::CalibrationFile &file,
                    const device::main_data::Block &block);
    // All of `bytes` after what was printed so far; false, with the reason, when the reader of
    // standard output has gone or it cannot take them.
    bool writeToStandardOutput(const QByteArray &bytes, QString *error);
    device::eeprom::WriteResult writeAndVerify(const std::vector<double> &values);
    int report(const device::eeprom::WriteResult &result);
    QString connection() const;

    const Options &m_options;
    modbus::AsyncModbus *m_client = nullptr;
    device::Device &m_device;
    const support::LogRing &m_log;
    QTextStream &m_out;
    QTextStream &m_err;
    Link m_link;
};

// The whole program: settings, translation, command line, one command. Returns the exit code.
int runProgram(QCoreApplication &application);

} // namespace cli
