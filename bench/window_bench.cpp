// rvt52-bench-window: the whole program, main window included, looping against the simulator.
// Prints "name: value" lines for rvt52-bench's "window" group:
//   window_raw_fc23_per_s  a bare libmodbus loop against the same simulator, measured first
//   window_fc23_per_s      main-data blocks the program shows per second
//   window_vs_raw_ratio    the two above, divided
//   ui_timer_lag_p99_ms    how late a 10 ms timer of the window's thread fires, 99th percentile
#include "app/application.h"
#include "device/core.h"
#include "device/main_data.h"
#include "support.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <modbus.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct WindowRun
{
    long blocks = 0;
    double seconds = 0;
    std::vector<double> lagsMs;
};

// One pass of the program's own restart loop, pointed at the simulator through its settings
// file, as ./scripts/run does it. Waits for the first block, then counts for the given time.
WindowRun windowLoop(int port, double seconds)
{
    WindowRun run;
    {
        QSettings settings;
        settings.beginGroup(QStringLiteral("communication"));
        settings.setValue(QStringLiteral("tcp_address"), QStringLiteral("127.0.0.1"));
        settings.setValue(QStringLiteral("tcp_port"), port);
        settings.setValue(QStringLiteral("connection_type"), 0);
    }
    char name[] = "rvt52";
    char *argv[] = {name, nullptr};
    int argc = 1;
    QElapsedTimer counting; // valid from the first block on
    QElapsedTimer sinceArmed;
    constexpr int LAG_PERIOD_MS = 10;
    app::runRestartLoop(argc, argv, [&](app::Application &application, QWidget &) {
        // Armed anew at every timeout, so each sample is the lateness of one 10 ms wait alone,
        // not made up for by the next one as a repeating timer's schedule would.
        auto *lag = new QTimer(&application);
        lag->setTimerType(Qt::PreciseTimer);
        lag->setSingleShot(true);
        lag->setInterval(LAG_PERIOD_MS);
        QObject::connect(lag, &QTimer::timeout, &application, [&, lag] {
            const double waited = double(sinceArmed.nsecsElapsed()) / 1e6;
            run.lagsMs.push_back(std::max(0.0, waited - LAG_PERIOD_MS));
            sinceArmed.start();
            lag->start();
        });

        QObject::connect(device::main_data::mainData(), &device::main_data::MainData::updated,
                         &application, [&, lag] {
                             if (counting.isValid()) {
                                 ++run.blocks;
                                 return;
                             }
                             // The first block: the connection stands, measuring starts.
                             counting.start();
                             sinceArmed.start();
                             lag->start();
                             QTimer::singleShot(int(seconds * 1000), lag, [&] {
                                 // The timer itself may fire late: count over the time
                                 // that really passed.
                                 run.seconds = double(counting.nsecsElapsed()) / 1e9;
                                 QCoreApplication::exit(0);
                             });
                         });
        // Never waits for ever: no first block within ten seconds ends the pass.
        QTimer::singleShot(10000, &application, [&] {
            if (!counting.isValid())
                QCoreApplication::exit(3);
        });
    });
    return run;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t at =
        std::min(values.size() - 1, std::size_t(std::ceil(p * values.size())) - 1);
    return values[at];
}

} // namespace

int main(int argc, char **argv)
{
    BenchOptions options; // no default simulator: rvt52-bench names it
    BenchCommandLine line;
    line.program = "rvt52-bench-window";
    line.usage = "Usage: rvt52-bench-window --sim PATH [--seconds S]\n";
    if (!parseBenchOptions(argc, argv, line, options))
        return 2;
    ::signal(SIGPIPE, SIG_IGN);
    // No screen needed, and never the user's own settings file.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir settingsDir;
    if (!settingsDir.isValid())
        return 1;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    // The program's own debug lines would cost more than what is measured.
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.info=false");

    Server sim = startSimulator(options.simulator);
    if (sim.port == 0) {
        stopServer(sim);
        return 1;
    }
    const RawRun raw = rawFc23Loop(sim.port, options.seconds);
    const WindowRun run = windowLoop(sim.port, options.seconds);
    stopServer(sim);

    const double rawRate = raw.rate();
    const double windowRate = run.seconds > 0 ? double(run.blocks) / run.seconds : 0;
    std::printf("window_raw_fc23_per_s: %.6g\n", rawRate);
    std::printf("window_fc23_per_s: %.6g\n", windowRate);
    std::printf("window_vs_raw_ratio: %.6g\n", rawRate > 0 ? windowRate / rawRate : 0);
    std::printf("ui_timer_lag_p99_ms: %.6g\n", percentile(run.lagsMs, 0.99));
    return 0;
}
