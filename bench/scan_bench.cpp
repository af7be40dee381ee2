// rvt52-bench-scan: the bus scan as a user runs it, rvt52-cli scan over a full range of
// addresses against a simulator with devices at 3 and 200. Prints "name: value" lines for
// rvt52-bench's "scan" group:
//   scan_rtu_one_setting_s  addresses 1-247 at 115200 baud 8E1 on a pseudo-terminal, to a
//                           simulator answering at that line's speed: the tool's run, start to end
//   scan_rtu_limit_s        247 probes that each wait the probe's time-out: the request's and the
//                           answer's time on the wire and the 20 ms turnaround margin
//   scan_rtu_ratio          the limit against the measured run: how little the scan adds
//   scan_found_correct      1 when both scans found exactly the simulator's two devices, at the
//                           setting they answer at, else 0
//   scan_tcp_247_s          unit ids 1-247 over TCP, start to end
#include "device/scan_plan.h"
#include "support.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace {

const std::vector<std::string> DEVICES{"--slaves", "3,200"};
const QStringList EXPECTED{"3 115200 8E1", "200 115200 8E1"};
const QStringList EXPECTED_TCP{"3 TCP", "200 TCP"};

struct ScanRun
{
    double seconds = 0;
    QStringList found; // "address line"
};

// The tool with a settings folder of its own, so that nothing of the user's settings counts.
ScanRun runCli(const QTemporaryDir &home, const QStringList &arguments)
{
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    cli.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    cli.start(QStringLiteral(RVT52_CLI_PATH),
              arguments + QStringList{"scan", "--slaves", "1-247", "--json"});
    ScanRun run;
    if (!cli.waitForFinished(600000))
        return run;
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    const QJsonObject result = QJsonDocument::fromJson(cli.readAllStandardOutput()).object();
    for (const QJsonValue &device : result.value(QStringLiteral("devices")).toArray()) {
        const QJsonObject d = device.toObject();
        run.found << QStringLiteral("%1 %2")
                         .arg(d.value(QStringLiteral("slave_id")).toInt())
                         .arg(d.contains(QStringLiteral("line"))
                                  ? d.value(QStringLiteral("line")).toString()
                                  : QStringLiteral("TCP"));
    }
    return run;
}

double rtuLimitSeconds()
{
    const auto probe = device::scan::probeTimeout(device::scan::Question::Identity,
                                                  device::scan::LineSetting{115200, 'E', 1},
                                                  device::scan::Timing{});
    return 247 * std::chrono::duration<double>(probe).count();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    BenchOptions options; // no default simulator: rvt52-bench names it
    BenchCommandLine line;
    line.program = "rvt52-bench-scan";
    line.usage = "Usage: rvt52-bench-scan --sim PATH [--seconds S]\n";
    if (!parseBenchOptions(argc, argv, line, options))
        return 2;
    QTemporaryDir home;
    const std::string link = home.filePath(QStringLiteral("line")).toStdString();

    Server sim;
    std::vector<std::string> rtu = DEVICES;
    rtu.insert(rtu.end(), {"--line-rate", "--baud", "115200"});
    if (!startPtySimulator(sim, options.simulator, link, rtu)) {
        std::fprintf(stderr, "rvt52-bench-scan: the simulator did not start\n");
        stopServer(sim);
        return 1;
    }
    const ScanRun rtuRun =
        runCli(home, {"--rtu", QString::fromStdString(link), "--bauds", "115200", "--parity", "E"});
    stopServer(sim);

    sim = startSimulator(options.simulator, DEVICES);
    if (sim.port == 0) {
        std::fprintf(stderr, "rvt52-bench-scan: the simulator did not start\n");
        stopServer(sim);
        return 1;
    }
    const ScanRun tcpRun = runCli(home, {"--tcp", QStringLiteral("127.0.0.1:%1").arg(sim.port)});
    stopServer(sim);

    const double limit = rtuLimitSeconds();
    const bool correct = rtuRun.found == EXPECTED && tcpRun.found == EXPECTED_TCP;
    std::printf("scan_rtu_one_setting_s: %.6g\n", rtuRun.seconds);
    std::printf("scan_rtu_limit_s: %.6g\n", limit);
    std::printf("scan_rtu_ratio: %.6g\n", rtuRun.seconds > 0 ? limit / rtuRun.seconds : 0);
    std::printf("scan_found_correct: %d\n", correct ? 1 : 0);
    std::printf("scan_tcp_247_s: %.6g\n", tcpRun.seconds);
    return correct ? 0 : 1;
}
