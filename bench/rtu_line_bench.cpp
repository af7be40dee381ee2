// rvt52-bench-rtu-line: the whole program, main window included, on the device's own link: RTU
// at 115200 baud, 8E1, over a pseudo-terminal to a simulator that answers at that line's speed.
// Prints "name: value" lines for rvt52-bench's "rtu_line" group:
//   rtu_line_fc23_per_s         main-data blocks the program shows per second
//   rtu_line_limit_fc23_per_s   what the line carries: request, answer, 3.5 characters of
//                               silence after each
//   rtu_line_raw_fc23_per_s     a bare libmodbus loop keeping the same silence
//   rtu_line_ratio              the program against the line's limit
//   rtu_line_vs_raw_ratio       the program against the bare loop
//   rtu_line_cpu_percent        the program's CPU time against the wall time, per cent
//   rtu_line_gui_us_per_block   CPU time of the window's thread per block drawn, microseconds:
//                               at the line's pace each block is painted on its own
#include "modbus/framing.h"
#include "program_run.h"
#include "support.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

namespace fr = modbus::framing;

// The CPU share is a mean over at least this long, whatever --seconds says.
constexpr double LEAST_SECONDS = 10;
constexpr unsigned BAUD = 115200;

// Function 23 of the main data: the request [slave, 23, read address and count, write address
// and count, byte count, 2 words, CRC] and the answer [slave, 23, byte count, 19 words, CRC].
constexpr double REQUEST_BYTES = 1 + 10 + 2 * 2 + 2;
constexpr double ANSWER_BYTES = 1 + 2 + 19 * 2 + 2;

double lineLimit()
{
    fr::SerialFormat line;
    line.baud = BAUD;
    line.parity = 'E';
    const double characters = REQUEST_BYTES + ANSWER_BYTES + 2 * fr::RTU_SILENCE_CHARACTERS;
    return 1e9 / double(fr::lineTime(line, characters).count());
}

// A simulator of its own for each run: a pseudo-terminal that a client has left at even parity
// may refuse the same setting again.
bool startLine(Server &sim, const std::string &simulator, const std::string &link)
{
    if (startPtySimulator(sim, simulator, link, {"--line-rate", "--baud", std::to_string(BAUD)}))
        return true;
    std::fprintf(stderr, "rvt52-bench-rtu-line: the simulator did not start\n");
    stopServer(sim);
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    BenchOptions options; // no default simulator: rvt52-bench names it
    BenchCommandLine line;
    line.program = "rvt52-bench-rtu-line";
    line.usage = "Usage: rvt52-bench-rtu-line --sim PATH [--seconds S]\n";
    if (!parseBenchOptions(argc, argv, line, options))
        return 2;
    const double seconds = std::max(options.seconds, LEAST_SECONDS);
    QTemporaryDir dir;
    if (!prepareProgramProcess(dir))
        return 1;
    const std::string link = dir.filePath(QStringLiteral("line")).toStdString();

    Server sim;
    if (!startLine(sim, options.simulator, link))
        return 1;
    const RawRun raw = rawRtuFc23Loop(link, seconds);
    stopServer(sim);

    if (!startLine(sim, options.simulator, link))
        return 1;
    ProgramLink programLink;
    programLink.serialDevice = link;
    const ProgramRun run = runProgram(programLink, seconds, false);
    stopServer(sim);

    const double limit = lineLimit();
    const double rate = run.rate();
    const double rawRate = raw.rate();
    std::printf("rtu_line_fc23_per_s: %.6g\n", rate);
    std::printf("rtu_line_limit_fc23_per_s: %.6g\n", limit);
    std::printf("rtu_line_raw_fc23_per_s: %.6g\n", rawRate);
    std::printf("rtu_line_ratio: %.6g\n", rate / limit);
    std::printf("rtu_line_vs_raw_ratio: %.6g\n", rawRate > 0 ? rate / rawRate : 0);
    std::printf("rtu_line_cpu_percent: %.6g\n",
                run.seconds > 0 ? run.cpuSeconds * 100 / run.seconds : 0);
    std::printf("rtu_line_gui_us_per_block: %.6g\n",
                run.blocks > 0 ? run.guiCpuSeconds * 1e6 / double(run.blocks) : 0);
    return run.blocks > 0 && raw.exchanges > 0 ? 0 : 1;
}
