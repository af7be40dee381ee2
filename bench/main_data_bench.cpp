// rvt52-bench-main-data: the main-data loop of the whole program (application object, client,
// worker, device) against the simulator, every value formatted on each update as the main
// window does, beside a bare libmodbus loop on the same simulator in the same run; then the
// loop's memory over a long run. Prints "name: value" lines; run by rvt52-bench's "main_data"
// group.
#include "app/application.h"
#include "device/core.h"
#include "device/main_data.h"
#include "modbus/async_modbus.h"
#include "support.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

using device::main_data::DiscreteSginal;
using device::main_data::MainData;
using device::main_data::Param;

struct MemoryRunOptions
{
    long exchanges = 1000000; // length of the memory run
    double maxSeconds = 180;  // ... unless it takes longer: the whole bench stays within minutes
};

constexpr long RSS_BASELINE_EXCHANGE = 10000;

// The client writes a dozen debug lines per exchange. They are formatted as in the program, but
// not written out: where they go is not the loop's cost.
void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

// What the main window does with every update: every text form, every lamp, both relays.
int formatAll(const MainData &mainData)
{
    static const Param TEXT_PARAMS[] = {
        Param::ProductCode, Param::ProtocolVersion,    Param::SoftwareVersion,
        Param::VoltageA,    Param::VoltageB,           Param::VoltageC,
        Param::CurrentA,    Param::CurrentB,           Param::CurrentC,
        Param::PowerActive, Param::PowerFull,          Param::PowerReactive,
        Param::Frequency,   Param::AdditionalChannel1, Param::AdditionalChannel2,
        Param::KeyCode,     Param::TransactionCode};
    int sink = 0;
    for (Param p : TEXT_PARAMS)
        sink += mainData.paramStr(p, true).size();
    const device::main_data::DiscreteSginalsWord word = mainData.discreteSginalsWord();
    for (int bit = 0; bit <= int(DiscreteSginal::PhaseSequenceDirect); ++bit)
        sink += word.flag(static_cast<DiscreteSginal>(bit));
    return sink + mainData.relay(0) + mainData.relay(1);
}

// Runs the event loop, and with it the program's own main-data loop, for the given time. The
// loop pauses in between: its next request waits, unsent, until the event loop runs again.
double mainDataRate(app::Application &application, double seconds)
{
    MainData *mainData = device::main_data::mainData();
    long done = 0;
    volatile int sink = 0;
    const QMetaObject::Connection counting =
        QObject::connect(mainData, &MainData::updated, mainData, [&] {
            sink = sink + formatAll(*mainData);
            ++done;
        });
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(int(seconds * 1000), &application, [] { QCoreApplication::exit(0); });
    application.exec();
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;
    QObject::disconnect(counting);
    return double(done) / elapsed;
}

// The loop for `exchanges` updates, or for maxSeconds if that comes first; the resident memory
// at the baseline exchange and at the last, and how many there were. Returns false when the
// loop stalled or never reached the baseline.
bool memoryRun(app::Application &application, long exchanges, double maxSeconds, long &baseline,
               long &last, long &done, double &seconds)
{
    MainData *mainData = device::main_data::mainData();
    done = 0;
    volatile int sink = 0;
    baseline = last = -1;
    const QMetaObject::Connection counting =
        QObject::connect(mainData, &MainData::updated, mainData, [&] {
            sink = sink + formatAll(*mainData);
            ++done;
            if (done == RSS_BASELINE_EXCHANGE)
                baseline = rssKib();
            if (done == exchanges) {
                last = rssKib();
                QCoreApplication::exit(0);
            }
        });
    // A stalled loop must not hang the bench: give up when no update came for ten seconds.
    long seen = -1;
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, &application, [&] {
        if (done == seen)
            QCoreApplication::exit(1);
        seen = done;
    });
    watchdog.start(10000);
    QTimer deadline; // a local timer: it must not outlive the counters it writes
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &application, [&] {
        last = rssKib();
        QCoreApplication::exit(0);
    });
    deadline.start(int(maxSeconds * 1000));
    QElapsedTimer clock;
    clock.start();
    const bool ok = application.exec() == 0;
    seconds = double(clock.nsecsElapsed()) / 1e9;
    QObject::disconnect(counting);
    return ok && baseline >= 0;
}

// Alternated, so a drift of the machine's load during the run touches both alike.
void printRates(app::Application &application, quint16 port, double seconds)
{
    const double half = seconds / 2;
    double viaDevice = mainDataRate(application, half);
    double raw = rawFc23Loop(port, half).rate();
    viaDevice = (viaDevice + mainDataRate(application, half)) / 2;
    raw = (raw + rawFc23Loop(port, half).rate()) / 2;
    std::printf("main_data_fc23_per_s: %.6g\n", viaDevice);
    std::printf("main_data_raw_fc23_per_s: %.6g\n", raw);
    std::printf("main_data_vs_raw_ratio: %.6g\n", raw > 0 ? viaDevice / raw : 0);
    std::fflush(stdout);
}

bool printMemoryRun(app::Application &application, const MemoryRunOptions &memory)
{
    long baseline = 0;
    long last = 0;
    long done = 0;
    double seconds = 0;
    if (!memoryRun(application, memory.exchanges, memory.maxSeconds, baseline, last, done,
                   seconds)) {
        std::fprintf(stderr, "rvt52-bench-main-data: the memory run stalled\n");
        return false;
    }
    // Between exchange 10,000 and the last one: the full run's end, or where the time ran out
    // (then fewer exchanges than asked for are printed).
    std::printf("rss_growth_kib: %ld\n", last - baseline);
    std::printf("main_data_memory_run_exchanges: %ld\n", done);
    std::printf("main_data_memory_run_s: %.6g\n", seconds);
    std::printf("main_data_memory_run_fc23_per_s: %.6g\n", double(done) / seconds);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    BenchOptions options;
    options.simulator = RVT52_SIM_PATH;
    MemoryRunOptions memory;
    BenchCommandLine line;
    line.program = "rvt52-bench-main-data";
    line.usage = "Usage: rvt52-bench-main-data [--seconds S] [--sim PATH] [--exchanges N] "
                 "[--max-seconds S]\n";
    line.values["--exchanges"] = [&memory](const char *v) { memory.exchanges = std::atol(v); };
    line.values["--max-seconds"] = [&memory](const char *v) { memory.maxSeconds = std::atof(v); };
    if (!parseBenchOptions(argc, argv, line, options))
        return 2;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(dropMessage);

    // The program reads and writes its settings; the bench must not touch the user's own.
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());

    Server sim;
    if (!startBenchSimulator(options, line.program, sim))
        return 1;
    bool ok = false;
    {
        app::Application application(argc, argv);
        modbus::Settings settings = modbus::AsyncModbus::defaultSettings();
        settings.connectionType = modbus::ConnectionType::Tcp;
        settings.tcpAddress = "127.0.0.1";
        settings.tcpPort = quint16(sim.port);
        // The device starts its loop by itself on the connected state, as in the program.
        application.client()->createConnection(settings);
        printRates(application, quint16(sim.port), options.seconds);
        ok = printMemoryRun(application, memory);
    }
    stopServer(sim);
    return ok ? 0 : 1;
}
