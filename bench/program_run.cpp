/*
 * Runs the whole program for a bench and measures block rate, CPU time and, on request, timer
 * lateness. runProgram() stores the link in the settings, then enters the restart loop with a hook
 * that attaches the probes before the event loop runs. The first main-data update starts the
 * clocks and the stop timer, and later ones are counted. prepareProgramProcess() must succeed
 * beforehand, so that the settings land in the caller's temporary folder.
 */
#include "program_run.h"

#include "app/application.h"
#include "device/core.h"
#include "device/main_data.h"
#include "gui/mainwindow.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

#include <signal.h>
#include <sys/resource.h>
#include <time.h>

namespace {

constexpr int LAG_PERIOD_MS = 10;
constexpr int FIRST_BLOCK_TIMEOUT_MS = 10000;

double processCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Adds user and system time: 1 s 700000 us plus 0 s 600000 us gives 1 + 1.3 = 2.3 s.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double threadCpuSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void storeLink(const ProgramLink &link)
{
    // Destroying this local object writes the values out before the program starts. Keys of the
    // other link type stay untouched; connection_type selects the link.
    QSettings settings;
    settings.beginGroup(QStringLiteral("communication"));
    if (link.serialDevice.empty()) {
        settings.setValue(QStringLiteral("tcp_address"), QStringLiteral("127.0.0.1"));
        settings.setValue(QStringLiteral("tcp_port"), link.tcpPort);
        settings.setValue(QStringLiteral("connection_type"), 0);
    } else {
        settings.setValue(QStringLiteral("serial_port"), QString::fromStdString(link.serialDevice));
        settings.setValue(QStringLiteral("connection_type"), 1);
    }
}

// Armed anew at every timeout, so each sample is the lateness of one 10 ms wait alone, not made
// up for by the next one as a repeating timer's schedule would.
QTimer *lagTimer(QObject *parent, ProgramRun &run, QElapsedTimer &sinceArmed)
{
    auto *lag = new QTimer(parent);
    lag->setTimerType(Qt::PreciseTimer);
    lag->setSingleShot(true);
    lag->setInterval(LAG_PERIOD_MS);
    QObject::connect(lag, &QTimer::timeout, parent, [&run, &sinceArmed, lag] {
        const double waited = double(sinceArmed.nsecsElapsed()) / 1e6;
        // A wait of 12.5 ms gives a lag of 2.5; one that ends early counts as 0.
        run.lagsMs.push_back(std::max(0.0, waited - LAG_PERIOD_MS));
        sinceArmed.start();
        lag->start();
    });
    return lag;
}

} // namespace

ProgramRun runProgram(const ProgramLink &link, double seconds, bool measureLag, bool monitorOpen)
{
    ProgramRun run;
    storeLink(link);
    char name[] = "rvt52";
    char *argv[] = {name, nullptr};
    int argc = 1;
    QElapsedTimer counting; // valid from the first block on
    QElapsedTimer sinceArmed;
    double cpuAtStart = 0;
    double guiCpuAtStart = 0;
    app::runRestartLoop(argc, argv, [&](app::Application &application, QWidget &window) {
        if (auto *mainWindow = qobject_cast<MainWindow *>(&window); mainWindow && monitorOpen)
            mainWindow->showTrafficMonitor();
        QTimer *lag = measureLag ? lagTimer(&application, run, sinceArmed) : nullptr;
        const auto stop = [&] {
            // The timer itself may fire late: count over the time that really passed.
            run.seconds = double(counting.nsecsElapsed()) / 1e9;
            run.cpuSeconds = processCpuSeconds() - cpuAtStart;
            run.guiCpuSeconds = threadCpuSeconds() - guiCpuAtStart;
            QCoreApplication::exit(0);
        };
        // The hook has returned by the time updates arrive, so its locals lag and stop are
        // captured by copy; the variables of runProgram() outlive the loop and are captured by
        // reference. With the application as context the slot runs in the GUI thread, which
        // threadCpuSeconds() relies on.
        QObject::connect(device::main_data::mainData(), &device::main_data::MainData::updated,
                         &application, [&, lag, stop] {
                             if (counting.isValid()) {
                                 // The first block only starts the clock: 101 updates over 10 s
                                 // give 100 blocks, a rate of 10.
                                 ++run.blocks;
                                 return;
                             }
                             // The first block: the connection stands, measuring starts.
                             counting.start();
                             cpuAtStart = processCpuSeconds();
                             guiCpuAtStart = threadCpuSeconds();
                             if (lag) {
                                 sinceArmed.start();
                                 lag->start();
                             }
                             QTimer::singleShot(int(seconds * 1000), &application, stop);
                         });
        // Never waits for ever: no first block in time ends the pass.
        QTimer::singleShot(FIRST_BLOCK_TIMEOUT_MS, &application, [&] {
            // Code 3 differs from the restart code 1, so the loop returns, with the figures still
            // zero.
            if (!counting.isValid())
                QCoreApplication::exit(3);
        });
    });
    return run;
}

bool prepareProgramProcess(const QTemporaryDir &dir)
{
    ::signal(SIGPIPE, SIG_IGN);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // On false the settings have not been redirected, so the program must not be run.
    if (!dir.isValid())
        return false;
    // The path below applies to INI files only, and storeLink() opens its QSettings before the
    // application constructor sets this format.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.info=false");
    return true;
}
