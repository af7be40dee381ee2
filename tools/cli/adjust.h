#pragma once
#include "device/calibration_adjust.h"
#include "modbus/core.h"
#include "tools/cli/block_poller.h"

#include <QObject>
#include <QTextStream>

#include <initializer_list>

namespace modbus {
class AsyncModbus;
} // namespace modbus
namespace device {
class Device;
} // namespace device

namespace cli {

struct Options;

// calibration adjust: the guided adjustment against a reference, on a console. It polls the
// main data with function 3 for the measurements, prints the proposal, writes it unless
// --dry-run, verifies, prints the residuals and ends with the code that says how it went.
class Adjust : public QObject
{
    Q_OBJECT
public:
    Adjust(const Options &options, modbus::AsyncModbus &client, device::Device &device,
           QTextStream &out, QTextStream &err);

    // Expects a connected client; returns the exit code.
    int run();

private:
    using Stage = device::calibration::Adjustment::Stage;
    int runPass();
    void waitFor(std::initializer_list<Stage> stages);
    int refused();
    void printProposal(const device::calibration::Protocol &protocol);
    void printResiduals(const device::calibration::Protocol &protocol);
    void printTable(const QList<QStringList> &rows);
    int ended();
    int exitCode(const device::calibration::Protocol &protocol) const;

    const Options &m_options;
    QTextStream &m_out;
    QTextStream &m_err;
    BlockPoller m_poller;
    device::calibration::Adjustment m_adjustment;
    bool m_json = false; // the protocol on standard output instead of the tables
    modbus::ErrNum m_lastFailure = 0;
};

} // namespace cli
