// rvt52-bench-calibration: one pass of the guided adjustment of the six phase calibrations, on
// the model floor as the window and rvt52-cli run it (client, worker, device with its main-data
// loop, the adjustment), against the simulator with a steady 230 V / 100 A source and each
// channel's own gain error, drawn from ±8 % with a fixed seed. Once over TCP, once over RTU at
// 115200 baud 8E1 on a pseudo-terminal to a simulator answering at that line's speed. Prints
// "name: value" lines for rvt52-bench's "calibration" group, per transport (tcp_..., rtu_...)
// and, without a prefix, the worse of the two:
//   adjust_residual_max_percent   the largest residual error of the six after one pass; half of
//                                 one 1 % step is the best the step allows
//   adjust_seconds                wall time of the pass at 5 s averaging: two averagings, one
//                                 write with its backup and read-back, one settling
//   adjust_extra_requests         requests other than the polling loop's while measuring
//   ..._adjust_polled_exchanges   the polling loop's own meanwhile (that the count sees them)
#include "device/calibration_adjust.h"
#include "device/device.h"
#include "device/main_data.h"
#include "modbus/async_modbus.h"
#include "modbus/exchange_log.h"
#include "modbus/link_statistics.h"
#include "support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>

namespace {

using device::calibration::Adjustment;
using Stage = device::calibration::Adjustment::Stage;

constexpr double AVERAGING_SECONDS = 5.0;
constexpr std::uint32_t GAIN_SEED = 52;
constexpr double GAIN_SPREAD_PERCENT = 8.0;
constexpr int WAIT_MS = 60000;

struct PassFigures
{
    double residualMaxPercent = 0;
    double seconds = 0;
    long extraRequests = 0;
    long polled = 0; // the loop's exchanges while measuring: the counter saw them
    bool passed = false;
};

void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

// "Ua:+3.21,Ub:-7.90,...": the channels' errors, the same every run.
QString gainErrors()
{
    std::mt19937 random(GAIN_SEED);
    std::uniform_real_distribution<double> error(-GAIN_SPREAD_PERCENT, GAIN_SPREAD_PERCENT);
    QStringList parts;
    for (int ch = 0; ch < device::calibration::CHANNEL_COUNT; ++ch)
        parts << QStringLiteral("%1:%2")
                     .arg(device::calibration::channelName(ch))
                     .arg(QString::asprintf("%+.2f", error(random)));
    return parts.join(QLatin1Char(','));
}

// The simulator with live noise (not frozen, as the other benches have it), ready once it has
// printed its ready line; the TCP port from that line.
bool startSource(QProcess &sim, const QString &program, const QStringList &transport, int *port)
{
    sim.setProgram(program);
    sim.setArguments(transport
                     + QStringList{"--source", "230,100", "--gain-error", gainErrors(), "--seed",
                                   QString::number(GAIN_SEED)});
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start();
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000))
        return false;
    const QString line = QString::fromLocal8Bit(sim.readLine()).trimmed();
    *port = line.section(QLatin1Char(':'), -1).toInt();
    return line.startsWith(QLatin1String("listening on "));
}

bool waitFor(const std::function<bool()> &condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < WAIT_MS) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return condition();
}

// Every exchange the worker performs while a measurement runs; the loop's own are function 23.
class RequestCounter : public QObject
{
public:
    RequestCounter(modbus::ExchangeLog &log, const Adjustment &adjustment) : m_log(log)
    {
        connect(&adjustment, &Adjustment::stageChanged, this, [this](Stage stage) {
            take();
            m_log.setCapturing(stage == Stage::Measuring || stage == Stage::Verifying);
        });
        // Taken often: the log keeps a bounded number of records.
        connect(&m_timer, &QTimer::timeout, this, &RequestCounter::take);
        m_timer.start(100);
    }
    long extra() const { return m_extra; }
    long polled() const { return m_polled; }

private:
    void take()
    {
        for (const modbus::ExchangeRecord &r : m_log.takeCaptured())
            ++(r.functionCode == 23 ? m_polled : m_extra);
    }

    modbus::ExchangeLog &m_log;
    QTimer m_timer;
    long m_extra = 0;
    long m_polled = 0;
};

PassFigures runPass(modbus::AsyncModbus &client, device::Device &device)
{
    PassFigures figures;
    Adjustment adjustment(*device.eeprom(), client);
    device::main_data::MainData *data = device.mainData();
    QObject::connect(data, &device::main_data::MainData::updated, &adjustment,
                     [&] { adjustment.takeBlock(data->block()); });
    RequestCounter counter(client.linkStatistics()->exchangeLog(), adjustment);
    device::calibration::Settings settings;
    for (int ch = 0; ch < device::calibration::CHANNEL_COUNT; ++ch)
        settings.references[ch] = ch < 3 ? 230.0 : 100.0;
    settings.seconds = AVERAGING_SECONDS;
    QElapsedTimer clock;
    clock.start();
    if (!adjustment.start(settings)
        || !waitFor([&] { return adjustment.stage() == Stage::Proposed; }))
        return figures;
    adjustment.confirm();
    if (!waitFor([&] { return adjustment.stage() == Stage::Ended; }))
        return figures;
    figures.seconds = double(clock.nsecsElapsed()) / 1e9;
    const device::calibration::Protocol &protocol = adjustment.protocol();
    for (const device::calibration::ChannelRecord &r : protocol.channels)
        figures.residualMaxPercent = std::max(
            figures.residualMaxPercent, std::fabs(protocol.residualPercent(r).value_or(100.0)));
    figures.extraRequests = counter.extra();
    figures.polled = counter.polled();
    figures.passed = protocol.outcome == device::calibration::Outcome::Passed;
    return figures;
}

// One transport: a simulator of its own, the client connected to it, one pass.
PassFigures measure(const QString &simulator, const QStringList &transport,
                    modbus::Settings settings)
{
    QProcess sim;
    int port = 0;
    PassFigures figures;
    if (!startSource(sim, simulator, transport, &port)) {
        std::fprintf(stderr, "rvt52-bench-calibration: the simulator did not start\n");
        return figures;
    }
    if (settings.connectionType == modbus::ConnectionType::Tcp)
        settings.tcpPort = port;
    // Made and destroyed in this order: the client joins its worker before the device, whose
    // transactions the worker may still point to, goes.
    auto client = std::make_unique<modbus::AsyncModbus>();
    auto device = std::make_unique<device::Device>();
    device->setClient(client.get());
    client->createConnection(settings);
    if (waitFor([&] { return !device->mainData()->block().empty(); }))
        figures = runPass(*client, *device);
    else
        std::fprintf(stderr, "rvt52-bench-calibration: no block from the simulator\n");
    client.reset();
    device.reset();
    sim.terminate();
    sim.waitForFinished(5000);
    return figures;
}

void print(const char *prefix, const PassFigures &f)
{
    std::printf("%sadjust_residual_max_percent: %.6g\n", prefix, f.residualMaxPercent);
    std::printf("%sadjust_seconds: %.6g\n", prefix, f.seconds);
    std::printf("%sadjust_extra_requests: %ld\n", prefix, f.extraRequests);
    if (*prefix != '\0')
        std::printf("%sadjust_polled_exchanges: %ld\n", prefix, f.polled);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    BenchOptions options; // no default simulator: rvt52-bench names it
    BenchCommandLine line;
    line.program = "rvt52-bench-calibration";
    line.usage = "Usage: rvt52-bench-calibration --sim PATH [--seconds S]\n";
    if (!parseBenchOptions(argc, argv, line, options))
        return 2;
    QCoreApplication application(argc, argv);
    qInstallMessageHandler(dropMessage);
    // The settings, the backups and the protocols of the pass go to a folder of the bench's.
    QTemporaryDir dir;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toLocal8Bit());
    const QString simulator = QString::fromStdString(options.simulator);

    modbus::Settings tcp = modbus::AsyncModbus::defaultSettings();
    tcp.connectionType = modbus::ConnectionType::Tcp;
    tcp.tcpAddress = "127.0.0.1";
    const PassFigures overTcp = measure(simulator, {"--tcp", "127.0.0.1:0"}, tcp);
    print("tcp_", overTcp);

    const QString link = dir.filePath(QStringLiteral("line"));
    modbus::Settings rtu = modbus::AsyncModbus::defaultSettings();
    rtu.connectionType = modbus::ConnectionType::Rtu;
    rtu.serialPort = link.toStdString();
    const PassFigures overRtu =
        measure(simulator, {"--pty", link, "--line-rate", "--baud", "115200"}, rtu);
    print("rtu_", overRtu);

    PassFigures worst;
    worst.residualMaxPercent = std::max(overTcp.residualMaxPercent, overRtu.residualMaxPercent);
    worst.seconds = std::max(overTcp.seconds, overRtu.seconds);
    worst.extraRequests = std::max(overTcp.extraRequests, overRtu.extraRequests);
    print("", worst);
    return overTcp.passed && overRtu.passed ? 0 : 1;
}
