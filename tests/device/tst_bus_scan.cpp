/*
 * Runs real bus scans against a simulator child process, over a pseudo-terminal or local TCP, and
 * checks what they find, how they end and how many probes they take. The table-driven test goes
 * through a shared helper that starts the simulator, points the request at it, waits for the
 * finished signal and hands back the summary. Findings and dubious answers are turned into short
 * texts, so a table row can state its expected result in readable form. Separate tests cover a
 * device that ignores the unit id, cancelling in the middle of a scan, and a port that cannot be
 * opened or is held by somebody else.
 */
#include "common/simulator.h"
#include "device/bus_scan.h"
#include "modbus/async_modbus.h"
#include "modbus/port_claim.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using device::scan::LineSetting;
using device::scan::Summary;

namespace {

constexpr int SCAN_WAIT_MS = 120000; // far beyond any scan here, even on a loaded machine

// Expects exactly two parts with one space between them; nothing is checked. In "9600 8E1" the
// second part gives 'E' at index 1 and "1" from index 2 on, and the leading 8 is skipped because a
// LineSetting is filled from speed, parity and stop bits alone.
LineSetting parse(const QString &text) // "9600 8E1"
{
    const QStringList parts = text.split(QLatin1Char(' '));
    return {parts[0].toInt(), parts[1].at(1).toLatin1(),
            static_cast<std::uint8_t>(parts[1].mid(2).toInt())};
}

// "3 RVT-5-2 9600 8E1", "5 other TCP"
QStringList foundTexts(const Summary &summary)
{
    // The order of the findings is kept, so a comparison with an expected list also checks the
    // order in which the scan found them. A finding without a line setting is written as TCP.
    QStringList out;
    for (const device::scan::Finding &f : summary.findings)
        out << QStringLiteral("%1 %2 %3")
                   .arg(f.address)
                   .arg(f.kind == device::scan::Kind::Rvt52 ? "RVT-5-2" : "other")
                   .arg(f.line ? f.line->text() : QStringLiteral("TCP"));
    return out;
}

QStringList dubiousTexts(const Summary &summary)
{
    QStringList out;
    for (const device::scan::Dubious &d : summary.dubious)
        out << QStringLiteral("%1 %2").arg(d.address).arg(d.line ? d.line->text() : "TCP");
    return out;
}

} // namespace

class TestBusScan : public QObject
{
    Q_OBJECT
private slots:
    // A failure in initTestCase() makes Qt Test skip the test functions, so a missing simulator is
    // reported once and not by a row of failed scans.
    void initTestCase() { QVERIFY2(!Simulator::program().isEmpty(), "RVT52_SIM is not set"); }
    void busSetUps_data();
    void busSetUps();
    void unitIdIgnoredOverTcp();
    void cancelEndsTheScan();
    void portThatCannotOpenEndsTheScan_data();
    void portThatCannotOpenEndsTheScan();

private:
    // Starts a simulator for the row and scans it; the summary, or none after a failure.
    std::optional<Summary> scan(bool tcp, const QStringList &simulator,
                                device::scan::Request request,
                                QList<device::scan::Progress> *progress = nullptr);
    // A member and not a local of scan(), so that the simulator's stderr can still be read after
    // scan() has returned without a summary. The next call of scan() replaces it, which stops the
    // old process.
    std::unique_ptr<Simulator> m_sim;
};

// The link in the request is overwritten here; lines, addresses and the stop condition are the
// caller's. None comes back when the simulator or the scan does not start, when the scan does not
// finish in time, or when the number of found signals differs from the number of findings.
std::optional<Summary> TestBusScan::scan(bool tcp, const QStringList &simulator,
                                         device::scan::Request request,
                                         QList<device::scan::Progress> *progress)
{
    m_sim = std::make_unique<Simulator>();
    const QStringList arguments = QStringList{"--static"} + simulator;
    if (!(tcp ? m_sim->startTcp(arguments) : m_sim->startPty(arguments))) {
        qWarning("%s", qPrintable(m_sim->errorString()));
        return std::nullopt;
    }
    request.link = modbus::AsyncModbus::defaultSettings();
    if (tcp) {
        request.link.connectionType = modbus::ConnectionType::Tcp;
        request.link.tcpAddress = "127.0.0.1";
        // The system picks the port, so it is known only after startTcp() has returned.
        request.link.tcpPort = m_sim->port();
    } else {
        request.link.connectionType = modbus::ConnectionType::Rtu;
        request.link.serialPort = m_sim->serialPort().toStdString();
    }
    device::BusScan busScan;
    // The spies are connected before start(), so that no early signal is missed.
    QSignalSpy finished(&busScan, &device::BusScan::finished);
    QSignalSpy found(&busScan, &device::BusScan::found);
    QSignalSpy progressed(&busScan, &device::BusScan::progressed);
    if (!busScan.start(request) || !finished.wait(SCAN_WAIT_MS))
        return std::nullopt;
    const Summary summary = finished.at(0).at(0).value<Summary>();
    // Every finding was told as it came, before the end.
    if (found.size() != int(summary.findings.size()))
        return std::nullopt;
    if (progress)
        for (const QList<QVariant> &signal : progressed)
            progress->append(signal.at(0).value<device::scan::Progress>());
    return summary;
}

// The simulator is at 115200 baud, even parity, unless its arguments say otherwise; a
// pseudo-terminal cannot tell even parity from none, so rows that need a wrong parity use odd.
void TestBusScan::busSetUps_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<QStringList>("simulator");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("lastAddress"); // addresses 1..lastAddress
    QTest::addColumn<bool>("first");
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<QStringList>("dubious");
    QTest::addColumn<int>("end");
    const QStringList standard{"115200 8E1"};
    const int completed = int(Summary::End::Completed);
    QTest::newRow("one device") << false << QStringList{"--slave", "7"} << standard << 10 << false
                                << QStringList{"7 RVT-5-2 115200 8E1"} << QStringList()
                                << completed;
    QTest::newRow("three devices")
        << false << QStringList{"--slaves", "1,17,200"} << standard << 247 << false
        << QStringList{"1 RVT-5-2 115200 8E1", "17 RVT-5-2 115200 8E1", "200 RVT-5-2 115200 8E1"}
        << QStringList() << completed;
    QTest::newRow("a device of another kind")
        << false << QStringList{"--slaves", "3", "--other-device", "5"} << standard << 6 << false
        << QStringList{"3 RVT-5-2 115200 8E1", "5 other 115200 8E1"} << QStringList() << completed;
    // The device listens at 9600 8O1, the last of the three settings. The first differs in speed
    // and the second in parity, so address 1 gives a dubious entry at each of them before the
    // third finds it.
    QTest::newRow("at a setting tried later")
        << false << QStringList{"--baud", "9600", "--parity", "O"}
        << QStringList{"115200 8O1", "9600 8E1", "9600 8O1"} << 3 << false
        << QStringList{"1 RVT-5-2 9600 8O1"} << QStringList{"1 115200 8O1", "1 9600 8E1"}
        << completed;
    QTest::newRow("wrong parity: dubious, not found")
        << false << QStringList{"--parity", "O"} << QStringList{"115200 8E1", "115200 8N1"} << 3
        << false << QStringList() << QStringList{"1 115200 8E1", "1 115200 8N1"} << completed;
    // Address 200 would answer too, but the scan must end at 3, so it does not appear among the
    // findings.
    QTest::newRow("stop at the first")
        << false << QStringList{"--slaves", "3,200"} << standard << 247 << true
        << QStringList{"3 RVT-5-2 115200 8E1"} << QStringList() << int(Summary::End::FirstFound);
    // The device sits at 200, beyond the range 1 to 20, so the bus is silent for the whole scan.
    QTest::newRow("nothing there") << false << QStringList{"--slave", "200"} << standard << 20
                                   << false << QStringList() << QStringList() << completed;
    // TCP has no line settings to try, so the list of lines stays empty in these rows.
    QTest::newRow("TCP: gateway for three devices")
        << true << QStringList{"--slaves", "1,17,200", "--gateway"} << QStringList() << 247 << false
        << QStringList{"1 RVT-5-2 TCP", "17 RVT-5-2 TCP", "200 RVT-5-2 TCP"} << QStringList()
        << completed;
    QTest::newRow("TCP: silent unit ids")
        << true << QStringList{"--slaves", "2,247", "--other-device", "9"} << QStringList() << 247
        << false << QStringList{"2 RVT-5-2 TCP", "9 other TCP", "247 RVT-5-2 TCP"} << QStringList()
        << completed;
}

void TestBusScan::busSetUps()
{
    QFETCH(bool, tcp);
    QFETCH(QStringList, simulator);
    QFETCH(QStringList, lines);
    QFETCH(int, lastAddress);
    QFETCH(bool, first);
    QFETCH(QStringList, found);
    QFETCH(QStringList, dubious);
    QFETCH(int, end);
    device::scan::Request request;
    for (const QString &line : lines)
        request.lines.push_back(parse(line));
    request.addresses = device::scan::addressRange(1, lastAddress);
    request.stopAtFirst = first;
    QList<device::scan::Progress> progress;
    const std::optional<Summary> summary = scan(tcp, simulator, request, &progress);
    // scan() creates the simulator object before anything in it can fail, so m_sim is valid here
    // even without a summary.
    QVERIFY2(summary, qPrintable(m_sim->stderrText()));
    QVERIFY2(summary->error.isEmpty(), qPrintable(summary->error));
    QCOMPARE(foundTexts(*summary), found);
    QCOMPARE(dubiousTexts(*summary), dubious);
    QCOMPARE(int(summary->end), end);
    // Three units behind one address, as in the gateway row, must not be taken for a device that
    // ignores the unit id.
    QVERIFY(!summary->gateway);
    // One report per address and setting, in the order asked.
    const int settings = tcp ? 1 : lines.size();
    // A scan that stops at the first device makes fewer probes, so the full count holds for
    // completed scans alone. With three settings and addresses 1 to 3 it is 9.
    if (end == int(Summary::End::Completed)) {
        QCOMPARE(progress.size(), settings * lastAddress);
        QCOMPARE(summary->probes, settings * lastAddress);
    }
    QCOMPARE(int(progress.first().address), 1);
    // The total is the planned number of probes, so it is the full product even when the scan
    // stops early.
    QCOMPARE(progress.first().probesTotal, settings * lastAddress);
}

// A device that answers alike for many unit ids is one device (or a gateway) that ignores the
// unit id: the scan says so and stops instead of listing it again and again.
void TestBusScan::unitIdIgnoredOverTcp()
{
    device::scan::Request request;
    request.addresses = device::scan::addressRange(1, 247);
    // Forty ids answer alike, and the scan must stop after GATEWAY_ALIKE_IDS of them, so that
    // constant has to stay at 40 or below for this test to work.
    const std::optional<Summary> summary = scan(true, {"--slaves", "1-40"}, request);
    QVERIFY(summary);
    QVERIFY(summary->gateway);
    QCOMPARE(int(summary->end), int(Summary::End::Gateway));
    QCOMPARE(int(summary->findings.size()), device::scan::GATEWAY_ALIKE_IDS);
    QVERIFY(summary->probes < 247);
    QVERIFY2(summary->gatewayText().startsWith(QStringLiteral("шлюз отвечает за все адреса")),
             qPrintable(summary->gatewayText()));
}

void TestBusScan::cancelEndsTheScan()
{
    // Every probe waits its whole time-out: the scan would take about 25 s.
    device::scan::Request request;
    request.lines = {LineSetting{115200, 'E', 1}};
    request.addresses = device::scan::addressRange(1, 247);
    request.timing.extraLatencyMs = 80;
    Simulator sim;
    // The only device is at the last address, so a scan cancelled early has nothing to report. The
    // scan() helper does not fit here, because it returns only after the end.
    QVERIFY2(sim.startPty({"--static", "--slave", "247"}), qPrintable(sim.errorString()));
    request.link = modbus::AsyncModbus::defaultSettings();
    request.link.serialPort = sim.serialPort().toStdString();
    device::BusScan busScan;
    QSignalSpy finished(&busScan, &device::BusScan::finished);
    QSignalSpy progressed(&busScan, &device::BusScan::progressed);
    QVERIFY(busScan.start(request));
    // Waiting for the first report makes sure that cancel() meets a scan in progress.
    QVERIFY(progressed.wait(SCAN_WAIT_MS));
    QVERIFY(!busScan.start(request)); // one scan at a time
    busScan.cancel();
    // QSignalSpy::wait() counts only signals that arrive during the wait, so finished has to come
    // from the event loop after cancel() has returned, not from within it.
    QVERIFY(finished.wait(SCAN_WAIT_MS));
    const Summary summary = finished.at(0).at(0).value<Summary>();
    QCOMPARE(int(summary.end), int(Summary::End::Cancelled));
    QVERIFY(summary.probes < 247);
    QVERIFY(summary.findings.empty());
    // Free for the next one.
    QVERIFY(!busScan.isRunning());
    // Lines, link and timing stay as they were; one address keeps the second scan short and shows
    // that the port was released.
    request.addresses = {247};
    QVERIFY(busScan.start(request));
    QVERIFY(finished.wait(SCAN_WAIT_MS));
    // The spy still holds the cancelled scan at index 0, so the second result is at index 1.
    QCOMPARE(int(finished.at(1).at(0).value<Summary>().findings.size()), 1);
}

void TestBusScan::portThatCannotOpenEndsTheScan_data()
{
    QTest::addColumn<bool>("held");
    QTest::addColumn<QString>("says");
    QTest::newRow("no such port") << false << "no-such-port";
    // Another program has the line: the scan must not send on it.
    QTest::newRow("held by another program") << true << "порт занят другой программой";
}

void TestBusScan::portThatCannotOpenEndsTheScan()
{
    QFETCH(bool, held);
    QFETCH(QString, says);
    device::scan::Request request;
    request.link = modbus::AsyncModbus::defaultSettings();
    QTemporaryDir dir;
    Simulator sim;
    modbus::PortClaim other;
    if (held) {
        QVERIFY2(sim.startPty({"--static"}), qPrintable(sim.errorString()));
        request.link.serialPort = sim.serialPort().toStdString();
        // The claim is taken in this process through an object of its own, which plays the other
        // program. It must live until the scan has finished, hence a local of the whole function.
        QCOMPARE(other.take(QFile::encodeName(sim.serialPort())).errnum, 0);
    } else {
        // The folder is new and empty, so the name cannot exist. The expected text is the file
        // name, which means that the error has to name the port.
        request.link.serialPort = dir.filePath(QStringLiteral("no-such-port")).toStdString();
    }
    // Two settings and two addresses would make four probes. None may be made: a port that does
    // not open ends the scan instead of moving it on to the next setting.
    request.lines = {LineSetting{115200, 'E', 1}, LineSetting{9600, 'E', 1}};
    request.addresses = {1, 2};
    device::BusScan busScan;
    QSignalSpy finished(&busScan, &device::BusScan::finished);
    QVERIFY(busScan.start(request));
    QVERIFY(finished.wait(SCAN_WAIT_MS));
    const Summary summary = finished.at(0).at(0).value<Summary>();
    QCOMPARE(int(summary.end), int(Summary::End::Failed));
    QVERIFY2(summary.error.contains(says), qPrintable(summary.error));
    QCOMPARE(summary.probes, 0);
}

// Signals, timers and the child process need an event loop, so a QCoreApplication is created, but
// no GUI.
QTEST_GUILESS_MAIN(TestBusScan)
#include "tst_bus_scan.moc"
