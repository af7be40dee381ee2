#include "common/app_fixture.h"
#include "common/modbus_settings.h"
#include "common/simulator.h"
#include "device/core.h"
#include "device/device.h"
#include "device/eeprom.h"
#include "device/main_data.h"
#include "loop_trace.h"
#include "modbus/async_modbus.h"

#include <QScopeGuard>
#include <QSettings>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <vector>

using device::main_data::Param;

Q_DECLARE_METATYPE(modbus::Status)

namespace {
constexpr int WAIT_MS = 10000;

void storeSlaveId(const QVariant &value)
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("communication"));
    if (value.isValid())
        settings.setValue(QStringLiteral("slave_id"), value);
    else
        settings.remove(QStringLiteral("slave_id"));
}
} // namespace

class TestDevice : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_fixture = std::make_unique<AppFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void applicationOwnsClientAndDevice();
    void loadSlaveId_data();
    void loadSlaveId();
    void slaveIdPersistsOnlyWhenSaved();
    void requestsUseStoredSlaveId();
    void stateUpdates_data();
    void stateUpdates();
    void entryPointConnectsAtEveryPass();
    void originFollowsThePlace_data();
    void originFollowsThePlace();

private:
    std::unique_ptr<AppFixture> m_fixture;
};

void TestDevice::applicationOwnsClientAndDevice()
{
    QCOMPARE(device::device(), nullptr); // no application object yet
    m_fixture->start();
    app::Application *application = m_fixture->app();
    QVERIFY(application->client());
    QVERIFY(application->device());
    QCOMPARE(device::device(), application->device());
    QCOMPARE(device::main_data::mainData(), application->device()->mainData());
    QCOMPARE(device::eeprom::eeprom(), application->device()->eeprom());
    QVERIFY(device::main_data::mainData());
    QVERIFY(device::eeprom::eeprom());
    QCOMPARE(application->client()->parent(), application);
    QCOMPARE(application->device()->parent(), application);
    QCOMPARE(device::main_data::mainData()->parent(), application->device());
    QCOMPARE(device::eeprom::eeprom()->parent(), application->device());
    // Children die in creation order: the client (joining its worker) before the device whose
    // transactions the worker may still hold.
    const QObjectList children = application->children();
    QVERIFY(children.indexOf(application->client()) < children.indexOf(application->device()));
}

void TestDevice::loadSlaveId_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("expected");
    QTest::newRow("absent") << QVariant() << 1;
    QTest::newRow("17") << QVariant(17) << 17;
    QTest::newRow("255") << QVariant(255) << 255;
    // Stored addresses that no device can have fall back to the default, not to their low
    // 8 bits (300 would be 44) nor to the broadcast address.
    QTest::newRow("300 is no address") << QVariant(300) << 1;
    QTest::newRow("256 is no address") << QVariant(256) << 1;
    QTest::newRow("0 is the broadcast address") << QVariant(0) << 1;
    QTest::newRow("-1") << QVariant(-1) << 1;
    QTest::newRow("not a number") << QVariant(QStringLiteral("seventeen")) << 1;
    QTest::newRow("as text in the file") << QVariant(QStringLiteral("42")) << 42;
}

void TestDevice::loadSlaveId()
{
    QFETCH(QVariant, stored);
    QFETCH(int, expected);
    m_fixture->start();
    storeSlaveId(stored);
    device::Device fresh; // what the next pass of the program gets
    QCOMPARE(int(fresh.slaveId()), expected);
    m_fixture->device()->loadSlaveId();
    QCOMPARE(int(m_fixture->device()->slaveId()), expected);
}

void TestDevice::slaveIdPersistsOnlyWhenSaved()
{
    m_fixture->start();
    storeSlaveId(5);
    m_fixture->device()->loadSlaveId();
    m_fixture->device()->setSlaveId(9);
    QCOMPARE(int(m_fixture->device()->slaveId()), 9);
    QCOMPARE(int(device::Device().slaveId()), 5);

    m_fixture->device()->saveSlaveId();
    QCOMPARE(int(device::Device().slaveId()), 9);
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("communication/slave_id")).toInt(), 9);
}

void TestDevice::requestsUseStoredSlaveId()
{
    Simulator sim; // over TCP it answers its own unit id only (and 255)
    QVERIFY2(sim.startTcp({"--static", "--slave", "17"}), qPrintable(sim.errorString()));
    m_fixture->start();
    storeSlaveId(17);
    m_fixture->device()->loadSlaveId();
    QSignalSpy states(m_fixture->client(), &modbus::AsyncModbus::stateUpdate);
    QSignalSpy updates(device::main_data::mainData(), &device::main_data::MainData::updated);
    m_fixture->client()->createConnection(tcpSettings(sim.port()));
    QTRY_VERIFY_WITH_TIMEOUT(updates.count() >= 2, WAIT_MS);
    const QList<QVariant> last = states.last();
    QCOMPARE(last.at(0).value<modbus::State>().status, modbus::Status::TransactionOk);
    QCOMPARE(last.at(1).value<std::optional<quint8>>(), std::optional<quint8>(17));
}

void TestDevice::stateUpdates_data()
{
    QTest::addColumn<modbus::Status>("status");
    QTest::addColumn<bool>("restarts");
    QTest::newRow("connected") << modbus::Status::Connected << true;
    QTest::newRow("no connection") << modbus::Status::NoConnection << false;
    QTest::newRow("transaction error") << modbus::Status::TransactionError << false;
    QTest::newRow("transaction ok") << modbus::Status::TransactionOk << false;
}

void TestDevice::stateUpdates()
{
    QFETCH(modbus::Status, status);
    QFETCH(bool, restarts);
    Simulator sim;
    QVERIFY2(sim.startTcp({"--static"}), qPrintable(sim.errorString()));
    m_fixture->start();
    LoopTrace trace(m_fixture->client(), device::main_data::mainData());
    m_fixture->client()->createConnection(tcpSettings(sim.port()));
    QTRY_VERIFY_WITH_TIMEOUT(trace.updatesSinceConnected() >= 3, WAIT_MS);

    // Reported while the loop's request is with the worker, as a second connected state would
    // be: the loop must neither stop nor run twice.
    modbus::State state;
    state.status = status;
    const int before = trace.events.size();
    m_fixture->device()->handleClientStateChange(state);
    QTRY_VERIFY_WITH_TIMEOUT(trace.events.size() >= before + 5, WAIT_MS);

    QStringList after = trace.events.mid(before);
    if (restarts) {
        // The blocks already on the line carry the old count: the one in flight, and the one
        // the worker may have gone on with after it. The next request starts again at 1.
        const int restart = after.indexOf(QStringLiteral("0001"));
        QVERIFY2(restart >= 0 && restart <= 2, qPrintable(after.join(' ')));
        after = after.mid(restart);
        after.prepend(QStringLiteral("connected"));
    } else {
        after = trace.events;
    }
    QVERIFY2(LoopTrace::violation(after).isEmpty(), qPrintable(LoopTrace::violation(after)));
}

void TestDevice::entryPointConnectsAtEveryPass()
{
    Simulator sim;
    QVERIFY2(sim.startTcp({"--static"}), qPrintable(sim.errorString()));
    m_fixture->start();
    modbus::AsyncModbus::saveSettings(tcpSettings(sim.port()));
    m_fixture->stop();

    ProgramArguments args;
    const std::vector<int> codes{1, 0}; // restart once, then close
    std::size_t passes = 0;
    std::vector<QString> firstCodes;
    const int result =
        app::runRestartLoop(args.argc, args.argv, [&](app::Application &application, QWidget &) {
            const int code = codes.at(std::min(passes++, codes.size() - 1));
            // Queued on every way out of this hook, a failed wait included, so the pass ends; a
            // timer that fired during the wait would have found no event loop to end.
            const auto endPass = qScopeGuard([&application, code] {
                QTimer::singleShot(0, &application, [code] { QCoreApplication::exit(code); });
            });
            LoopTrace trace(application.client(), device::main_data::mainData());
            QTRY_VERIFY_WITH_TIMEOUT(trace.updates >= 2, WAIT_MS);
            firstCodes.push_back(trace.events.join(' ').left(14));
        });
    QCOMPARE(result, 0);
    QCOMPARE(passes, codes.size());
    // Each pass connected with the stored settings on its own and counted from 1.
    QCOMPARE(firstCodes, (std::vector<QString>(2, QStringLiteral("connected 0001"))));
}

QTEST_APPLESS_MAIN(TestDevice)
#include "tst_device.moc"

void TestDevice::originFollowsThePlace_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("origin");
    QTest::newRow("the same settings again") << "same" << false << "TCP 127.0.0.1:1, адрес 1";
    QTest::newRow("another time-out and attempts")
        << "timeout" << false << "TCP 127.0.0.1:1, адрес 1";
    QTest::newRow("another port") << "port" << true << "TCP 127.0.0.1:2, адрес 1";
    QTest::newRow("another host") << "host" << true << "TCP 127.0.0.2:1, адрес 1";
    QTest::newRow("a serial line") << "rtu" << true << "RTU /nonexistent/ttyRVT52, адрес 1";
    QTest::newRow("another slave address") << "slave" << true << "TCP 127.0.0.1:1, адрес 9";
}

// Whether another device may answer: only another place or another address says so; the data
// of the device there are then gone.
void TestDevice::originFollowsThePlace()
{
    QFETCH(QString, change);
    QFETCH(bool, changed);
    QFETCH(QString, origin);
    m_fixture->startWithSourceTexts();
    modbus::AsyncModbus *client = m_fixture->client();
    device::Device *device = m_fixture->device();
    QSignalSpy states(client, &modbus::AsyncModbus::stateUpdate);
    // Nothing listens on these ports: every connect ends at once, refused.
    modbus::Settings s = tcpSettings(1);
    client->createConnection(s);
    QVERIFY(states.wait(WAIT_MS));
    QSignalSpy origins(device, &device::Device::originChanged);
    QSignalSpy cleared(device::main_data::mainData(), &device::main_data::MainData::cleared);
    if (change == QLatin1String("timeout")) {
        modbus::setResponseTimeoutMs(s, 900);
        s.attempts = 1;
    } else if (change == QLatin1String("port")) {
        s.tcpPort = 2;
    } else if (change == QLatin1String("host")) {
        s.tcpAddress = "127.0.0.2";
    } else if (change == QLatin1String("rtu")) {
        s = rtuSettings(QStringLiteral("/nonexistent/ttyRVT52"));
    } else if (change == QLatin1String("slave")) {
        device->setSlaveId(9);
    }
    states.clear();
    client->createConnection(s);
    QVERIFY(states.wait(WAIT_MS));
    QCOMPARE(origins.count(), changed ? 1 : 0);
    QCOMPARE(cleared.count(), changed ? 1 : 0);
    QCOMPARE(device->origin().text(), origin);
}
