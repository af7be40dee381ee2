#pragma once
// What every bench program shares: the simulator as a child process, and the main-data
// exchange without the program, the reference every ratio of the bench is taken against.
// Plain C++ on libmodbus and POSIX.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

// The two options every bench program takes.
struct BenchOptions
{
    std::string simulator; // --sim PATH; preset to the default, if the program has one
    double seconds = 3.0;  // --seconds S: per measured loop, above 0 and at most 60
};

// What a bench program takes beyond --sim and --seconds.
struct BenchCommandLine
{
    std::string program; // names the program in complaints
    std::string usage;   // printed on a command line it cannot run with
    std::map<std::string, std::function<void(const char *value)>> values; // "--name VALUE"
    std::map<std::string, std::function<void()>> flags;                   // "--name"
    std::function<void(const std::string &word)> words; // arguments without '-'; null: refused
};

// Parses the command line into `options` and through `line`. False, with the usage or the
// complaint on stderr, when the program cannot run with it (no --sim and no default included).
bool parseBenchOptions(int argc, char **argv, const BenchCommandLine &line, BenchOptions &options);

// A child process serving Modbus TCP on 127.0.0.1, or RTU on a pseudo-terminal.
struct Server
{
    pid_t pid = -1;
    int port = 0;          // TCP: 0 when it did not start
    std::string readyLine; // the first line it printed; empty when it did not start
};

// Starts rvt52-sim with frozen values on a free port of 127.0.0.1 and reads the port from the
// ready line it prints ("listening on 127.0.0.1:PORT").
Server startSimulator(const std::string &path, const std::vector<std::string> &extra = {});
// Starts rvt52-sim with frozen values on a new pseudo-terminal reached through `link`; false
// unless it printed its ready line.
bool startPtySimulator(Server &server, const std::string &path, const std::string &link,
                       const std::vector<std::string> &extra = {});

// startSimulator() for a program that cannot go on without it: when the simulator does not
// start, says so on stderr, reaps it and answers false.
bool startBenchSimulator(const BenchOptions &options, const std::string &program, Server &server);

// Stops the server by its PID, reaps it and returns the CPU time it used, in seconds.
double stopServer(Server &server);

struct RawRun
{
    long exchanges = 0; // good function-23 exchanges
    double seconds = 0; // time they took
    double rate() const { return seconds > 0 ? double(exchanges) / seconds : 0; }
};

// Writes the relay word and a transaction code at 214 and reads the 19 registers from 197, as
// the program does, one exchange after the other for about `seconds`, against slave 1 on
// 127.0.0.1:port.
RawRun rawFc23Loop(int port, double seconds);
// The same over a serial device at the program's line settings (115200 baud, 8E1), keeping the
// silence of 3.5 characters after each answer that the program keeps.
RawRun rawRtuFc23Loop(const std::string &device, double seconds);

// The resident memory of this process in KiB, from /proc/self/status; -1 when unknown.
long rssKib();
