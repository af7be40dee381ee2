/*
 * Runs whole scans against a simulated device, over TCP and over a pseudo-terminal, while an
 * application fixture supplies the client and the device that the scan borrows. A session pauses
 * the client's polling, scans, and gives the connection back, whether it finishes or is destroyed
 * midway. The tests watch this through the main data's update signal: no updates during the scan,
 * new ones after it. One test also connects to a device that was found and checks what has been
 * stored.
 */
#include "common/app_fixture.h"
#include "common/modbus_settings.h"
#include "common/simulator.h"
#include "device/eeprom.h"
#include "device/main_data.h"
#include "device/scan_session.h"
#include "modbus/link_settings.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
constexpr int WAIT_MS = 60000; // generous: a loaded machine is slow, never wrong
} // namespace

class TestScanSession : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(!Simulator::program().isEmpty(), "RVT52_SIM is not set"); }
    // Qt Test calls init() and cleanup() around each test function and each data row, so the TCP
    // and pty runs don't share a fixture.
    void init()
    {
        m_fixture = std::make_unique<AppFixture>();
        m_fixture->start();
    }
    void cleanup() { m_fixture.reset(); }

    void pollingPausedAndRestored_data();
    void pollingPausedAndRestored();
    void connectsToTheDeviceChosen();
    void leavingMidScanRestoresTheConnection();

private:
    // The client connected to the simulator and its main-data loop running.
    bool connectTo(Simulator &sim, bool tcp, const QStringList &arguments);
    device::scan::Request requestFor(const Simulator &sim, bool tcp,
                                     std::vector<std::uint8_t> addresses) const;

    std::unique_ptr<AppFixture> m_fixture;
};

// True means that the simulator runs and the connection was requested, not that data flows.
// Callers that need a running loop wait for an update themselves.
bool TestScanSession::connectTo(Simulator &sim, bool tcp, const QStringList &arguments)
{
    if (!(tcp ? sim.startTcp(arguments) : sim.startPty(arguments))) {
        qWarning() << sim.errorString();
        return false;
    }
    m_fixture->client()->createConnection(tcp ? tcpSettings(sim.port())
                                              : rtuSettings(sim.serialPort()));
    return true;
}

device::scan::Request TestScanSession::requestFor(const Simulator &sim, bool tcp,
                                                  std::vector<std::uint8_t> addresses) const
{
    device::scan::Request request;
    request.link = tcp ? tcpSettings(sim.port()) : rtuSettings(sim.serialPort());
    // Line settings exist only on a serial link; over TCP the list stays as the request was
    // created.
    if (!tcp)
        request.lines = {device::scan::LineSetting{115200, 'E', 1}};
    request.addresses = std::move(addresses);
    return request;
}

void TestScanSession::pollingPausedAndRestored_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::newRow("TCP") << true;
    // The scan opens the very port the client had: it must have let go of it.
    QTest::newRow("pty") << false;
}

void TestScanSession::pollingPausedAndRestored()
{
    QFETCH(bool, tcp);
    Simulator sim;
    QVERIFY(connectTo(sim, tcp, {"--static", "--slaves", "1,9"}));
    device::main_data::MainData *data = m_fixture->device()->mainData();
    QSignalSpy updates(data, &device::main_data::MainData::updated);
    // Polling must be under way first, or its absence during the scan would prove nothing.
    QVERIFY(updates.wait(WAIT_MS));

    device::ScanSession session(*m_fixture->client(), *m_fixture->device());
    // -1 marks a signal that never came; without it, two untouched counters would compare as
    // equal.
    int updatesAtStart = -1;
    int updatesAtEnd = -1;
    QList<modbus::AsyncModbus::CancelReason> refusals;
    // Declared after the counters and the list, so destroyed before them, which cuts the
    // connections while the captured variables still exist.
    QObject listening; // the connections below go with the locals they fill
    connect(m_fixture->device()->eeprom(), &device::eeprom::Eeprom::requestCancelled, &listening,
            [&](modbus::AsyncModbus::Cancellation c) { refusals << c.reason; });
    connect(&session, &device::ScanSession::started, &listening, [&] {
        updatesAtStart = updates.size();
        // The calibration window asks meanwhile: refused at once, with the reason.
        m_fixture->device()->eeprom()->sendReadAllRequest();
    });
    // Counted when the bus scan ends, not after the wait below, since polling could have resumed
    // by then.
    connect(&session.busScan(), &device::BusScan::finished, &listening,
            [&] { updatesAtEnd = updates.size(); });
    QSignalSpy finished(&session, &device::ScanSession::finished);
    QVERIFY(session.start(requestFor(sim, tcp, device::scan::addressRange(1, 12))));
    // A second start during a scan returns false and must leave the first undisturbed, as the two
    // findings below confirm.
    QVERIFY(!session.start(requestFor(sim, tcp, {1}))); // one at a time
    QVERIFY(finished.wait(WAIT_MS));

    const auto summary = finished.at(0).at(0).value<device::scan::Summary>();
    // Of addresses 1 to 12 only 1 and 9 are simulated.
    QCOMPARE(int(summary.findings.size()), 2);
    QVERIFY(updatesAtStart >= 0);
    QCOMPARE(updatesAtEnd, updatesAtStart); // not one block while the scan had the line
    QCOMPARE(refusals,
             QList<modbus::AsyncModbus::CancelReason>{modbus::AsyncModbus::CancelReason::Paused});
    // The loop comes back on the same connection, to the same address.
    QTRY_VERIFY_WITH_TIMEOUT(updates.size() > updatesAtEnd + 2, WAIT_MS);
    QVERIFY(!m_fixture->client()->isPaused());
    QCOMPARE(m_fixture->client()->settings().connectionType,
             tcp ? modbus::ConnectionType::Tcp : modbus::ConnectionType::Rtu);
    // The scan went through other addresses, yet the device must still use the one it had.
    QCOMPARE(int(m_fixture->device()->slaveId()), 1);
}

void TestScanSession::connectsToTheDeviceChosen()
{
    Simulator sim;
    // Connected to an address where nothing answers, as a user with a device of unknown address.
    QVERIFY(connectTo(sim, false, {"--static", "--slave", "7"}));
    device::ScanSession session(*m_fixture->client(), *m_fixture->device());
    QSignalSpy finished(&session, &device::ScanSession::finished);
    QVERIFY(session.start(requestFor(sim, false, device::scan::addressRange(1, 10))));
    QVERIFY(finished.wait(WAIT_MS));
    const auto summary = finished.at(0).at(0).value<device::scan::Summary>();
    QCOMPARE(int(summary.findings.size()), 1);

    // Created only after the scan, so that an update counted here comes from the new connection.
    QSignalSpy updates(m_fixture->device()->mainData(), &device::main_data::MainData::updated);
    session.connectTo(summary.findings.front());
    QVERIFY(updates.wait(WAIT_MS));
    QCOMPARE(int(m_fixture->device()->slaveId()), 7);
    // Read back from storage, which shows that connectTo() saved the choice as well as applying
    // it. The 115200 and 'E' are those of the line setting that requestFor() asked to scan.
    const modbus::LinkSettings stored = modbus::LinkSettings::load();
    QCOMPARE(int(stored.slaveId), 7);
    QCOMPARE(stored.link.serialPort, sim.serialPort().toStdString());
    QCOMPARE(stored.link.baud, 115200);
    QCOMPARE(stored.link.parity, 'E');
}

void TestScanSession::leavingMidScanRestoresTheConnection()
{
    Simulator sim;
    QVERIFY(connectTo(sim, false, {"--static"}));
    QSignalSpy updates(m_fixture->device()->mainData(), &device::main_data::MainData::updated);
    QVERIFY(updates.wait(WAIT_MS));
    {
        // Its own scope makes the destructor run mid-scan, while the client, the device and the
        // spy on updates live on.
        device::ScanSession session(*m_fixture->client(), *m_fixture->device());
        QSignalSpy started(&session, &device::ScanSession::started);
        auto request = requestFor(sim, false, device::scan::addressRange(1, 247));
        // With 100 ms more for each silent address, a range of 247 takes over 20 seconds, far
        // longer than it takes to see the start signal.
        request.timing.extraLatencyMs = 100; // long enough to be amid it when leaving
        QVERIFY(session.start(request));
        QVERIFY(started.wait(WAIT_MS));
        QVERIFY(m_fixture->client()->isPaused());
    } // the window closed mid-scan
    // No event loop runs between the end of the scope and this check, so the destructor itself
    // must lift the pause.
    QVERIFY(!m_fixture->client()->isPaused());
    // Taken after the session is gone, so only blocks from the restored loop can raise the count.
    const int before = updates.size();
    QTRY_VERIFY_WITH_TIMEOUT(updates.size() > before, WAIT_MS);
}

QTEST_APPLESS_MAIN(TestScanSession)
#include "tst_scan_session.moc"
