// rvt52-soak: the whole program, main window and calibration window, against the simulator
// cycling through its faults; run by ./scripts/soak, which builds it with the sanitizers.
//
//     rvt52-soak --tcp|--rtu [--seconds S] [--cycle-seconds C]
#include "app/application.h"
#include "common/calibration_memory.h"
#include "common/isolated_settings.h"
#include "common/modbus_settings.h"
#include "modbus/async_modbus.h"
#include "soak_driver.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr const char *USAGE = "Usage: rvt52-soak --tcp|--rtu [--seconds S] [--cycle-seconds C]\n";
// Room for the window to act a few times before the quiet end of a cycle.
constexpr double MIN_CYCLE_SECONDS = 10;

// A port of 127.0.0.1 that is free now; every simulator of the run listens on it, so the
// program finds each one where it lost the last.
int freeTcpPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool parseArguments(int argc, char **argv, SoakOptions &options)
{
    bool transport = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--tcp" || arg == "--rtu") {
            options.rtu = arg == "--rtu";
            transport = true;
        } else if (arg == "--seconds" && hasValue) {
            options.seconds = std::atof(argv[++i]);
        } else if (arg == "--cycle-seconds" && hasValue) {
            options.cycleSeconds = std::atof(argv[++i]);
        } else {
            return false;
        }
    }
    return transport && options.seconds > 0 && options.cycleSeconds >= MIN_CYCLE_SECONDS;
}

// The program's settings file, in the run's own folder, points it at the simulator.
bool prepareRun(SoakOptions &options, const QTemporaryDir &folder)
{
    options.eepromFile = folder.filePath(QStringLiteral("eeprom.bin"));
    options.serialLink = folder.filePath(QStringLiteral("ttyRVT52"));
    if (!calibration_memory::write(options.eepromFile, calibration_memory::standard()))
        return false;
    // The name the application object gives itself: the settings file it will read.
    QCoreApplication::setApplicationName(QStringLiteral("RVT52"));
    if (options.rtu) {
        modbus::AsyncModbus::saveSettings(rtuSettings(options.serialLink));
        return true;
    }
    options.tcpPort = freeTcpPort();
    modbus::AsyncModbus::saveSettings(tcpSettings(quint16(options.tcpPort)));
    return options.tcpPort != 0;
}

} // namespace

int main(int argc, char **argv)
{
    SoakOptions options;
    if (!parseArguments(argc, argv, options)) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    ::signal(SIGPIPE, SIG_IGN);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The program's debug lines, one per exchange, would drown what the soak prints.
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    if (qgetenv("RVT52_SIM").isEmpty())
        qputenv("RVT52_SIM", RVT52_SIM_PATH);
    IsolatedSettings settings;
    QTemporaryDir folder;
    if (!folder.isValid() || !prepareRun(options, folder)) {
        std::fputs("rvt52-soak: cannot prepare the run's folder\n", stderr);
        return 2;
    }
    return app::runRestartLoop(argc, argv, [&](app::Application &application, QWidget &window) {
        auto *driver = new SoakDriver(options, window);
        driver->setParent(&application);
        driver->start();
    });
}
