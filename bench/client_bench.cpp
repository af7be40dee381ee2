// rvt52-bench-client: function-23 exchanges per second through the client and its worker, and
// through a bare libmodbus loop, against the same simulator in the same run. Prints
// "name: value" lines; run by rvt52-bench's "client" group.
#include "modbus/async_modbus.h"
#include "modbus/transaction.h"
#include "support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// The client writes a dozen debug lines per exchange. They are formatted as in the program, but
// not written out: where they go (a terminal, a file, nowhere) is not the client's cost.
void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

// Through AsyncModbus and the worker, each finished transaction queued again from its own
// finished handler, as the main-data loop does.
double clientRate(quint16 port, double seconds)
{
    modbus::AsyncModbus client;
    modbus::Settings settings = modbus::AsyncModbus::defaultSettings();
    settings.connectionType = modbus::ConnectionType::Tcp;
    settings.tcpAddress = "127.0.0.1";
    settings.tcpPort = port;

    modbus::Transaction t;
    long done = 0;
    bool stopping = false;
    QElapsedTimer clock;
    std::uint16_t code = 0;
    const auto queue = [&] {
        t.setWritingReadingHoldingRegistersRequest(214, {0, ++code}, 197, 19, 1);
        client.enqueueTransaction(t);
    };
    QObject::connect(&t, &modbus::Transaction::finished, &t, [&](modbus::TransactionStatus status) {
        if (status == modbus::TransactionStatus::Finished && t.errnum() == 0)
            ++done;
        if (stopping || status != modbus::TransactionStatus::Finished) {
            QCoreApplication::exit(0);
            return;
        }
        queue();
    });
    QObject::connect(
        &client, &modbus::AsyncModbus::stateUpdate, &client, [&](const modbus::State &state) {
            if (state.status == modbus::Status::NoConnection)
                QCoreApplication::exit(1);
            if (state.status != modbus::Status::Connected)
                return;
            clock.start();
            QTimer::singleShot(int(seconds * 1000), &client, [&stopping] { stopping = true; });
            queue();
        });
    client.createConnection(settings);
    if (QCoreApplication::exec() != 0) {
        std::fprintf(stderr, "client: cannot connect to 127.0.0.1:%d\n", port);
        return 0;
    }
    return double(done) / (double(clock.nsecsElapsed()) / 1e9);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchOptions options;
    options.simulator = RVT52_SIM_PATH;
    bool quiet = false; // client log lines not formatted at all
    BenchCommandLine line;
    line.program = "rvt52-bench-client";
    line.usage = "Usage: rvt52-bench-client [--seconds S] [--sim PATH] [--quiet]\n";
    line.flags["--quiet"] = [&quiet] { quiet = true; };
    if (!parseBenchOptions(argc, argv, line, options))
        return 2;
    if (quiet)
        QLoggingCategory::setFilterRules(QStringLiteral("Modbus*.debug=false"));
    else
        qInstallMessageHandler(dropMessage);

    Server sim;
    if (!startBenchSimulator(options, line.program, sim))
        return 1;
    const quint16 port = quint16(sim.port);

    // Alternated, so a drift of the machine's load during the run touches both alike.
    const double half = options.seconds / 2;
    double raw = rawFc23Loop(port, half).rate();
    double viaClient = clientRate(port, half);
    raw = (raw + rawFc23Loop(port, half).rate()) / 2;
    viaClient = (viaClient + clientRate(port, half)) / 2;
    stopServer(sim);

    std::printf("client_fc23_per_s: %.6g\n", viaClient);
    std::printf("raw_fc23_per_s: %.6g\n", raw);
    std::printf("client_vs_raw_ratio: %.6g\n", raw > 0 ? viaClient / raw : 0);
    return 0;
}
