/*
 * Starts the simulator as a separate process and checks how it ends: 0 after help or a stop
 * signal, 2 for a command line it refuses, 1 when a port, device or file cannot be opened. Command
 * lines that end by themselves go through one helper, which collects the exit code and both output
 * streams. The signal test instead keeps a running simulator and works on its process id, port and
 * pseudo-terminal link. Rows from the _data functions feed the tests of the same name, and every
 * run is a fresh process, so no simulator state passes from one row to the next.
 */
#include "common/simulator.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The default of -1 stands for a run that gave no usable exit code; it matches none of the codes
// 0, 1 and 2 that the tests expect.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the simulator to its end; only for command lines that end by themselves.
Run runSimulator(const QStringList &arguments)
{
    QProcess p;
    p.start(Simulator::program(), arguments);
    Run r;
    // Also false when the program could not be started. Returning the untouched Run then makes the
    // caller's exit code comparison fail. A command line wrongly accepted ends here too, since the
    // simulator would go on serving until the limit.
    if (!p.waitForFinished(10000)) {
        p.kill();
        // Reaps the killed child before the QProcess is destroyed.
        p.waitForFinished(5000);
        return r;
    }
    // exitCode() means nothing after a crash, so a crash is reported as -1 as well.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

} // namespace

class TestOptions : public QObject
{
    Q_OBJECT
private slots:
    // When this check fails, Qt Test runs none of the test functions, so a missing program gives
    // one clear message instead of a failure in each.
    void initTestCase() { QVERIFY2(!Simulator::program().isEmpty(), "RVT52_SIM is not set"); }
    void helpListsEveryOption();
    void badCommandLine_data();
    void badCommandLine();
    void cannotOpen_data();
    void cannotOpen();
    void portInUse();
    void stopsCleanlyOnSignal_data();
    void stopsCleanlyOnSignal();
};

void TestOptions::helpListsEveryOption()
{
    const Run r = runSimulator({"--help"});
    QCOMPARE(r.exitCode, 0);
    // The character after the name is part of the match: a help line for "--slaves" must not count
    // as one for "--slave".
    for (const char *option : {"--tcp",
                               "--serial",
                               "--pty",
                               "--baud",
                               "--parity",
                               "--data-bits",
                               "--stop-bits",
                               "--line-rate",
                               "--slave",
                               "--static",
                               "--set",
                               "--relays",
                               "--eeprom",
                               "--source",
                               "--gain-error",
                               "--noise",
                               "--unresponsive-calibration",
                               "--drop-every",
                               "--delay-ms",
                               "--late-every",
                               "--corrupt-crc-every",
                               "--wrong-slave-every",
                               "--mismatch",
                               "--echo-other-data",
                               "--forget-writes",
                               "--exception",
                               "--silent-after",
                               "--close-after",
                               "-v"})
        // A name too long for the column has its text on the next line.
        QVERIFY2(r.out.contains(QLatin1String(option) + QLatin1Char(' '))
                     || r.out.contains(QLatin1String(option) + QLatin1Char('\n')),
                 option);
}

// Most rows add one mistake to an otherwise usable start such as "--tcp 0", so that the refusal
// can only come from the option under test.
void TestOptions::badCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing to listen on") << QStringList{};
    QTest::newRow("unknown option") << QStringList{"--tcp", "0", "--bogus"};
    QTest::newRow("missing value") << QStringList{"--tcp"};
    QTest::newRow("port not a number") << QStringList{"--tcp", "five"};
    // One above 65535, the largest 16-bit port.
    QTest::newRow("port too large") << QStringList{"--tcp", "65536"};
    QTest::newRow("bad address") << QStringList{"--tcp", "300.1.1.1:5020"};
    QTest::newRow("slave 0") << QStringList{"--tcp", "0", "--slave", "0"};
    QTest::newRow("slave 256") << QStringList{"--tcp", "0", "--slave", "256"};
    // The register block runs from 197 to 215 (197 + 19 - 1), so 216 is the first register outside
    // it.
    QTest::newRow("register outside the block") << QStringList{"--tcp", "0", "--set", "216=1"};
    QTest::newRow("value too large") << QStringList{"--tcp", "0", "--set", "201=70000"};
    QTest::newRow("set without =") << QStringList{"--tcp", "0", "--set", "201"};
    QTest::newRow("relay word too large") << QStringList{"--tcp", "0", "--relays", "65536"};
    QTest::newRow("relay word not a number") << QStringList{"--tcp", "0", "--relays", "on"};
    QTest::newRow("exception without code") << QStringList{"--tcp", "0", "--exception", "23"};
    QTest::newRow("drop every 0") << QStringList{"--tcp", "0", "--drop-every", "0"};
    QTest::newRow("negative delay") << QStringList{"--tcp", "0", "--delay-ms", "-5"};
    QTest::newRow("odd baud rate") << QStringList{"--pty", "x", "--baud", "12345"};
    QTest::newRow("parity X") << QStringList{"--pty", "x", "--parity", "X"};
    QTest::newRow("line settings without a line") << QStringList{"--tcp", "0", "--baud", "9600"};
    QTest::newRow("line rate without a line") << QStringList{"--tcp", "0", "--line-rate"};
    QTest::newRow("two lines") << QStringList{"--pty", "x", "--serial", "/dev/ttyS0"};
    QTest::newRow("flag with a value") << QStringList{"--tcp", "0", "--static=1"};
    QTest::newRow("source without current") << QStringList{"--tcp", "0", "--source", "230"};
    QTest::newRow("source not a number") << QStringList{"--tcp", "0", "--source", "230,abc"};
    // The decimal comma splits 230 and 5,100 into three fields, while a source takes two, as in
    // "230,100".
    QTest::newRow("source with a comma decimal")
        << QStringList{"--tcp", "0", "--source", "230,5,100"};
    QTest::newRow("gain error of no channel") << QStringList{"--tcp", "0", "--gain-error", "D:1"};
    QTest::newRow("gain error beyond 100 %") << QStringList{"--tcp", "0", "--gain-error", "A:200"};
    // The first entry is valid and only the second lacks its value, so the whole list has to be
    // checked.
    QTest::newRow("gain error without a value")
        << QStringList{"--tcp", "0", "--gain-error", "A:+1,Ib"};
    QTest::newRow("noise without a source") << QStringList{"--tcp", "0", "--noise", "0.1"};
    // The source is given here so that the sign of the noise is the only thing left to refuse.
    QTest::newRow("negative noise")
        << QStringList{"--tcp", "0", "--source", "230,100", "--noise", "-1"};
    QTest::newRow("slave listed twice") << QStringList{"--tcp", "0", "--slaves", "1,2,1"};
    QTest::newRow("slave range backwards") << QStringList{"--tcp", "0", "--slaves", "9-3"};
    QTest::newRow("slave list with 0") << QStringList{"--tcp", "0", "--slaves", "0,5"};
    QTest::newRow("slave list with a gap") << QStringList{"--tcp", "0", "--slaves", "1,,5"};
    QTest::newRow("--slave and --slaves")
        << QStringList{"--tcp", "0", "--slave", "3", "--slaves", "1,2"};
    QTest::newRow("other device on a device's address")
        << QStringList{"--tcp", "0", "--slaves", "1,17", "--other-device", "17"};
    QTest::newRow("gateway without TCP") << QStringList{"--pty", "x", "--gateway"};
}

void TestOptions::badCommandLine()
{
    QFETCH(QStringList, arguments);
    const Run r = runSimulator(arguments);
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.out, QString());
    // Exactly one newline means one line of message, with no usage text after it.
    QVERIFY2(r.err.startsWith("rvt52-sim: ") && r.err.count('\n') == 1, qPrintable(r.err));
}

void TestOptions::cannotOpen_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing device")
        << QStringList{"--serial", "/nonexistent/ttyUSB9"} << "cannot open /nonexistent/ttyUSB9";
    // This device can be opened but is not a terminal, so the failure comes from a later step than
    // in the row above.
    QTest::newRow("not a serial line")
        << QStringList{"--serial", "/dev/null"} << "cannot open /dev/null as a serial line";
    QTest::newRow("memory file in a missing folder")
        << QStringList{"--tcp", "0", "--eeprom", "/nonexistent/memory.bin"}
        << "cannot create /nonexistent/memory.bin";
    // The address is from a block reserved for documentation, so no ordinary machine has it and
    // binding to it fails.
    QTest::newRow("address not on this machine")
        << QStringList{"--tcp", "192.0.2.1:5020"} << "cannot listen on 192.0.2.1:5020";
}

void TestOptions::cannotOpen()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const Run r = runSimulator(arguments);
    QCOMPARE(r.exitCode, 1);
    // Only the start is compared, which leaves room for the reason that follows the name; the
    // newline count still holds it to one line.
    QVERIFY2(r.err.startsWith("rvt52-sim: " + message) && r.err.count('\n') == 1,
             qPrintable(r.err));
}

void TestOptions::portInUse()
{
    // SOCK_CLOEXEC keeps this descriptor out of the simulator, which is started while the socket
    // is open.
    const int busy = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(busy >= 0);
    // A failing QCOMPARE returns from the function at once; the guard closes the socket on that
    // path too.
    const auto release = qScopeGuard([busy] { ::close(busy); });
    // The zeroed port lets the system pick a free one, and getsockname below reads back which. A
    // fixed number could already be taken.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    QCOMPARE(::bind(busy, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    QCOMPARE(::listen(busy, 1), 0);
    QCOMPARE(::getsockname(busy, reinterpret_cast<sockaddr *>(&a), &length), 0);
    const QString port = QString::number(ntohs(a.sin_port));

    // A port without an address is taken on loopback, as the message below shows, so the busy
    // socket has to be bound there as well.
    const Run r = runSimulator({"--tcp", port});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, "rvt52-sim: cannot listen on 127.0.0.1:" + port + ": Address already in use\n");

    // The link of a pty must not replace a file of the user's.
    QTemporaryDir dir;
    QFile file(dir.filePath("ttyRVT52"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const Run pty = runSimulator({"--pty", file.fileName()});
    QCOMPARE(pty.exitCode, 1);
    // isFile() follows links, so it would be false if the name now led to a terminal device.
    QVERIFY(QFileInfo(file.fileName()).isFile());
}

void TestOptions::stopsCleanlyOnSignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestOptions::stopsCleanlyOnSignal()
{
    QFETCH(int, signal);
    Simulator sim;
    QVERIFY2(sim.start({"--tcp", "127.0.0.1:0", "--pty", sim.serialPort()}),
             qPrintable(sim.errorString()));
    // Port 0 was asked for, so a nonzero value shows that the port really chosen was reported
    // back.
    QVERIFY(sim.port() != 0);
    QVERIFY(QFileInfo(sim.serialPort()).isSymLink());
    // This confirms only that the signal was sent. Its default action would end the process
    // without removing the link, so the checks below need the simulator to handle it.
    QCOMPARE(::kill(pid_t(sim.pid()), signal), 0);
    QCOMPARE(sim.waitForExit(5000), 0);
    // exists() follows the link and is false for a dangling one, so isSymLink() is needed to
    // notice a link left behind.
    QVERIFY(!QFileInfo::exists(sim.serialPort()) && !QFileInfo(sim.serialPort()).isSymLink());
}

// No application object is created; the blocking waits of QProcess work without an event loop.
QTEST_APPLESS_MAIN(TestOptions)
#include "tst_options.moc"
