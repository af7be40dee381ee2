// rvt52-bench: prints one "name: value" line per figure. Each group of figures is one entry of
// BENCHES below; add a group there to add figures.
#include "support.h"

#include <modbus.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Figures = std::vector<std::pair<std::string, double>>;

struct Bench
{
    const char *name;
    Figures (*run)(const BenchOptions &);
};

// The reference: libmodbus's own server loop over the same block, one client.
Server startLibmodbusServer()
{
    Server server;
    int report[2];
    if (::pipe(report) != 0)
        return server;
    server.pid = ::fork();
    if (server.pid == 0) {
        ::close(report[0]);
        modbus_t *ctx = modbus_new_tcp("127.0.0.1", 0);
        modbus_mapping_t *map = modbus_mapping_new_start_address(0, 0, 0, 0, 197, 19, 0, 0);
        int listener = modbus_tcp_listen(ctx, 1);
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&bound), &length);
        const int port = listener >= 0 ? ntohs(bound.sin_port) : 0;
        if (::write(report[1], &port, sizeof port) != sizeof port)
            ::_exit(1);
        ::close(report[1]);
        if (listener < 0 || modbus_tcp_accept(ctx, &listener) < 0)
            ::_exit(1);
        std::uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
        for (;;) {
            const int rc = modbus_receive(ctx, query);
            if (rc > 0)
                modbus_reply(ctx, query, rc, map);
            else if (rc < 0)
                break; // the client closed the connection
        }
        ::close(listener);
        modbus_mapping_free(map);
        modbus_close(ctx);
        modbus_free(ctx);
        ::_exit(0);
    }
    ::close(report[1]);
    if (::read(report[0], &server.port, sizeof server.port) != sizeof server.port)
        server.port = 0;
    ::close(report[0]);
    return server;
}

Figures benchFc23(const BenchOptions &settings)
{
    Server sim = startSimulator(settings.simulator);
    const RawRun simRun = sim.port ? rawFc23Loop(sim.port, settings.seconds) : RawRun{};
    const double simCpu = stopServer(sim);

    Server reference = startLibmodbusServer();
    const RawRun refRun = reference.port ? rawFc23Loop(reference.port, settings.seconds) : RawRun{};
    const double refCpu = stopServer(reference);

    const long simCount = simRun.exchanges;
    const long refCount = refRun.exchanges;
    const double simRate = simRun.rate();
    const double refRate = refRun.rate();
    return {
        {"sim_fc23_per_s", simRate},
        {"libmodbus_server_fc23_per_s", refRate},
        {"sim_vs_libmodbus_server_ratio", refRate > 0 ? simRate / refRate : 0},
        {"sim_cpu_us_per_fc23", simCount ? simCpu * 1e6 / double(simCount) : 0},
        {"libmodbus_server_cpu_us_per_fc23", refCount ? refCpu * 1e6 / double(refCount) : 0},
    };
}

// Runs a figure program of our own and passes its "name: value" lines on.
Figures figuresOf(const char *program, const BenchOptions &settings)
{
    const std::string command = std::string("'") + program + "' --seconds "
                                + std::to_string(settings.seconds) + " --sim '" + settings.simulator
                                + "'";
    Figures figures;
    FILE *out = ::popen(command.c_str(), "r");
    if (!out)
        return figures;
    char line[256];
    while (std::fgets(line, sizeof line, out)) {
        const char *colon = std::strchr(line, ':');
        if (colon)
            figures.emplace_back(std::string(line, std::size_t(colon - line)),
                                 std::atof(colon + 1));
    }
    ::pclose(out);
    return figures;
}

// The client's figures come from a Qt program of their own (client_bench.cpp).
Figures benchClient(const BenchOptions &settings)
{
    return figuresOf(RVT52_BENCH_CLIENT_PATH, settings);
}

// The whole program with its main window (window_bench.cpp).
Figures benchWindow(const BenchOptions &settings)
{
    return figuresOf(RVT52_BENCH_WINDOW_PATH, settings);
}

// The trend window and the recording to CSV against the plain program (trends_bench.cpp).
Figures benchTrends(const BenchOptions &settings)
{
    return figuresOf(RVT52_BENCH_TRENDS_PATH, settings);
}

// The whole program on the device's own serial line (rtu_line_bench.cpp): at least 10 s for
// each of its two runs, whatever --seconds says.
Figures benchRtuLine(const BenchOptions &settings)
{
    return figuresOf(RVT52_BENCH_RTU_LINE_PATH, settings);
}

// The device model's main-data loop (main_data_bench.cpp), with the long memory run: a million
// exchanges take minutes, whatever --seconds says.
Figures benchMainData(const BenchOptions &settings)
{
    return figuresOf(RVT52_BENCH_MAIN_DATA_PATH, settings);
}

// The bus scan through rvt52-cli (scan_bench.cpp): a full range of addresses, whatever --seconds
// says.
Figures benchScan(const BenchOptions &settings)
{
    return figuresOf(RVT52_BENCH_SCAN_PATH, settings);
}

// One pass of the calibration against a reference (calibration_bench.cpp): 5 s averagings,
// whatever --seconds says.
Figures benchCalibration(const BenchOptions &settings)
{
    return figuresOf(RVT52_BENCH_CALIBRATION_PATH, settings);
}

const Bench BENCHES[] = {
    {"fc23", benchFc23},     {"client", benchClient},           {"main_data", benchMainData},
    {"window", benchWindow}, {"rtu_line", benchRtuLine},        {"trends", benchTrends},
    {"scan", benchScan},     {"calibration", benchCalibration},
};

std::string usage()
{
    std::string text = "Usage: rvt52-bench [--seconds S] [--sim PATH] [GROUP...]\nGroups:";
    for (const Bench &b : BENCHES)
        text += std::string(" ") + b.name;
    return text + "\n";
}

} // namespace

int main(int argc, char **argv)
{
    BenchOptions settings;
    settings.simulator = RVT52_SIM_PATH;
    std::vector<std::string> wanted;
    BenchCommandLine line;
    line.program = "rvt52-bench";
    line.usage = usage();
    line.words = [&wanted](const std::string &group) { wanted.push_back(group); };
    if (!parseBenchOptions(argc, argv, line, settings))
        return 2;
    ::signal(SIGPIPE, SIG_IGN);
    bool any = false;
    for (const Bench &b : BENCHES) {
        bool run = wanted.empty();
        for (const std::string &w : wanted)
            run = run || w == b.name;
        if (!run)
            continue;
        any = true;
        for (const auto &[name, value] : b.run(settings))
            std::printf("%s: %.6g\n", name.c_str(), value);
        std::fflush(stdout);
    }
    if (!any) {
        std::fprintf(stderr, "%s", usage().c_str());
        return 2;
    }
    return 0;
}
