/*
 * Runs the simulator as a child process and times bare libmodbus exchanges against it. The start
 * functions fork the child and wait for its first output line, which gives the TCP port or shows
 * that the pseudo-terminal is up. The Server value then carries the pid to stopServer(), which
 * ends the child and collects its CPU time. Both raw loops open a context of their own and hand it
 * to fc23Loop(), which closes and frees it.
 */
#include "support.h"

#include "modbus/framing.h"

#include <modbus.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include <signal.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

bool parseBenchOptions(int argc, char **argv, const BenchCommandLine &line, BenchOptions &options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        const auto value = line.values.find(arg);
        const auto flag = line.flags.find(arg);
        // The shared options are tested first, so a program's own tables cannot take them over.
        // One that comes last without its value matches neither test and, unless a later branch
        // takes it, ends in the usage text.
        if (arg == "--seconds" && hasValue)
            options.seconds = std::atof(argv[++i]);
        else if (arg == "--sim" && hasValue)
            options.simulator = argv[++i];
        else if (value != line.values.end() && hasValue)
            value->second(argv[++i]);
        else if (flag != line.flags.end())
            flag->second();
        else if (line.words && !arg.empty() && arg[0] != '-')
            line.words(arg);
        else {
            std::fprintf(stderr, "%s", line.usage.c_str());
            return false;
        }
    }
    // The negated range also refuses NaN, which fails every comparison. Text that is no number
    // becomes 0 in atof() and is refused too.
    if (!(options.seconds > 0 && options.seconds <= 60)) {
        std::fprintf(stderr, "%s: --seconds takes 0 to 60\n", line.program.c_str());
        return false;
    }
    if (options.simulator.empty()) {
        std::fprintf(stderr, "%s", line.usage.c_str());
        return false;
    }
    return true;
}

namespace {

// Runs the simulator with these arguments and reads its first line (its ready line).
Server launch(const std::vector<std::string> &arguments)
{
    Server server;
    int out[2];
    if (::pipe(out) != 0)
        return server;
    server.pid = ::fork();
    if (server.pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        // execv() takes pointers to mutable, null-terminated strings, so they point into this
        // copy, which has to stay alive until the call.
        std::vector<std::string> args = arguments;
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        // Reached only when execv() fails. _exit() then ends the child without flushing stdio
        // buffers or running exit handlers inherited from the parent.
        std::perror(argv[0]);
        ::_exit(127);
    }
    ::close(out[1]);
    if (server.pid < 0) {
        ::close(out[0]);
        return server;
    }
    char c = 0;
    // The parent has closed its own write end, so a child that exits early gives end of file here
    // instead of blocking the read. Reading stops at the line end or after 256 characters.
    while (server.readyLine.size() < 256 && ::read(out[0], &c, 1) == 1 && c != '\n')
        server.readyLine += c;
    ::close(out[0]);
    return server;
}

std::vector<std::string> withExtra(std::vector<std::string> arguments,
                                   const std::vector<std::string> &extra)
{
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

using Clock = std::chrono::steady_clock;

// The function-23 exchange of the main data, one after the other, on a connected context.
// A serial line keeps `silence` after each frame before the next request, as the program does.
RawRun fc23Loop(modbus_t *ctx, double seconds, std::chrono::nanoseconds silence)
{
    RawRun run;
    // The program's own response time-out.
    modbus_set_response_timeout(ctx, 0, 250000);
    std::uint16_t words[2] = {0, 0};
    std::uint16_t block[19];
#ifdef __linux__
    // The program's worker waits out the silence with the same one-microsecond slack; the
    // thread's own slack is restored for whatever runs in it next.
    const int slack = silence.count() != 0 ? ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0) : -1;
    if (slack >= 0)
        ::prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
#endif
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    // Dating the previous frame one silence back lets the first request go out without waiting.
    auto frameEnd = start - silence;
    while (Clock::now() < end) {
        if (silence.count() != 0)
            std::this_thread::sleep_until(frameEnd + silence);
        // The code follows the count of good exchanges, so a failed one is repeated with the same
        // code. The cast wraps it: after 65535 comes 0.
        words[1] = static_cast<std::uint16_t>(run.exchanges + 1);
        if (modbus_write_and_read_registers(ctx, 214, 2, words, 197, 19, block) == 19)
            ++run.exchanges;
        // Taken after a failed exchange as well, so the silence also follows a time-out.
        if (silence.count() != 0)
            frameEnd = Clock::now();
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
#ifdef __linux__
    // A slack of -1 means that it was not read and not changed, so there is nothing to restore.
    if (slack >= 0)
        ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slack), 0, 0, 0);
#endif
    modbus_close(ctx);
    modbus_free(ctx);
    return run;
}

} // namespace

Server startSimulator(const std::string &path, const std::vector<std::string> &extra)
{
    Server server = launch(withExtra({path, "--tcp", "127.0.0.1:0", "--static"}, extra));
    const std::size_t colon = server.readyLine.rfind(':');
    server.port = colon == std::string::npos ? 0 : std::atoi(server.readyLine.c_str() + colon + 1);
    return server;
}

bool startPtySimulator(Server &server, const std::string &path, const std::string &link,
                       const std::vector<std::string> &extra)
{
    server = launch(withExtra({path, "--pty", link, "--static"}, extra));
    // Searching backwards from position 0 can match only at the start of the line. On false the
    // server may still hold a pid, so the caller has to stop it.
    return server.readyLine.rfind("listening on pty ", 0) == 0;
}

bool startBenchSimulator(const BenchOptions &options, const std::string &program, Server &server)
{
    server = startSimulator(options.simulator);
    if (server.port != 0)
        return true;
    std::fprintf(stderr, "%s: the simulator did not start\n", program.c_str());
    stopServer(server);
    return false;
}

double stopServer(Server &server)
{
    // kill() with 0 or a negative pid would signal a group of processes rather than one child.
    if (server.pid <= 0)
        return 0;
    ::kill(server.pid, SIGTERM);
    int status = 0;
    rusage usage{};
    // A signal can interrupt the wait, which is then repeated. After any other error `usage` stays
    // zero.
    while (::wait4(server.pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    // A second call now returns 0 and cannot signal a pid that the system has given to another
    // process.
    server.pid = -1;
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

RawRun rawFc23Loop(int port, double seconds)
{
    modbus_t *ctx = modbus_new_tcp("127.0.0.1", port);
    // The steps run in order and stop at the first failure, so the context is null here only if it
    // was never created.
    if (!ctx || modbus_set_slave(ctx, 1) != 0 || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "raw: cannot connect to 127.0.0.1:%d\n", port);
        if (ctx)
            modbus_free(ctx);
        return {};
    }
    return fc23Loop(ctx, seconds, std::chrono::nanoseconds(0));
}

RawRun rawRtuFc23Loop(const std::string &device, double seconds)
{
    modbus::framing::SerialFormat line;
    line.baud = 115200;
    line.parity = 'E';
    modbus_t *ctx = modbus_new_rtu(device.c_str(), int(line.baud), line.parity, int(line.dataBits),
                                   int(line.stopBits));
    if (!ctx || modbus_set_slave(ctx, 1) != 0 || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "raw: cannot open %s\n", device.c_str());
        if (ctx)
            modbus_free(ctx);
        return {};
    }
    return fc23Loop(ctx, seconds,
                    modbus::framing::lineTime(line, modbus::framing::RTU_SILENCE_CHARACTERS));
}

long rssKib()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // strtol() skips the blanks after the colon and stops before the unit.
        if (line.compare(0, 6, "VmRSS:") == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}
