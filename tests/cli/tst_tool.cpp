/*
 * Runs the command-line tool against a simulated device and checks its exit code, its error line,
 * its output, the files it leaves and the bytes in the simulator's memory file. Each row gets a
 * fresh Cli from init(); tests that need a device start a simulator and point the tool at its TCP
 * port or pty. The exit codes expected here are 0 for success, 1 for a failed exchange or output
 * file or an empty scan, 2 for a refused command line or input file, 3 for a read-back that
 * differs and 4 for an adjustment beyond tolerance.
 */
#include "common/calibration_memory.h"
#include "common/cli.h"
#include "common/save_targets.h"
#include "common/simulator.h"
#include "device/block_csv.h"
#include "device/calibration_file.h"
#include "modbus/error_text.h"
#include "modbus/serial_ports.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The address in the form --tcp takes. Tests also compare it with the connection that info
// reports, so a change of form here must match the tool's own wording.
QString tcp(const Simulator &sim)
{
    return QStringLiteral("127.0.0.1:%1").arg(sim.port());
}

// One line on standard error, naming the tool: what every failure must give.
bool oneErrorLine(const CliRun &r)
{
    // One newline in total, and that one at the very end: a second message, a stray library
    // warning or a line without its end fails the check.
    return r.err.startsWith(QLatin1String("rvt52-cli: ")) && r.err.count(QLatin1Char('\n')) == 1
           && r.err.endsWith(QLatin1Char('\n'));
}

// Printed when a check fails, because an unexpected exit code is explained by what the tool wrote.
// The two texts go through one arg() call, which fills both markers at once; with two calls, a
// "%3" inside the tool's output would be taken for a marker.
QString describe(const CliRun &r)
{
    return QStringLiteral("exit %1, stdout: %2, stderr: %3").arg(r.exitCode).arg(r.out, r.err);
}

} // namespace

// Qt Test runs each private slot as a test, with init() before and cleanup() after every data row,
// and a slot ending in _data supplies the rows for its namesake. Helpers belong in the private
// section: a helper without parameters among the slots would be run as a test.
class TestTool : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_cli = std::make_unique<Cli>(); }
    // Called after a row that failed as well, where a check has returned early from the test, so a
    // row does not begin with the simulator or the Cli of the row before.
    void cleanup()
    {
        m_sim.reset();
        m_cli.reset();
    }

    void usageErrors_data();
    void usageErrors();
    void slaveAddressSuitsTheTransport_data();
    void slaveAddressSuitsTheTransport();
    void deviceErrors_data();
    void deviceErrors();
    void calibrationRead_data();
    void calibrationRead();
    void calibrationReadTargets_data();
    void calibrationReadTargets();
    void unreadableSourcesSendNothing_data();
    void unreadableSourcesSendNothing();
    void watchOnAFullDiskEndsOnAWholeRow();
    void connectionFromSettingsFile();
    void profileGivesTheConnection_data();
    void profileGivesTheConnection();
    void info();
    void watchWritesCsvAndNothingToTheDevice();
    void watchJsonLines();
    void watchInterval_data();
    void watchInterval();
    void writeRoundTripIsByteIdentical_data();
    void writeRoundTripIsByteIdentical();
    void writeFailures_data();
    void writeFailures();
    void refusedFilesSendNothing_data();
    void refusedFilesSendNothing();
    void handEditedFiles_data();
    void handEditedFiles();
    void diagNeedsNoDevice();
    void lineOptionsRefused_data();
    void lineOptionsRefused();
    void lineOptionsApplied();
    void attemptsAndTimeout_data();
    void attemptsAndTimeout();
    void tcpHostWithoutPortMeans502();
    void oneLanguage_data();
    void oneLanguage();
    void scanExitCodeAndJson_data();
    void scanExitCodeAndJson();
    void scanPrintsOneLinePerDevice();
    void adjustExitCodes_data();
    void adjustExitCodes();
    void adjustProtocolToFileAndJson();
    void adjustTakesACommaAsThePoint_data();
    void adjustTakesACommaAsThePoint();
    void refusedPortSaysWhy_data();
    void refusedPortSaysWhy();

private:
    // The simulator with the standard calibration memory in a file of its own.
    bool startSimulator(const QStringList &arguments = {}, bool pty = false,
                        const QByteArray &memory = calibration_memory::standard());
    // Follows the current simulator: after a second startSimulator() this names the new
    // simulator's file, so bytes wanted from the earlier one must be read before that call.
    QString memoryPath() const { return m_sim->folder() + QStringLiteral("/memory.bin"); }
    // The value of pty must be the one the simulator was started with, as it decides whether the
    // serial port or the TCP port is asked for.
    QStringList connection(bool pty) const
    {
        return pty ? QStringList{"--rtu", m_sim->serialPort()} : QStringList{"--tcp", tcp(*m_sim)};
    }
    // The device's calibration as a file, through the tool itself.
    QByteArray readCalibration(bool pty = false) const
    {
        const CliRun r = m_cli->run(connection(pty) + QStringList{"calibration", "read"});
        // An empty array stands for a failed run. Callers check for it before they edit the text,
        // since replacing words in an empty file would let a row go on with nothing in it.
        return r.exitCode == 0 ? r.out.toUtf8() : QByteArray();
    }
    // Gives back the full path, or an empty string if opening or writing falls short. The QFile is
    // closed when the function returns, so the content has left its buffer before the tool opens
    // the file.
    QString writeFile(const QString &name, const QByteArray &content) const
    {
        QFile f(m_cli->filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write(content) == content.size() ? f.fileName()
                                                                                  : QString();
    }
    // A folder that does not exist gives an empty list, so a count of 0 also covers a run that
    // never created the folder.
    QStringList protocols() const
    {
        return QDir(m_cli->dataDir() + QStringLiteral("/RVT52/protocols"))
            .entryList({"*.json"}, QDir::Files);
    }
    // File names without their folder, sorted by name as QDir does by default.
    // writeRoundTripIsByteIdentical() takes the first as the oldest, which holds as long as the
    // names sort in the order the backups were made.
    QStringList backups() const
    {
        return QDir(m_cli->dataDir() + QStringLiteral("/RVT52/backups"))
            .entryList({"*.json"}, QDir::Files);
    }

    std::unique_ptr<Cli> m_cli;
    // Null until a test starts a simulator. memoryPath() and connection() use it directly, so they
    // may be called from then on and not earlier.
    std::unique_ptr<Simulator> m_sim;
};

// The order is fixed: the Simulator object must exist before memoryPath() can ask for its folder,
// and the memory file must be written before the simulator is started with --eeprom. A second call
// in one test replaces the simulator and starts again from the memory passed in. Tests use this to
// read a file from a well-behaved device and then write it to one that misbehaves.
bool TestTool::startSimulator(const QStringList &arguments, bool pty, const QByteArray &memory)
{
    m_sim = std::make_unique<Simulator>();
    if (!calibration_memory::write(memoryPath(), memory))
        return false;
    const QStringList all = QStringList{"--static", "--eeprom", memoryPath()} + arguments;
    if (!(pty ? m_sim->startPty(all) : m_sim->startTcp(all))) {
        // Callers wrap this function in a plain QVERIFY, which would report that the start failed
        // but not the reason.
        qWarning() << m_sim->errorString();
        return false;
    }
    return true;
}

// Each row holds what usageErrors() appends to a valid --tcp option, so a row without a connection
// of its own is refused for the mistake it names and not for a missing connection.
void TestTool::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no command") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"status"};
    QTest::newRow("calibration alone") << QStringList{"calibration"};
    QTest::newRow("write without a file") << QStringList{"calibration", "write"};
    QTest::newRow("read with a file") << QStringList{"calibration", "read", "x.json"};
    QTest::newRow("unknown option") << QStringList{"--bogus", "9600", "info"};
    QTest::newRow("TCP and RTU") << QStringList{"--tcp", "h", "--rtu", "/dev/ttyS0", "info"};
    // Rows with a --tcp of their own give the option twice, since usageErrors() puts one in front.
    // They are refused only if the later value is the one that counts; the earlier one is well
    // formed.
    QTest::newRow("empty host") << QStringList{"--tcp", ":502", "info"};
    // One above 65535, the largest port number there is.
    QTest::newRow("port out of range") << QStringList{"--tcp", "h:65536", "info"};
    QTest::newRow("slave 0") << QStringList{"--slave", "0", "info"};
    QTest::newRow("slave 256") << QStringList{"--slave", "256", "info"};
    QTest::newRow("output with info") << QStringList{"-o", "x.json", "info"};
    QTest::newRow("force with read") << QStringList{"--force", "calibration", "read"};
    QTest::newRow("csv with info") << QStringList{"--csv", "x.csv", "info"};
    QTest::newRow("seconds not a number") << QStringList{"--seconds", "soon", "watch"};
    QTest::newRow("zero seconds") << QStringList{"--seconds", "0", "watch"};
    QTest::newRow("negative interval") << QStringList{"--interval", "-1", "watch"};
    // The interval is a whole number of milliseconds, while --seconds takes fractions, so 0.5 is
    // an easy slip between the two options and must be refused instead of being rounded to 0,
    // which means every block.
    QTest::newRow("interval in seconds") << QStringList{"--interval", "0.5", "watch"};
    QTest::newRow("interval with info") << QStringList{"--interval", "100", "info"};
    QTest::newRow("csv with diag") << QStringList{"--csv", "x.csv", "diag"};
    QTest::newRow("diag with a word more") << QStringList{"diag", "now"};
    QTest::newRow("slaves with info") << QStringList{"--slaves", "1-5", "info"};
    QTest::newRow("scan: slave 0") << QStringList{"scan", "--slaves", "0-5"};
    QTest::newRow("scan: range backwards") << QStringList{"scan", "--slaves", "9-3"};
    QTest::newRow("scan: a rate that is no number") << QStringList{"scan", "--bauds", "fast"};
    QTest::newRow("scan: parity X") << QStringList{"scan", "--parity", "E,X"};
    QTest::newRow("scan: negative latency") << QStringList{"scan", "--extra-latency", "-1"};
    const QStringList adjust{"calibration", "adjust"};
    QTest::newRow("adjust without a reference") << adjust;
    QTest::newRow("adjust, reference not a number") << adjust + QStringList{"--u", "abc"};
    QTest::newRow("adjust, reference of no phase") << adjust + QStringList{"--u", "A=230,D=230"};
    QTest::newRow("adjust, reference 0") << adjust + QStringList{"--i", "0"};
    // A comma is accepted as the decimal point, so this text would hold two of them.
    QTest::newRow("adjust, two decimal separators") << adjust + QStringList{"--u", "229,5.5"};
    QTest::newRow("adjust, a decimal after a phase's value")
        << adjust + QStringList{"--u", "A=229;5"};
    QTest::newRow("adjust, tolerance not a number")
        << adjust + QStringList{"--u", "230", "--tolerance", "0,5%"};
    // References and chosen phases must match both ways. Here phase B is chosen and has no
    // reference; in the next row phase C has a reference and is not chosen.
    QTest::newRow("adjust, phase without a reference")
        << adjust + QStringList{"--i", "A=100", "--phases", "A,B"};
    QTest::newRow("adjust, reference of a phase not chosen")
        << adjust + QStringList{"--u", "A=230,C=230", "--phases", "A"};
    QTest::newRow("adjust, no such phase") << adjust + QStringList{"--u", "230", "--phases", "X"};
    QTest::newRow("adjust, tolerance 0") << adjust + QStringList{"--u", "230", "--tolerance", "0"};
    // Below the shortest averaging time. adjustTakesACommaAsThePoint() uses 0.5 seconds, which is
    // accepted, so the limit lies between the two.
    QTest::newRow("adjust, averaging too short")
        << adjust + QStringList{"--u", "230", "--seconds", "0.1"};
    QTest::newRow("dry run with info") << QStringList{"--dry-run", "info"};
    QTest::newRow("reference with watch") << QStringList{"--u", "230", "watch"};
}

void TestTool::usageErrors()
{
    QFETCH(QStringList, arguments);
    // Nothing listens there: a usage error must come before any connection attempt.
    const CliRun r = m_cli->run(QStringList{"--tcp", "127.0.0.1:1"} + arguments);
    // Exit code 1 here would mean that the tool had gone as far as trying the port, and had
    // therefore let the mistake through.
    QVERIFY2(r.exitCode == 2, qPrintable(describe(r)));
    QVERIFY2(oneErrorLine(r), qPrintable(describe(r)));
    QVERIFY(r.out.isEmpty());
}

// A serial line reserves 248..255, a TCP gateway passes them on; an address stored for TCP may
// be one a serial line cannot carry. Refused ones are usage errors, before any connection;
// accepted ones go on to the link, which nothing answers here.
void TestTool::slaveAddressSuitsTheTransport_data()
{
    QTest::addColumn<QByteArray>("stored"); // the settings file's slave_id, empty for none
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("refusal"); // empty: accepted, and refused by the link (exit 1)
    const QStringList rtu{"--rtu", "/nonexistent/ttyRVT52"};
    const QStringList tcp{"--tcp", "127.0.0.1:1"};
    const QString rtuRange = QStringLiteral("адрес устройства по RTU должен быть от 1 до 247");
    const QString tcpRange = QStringLiteral("адрес устройства по TCP должен быть от 1 до 255");
    // The limits are tried from both sides: 247 passes and 248 fails on a serial line, 255 passes
    // and 256 fails over TCP.
    QTest::newRow("RTU 247") << QByteArray() << rtu + QStringList{"--slave", "247", "info"}
                             << QString();
    QTest::newRow("RTU 248") << QByteArray() << rtu + QStringList{"--slave", "248", "info"}
                             << rtuRange;
    QTest::newRow("TCP 255") << QByteArray() << tcp + QStringList{"--slave", "255", "info"}
                             << QString();
    QTest::newRow("TCP 256") << QByteArray() << tcp + QStringList{"--slave", "256", "info"}
                             << tcpRange;
    QTest::newRow("stored 250 on RTU")
        << QByteArray("250") << rtu + QStringList{"info"} << rtuRange;
    QTest::newRow("stored 250 on TCP")
        << QByteArray("250") << tcp + QStringList{"info"} << QString();
    // The address in effect is the one judged: --slave 3 replaces the stored 250, which would be
    // refused on a serial line.
    QTest::newRow("stored 250, option 3 on RTU")
        << QByteArray("250") << rtu + QStringList{"--slave", "3", "info"} << QString();
    // diag opens no connection, so the stored 250 must not stop it. The missing folder is there to
    // make it fail with exit code 1, the code slaveAddressSuitsTheTransport() expects for an
    // accepted address.
    QTest::newRow("stored 250 on RTU, diag talks to no device")
        << QByteArray("250") << rtu + QStringList{"diag", "-o", "/nonexistent/folder/d.zip"}
        << QString();
}

void TestTool::slaveAddressSuitsTheTransport()
{
    QFETCH(QByteArray, stored);
    QFETCH(QStringList, arguments);
    QFETCH(QString, refusal);
    if (!stored.isEmpty())
        QVERIFY(m_cli->writeSettings("[communication]\nslave_id=" + stored + "\n"));
    const CliRun r = m_cli->run(arguments);
    // Accepted rows fail too, but later and with 1, because the serial port does not exist and
    // nothing listens on the TCP port. The exit code is therefore what separates an accepted
    // address from a refused one.
    QVERIFY2(r.exitCode == (refusal.isEmpty() ? 1 : 2), qPrintable(describe(r)));
    QVERIFY2(oneErrorLine(r), qPrintable(describe(r)));
    if (!refusal.isEmpty())
        QCOMPARE(r.err, QStringLiteral("rvt52-cli: %1\n").arg(refusal));
}

// A row with an empty simulator list runs against the closed port or the absent serial port alone.
// The others start a simulator that misbehaves in the way its option says, and the last column is
// the part of the message that must name the cause.
void TestTool::deviceErrors_data()
{
    QTest::addColumn<QStringList>("simulator"); // empty: no simulator at all
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("words"); // the cause, as the line names it
    QTest::newRow("connection refused")
        << QStringList() << QStringList{"info"} << QStringLiteral("соединение отклонено");
    QTest::newRow("no such serial port")
        << QStringList() << QStringList{"--rtu", "/nonexistent/ttyRVT52", "info"}
        << QStringLiteral("порт не найден");
    // The argument of --exception is a function code and an exception code: 3:4 answers function
    // 3, which reads the main data, with exception 04. Further down, 100:2 does the same to
    // function 100, which reads the calibration.
    QTest::newRow("main data answered with an exception")
        << QStringList{"--exception", "3:4"} << QStringList{"info"}
        << QStringLiteral("исключение 04: отказ устройства");
    QTest::newRow("calibration answered with a wrong address")
        << QStringList{"--mismatch"} << QStringList{"calibration", "read"}
        << QStringLiteral("не соответствует запросу");
    QTest::newRow("calibration answered with an exception")
        << QStringList{"--exception", "100:2"} << QStringList{"calibration", "read"}
        << QStringLiteral("исключение 02: недопустимый адрес данных");
    QTest::newRow("no answer") << QStringList{"--silent-after", "0"} << QStringList{"info"}
                               << QStringLiteral("нет ответа (тайм-аут)");
    QTest::newRow("every answer from another unit id")
        << QStringList{"--wrong-unit-every", "1"} << QStringList{"calibration", "read"}
        << QStringLiteral("ответ от другого устройства");
    QTest::newRow("scan: no such serial port")
        << QStringList() << QStringList{"--rtu", "/nonexistent/ttyRVT52", "scan", "--slaves", "1"}
        << QStringLiteral("порт не найден");
    QTest::newRow("scan: connection refused")
        << QStringList() << QStringList{"scan"} << QStringLiteral("соединение отклонено");
    // The simulator itself behaves well in this row and the next. A list that is not empty is what
    // makes deviceErrors() start one, so the exchange can succeed and the output path remains as
    // the cause of the failure.
    QTest::newRow("output file in a missing folder")
        << QStringList{"--seed", "1"}
        << QStringList{"calibration", "read", "-o", "/nonexistent/folder/cal.json"}
        << QStringLiteral("папки /nonexistent/folder нет");
    QTest::newRow("CSV file in a missing folder")
        << QStringList{"--seed", "1"}
        << QStringList{"watch", "--seconds", "1", "--csv", "/nonexistent/folder/w.csv"}
        << QStringLiteral("папки /nonexistent/folder нет");
}

void TestTool::deviceErrors()
{
    QFETCH(QStringList, simulator);
    QFETCH(QStringList, arguments);
    QFETCH(QString, words);
    QStringList connection{"--tcp", "127.0.0.1:1"};
    // A row that names a serial port must not get --tcp as well, because the two together are a
    // usage error and would end with 2 instead of 1.
    if (arguments.contains(QLatin1String("--rtu")))
        connection.clear();
    // The simulator's port is known once it has started, so the connection is put together again
    // here in place of the closed port.
    if (!simulator.isEmpty()) {
        QVERIFY(startSimulator(simulator));
        connection = QStringList{"--tcp", tcp(*m_sim)};
    }
    const CliRun r = m_cli->run(connection + arguments);
    QVERIFY2(r.exitCode == 1, qPrintable(describe(r)));
    QVERIFY2(oneErrorLine(r), qPrintable(describe(r)));
    QVERIFY(r.out.isEmpty());
    // In the user's words, not the library's English nor its internal number.
    QVERIFY2(r.err.contains(words), qPrintable(describe(r)));
    QVERIFY2(!r.err.contains(QLatin1String("11234")), qPrintable(describe(r)));
}

void TestTool::calibrationRead_data()
{
    QTest::addColumn<bool>("pty");
    QTest::addColumn<bool>("toFile");
    QTest::newRow("TCP, standard output") << false << false;
    QTest::newRow("TCP, file") << false << true;
    QTest::newRow("pty, standard output") << true << false;
    QTest::newRow("pty, file") << true << true;
}

void TestTool::calibrationRead()
{
    QFETCH(bool, pty);
    QFETCH(bool, toFile);
    // The ten bytes all differ, so a parameter that is lost, repeated or out of place shows up in
    // the comparison. The last two are one number with its low byte first: D2 04 is 04D2 hex, or
    // 1234, which in tenths is 123.4.
    const QByteArray memory = QByteArray::fromHex("5A5B5C010203FA13D204"); // 123.4 A
    QVERIFY(startSimulator({}, pty, memory));

    const QString output = m_cli->filePath(QStringLiteral("cal.json"));
    QStringList arguments =
        pty ? QStringList{"--rtu", m_sim->serialPort()} : QStringList{"--tcp", tcp(*m_sim)};
    arguments << "calibration"
              << "read";
    if (toFile)
        arguments << "-o" << output;
    const CliRun r = m_cli->run(arguments);
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    QVERIFY(r.err.isEmpty());
    QByteArray json = r.out.toUtf8();
    // With -o the JSON belongs in the file alone. Standard output must stay empty, or a script
    // that reads it would get the data twice.
    if (toFile) {
        QVERIFY(r.out.isEmpty());
        QFile f(output);
        QVERIFY(f.open(QIODevice::ReadOnly));
        json = f.readAll();
    }
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    QCOMPARE(root.value("format").toString(), QStringLiteral("rvt52-calibration"));
    QCOMPARE(root.value("device").toObject().value("slave_id").toInt(), 1);
    // The transport is checked by its prefix because the rest of the text holds a port that
    // differs from run to run.
    QVERIFY(root.value("device")
                .toObject()
                .value("connection")
                .toString()
                .startsWith(pty ? QLatin1String("RTU ") : QLatin1String("TCP ")));
    // The raw fields joined in the order of the array must give back the memory byte for byte,
    // which checks the order and the width of the parameters along with their values.
    QByteArray raw;
    for (const QJsonValue &p : root.value("parameters").toArray())
        raw += QByteArray::fromHex(p.toObject().value("raw").toString().toLatin1());
    QCOMPARE(raw.toHex(), memory.toHex());
    // Index 8 is the last parameter and the one that is two bytes wide. The eight before it take
    // one byte each, which makes up the ten bytes of the memory.
    QCOMPARE(root.value("parameters").toArray().at(8).toObject().value("value").toDouble(), 123.4);
}

// `-o` into a FIFO, a device or standard output writes there; never is a file renamed over them.
void TestTool::calibrationReadTargets_data()
{
    SaveTarget::addColumns();
    SaveTarget::addRows();
    // SaveTarget supplies the other rows with targets it can set up. Standard output is not among
    // them, so -1 marks it and the test branches on a negative target.
    QTest::newRow("standard output, -") << -1 << true;
}

void TestTool::calibrationReadTargets()
{
    QFETCH(int, target);
    QFETCH(bool, works);
    QVERIFY(startSimulator());
    SaveTarget place;
    // For -1 the first half of the condition is already true, so setUp() is not called with a
    // target it has no row for.
    QVERIFY(target < 0 || place.setUp(target, QStringLiteral("cal.json")));
    const QString output = target < 0 ? QStringLiteral("-") : place.path();
    CliRun r;
    {
        // The object returned by limited() lives to the end of this block. The limit thus spans
        // the run of the tool, and the checks below are made after it has gone.
        const auto limit = place.limited();
        r = m_cli->run({"--tcp", tcp(*m_sim), "calibration", "read", "-o", output});
    }
    // A target that cannot take the file must give the reason in one line and be left as it was
    // found; damage() describes what has changed and is empty when nothing has.
    if (!works) {
        QVERIFY2(r.exitCode == 1 && oneErrorLine(r), qPrintable(describe(r)));
        QVERIFY2(r.err.contains(place.reason()), qPrintable(describe(r)));
        QVERIFY2(place.damage().isEmpty(), qPrintable(place.damage()));
        return;
    }
    QVERIFY2(r.exitCode == 0 && r.err.isEmpty(), qPrintable(describe(r)));
    if (target >= 0) {
        QVERIFY(r.out.isEmpty());
        QVERIFY2(place.kindChanged().isEmpty(), qPrintable(place.kindChanged()));
    }
    // Nothing is read back from a character device, so this row ends with the exit code and the
    // check that the device is still what it was.
    if (target == SaveTarget::CharacterDevice)
        return;
    const QByteArray json = target < 0 ? r.out.toUtf8() : place.delivered();
    QString error;
    // The text goes through the program's own reader, which asks for more than well-formed JSON: a
    // calibration file that was cut short or mixed with other output would fail here.
    QVERIFY2(device::eeprom::CalibrationFile::fromJson(json, &error), qPrintable(error));
}

// Only a regular file of a sane size is read: nothing blocks, nothing fills the memory, and
// nothing reaches the device.
void TestTool::unreadableSourcesSendNothing_data()
{
    // "large", "fifo" and "folder" are keys that unreadableSourcesSendNothing() turns into real
    // files in the Cli's folder; /dev/zero is used as the path it is.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("reason");
    QTest::newRow("too large") << "large"
                               << "файл больше 1 МиБ";
    QTest::newRow("FIFO nobody writes") << "fifo"
                                        << "это не обычный файл";
    QTest::newRow("/dev/zero") << "/dev/zero"
                               << "это не обычный файл";
    QTest::newRow("folder") << "folder"
                            << "это папка";
}

void TestTool::unreadableSourcesSendNothing()
{
    QFETCH(QString, source);
    QFETCH(QString, reason);
    QVERIFY(startSimulator());
    QString path = source;
    if (source == "large") {
        // A good file padded past the limit with white space, which JSON allows.
        QByteArray file = readCalibration();
        QVERIFY(!file.isEmpty());
        // Twice the limit of 1 MiB that the message names. The content stays a valid calibration
        // file, so the size is the one reason left to refuse it.
        path = writeFile("large.json", file + QByteArray(2 * 1024 * 1024, ' '));
    } else if (source == "fifo") {
        path = m_cli->filePath("fifo.json");
        // Opening a FIFO for reading normally blocks until somebody opens it for writing, which
        // nobody does here. A tool that opened the path without looking at its type first would
        // hang instead of failing.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (source == "folder") {
        path = m_cli->filePath("folder.json");
        QVERIFY(QDir().mkpath(path));
    }
    // In the "large" row the first simulator has already answered the read that made the file. A
    // new one starts with a log free of requests, so any "fc=" in it must come from the run below.
    QVERIFY(startSimulator({"-v"}));
    const CliRun r = m_cli->run({"--tcp", tcp(*m_sim), "calibration", "write", path});
    QVERIFY2(r.exitCode == 2 && oneErrorLine(r), qPrintable(describe(r)));
    QCOMPARE(r.err, QStringLiteral("rvt52-cli: %1: %2\n").arg(path, reason));
    // The simulator is stopped before its log is searched, so nothing can be added to it after the
    // check.
    m_sim->stop();
    QVERIFY2(!m_sim->stderrText().contains(QLatin1String("fc=")), qPrintable(m_sim->stderrText()));
}

// The disk fills while rows are being written: the tool fails with the system's reason, and the
// file ends after the last whole row.
void TestTool::watchOnAFullDiskEndsOnAWholeRow()
{
    QVERIFY(startSimulator());
    SmallDisk disk;
    QVERIFY(disk.mount());
    QVERIFY(disk.fill(4096));
    const QString csv = disk.folder() + QStringLiteral("/watch.csv");
    CliRun r;
    {
        const auto limit = disk.limited();
        // The 20 seconds are an upper bound: the test passes only if the disk fills sooner. With
        // --interval 0 every block becomes a row, which uses up the space fastest.
        r = m_cli->run(
            {"--tcp", tcp(*m_sim), "watch", "--seconds", "20", "--interval", "0", "--csv", csv});
    }
    QVERIFY2(r.exitCode == 1 && oneErrorLine(r), qPrintable(describe(r)));
    QVERIFY2(r.err.contains(modbus::systemErrorText(disk.errnum())), qPrintable(describe(r)));
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray content = f.readAll();
    QVERIFY(content.endsWith('\n'));
    // The final newline is trimmed first, or the split would yield an empty last element whose
    // comma count differs from the header's. At least two lines means the header and one row were
    // written before the disk was full.
    const QList<QByteArray> lines = content.trimmed().split('\n');
    QVERIFY(lines.size() >= 2);
    for (const QByteArray &line : lines)
        QCOMPARE(line.count(','), lines.first().count(','));
}

void TestTool::connectionFromSettingsFile()
{
    // Slave 7 because calibrationRead() shows that the address is 1 when nothing else is said. A
    // tool that ignored the stored slave_id would ask the wrong device and get no answer.
    QVERIFY(startSimulator({"--slave", "7"}));
    QVERIFY(m_cli->writeSettings(QStringLiteral("[communication]\nconnection_type=0\n"
                                                "tcp_address=127.0.0.1\ntcp_port=%1\n"
                                                "slave_id=7\n")
                                     .arg(m_sim->port())
                                     .toLatin1()));
    // No connection option at all: host, port, transport and slave address must come from the
    // settings file.
    const CliRun r = m_cli->run({"info", "--json"});
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    const QJsonObject info = QJsonDocument::fromJson(r.out.toUtf8()).object();
    QCOMPARE(info.value("slave_id").toInt(), 7);
    QCOMPARE(info.value("connection").toString(), QStringLiteral("TCP %1").arg(tcp(*m_sim)));

    // An option overrides the file: slave 8 does not answer over TCP, so the exchange fails.
    const CliRun other = m_cli->run({"--slave", "8", "info"});
    QVERIFY2(other.exitCode == 1, qPrintable(describe(other)));
}

void TestTool::profileGivesTheConnection_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says"); // on standard error, for a refusal
    QTest::newRow("a profile") << "Panel 3" << 0 << QString();
    QTest::newRow("no such profile") << "Panel 4" << 2 << "профиля «Panel 4» нет";
    // This profile exists but has the word "many" as its tcp_port. The message must name the key,
    // so that the user knows which line of the file to mend.
    QTest::newRow("a broken profile") << "Broken" << 2 << "ключ tcp_port";
}

// The stored connection leads nowhere; the profile leads to the simulator's slave 7. The file is
// written as a person would, in plain ASCII; the program writes other letters escaped.
void TestTool::profileGivesTheConnection()
{
    QFETCH(QString, profile);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    QVERIFY(startSimulator({"--slave", "7"}));
    // The profiles are an array as QSettings stores it: a size, then entries numbered from 1, each
    // key with its number and a backslash in front. Port 1 under [communication] has no listener,
    // so a successful run proves that the profile was used and not the stored connection.
    QVERIFY(m_cli->writeSettings(
        QStringLiteral("[communication]\nconnection_type=0\ntcp_address=127.0.0.1\ntcp_port=1\n"
                       "[profiles]\nsize=2\n"
                       "1\\name=Panel 3\n1\\connection_type=0\n1\\tcp_address=127.0.0.1\n"
                       "1\\tcp_port=%1\n1\\slave_id=7\n"
                       "2\\name=Broken\n2\\connection_type=0\n2\\tcp_address=127.0.0.1\n"
                       "2\\tcp_port=many\n2\\slave_id=7\n")
            .arg(m_sim->port())
            .toUtf8()));
    const CliRun r = m_cli->run({"--profile", profile, "info", "--json"});
    QVERIFY2(r.exitCode == exitCode, qPrintable(describe(r)));
    if (exitCode != 0) {
        QVERIFY2(oneErrorLine(r) && r.err.contains(says), qPrintable(describe(r)));
        return;
    }
    const QJsonObject info = QJsonDocument::fromJson(r.out.toUtf8()).object();
    QCOMPARE(info.value("slave_id").toInt(), 7);
    QCOMPARE(info.value("connection").toString(), QStringLiteral("TCP %1").arg(tcp(*m_sim)));
}

void TestTool::info()
{
    // Each --set puts a raw number into one register of the main data. The device counts power in
    // tenths, so -100 in register 207 must come out as -10.0 kW, with its sign kept; 2 in register
    // 214 must show as relay 2 being on.
    QVERIFY(startSimulator({"--set", "197=1234", "--set", "207=-100", "--set", "214=2"}));
    const CliRun r = m_cli->run({"--tcp", tcp(*m_sim), "info"});
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    // The newline right after the digits makes sure the code is printed whole and not as the start
    // of a longer number.
    QVERIFY2(r.out.contains(QLatin1String("1234\n")), qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("Мощность активная: -10.0 кВт\n")), qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("Реле 2: да\n")), qPrintable(r.out));

    const CliRun json = m_cli->run({"--tcp", tcp(*m_sim), "info", "--json"});
    QVERIFY2(json.exitCode == 0, qPrintable(describe(json)));
    const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
    QCOMPARE(object.value("product_code").toInt(), 1234);
    // The same three readings again, this time under the JSON keys, which are in English although
    // the text output above is in Russian.
    QCOMPARE(object.value("values").toObject().value("P (kW)").toDouble(), -10.0);
    QCOMPARE(object.value("values").toObject().value("relay 2").toInt(), 1);
}

void TestTool::watchWritesCsvAndNothingToTheDevice()
{
    QVERIFY(startSimulator({"-v"}));
    const QString csv = m_cli->filePath(QStringLiteral("watch.csv"));
    const CliRun r = m_cli->run({"--tcp", tcp(*m_sim), "watch", "--seconds", "0.5", "--csv", csv});
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    QVERIFY(r.out.isEmpty());
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
    // Opened as text and split without empty parts, so the newline at the end of the file does not
    // count as another row.
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    QVERIFY(lines.size() >= 2);
    QCOMPARE(lines.first(), device::main_data::csvHeader());
    // Every row must have as many commas as the header, so a column added to the rows and not to
    // csvHeader(), or the other way round, fails here.
    const int fields = lines.first().count(',');
    for (const QString &line : lines)
        QCOMPARE(line.count(','), fields);

    // Every request the device saw was a read of the main-data block: no relay word, no
    // transaction code, nothing written.
    m_sim->stop();
    const QStringList requests =
        m_sim->stderrText().split('\n', Qt::SkipEmptyParts).filter(QStringLiteral("fc="));
    // The rows without the header cannot outnumber the requests. As there is at least one row,
    // this also keeps the loop below from passing on an empty list.
    QVERIFY(requests.size() >= lines.size() - 1);
    for (const QString &request : requests)
        QVERIFY2(request.contains(QLatin1String("fc=3 ")), qPrintable(request));
}

void TestTool::watchJsonLines()
{
    QVERIFY(startSimulator());
    const CliRun r = m_cli->run({"--tcp", tcp(*m_sim), "watch", "--seconds", "0.3", "--json"});
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    // Each line must be a complete JSON object of its own: an object spread over several lines
    // would parse as empty and fail on the frequency.
    for (const QString &line : lines) {
        const QJsonObject block = QJsonDocument::fromJson(line.toUtf8()).object();
        QCOMPARE(block.value("f (Hz)").toDouble(), 50.0);
        QVERIFY(block.value("time").isString());
    }
}

void TestTool::watchInterval_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("interval"); // 0: every block
    // -1 sets no fixed limit, because the number of blocks depends on how fast the simulator
    // answers; the count of requests in its log is the bound then.
    QTest::addColumn<int>("maxRows");  // -1: as many as the device answered
    QTest::newRow("every block") << QStringList{"--interval", "0"} << 0 << -1;
    QTest::newRow("100 ms by default") << QStringList{} << 100 << -1;
    // Half a second touches at most two whole seconds.
    QTest::newRow("one second") << QStringList{"--interval", "1000"} << 1000 << 2;
}

// Each row is the last block of an interval of its own; every block when asked for.
void TestTool::watchInterval()
{
    QFETCH(QStringList, options);
    QFETCH(int, interval);
    QFETCH(int, maxRows);
    QVERIFY(startSimulator({"-v"}));
    const CliRun r =
        m_cli->run(QStringList{"--tcp", tcp(*m_sim), "watch", "--seconds", "0.5"} + options);
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    QStringList rows = r.out.split('\n', Qt::SkipEmptyParts);
    QVERIFY(!rows.isEmpty());
    QCOMPARE(rows.takeFirst(), device::main_data::csvHeader());
    m_sim->stop();
    // The space after the 3 is part of the pattern, so that a function code which merely begins
    // with 3 is not counted.
    const int requests = m_sim->stderrText().count(QStringLiteral("fc=3 "));
    QVERIFY(!rows.isEmpty());
    if (maxRows >= 0)
        QVERIFY2(rows.size() <= maxRows, qPrintable(r.out));
    if (interval == 0) {
        // One row for each request, neither fewer nor more. This needs every request to be
        // answered at the first attempt and the last answer to be written before the tool ends.
        QCOMPARE(rows.size(), requests);
        return;
    }
    QVERIFY(rows.size() <= requests);
    qint64 previous = -1;
    for (const QString &row : rows) {
        const QDateTime time =
            QDateTime::fromString(row.section(QLatin1Char(','), 0, 0), Qt::ISODateWithMs);
        QVERIFY2(time.isValid(), qPrintable(row));
        // Dividing the time since the epoch by the interval numbers the intervals by the clock and
        // not from the start of the run. With 100 ms, rows at 12.450 s and 12.499 s would both
        // fall into interval 124 and fail, while 12.500 s opens interval 125. The number must grow
        // from row to row, and gaps are allowed.
        const qint64 index = time.toMSecsSinceEpoch() / interval;
        QVERIFY2(index > previous, qPrintable(r.out));
        previous = index;
    }
}

void TestTool::writeRoundTripIsByteIdentical_data()
{
    QTest::addColumn<bool>("pty");
    QTest::newRow("TCP") << false;
    QTest::newRow("pty") << true;
}

void TestTool::writeRoundTripIsByteIdentical()
{
    QFETCH(bool, pty);
    const QByteArray original = QByteArray::fromHex("5A5B5C010203FA13D204");
    QVERIFY(startSimulator({}, pty, original));
    const QByteArray saved = readCalibration(pty);
    QVERIFY(!saved.isEmpty());

    // Other values go in first, as a service engineer would try them...
    const QByteArray changed =
        QString::fromUtf8(saved)
            .replace(QStringLiteral("\"raw\": \"5A\""), QStringLiteral("\"raw\": \"63\""))
            .replace(QStringLiteral("\"value\": 90"), QStringLiteral("\"value\": 99"))
            .toUtf8();
    // replace() says nothing when it finds nothing. Without this check, a different layout of the
    // JSON would leave the file as it was and the first write would change no byte. Raw and value
    // are edited together, 5A to 63 hex and 90 to 99, because a file in which they disagree is
    // refused.
    QVERIFY(changed != saved);
    const CliRun first =
        m_cli->run(connection(pty) << "calibration"
                                   << "write" << writeFile("changed.json", changed));
    QVERIFY2(first.exitCode == 0, qPrintable(describe(first)));
    // UCalibrationA is the first byte of the memory, and 99 is 63 hex.
    QCOMPARE(calibration_memory::read(memoryPath()).left(1).toHex(), QByteArray("63"));
    QCOMPARE(backups().size(), 1);

    // ...then the saved file brings back exactly the bytes that were there.
    const CliRun back = m_cli->run(connection(pty) << "calibration"
                                                   << "write" << writeFile("saved.json", saved));
    QVERIFY2(back.exitCode == 0, qPrintable(describe(back)));
    QVERIFY(back.err.isEmpty());
    QCOMPARE(calibration_memory::read(memoryPath()).toHex(), original.toHex());
    // Every run is a connection of its own, so every write was backed up first; the first
    // backup holds the original memory.
    QCOMPARE(backups().size(), 2);
    QVERIFY(back.out.contains(QLatin1String("/RVT52/backups/calibration-52-slave1-")));
    // The second backup holds the changed bytes, so the original can be found in the first one
    // only.
    QFile firstBackup(m_cli->dataDir() + QStringLiteral("/RVT52/backups/") + backups().first());
    QVERIFY(firstBackup.open(QIODevice::ReadOnly));
    QByteArray raw;
    for (const QJsonValue &p :
         QJsonDocument::fromJson(firstBackup.readAll()).object().value("parameters").toArray())
        raw += QByteArray::fromHex(p.toObject().value("raw").toString().toLatin1());
    QCOMPARE(raw.toHex(), original.toHex());
}

void TestTool::writeFailures_data()
{
    // The file is read from a well-behaved simulator, and these options apply to the one started
    // for the write, so each failure comes from writing.
    QTest::addColumn<QStringList>("simulator");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("productCode"); // the file's, "52" being the simulator's
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("written");
    // The device confirms the write and keeps the old bytes, which can be noticed only by reading
    // back afterwards; exit code 3 is kept for this case.
    QTest::newRow("a device that forgets what it confirms")
        << QStringList{"--forget-writes"} << QStringList{} << QByteArray("52") << 3 << false;
    QTest::newRow("a wrong echoed address")
        << QStringList{"--mismatch"} << QStringList{} << QByteArray("52") << 1 << false;
    QTest::newRow("the write refused")
        << QStringList{"--exception", "101:4"} << QStringList{} << QByteArray("52") << 1 << false;
    // The file's product code differs from the device's, which is refused like a bad input file
    // unless --force is given, as in the next row.
    QTest::newRow("another product")
        << QStringList{} << QStringList{} << QByteArray("53") << 2 << false;
    QTest::newRow("another product, forced")
        << QStringList{} << QStringList{"--force"} << QByteArray("53") << 0 << true;
}

void TestTool::writeFailures()
{
    QFETCH(QStringList, simulator);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, productCode);
    QFETCH(int, exitCode);
    QFETCH(bool, written);
    QVERIFY(startSimulator());
    QByteArray file = readCalibration();
    QVERIFY(!file.isEmpty());
    file.replace("\"product_code\": 52", "\"product_code\": " + productCode);
    // The filter's one byte counts tenths: 7B hex is 123 for 12.3, and C8 hex is 200 for 20.0.
    // Both fields change together, or the file would be refused for contradicting itself before
    // the failure under test could happen.
    file.replace("\"raw\": \"7B\"", "\"raw\": \"C8\"").replace("\"value\": 12.3", "\"value\": 20");
    const QString path = writeFile(QStringLiteral("cal.json"), file);
    QVERIFY(startSimulator(simulator));

    const CliRun r =
        m_cli->run(QStringList{"--tcp", tcp(*m_sim), "calibration", "write", path} + options);
    QVERIFY2(r.exitCode == exitCode, qPrintable(describe(r)));
    QVERIFY2(exitCode == 0 ? r.err.isEmpty() : oneErrorLine(r), qPrintable(describe(r)));
    // The expected bytes differ from the standard memory in the seventh byte alone, now C8. In the
    // other rows the memory must be just as startSimulator() wrote it.
    QCOMPARE(calibration_memory::read(memoryPath()).toHex(),
             written ? QByteArray("646464646464c818e803") : calibration_memory::standard().toHex());
    if (exitCode == 3) // the parameter, what was written and what was read back
        QVERIFY2(r.err.contains(QLatin1String("UFilter")) && r.err.contains(QLatin1String("20.0"))
                     && r.err.contains(QLatin1String("12.3")),
                 qPrintable(r.err));
}

// Each row spoils a good file with one replacement, so that a refusal can be put down to that one
// change, and names a word by which the message must point to it.
void TestTool::refusedFilesSendNothing_data()
{
    QTest::addColumn<QByteArray>("from"); // replaced in a good file...
    QTest::addColumn<QByteArray>("to");   // ...by this
    QTest::addColumn<QString>("named");   // in the message
    QTest::newRow("not JSON") << QByteArray("{") << QByteArray("[{") << "строке";
    QTest::newRow("another format")
        << QByteArray("rvt52-calibration") << QByteArray("other") << "не файл";
    QTest::newRow("voltage filter out of range")
        << QByteArray("\"value\": 12.3") << QByteArray("\"value\": 99") << "UFilter";
    // The bytes E8 03, low byte first, are 1000, and E8 04 are 1256. The value beside them stays
    // as it was, so the two fields contradict each other.
    QTest::newRow("raw bytes that disagree")
        << QByteArray("\"raw\": \"E803\"") << QByteArray("\"raw\": \"E804\"") << "ITransformer";
    // Address 258 becomes a second 257, so two entries claim the same place in the device.
    QTest::newRow("a parameter twice")
        << QByteArray("\"address\": 258") << QByteArray("\"address\": 257") << "257";
    // A QJsonObject holds a key once, so a repeated one leaves no trace after parsing. To be
    // refused, it must be noticed in the text itself.
    QTest::newRow("a value twice")
        << QByteArray("\"value\": 12.3") << QByteArray("\"value\": 20, \"value\": 12.3")
        << "«value» повторяется";
    // Empty replacement texts mark this row: refusedFilesSendNothing() then passes a path it has
    // not created.
    QTest::newRow("no such file") << QByteArray() << QByteArray() << "missing.json";
}

void TestTool::refusedFilesSendNothing()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, named);
    QVERIFY(startSimulator());
    QByteArray file = readCalibration();
    QVERIFY(!file.isEmpty());
    // A row whose text does not occur in the file would send a good file, so the test stops here
    // if the layout of the JSON has changed.
    QVERIFY(from.isEmpty() || file.contains(from));
    file.replace(from, to);
    const QString path = from.isEmpty() ? m_cli->filePath(QStringLiteral("missing.json"))
                                        : writeFile(QStringLiteral("broken.json"), file);
    QVERIFY(startSimulator({"-v"}));
    // The whole file is compared, and not just the calibration bytes, so a write that went to a
    // wrong address would be noticed too.
    const QByteArray before = calibration_memory::whole(memoryPath());

    const CliRun r = m_cli->run({"--tcp", tcp(*m_sim), "calibration", "write", path});
    QVERIFY2(r.exitCode == 2, qPrintable(describe(r)));
    QVERIFY2(oneErrorLine(r) && r.err.contains(named), qPrintable(describe(r)));
    QCOMPARE(calibration_memory::whole(memoryPath()), before);
    // The refusal comes before the backup as well: a backup would need a read, and the log below
    // must hold no request at all.
    QVERIFY(backups().isEmpty());
    m_sim->stop();
    QVERIFY2(!m_sim->stderrText().contains(QLatin1String("fc=")), qPrintable(m_sim->stderrText()));
}

// A value changed by hand in a file read from the device: written as the value says when "raw"
// is gone, or when --force takes it over a "raw" that says otherwise.
void TestTool::handEditedFiles_data()
{
    QTest::addColumn<bool>("rawKept");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("raw left out") << false << QStringList{} << 0;
    QTest::newRow("raw kept") << true << QStringList{} << 2;
    QTest::newRow("raw kept, forced") << true << QStringList{"--force"} << 0;
}

// Starts from memory bytes in which UCalibrationA is 5A hex, or 90, and changes the value to 99,
// or 63 hex. The first byte of the memory then tells which of the two the tool believed.
void TestTool::handEditedFiles()
{
    QFETCH(bool, rawKept);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QVERIFY(startSimulator({}, false, QByteArray::fromHex("5A5B5C010203FA13D204")));
    QByteArray file = readCalibration();
    // Makes sure that 90 stands in the file as a complete number, followed by a comma or a line
    // end, since the replacement below looks for its first digits only.
    QVERIFY(file.contains("\"value\": 90,") || file.contains("\"value\": 90\n"));
    file.replace("\"value\": 90", "\"value\": 99");
    // The comma goes with the field; left behind, it would make the file invalid JSON and the row
    // would fail for another reason.
    if (!rawKept)
        file.replace("\"raw\": \"5A\",", "");
    const CliRun r = m_cli->run(QStringList{"--tcp", tcp(*m_sim), "calibration", "write",
                                            writeFile(QStringLiteral("edited.json"), file)}
                                + options);
    QVERIFY2(r.exitCode == exitCode, qPrintable(describe(r)));
    QCOMPARE(calibration_memory::read(memoryPath()).left(1).toHex(),
             QByteArray(exitCode == 0 ? "63" : "5a"));
    if (exitCode != 0) {
        QVERIFY2(oneErrorLine(r), qPrintable(describe(r)));
        QVERIFY2(r.err.contains(QStringLiteral("UCalibrationA: значение 99 даёт байты 63, а в "
                                               "«raw» — 5A")),
                 qPrintable(describe(r)));
    }
}

// The bundle is what support asks for when the link fails: it is written without one. What it
// holds is tested with the bundle itself.
void TestTool::diagNeedsNoDevice()
{
    // The stored connection names a port that does not exist, so a diag that tried to open it
    // would fail.
    QVERIFY(m_cli->writeSettings(
        "[communication]\nconnection_type=1\nserial_port=/dev/ttyRVT52-absent\n"));
    const QString path = m_cli->filePath(QStringLiteral("support.zip"));
    const CliRun r = m_cli->run({"diag", "-o", path});
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    QVERIFY2(r.out.contains(path), qPrintable(describe(r)));
    QVERIFY(r.err.isEmpty());
    QProcess unzip;
    // With -p, unzip prints the entry to standard output and writes no file. It matches the
    // pattern against the names in the archive itself, as QProcess starts it without a shell; the
    // star stands for the folder inside the bundle.
    unzip.start(QStringLiteral("unzip"),
                {QStringLiteral("-p"), path, QStringLiteral("*/link.txt")});
    QVERIFY(unzip.waitForFinished(30000));
    QCOMPARE(unzip.exitCode(), 0);
    QVERIFY(unzip.readAllStandardOutput().contains("connection: RTU /dev/ttyRVT52-absent"));
}

void TestTool::scanExitCodeAndJson_data()
{
    QTest::addColumn<bool>("pty");
    QTest::addColumn<QStringList>("simulator");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // Each expected device is written as scanExitCodeAndJson() puts it together from the JSON,
    // with the word TCP where a serial device has its line setting. The order counts as well.
    QTest::addColumn<QStringList>("devices"); // "address kind line"
    QTest::addColumn<QString>("end");
    // One rate and one parity leave a single line setting to try, which keeps the serial rows that
    // go through many addresses short.
    const QStringList fast{"--bauds", "115200", "--parity", "E"};
    QTest::newRow("two devices on a line")
        << true << QStringList{"--slaves", "3,200"} << fast + QStringList{"--slaves", "1-247"} << 0
        << QStringList{"3 rvt52 115200 8E1", "200 rvt52 115200 8E1"} << "completed";
    // Two rates and two parities make four settings, of which 9600 with odd parity is the one the
    // simulator uses. The device must be reported once, with that setting.
    QTest::newRow("the right setting among others")
        << true << QStringList{"--baud", "9600", "--parity", "O"}
        << QStringList{"--bauds", "115200,9600", "--parity", "E,O", "--slaves", "1-3"} << 0
        << QStringList{"1 rvt52 9600 8O1"} << "completed";
    // The line holds devices 3 and 200. With --first the search ends at 3, and the result says so
    // with "first_found" where a full search has "completed".
    QTest::newRow("stop at the first")
        << true << QStringList{"--slaves", "3,200"} << fast + QStringList{"--first"} << 0
        << QStringList{"3 rvt52 115200 8E1"} << "first_found";
    QTest::newRow("TCP: a device of another kind")
        << false << QStringList{"--slaves", "2", "--other-device", "4"}
        << QStringList{"--slaves", "1-5"} << 0 << QStringList{"2 rvt52 TCP", "4 other TCP"}
        << "completed";
    // The device has address 200 and the search covers 1 to 20. An empty result is still a full
    // JSON document, and exit code 1 tells a script that nothing was found.
    QTest::newRow("nothing found")
        << false << QStringList{"--slave", "200"} << QStringList{"--slaves", "1-20"} << 1
        << QStringList() << "completed";
}

void TestTool::scanExitCodeAndJson()
{
    QFETCH(bool, pty);
    QFETCH(QStringList, simulator);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, devices);
    QFETCH(QString, end);
    QVERIFY(startSimulator(simulator, pty));
    const CliRun r = m_cli->run(connection(pty) + QStringList{"scan", "--json"} + arguments);
    QVERIFY2(r.exitCode == exitCode, qPrintable(describe(r)));
    QCOMPARE(r.out.count(QLatin1Char('\n')), 1); // one JSON document, on one line
    const QJsonObject result = QJsonDocument::fromJson(r.out.toUtf8()).object();
    QCOMPARE(result.value("end").toString(), end);
    QStringList found;
    for (const QJsonValue &value : result.value("devices").toArray()) {
        const QJsonObject d = value.toObject();
        // A device found over TCP has no "line" key, so its place is filled with the word TCP to
        // match the rows. The address goes in first, and the other two parts go in together.
        found << QStringLiteral("%1 %2 %3")
                     .arg(d.value("slave_id").toInt())
                     .arg(d.value("kind").toString(),
                          d.contains("line") ? d.value("line").toString() : QStringLiteral("TCP"));
        if (d.value("kind").toString() == QLatin1String("rvt52")) {
            QCOMPARE(d.value("product_code").toInt(), 52);
            QCOMPARE(d.value("software_version").toString(), QStringLiteral("1.7"));
        } else {
            // A product code can be told only of a device the tool recognises, so for another kind
            // the key must be absent and not 0 or empty.
            QVERIFY(!d.contains("product_code"));
        }
    }
    QCOMPARE(found, devices);
}

void TestTool::scanPrintsOneLinePerDevice()
{
    QVERIFY(startSimulator({"--slaves", "3,17", "--other-device", "9"}, true));
    const CliRun r = m_cli->run(
        connection(true)
        + QStringList{"scan", "--bauds", "115200", "--parity", "E,O", "--slaves", "1-20"});
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // Three devices answer: 3, 9 and 17. The first two lines are compared with their wording, the
    // third is covered by the count.
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[0].startsWith(QStringLiteral("адрес 3: RVT-5-2, 115200 8E1, код изделия 52")),
             qPrintable(lines[0]));
    QVERIFY2(lines[1].startsWith(QStringLiteral("адрес 9: другое устройство, 115200 8E1")),
             qPrintable(lines[1]));
    // The odd parity found only noise, once said for the setting; not a terminal: no progress.
    const QStringList warnings = r.err.split('\n', Qt::SkipEmptyParts);
    // Twenty addresses are tried with odd parity while the simulator uses even, yet a single
    // warning must come out: one for the setting, not one for each address.
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings[0].startsWith(QStringLiteral("сомнительно: 115200 8O1")), qPrintable(r.err));
}

// A steady 230 V and 100 A with each channel's own error, as a reference calibrator and an
// uncalibrated device give them.
void TestTool::adjustExitCodes_data()
{
    QTest::addColumn<QStringList>("simulator");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    // One byte for each of the channels Ua, Ub, Uc, Ia, Ib and Ic, in that order. 64 hex is 100,
    // the value in the standard memory.
    QTest::addColumn<QByteArray>("calibrations"); // the six in the memory afterwards, hex
    const QStringList both{"--u", "230", "--i", "100"};
    // The new value divides out the error: Ua reads 3 % high, 100 / 1.03 is 97.1, so 97 or 61 hex;
    // Ib reads 2 % low, 100 / 0.98 is 102.04, so 102 or 66 hex. The other four channels need no
    // change.
    QTest::newRow("every channel passes")
        << QStringList{"--gain-error", "Ua:+3,Ib:-2"} << both << 0 << QByteArray("616464646664");
    QTest::newRow("dry run, all within tolerance")
        << QStringList{"--gain-error", "Ua:+0.4"} << both + QStringList{"--dry-run"} << 0
        << QByteArray("646464646464");
    // The same error that the first row corrects. A dry run leaves the memory alone, so the
    // channel is still out of tolerance at the end and the exit code is 4.
    QTest::newRow("dry run, a channel beyond tolerance")
        << QStringList{"--gain-error", "Ua:+3"} << both + QStringList{"--dry-run"} << 4
        << QByteArray("646464646464");
    // Only B has a reference, so one channel is adjusted: 100 / 0.96 is 104.2, which gives 104 or
    // 68 hex in the second byte.
    QTest::newRow("one phase of its own reference")
        << QStringList{"--gain-error", "Ub:-4"} << QStringList{"--u", "B=230"} << 0
        << QByteArray("646864646464");
    // An error of 30 % would need about 77 in place of 100. That proposal is refused and the first
    // byte stays 64, while Ub is still corrected to 68. One channel left out of tolerance is
    // enough for exit code 4.
    QTest::newRow("a proposal refused, beyond tolerance")
        << QStringList{"--gain-error", "Ua:+30,Ub:-4"} << both << 4 << QByteArray("646864646464");
    // The byte is written and reads back as 61, but the readings do not follow it. This differs
    // from the next row, where the bytes themselves are not kept and the exit code is 3.
    QTest::newRow("a device that ignores calibration")
        << QStringList{"--gain-error", "Ua:+3", "--unresponsive-calibration"} << both << 4
        << QByteArray("616464646464");
    QTest::newRow("read back other than written")
        << QStringList{"--gain-error", "Ua:+3", "--forget-writes"} << both << 3
        << QByteArray("646464646464");
    QTest::newRow("the write refused")
        << QStringList{"--gain-error", "Ua:+3", "--exception", "101:4"} << both << 1
        << QByteArray("646464646464");
    QTest::newRow("an unstable source")
        << QStringList{"--noise", "3"} << both << 1 << QByteArray("646464646464");
    QTest::newRow("a missing phase")
        << QStringList{"--gain-error", "Ic:-100"} << both << 1 << QByteArray("646464646464");
}

void TestTool::adjustExitCodes()
{
    QFETCH(QStringList, simulator);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, calibrations);
    m_sim = std::make_unique<Simulator>();
    // Declared before the run because the folder is deleted with this object, and the memory file
    // is read again after the tool has ended. startSimulator() is not used here, as it would add
    // --static, while this device takes its readings from --source.
    const QTemporaryDir memoryDir(calibration_memory::fastFolderTemplate());
    const QString memory = memoryDir.filePath(QStringLiteral("memory.bin"));
    QVERIFY(calibration_memory::write(memory, calibration_memory::standard()));
    QVERIFY2(m_sim->startTcp(QStringList{"--source", "230,100", "--seed", "1", "--eeprom", memory}
                             + simulator),
             qPrintable(m_sim->errorString()));
    // A long time-out: over TCP one ends the connection and the pass with it, and no row here
    // waits on a silent device, so a simulator held up on a loaded machine decides nothing.
    const CliRun r = m_cli->run(QStringList{"--tcp", tcp(*m_sim), "--timeout", "5000",
                                            "calibration", "adjust", "--seconds", "1"}
                                + options);
    QVERIFY2(r.exitCode == exitCode, qPrintable(describe(r)));
    QVERIFY2(exitCode == 0 ? r.err.isEmpty() : oneErrorLine(r), qPrintable(describe(r)));
    // The first six bytes are the calibrations; the filter bytes and the transformer value after
    // them are left out of the comparison.
    QCOMPARE(calibration_memory::read(memory).left(6).toHex(), calibrations);
    // Refused before the proposal: no protocol; otherwise one, and the table was printed.
    const bool measured = exitCode != 1 || simulator.contains(QLatin1String("--exception"));
    // Exit code 1 covers two kinds of row. With an unstable source or a missing phase the tool
    // stops while measuring, and no protocol is kept. With --exception 101:4 the write is what
    // fails, after the proposal, so the protocol must be there; that option is how the row is
    // recognised.
    QCOMPARE(protocols().size(), measured ? 1 : 0);
    if (measured)
        QVERIFY2(r.out.contains(QStringLiteral("Ожидаемый остаток")), qPrintable(r.out));
    // Written and not as it should be: the way back is named.
    if (exitCode == 4 && !options.contains(QLatin1String("--dry-run")))
        QVERIFY2(r.out.contains(QLatin1String("rvt52-cli calibration write ")), qPrintable(r.out));
}

void TestTool::adjustProtocolToFileAndJson()
{
    m_sim = std::make_unique<Simulator>();
    const QTemporaryDir memoryDir(calibration_memory::fastFolderTemplate());
    const QString memory = memoryDir.filePath(QStringLiteral("memory.bin"));
    QVERIFY(calibration_memory::write(memory, calibration_memory::standard()));
    // Phase C reads 2 % low, 225.4 V for the source's 230 V, and it is the one phase given a
    // reference below.
    QVERIFY(m_sim->startTcp({"--source", "230,100", "--gain-error", "Uc:-2", "--eeprom", memory}));
    const QString output = m_cli->filePath(QStringLiteral("protocol.json"));
    // A long time-out, as in the other passes: a simulator held up on a loaded machine would
    // end the TCP connection and the pass with it.
    const CliRun r =
        m_cli->run({"--tcp", tcp(*m_sim), "--timeout", "5000", "calibration", "adjust", "--seconds",
                    "1", "--u", "C=230", "--tolerance", "0.5", "-o", output, "--json"});
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    QFile file(output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    // One protocol in three places: on standard output, in the file asked for, in the folder.
    QCOMPARE(r.out.toUtf8(), saved);
    // The copy in the program's own folder is made although -o names another file, so -o adds a
    // place and does not move the protocol.
    QCOMPARE(protocols().size(), 1);
    QFile kept(m_cli->dataDir() + QStringLiteral("/RVT52/protocols/") + protocols().at(0));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), saved);
    const QJsonObject root = QJsonDocument::fromJson(saved).object();
    QCOMPARE(root.value("outcome").toString(), QStringLiteral("passed"));
    QCOMPARE(root.value("tolerance_percent").toDouble(), 0.5);
    const QJsonArray channels = root.value("channels").toArray();
    // Channels without a reference are left out of the protocol and do not appear in it as
    // untouched.
    QCOMPARE(channels.size(), 1);
    QCOMPARE(channels.at(0).toObject().value("channel").toString(), QStringLiteral("Uc"));
    // 100 / 0.98 is 102.04, which rounds to 102.
    QCOMPARE(channels.at(0).toObject().value("new").toInt(), 102);
    QCOMPARE(backups().size(), 1);
    // The protocol must name the very backup made in this run, as that file is the way back to the
    // old calibration.
    QVERIFY(root.value("backup").toString().endsWith(backups().at(0)));
}

// A decimal comma means what the point does, whatever the language, in every number of
// calibration adjust; between phases a comma comes before the next phase's letter.
void TestTool::adjustTakesACommaAsThePoint_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QVariantMap>("references"); // by channel
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("tolerance");
    // A single number applies to the three voltage channels. The tolerance is given with a comma
    // as well, so both options are covered by one row.
    QTest::newRow("one for all phases")
        << QStringList{"--u", "229,5", "--tolerance", "1,5"}
        << QVariantMap{{"Ua", 229.5}, {"Ub", 229.5}, {"Uc", 229.5}} << 0.5 << 1.5;
    // The comma in "229,5" is followed by a digit and belongs to the number; the one in "5,B=230"
    // is followed by a letter and starts the next phase. No tolerance is given here, so 1.0 is the
    // tool's default.
    QTest::newRow("phase by phase")
        << QStringList{"--u", "A=229,5,B=230", "--i", "A=99,5,B=100", "--seconds", "0,6"}
        << QVariantMap{{"Ua", 229.5}, {"Ub", 230.0}, {"Ia", 99.5}, {"Ib", 100.0}} << 0.6 << 1.0;
}

void TestTool::adjustTakesACommaAsThePoint()
{
    QFETCH(QStringList, options);
    QFETCH(QVariantMap, references);
    QFETCH(double, seconds);
    QFETCH(double, tolerance);
    m_sim = std::make_unique<Simulator>();
    QVERIFY(m_sim->startTcp({"--source", "230,100"}));
    QStringList arguments{"--tcp",       tcp(*m_sim), "--timeout", "5000",
                          "calibration", "adjust",    "--dry-run", "--json"};
    // Rows that test the averaging time bring their own --seconds. The others get the 0.5 that
    // their column expects, which also keeps the run short.
    if (!options.contains(QStringLiteral("--seconds")))
        arguments << "--seconds"
                  << "0.5";
    const CliRun r = m_cli->run(arguments + options);
    // Either verdict will do, as the test is about how the numbers were read and not about whether
    // the readings agree with them.
    QVERIFY2(r.exitCode == 0 || r.exitCode == 4, qPrintable(describe(r)));
    const QJsonObject root = QJsonDocument::fromJson(r.out.toUtf8()).object();
    QCOMPARE(root.value("averaging_seconds").toDouble(), seconds);
    QCOMPARE(root.value("tolerance_percent").toDouble(), tolerance);
    QVariantMap found;
    for (const QJsonValue &channel : root.value("channels").toArray())
        found.insert(channel.toObject().value("channel").toString(),
                     channel.toObject().value("reference").toDouble());
    // Comparing whole maps also checks which channels are present: a phase without a reference
    // must not turn up, and none of those given may be missing.
    QCOMPARE(found, references);
}

// A port that cannot be taken says why on standard error, as the window does: who holds it, or
// which group owns it and what to do.
void TestTool::refusedPortSaysWhy_data()
{
    QTest::addColumn<bool>("held");
    QTest::newRow("held by another program") << true;
    QTest::newRow("not permitted") << false;
}

void TestTool::refusedPortSaysWhy()
{
    QFETCH(bool, held);
    // As root the tool runs as another user, whom the group keeps out; as a user, the owner's
    // own bits do.
    const bool asRoot = geteuid() == 0;
    QStringList launcher;
    if (!held && asRoot) {
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("setpriv is missing: cannot run the tool as another user");
        // Changes user and group and drops the supplementary groups. The tool then falls under
        // neither the owner's nor the group's bits of the port, and mode 0660 keeps it out.
        launcher = QStringList{"setpriv", "--reuid",        "nobody", "--regid",
                               "nogroup", "--clear-groups", "--"};
    }
    QVERIFY(startSimulator({"--static"}, true));
    // chmod(), the lock, the tool's --rtu option and the expected message all use this one path,
    // so that the message can be compared word for word.
    const QString node = modbus::portDevice(m_sim->serialPort());
    const QByteArray path = QFile::encodeName(node);
    // 0666 lets the tool past the permissions, so the lock is what stops it. 0660 shuts out the
    // other user whom root starts the tool as. 0060 takes the owner's bits away: the system judges
    // an owner by those bits alone, so belonging to the port's group does not help.
    QCOMPARE(::chmod(path.constData(), held ? 0666 : (asRoot ? 0660 : 0060)), 0);
    // O_NOCTTY keeps the port from becoming this process's controlling terminal, and O_NONBLOCK
    // keeps open() from waiting for a carrier.
    const int fd = held ? ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK) : -1;
    if (held) {
        QVERIFY(fd >= 0);
        // The lock is taken by the test itself and must be held until the tool has ended, hence
        // the close after the run. It is also why the message below must show the PID of this
        // process.
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    }
    const CliRun r = m_cli->runThrough(launcher, {"--rtu", node, "info"});
    if (fd >= 0)
        ::close(fd);
    QVERIFY2(r.exitCode == 1, qPrintable(describe(r)));
    QVERIFY2(oneErrorLine(r), qPrintable(describe(r)));
    // The holder's name in the first message is this test's own program, so renaming its
    // executable means changing it here too. In the second, the group stands in two places, and
    // arg() fills both.
    const QString expected =
        held ? QStringLiteral("порт занят другой программой (%1): tst_cli_tool, PID %2")
                   .arg(node)
                   .arg(QCoreApplication::applicationPid())
             : QStringLiteral("нет доступа к %1: порт принадлежит группе %2 — выполните sudo "
                              "usermod -aG %2 $USER и войдите заново")
                   .arg(node, modbus::nodeAccess(node).group);
    QVERIFY2(r.err.contains(expected), qPrintable(describe(r)));
}

// Each refusal names the option and what it takes, before anything is opened.
void TestTool::lineOptionsRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // A port that does not exist, so a tool that opened it before checking the options would end
    // with 1 and speak of the port instead.
    const QStringList rtu{"--rtu", "/nonexistent/ttyRVT52"};
    QTest::newRow("baud not a number") << rtu + QStringList{"--baud", "fast", "info"}
                                       << "--baud ждёт скорость от 50 до 4000000 бод";
    QTest::newRow("baud 0") << rtu + QStringList{"--baud", "0", "info"}
                            << "--baud ждёт скорость от 50 до 4000000 бод";
    QTest::newRow("parity X") << rtu + QStringList{"--parity", "X", "info"}
                              << "--parity ждёт одну букву: N, E или O";
    // scan accepts a list such as "E,O" here; the other commands work with one line setting and
    // must refuse it.
    QTest::newRow("a list of parities outside scan")
        << rtu + QStringList{"--parity", "E,N", "watch"} << "--parity ждёт одну букву: N, E или O";
    QTest::newRow("9 data bits") << rtu + QStringList{"--data-bits", "9", "info"}
                                 << "--data-bits ждёт число от 5 до 8";
    QTest::newRow("3 stop bits") << rtu + QStringList{"--stop-bits", "3", "info"}
                                 << "--stop-bits ждёт 1 или 2";
    QTest::newRow("time-out of 5 ms") << rtu + QStringList{"--timeout", "5", "info"}
                                      << "--timeout ждёт миллисекунды от 10 до 60000";
    QTest::newRow("no attempt") << rtu + QStringList{"--attempts", "0", "info"}
                                << "--attempts ждёт число от 1 до 10";
    // The option is valid in itself but has no meaning for the chosen transport. It is refused and
    // not silently ignored, so the user learns that it had no effect.
    QTest::newRow("a line's option over TCP")
        << QStringList{"--tcp", "127.0.0.1:1", "--baud", "9600", "info"}
        << "параметр --baud относится к линии RTU, а подключение — TCP";
    QTest::newRow("time-out for diag") << QStringList{"--timeout", "100", "diag"}
                                       << "параметр --timeout не относится к этой команде";
    QTest::newRow("a language it does not have")
        << QStringList{"--lang", "de", "info"} << "--lang ждёт en или ru";
    QTest::newRow("calibration write without a file")
        << QStringList{"calibration", "write"}
        << "calibration write: не указан файл; пишется так: calibration write FILE";
}

void TestTool::lineOptionsRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const CliRun r = m_cli->run(arguments);
    QVERIFY2(r.exitCode == 2, qPrintable(describe(r)));
    // The whole of standard error is compared, so the message must be there in full and nothing
    // may follow it.
    QCOMPARE(r.err, QStringLiteral("rvt52-cli: %1\n").arg(message));
}

// The options win over the settings file, which holds another line; info says what it used. The
// simulator answers noise to a line set otherwise, as a device does.
void TestTool::lineOptionsApplied()
{
    QVERIFY(startSimulator({"--baud", "9600", "--parity", "N", "--stop-bits", "2"}, true));
    // Each stored value differs from the option given below, so a setting taken from the wrong
    // place shows up in what info reports.
    QVERIFY(m_cli->writeSettings("[communication]\nbaud_rate=19200\nparity=O\nstop_bits=1\n"
                                 "response_timeout_ms=700\nattempts=5\n"));
    // The parity is given as a small n and must be reported as N, so the letter's case does not
    // matter.
    const QStringList line{
        "--rtu", m_sim->serialPort(), "--baud", "9600",       "--parity", "n", "--stop-bits",
        "2",     "--timeout",         "1500",   "--attempts", "2"};
    const CliRun json = m_cli->run(line + QStringList{"info", "--json"});
    QVERIFY2(json.exitCode == 0, qPrintable(describe(json)));
    const QJsonObject info = QJsonDocument::fromJson(json.out.toUtf8()).object();
    QCOMPARE(info.value("line").toString(), QStringLiteral("9600 8N2"));
    QCOMPARE(info.value("response_timeout_ms").toInt(), 1500);
    QCOMPARE(info.value("attempts").toInt(), 2);
    const CliRun text = m_cli->run(line + QStringList{"info"});
    QVERIFY2(text.out.contains(QStringLiteral("\nЛиния: 9600 8N2\nОжидание ответа: 1500 мс, "
                                              "попыток: 2\n")),
             qPrintable(describe(text)));
    // Without the options, the settings file's line, which the device does not understand.
    const CliRun stored = m_cli->run({"--rtu", m_sim->serialPort(), "info"});
    QVERIFY2(stored.exitCode == 1, qPrintable(describe(stored)));
}

// A device that never answers: each attempt is one request the device sees.
void TestTool::attemptsAndTimeout_data()
{
    QTest::addColumn<QStringList>("simulator");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    // The number of reads of the main data in the simulator's log, which counts attempts from the
    // device's side and not from what the tool says it did.
    QTest::addColumn<int>("requests");
    QTest::newRow("one attempt") << QStringList{"--silent-after", "0"}
                                 << QStringList{"--timeout", "50", "--attempts", "1"} << 1 << 1;
    QTest::newRow("four attempts") << QStringList{"--silent-after", "0"}
                                   << QStringList{"--timeout", "50", "--attempts", "4"} << 1 << 4;
    // An answer 300 ms late: waited for with a long enough time-out.
    QTest::newRow("a slow device, waited for")
        << QStringList{"--delay-ms", "300"} << QStringList{"--timeout", "5000", "--attempts", "1"}
        << 0 << 1;
}

void TestTool::attemptsAndTimeout()
{
    QFETCH(QStringList, simulator);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(int, requests);
    QVERIFY(startSimulator(simulator + QStringList{"-v"}));
    const CliRun r = m_cli->run(QStringList{"--tcp", tcp(*m_sim), "info"} + options);
    QVERIFY2(r.exitCode == exitCode, qPrintable(describe(r)));
    m_sim->stop();
    // Also checks the upper side: with the slow device a second request would mean that the tool
    // had repeated itself while the first answer was still on its way.
    QCOMPARE(m_sim->stderrText().count(QStringLiteral("fc=3 ")), requests);
}

void TestTool::tcpHostWithoutPortMeans502()
{
    // The stored port must not be joined to a host given as an option: without a port of its own,
    // --tcp means 502 and not the 5020 written here.
    QVERIFY(m_cli->writeSettings("[communication]\nconnection_type=0\ntcp_port=5020\n"));
    const CliRun r = m_cli->run({"--tcp", "127.0.0.1", "--timeout", "100", "info"});
    QVERIFY2(r.exitCode == 1, qPrintable(describe(r)));
    // The port is checked in the error message, so the test relies on nothing answering on the
    // local port 502.
    QVERIFY2(r.err.contains(QLatin1String("TCP 127.0.0.1:502:")), qPrintable(describe(r)));
}

// The help, the errors and info's words in one language: --lang, else the program's stored
// language, else the system's, else Russian. The JSON keys stay as they are.
void TestTool::oneLanguage_data()
{
    QTest::addColumn<QByteArray>("stored"); // the settings file's language, empty for none
    QTest::addColumn<QString>("system");
    QTest::addColumn<QStringList>("lang");
    QTest::addColumn<bool>("english");
    QTest::newRow("English system") << QByteArray() << "en_US" << QStringList{} << true;
    QTest::newRow("Russian system") << QByteArray() << "ru_RU" << QStringList{} << false;
    // There is no German translation, so the choice falls back to Russian and not to English.
    QTest::newRow("a system with no translation")
        << QByteArray() << "de_DE" << QStringList{} << false;
    QTest::newRow("stored English on a Russian system")
        << QByteArray("en_US") << "ru_RU" << QStringList{} << true;
    QTest::newRow("stored Russian on an English system")
        << QByteArray("ru_RU") << "en_US" << QStringList{} << false;
    QTest::newRow("--lang en over stored Russian")
        << QByteArray("ru_RU") << "ru_RU" << QStringList{"--lang", "en"} << true;
    QTest::newRow("--lang=ru on an English system")
        << QByteArray() << "en_US" << QStringList{"--lang=ru"} << false;
}

void TestTool::oneLanguage()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, system);
    QFETCH(QStringList, lang);
    QFETCH(bool, english);
    QVERIFY(startSimulator());
    // Set before the first run, so that the result does not depend on the language of the machine
    // running the tests.
    m_cli->setSystemLocale(system);
    if (!stored.isEmpty())
        QVERIFY(m_cli->writeSettings("[i18n]\nlocale=" + stored + "\n"));

    const CliRun help = m_cli->run(lang + QStringList{"--help"});
    QVERIFY2(help.exitCode == 0, qPrintable(describe(help)));
    // The headings and "Displays help" come from Qt, the last phrase from the tool itself. Looking
    // for both makes sure that the two are in the same language.
    const QStringList helpWords =
        english ? QStringList{"Usage:", "Displays help", "Options:", "Modbus TCP: host and port"}
                : QStringList{"Использование:", "Параметры:", "Modbus TCP: узел и порт"};
    for (const QString &word : helpWords)
        QVERIFY2(help.out.contains(word), qPrintable(word + QStringLiteral(" in ") + help.out));
    // One check for both directions: English help must not contain the Russian heading, and
    // Russian help must. This would catch a text that mixes the two languages.
    QVERIFY2(english == !help.out.contains(QStringLiteral("Использование")), qPrintable(help.out));

    // Nothing listens on this port, so the run fails and shows the language of an error message,
    // which is put together after the command line has been read.
    const CliRun error = m_cli->run(lang + QStringList{"--tcp", "127.0.0.1:1", "info"});
    QVERIFY2(error.err.startsWith(english ? QStringLiteral("rvt52-cli: no connection to")
                                          : QStringLiteral("rvt52-cli: нет подключения к")),
             qPrintable(describe(error)));

    const CliRun info = m_cli->run(lang + QStringList{"--tcp", tcp(*m_sim), "info"});
    QVERIFY2(info.exitCode == 0, qPrintable(describe(info)));
    // Units and the yes-or-no words are listed besides the labels, as they too must change with
    // the language.
    const QStringList infoWords =
        english ? QStringList{"Connection:",      "Voltage A: ", " V\n",
                              "Apparent power: ", " kVA\n",      "Relay 1: no\n"}
                : QStringList{"Подключение:",      "Напряжение A: ", " В\n",
                              "Мощность полная: ", " кВ·А\n",        "Реле 1: нет\n"};
    for (const QString &word : infoWords)
        QVERIFY2(info.out.contains(word), qPrintable(word + QStringLiteral(" in ") + info.out));

    const CliRun json = m_cli->run(lang + QStringList{"--tcp", tcp(*m_sim), "info", "--json"});
    const QJsonObject values =
        QJsonDocument::fromJson(json.out.toUtf8()).object().value("values").toObject();
    // The same keys are expected in every row, whatever the language, so scripts that read the
    // JSON do not depend on the user's settings.
    QVERIFY2(values.contains("Ua (V)") && values.contains("S (kVA)") && values.contains("relay 1"),
             qPrintable(json.out));
}

QTEST_MAIN(TestTool)
#include "tst_tool.moc"
