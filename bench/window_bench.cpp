// rvt52-bench-window: the whole program, main window included, looping against the simulator.
// Prints "name: value" lines for rvt52-bench's "window" group:
//   window_raw_fc23_per_s  a bare libmodbus loop against the same simulator, measured first
//   window_fc23_per_s      main-data blocks the program shows per second
//   window_vs_raw_ratio    the two above, divided
//   ui_timer_lag_p99_ms    how late a 10 ms timer of the window's thread fires, 99th percentile
//   gui_us_per_block       CPU time of the window's thread per block drawn, microseconds
//   window_monitor_fc23_per_s     window_fc23_per_s with the traffic monitor open and showing
//   monitor_open_vs_closed_ratio  the two above, divided
//   gui_us_per_block_monitor      gui_us_per_block with the monitor open
#include "gui/mainwindow.h"
#include "program_run.h"
#include "support.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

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
    QTemporaryDir settingsDir;
    if (!prepareProgramProcess(settingsDir))
        return 1;

    Server sim;
    if (!startBenchSimulator(options, line.program, sim))
        return 1;
    const RawRun raw = rawFc23Loop(sim.port, options.seconds);
    ProgramLink link;
    link.tcpPort = sim.port;
    const ProgramRun run = runProgram(link, options.seconds, true);
    const ProgramRun monitored = runProgram(link, options.seconds, false, [](QWidget &window) {
        static_cast<MainWindow &>(window).showTrafficMonitor();
    });
    stopServer(sim);

    const double rawRate = raw.rate();
    const double windowRate = run.rate();
    std::printf("window_raw_fc23_per_s: %.6g\n", rawRate);
    std::printf("window_fc23_per_s: %.6g\n", windowRate);
    std::printf("window_vs_raw_ratio: %.6g\n", rawRate > 0 ? windowRate / rawRate : 0);
    std::printf("ui_timer_lag_p99_ms: %.6g\n", percentile(run.lagsMs, 0.99));
    std::printf("gui_us_per_block: %.6g\n",
                run.blocks > 0 ? run.guiCpuSeconds * 1e6 / double(run.blocks) : 0);
    const double monitoredRate = monitored.rate();
    std::printf("window_monitor_fc23_per_s: %.6g\n", monitoredRate);
    std::printf("monitor_open_vs_closed_ratio: %.6g\n",
                windowRate > 0 ? monitoredRate / windowRate : 0);
    std::printf("gui_us_per_block_monitor: %.6g\n",
                monitored.blocks > 0 ? monitored.guiCpuSeconds * 1e6 / double(monitored.blocks)
                                     : 0);
    return 0;
}
