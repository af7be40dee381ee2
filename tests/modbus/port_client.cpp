// rvt52-port-client: a client of one serial port in a process of its own, so that a test can run
// it as another user (setpriv) than itself. It connects as the program does, polls the device,
// and prints what happens on standard output, one line each:
//   "state <status> <errno> <meaning>"   after every connection attempt
//   "good"                               after the first good exchange of each connection
// It ends when standard input closes, or after a minute.
#include "common/modbus_settings.h"
#include "common/register_poller.h"
#include "modbus/async_modbus.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (application.arguments().size() != 2) {
        QTextStream(stderr) << "usage: rvt52-port-client PORT\n";
        return 2;
    }
    QTextStream out(stdout);
    out.setCodec("UTF-8");
    RegisterPoller poller;
    modbus::AsyncModbus &client = poller.client();
    int goodBefore = 0;
    bool told = false;
    QObject::connect(&client, &modbus::AsyncModbus::stateUpdate, &application,
                     [&](const modbus::State &state) {
                         if (state.status == modbus::Status::Connected
                             || state.status == modbus::Status::NoConnection) {
                             out << "state " << int(state.status) << ' ' << state.error.errnum
                                 << ' ' << state.error.meaning() << '\n';
                             out.flush();
                             goodBefore = poller.good();
                             told = false;
                         } else if (!told && poller.good() > goodBefore) {
                             out << "good\n";
                             out.flush();
                             told = true;
                         }
                     });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            QCoreApplication::quit();
    });
    QTimer::singleShot(60000, &application, &QCoreApplication::quit);
    client.createConnection(rtuSettings(application.arguments().at(1)));
    return application.exec();
}
