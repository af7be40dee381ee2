// rvt52-bench-trends: what the trend window and the recording to CSV cost the whole program,
// looping against the simulator over loopback TCP. Three runs in one process, one after the
// other: the plain window (which collects the trends all the same), the trend window open and
// drawing them, and recording to a CSV file. Prints
// "name: value" lines for rvt52-bench's "trends" group:
//   trends_closed_fc23_per_s      main-data blocks per second, trend window closed
//   trends_open_fc23_per_s        the same with the trend window open
//   recording_fc23_per_s          the same while recording to CSV
//   trends_open_vs_closed_ratio   the second against the first
//   recording_vs_closed_ratio     the third against the first
//   trends_open_gui_us_per_block  CPU time of the window's thread per block, trend window open
//   recording_gui_us_per_block    the same while recording
//   trends_rss_growth_kib         resident memory growth of a shown trend window over a million
//                                 blocks, fed to its history directly, after the first ten
//                                 thousand
#include "gui/mainwindow.h"
#include "gui/trend_window.h"
#include "program_run.h"
#include "support.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>

namespace {

constexpr long RSS_BLOCKS = 1000000;
constexpr long RSS_BASELINE_BLOCK = 10000;
// Blocks four milliseconds apart: a million of them are more than an hour, so every ring of
// the history goes round.
constexpr std::int64_t RSS_STEP_MS = 4;
// Events are handled every so many blocks, so that the window's own redraw timer fires.
constexpr long RSS_EVENTS_EVERY = 2000;

double guiUsPerBlock(const ProgramRun &run)
{
    return run.blocks > 0 ? run.guiCpuSeconds * 1e6 / double(run.blocks) : 0;
}

double ratio(const ProgramRun &run, const ProgramRun &reference)
{
    return reference.rate() > 0 ? run.rate() / reference.rate() : 0;
}

// A shown trend window whose history is fed a million blocks with changing values, its history's
// times ending now, so that its redraws show them.
long trendsRssGrowthKib()
{
    int argc = 1;
    char name[] = "rvt52-bench-trends";
    char *argv[] = {name, nullptr};
    QApplication application(argc, argv);
    gui::TrendHistory history;
    gui::TrendWindow window(history);
    window.show();
    device::main_data::Block block(device::main_data::MainData::READ_COUNT, 0);
    const std::int64_t start = QDateTime::currentMSecsSinceEpoch() - RSS_BLOCKS * RSS_STEP_MS;
    long baseline = -1;
    for (long i = 0; i < RSS_BLOCKS; ++i) {
        for (std::size_t r = 4; r < 14; ++r)
            block[r] = std::uint16_t(i * r);
        history.add(start + i * RSS_STEP_MS, block);
        if (i % RSS_EVENTS_EVERY == 0)
            QCoreApplication::processEvents();
        if (i == RSS_BASELINE_BLOCK)
            baseline = rssKib();
    }
    window.redraw();
    return rssKib() - baseline;
}

} // namespace

int main(int argc, char **argv)
{
    BenchOptions options; // no default simulator: rvt52-bench names it
    BenchCommandLine line;
    line.program = "rvt52-bench-trends";
    line.usage = "Usage: rvt52-bench-trends --sim PATH [--seconds S]\n";
    if (!parseBenchOptions(argc, argv, line, options))
        return 2;
    QTemporaryDir settingsDir;
    if (!prepareProgramProcess(settingsDir))
        return 1;

    Server sim;
    if (!startBenchSimulator(options, line.program, sim))
        return 1;
    ProgramLink link;
    link.tcpPort = sim.port;
    const ProgramRun closed = runProgram(link, options.seconds, false);
    const ProgramRun open = runProgram(link, options.seconds, false, [](QWidget &window) {
        static_cast<MainWindow &>(window).showTrendWindow();
    });
    const QString csv = QDir(settingsDir.path()).filePath(QStringLiteral("bench.csv"));
    const ProgramRun recording = runProgram(link, options.seconds, false, [&csv](QWidget &window) {
        static_cast<MainWindow &>(window).startRecording(csv);
    });
    stopServer(sim);

    std::printf("trends_closed_fc23_per_s: %.6g\n", closed.rate());
    std::printf("trends_open_fc23_per_s: %.6g\n", open.rate());
    std::printf("recording_fc23_per_s: %.6g\n", recording.rate());
    std::printf("trends_open_vs_closed_ratio: %.6g\n", ratio(open, closed));
    std::printf("recording_vs_closed_ratio: %.6g\n", ratio(recording, closed));
    std::printf("trends_open_gui_us_per_block: %.6g\n", guiUsPerBlock(open));
    std::printf("recording_gui_us_per_block: %.6g\n", guiUsPerBlock(recording));
    std::printf("trends_rss_growth_kib: %ld\n", trendsRssGrowthKib());
    return 0;
}
