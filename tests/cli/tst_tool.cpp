#include "common/calibration_memory.h"
#include "common/cli.h"
#include "common/simulator.h"
#include "device/block_csv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>

namespace {

QString tcp(const Simulator &sim)
{
    return QStringLiteral("127.0.0.1:%1").arg(sim.port());
}

// One line on standard error, naming the tool: what every failure must give.
bool oneErrorLine(const CliRun &r)
{
    return r.err.startsWith(QLatin1String("rvt52-cli: ")) && r.err.count(QLatin1Char('\n')) == 1
           && r.err.endsWith(QLatin1Char('\n'));
}

QString describe(const CliRun &r)
{
    return QStringLiteral("exit %1, stdout: %2, stderr: %3").arg(r.exitCode).arg(r.out, r.err);
}

} // namespace

class TestTool : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_cli = std::make_unique<Cli>(); }
    void cleanup()
    {
        m_sim.reset();
        m_cli.reset();
    }

    void usageErrors_data();
    void usageErrors();
    void deviceErrors_data();
    void deviceErrors();
    void calibrationRead_data();
    void calibrationRead();
    void connectionFromSettingsFile();
    void info();
    void watchWritesCsvAndNothingToTheDevice();
    void watchJsonLines();

private:
    // The simulator with the standard calibration memory in a file of its own.
    bool startSimulator(const QStringList &arguments = {}, bool pty = false,
                        const QByteArray &memory = calibration_memory::standard());
    QString memoryPath() const { return m_sim->folder() + QStringLiteral("/memory.bin"); }

    std::unique_ptr<Cli> m_cli;
    std::unique_ptr<Simulator> m_sim;
};

bool TestTool::startSimulator(const QStringList &arguments, bool pty, const QByteArray &memory)
{
    m_sim = std::make_unique<Simulator>();
    if (!calibration_memory::write(memoryPath(), memory))
        return false;
    const QStringList all = QStringList{"--static", "--eeprom", memoryPath()} + arguments;
    if (!(pty ? m_sim->startPty(all) : m_sim->startTcp(all))) {
        qWarning() << m_sim->errorString();
        return false;
    }
    return true;
}

void TestTool::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no command") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"status"};
    QTest::newRow("calibration alone") << QStringList{"calibration"};
    QTest::newRow("write without a file") << QStringList{"calibration", "write"};
    QTest::newRow("read with a file") << QStringList{"calibration", "read", "x.json"};
    QTest::newRow("unknown option") << QStringList{"--baud", "9600", "info"};
    QTest::newRow("TCP and RTU") << QStringList{"--tcp", "h", "--rtu", "/dev/ttyS0", "info"};
    QTest::newRow("empty host") << QStringList{"--tcp", ":502", "info"};
    QTest::newRow("port out of range") << QStringList{"--tcp", "h:65536", "info"};
    QTest::newRow("slave 0") << QStringList{"--slave", "0", "info"};
    QTest::newRow("slave 256") << QStringList{"--slave", "256", "info"};
    QTest::newRow("output with info") << QStringList{"-o", "x.json", "info"};
    QTest::newRow("force with read") << QStringList{"--force", "calibration", "read"};
    QTest::newRow("csv with info") << QStringList{"--csv", "x.csv", "info"};
    QTest::newRow("seconds not a number") << QStringList{"--seconds", "soon", "watch"};
    QTest::newRow("zero seconds") << QStringList{"--seconds", "0", "watch"};
}

void TestTool::usageErrors()
{
    QFETCH(QStringList, arguments);
    // Nothing listens there: a usage error must come before any connection attempt.
    const CliRun r = m_cli->run(QStringList{"--tcp", "127.0.0.1:1"} + arguments);
    QVERIFY2(r.exitCode == 2, qPrintable(describe(r)));
    QVERIFY2(oneErrorLine(r), qPrintable(describe(r)));
    QVERIFY(r.out.isEmpty());
}

void TestTool::deviceErrors_data()
{
    QTest::addColumn<QStringList>("simulator"); // empty: no simulator at all
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("connection refused") << QStringList() << QStringList{"info"};
    QTest::newRow("no such serial port")
        << QStringList() << QStringList{"--rtu", "/nonexistent/ttyRVT52", "info"};
    QTest::newRow("main data answered with an exception")
        << QStringList{"--exception", "3:4"} << QStringList{"info"};
    QTest::newRow("calibration answered with a wrong address")
        << QStringList{"--mismatch"} << QStringList{"calibration", "read"};
    QTest::newRow("calibration answered with an exception")
        << QStringList{"--exception", "100:2"} << QStringList{"calibration", "read"};
    QTest::newRow("no answer") << QStringList{"--silent-after", "0"} << QStringList{"info"};
    QTest::newRow("output file in a missing folder")
        << QStringList{"--seed", "1"}
        << QStringList{"calibration", "read", "-o", "/nonexistent/folder/cal.json"};
    QTest::newRow("CSV file in a missing folder")
        << QStringList{"--seed", "1"}
        << QStringList{"watch", "--seconds", "1", "--csv", "/nonexistent/folder/w.csv"};
}

void TestTool::deviceErrors()
{
    QFETCH(QStringList, simulator);
    QFETCH(QStringList, arguments);
    QStringList connection{"--tcp", "127.0.0.1:1"};
    if (arguments.contains(QLatin1String("--rtu")))
        connection.clear();
    if (!simulator.isEmpty()) {
        QVERIFY(startSimulator(simulator));
        connection = QStringList{"--tcp", tcp(*m_sim)};
    }
    const CliRun r = m_cli->run(connection + arguments);
    QVERIFY2(r.exitCode == 1, qPrintable(describe(r)));
    QVERIFY2(oneErrorLine(r), qPrintable(describe(r)));
    QVERIFY(r.out.isEmpty());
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
    if (toFile) {
        QVERIFY(r.out.isEmpty());
        QFile f(output);
        QVERIFY(f.open(QIODevice::ReadOnly));
        json = f.readAll();
    }
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    QCOMPARE(root.value("format").toString(), QStringLiteral("rvt52-calibration"));
    QCOMPARE(root.value("device").toObject().value("slave_id").toInt(), 1);
    QVERIFY(root.value("device")
                .toObject()
                .value("connection")
                .toString()
                .startsWith(pty ? QLatin1String("RTU ") : QLatin1String("TCP ")));
    QByteArray raw;
    for (const QJsonValue &p : root.value("parameters").toArray())
        raw += QByteArray::fromHex(p.toObject().value("raw").toString().toLatin1());
    QCOMPARE(raw.toHex(), memory.toHex());
    QCOMPARE(root.value("parameters").toArray().at(8).toObject().value("value").toDouble(), 123.4);
}

void TestTool::connectionFromSettingsFile()
{
    QVERIFY(startSimulator({"--slave", "7"}));
    QVERIFY(m_cli->writeSettings(QStringLiteral("[communication]\nconnection_type=0\n"
                                                "tcp_address=127.0.0.1\ntcp_port=%1\n"
                                                "slave_id=7\n")
                                     .arg(m_sim->port())
                                     .toLatin1()));
    const CliRun r = m_cli->run({"info", "--json"});
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    const QJsonObject info = QJsonDocument::fromJson(r.out.toUtf8()).object();
    QCOMPARE(info.value("slave_id").toInt(), 7);
    QCOMPARE(info.value("connection").toString(), QStringLiteral("TCP %1").arg(tcp(*m_sim)));

    // An option overrides the file: slave 8 does not answer over TCP, so the exchange fails.
    const CliRun other = m_cli->run({"--slave", "8", "info"});
    QVERIFY2(other.exitCode == 1, qPrintable(describe(other)));
}

void TestTool::info()
{
    QVERIFY(startSimulator({"--set", "197=1234", "--set", "207=-100", "--set", "214=2"}));
    const CliRun r = m_cli->run({"--tcp", tcp(*m_sim), "info"});
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    QVERIFY2(r.out.contains(QLatin1String("1234\n")), qPrintable(r.out));
    QVERIFY2(r.out.contains(QLatin1String("P (kW): -10.0\n")), qPrintable(r.out));
    QVERIFY2(r.out.contains(QLatin1String("relay 2: 1\n")), qPrintable(r.out));

    const CliRun json = m_cli->run({"--tcp", tcp(*m_sim), "info", "--json"});
    QVERIFY2(json.exitCode == 0, qPrintable(describe(json)));
    const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
    QCOMPARE(object.value("product_code").toInt(), 1234);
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
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    QVERIFY(lines.size() >= 2);
    QCOMPARE(lines.first(), device::main_data::csvHeader());
    const int fields = lines.first().count(',');
    for (const QString &line : lines)
        QCOMPARE(line.count(','), fields);

    // Every request the device saw was a read of the main-data block: no relay word, no
    // transaction code, nothing written.
    m_sim->stop();
    const QStringList requests =
        m_sim->stderrText().split('\n', Qt::SkipEmptyParts).filter(QStringLiteral("fc="));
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
    for (const QString &line : lines) {
        const QJsonObject block = QJsonDocument::fromJson(line.toUtf8()).object();
        QCOMPARE(block.value("f (Hz)").toDouble(), 50.0);
        QVERIFY(block.value("time").isString());
    }
}

QTEST_MAIN(TestTool)
#include "tst_tool.moc"
