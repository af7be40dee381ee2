#pragma once
// The whole program, main window included, as the bench programs run it: one pass of its own
// restart loop, pointed at the simulator through its settings file.
#include <string>
#include <vector>

class QTemporaryDir;

// Where the program connects: a TCP port of 127.0.0.1, or a serial device at the program's own
// line settings (115200 baud, 8E1).
struct ProgramLink
{
    int tcpPort = 0;
    std::string serialDevice; // used when not empty
};

struct ProgramRun
{
    long blocks = 0;            // main-data blocks the window drew
    double seconds = 0;         // wall time they took, from the first block on
    double cpuSeconds = 0;      // CPU time of the whole program (every thread) over that time
    double guiCpuSeconds = 0;   // CPU time of the GUI thread alone
    std::vector<double> lagsMs; // lateness of a 10 ms timer of the GUI thread, when asked for
    double rate() const { return seconds > 0 ? double(blocks) / seconds : 0; }
};

// Waits for the first block, then counts for `seconds`. The timer that measures the GUI
// thread's lag wakes that thread a hundred times a second, so it runs only when asked for.
// With `monitorOpen` the traffic monitor is shown the whole time, capturing every exchange.
ProgramRun runProgram(const ProgramLink &link, double seconds, bool measureLag,
                      bool monitorOpen = false);

// Readies this process to run the program: SIGPIPE ignored, no screen, the settings in `dir`
// (never the user's own file), and none of the program's debug lines, which would cost more than
// what is measured. False when the folder could not be made.
bool prepareProgramProcess(const QTemporaryDir &dir);
