#include "common/app_fixture.h"
#include "common/modbus_settings.h"
#include "common/simulator.h"
#include "device/core.h"
#include "device/main_data.h"
#include "loop_trace.h"
#include "modbus/async_modbus.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QtTest>

#include <modbus.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

using device::main_data::DiscreteSginal;
using device::main_data::MainData;
using device::main_data::Param;

Q_DECLARE_METATYPE(device::main_data::Param)

namespace {

constexpr int WAIT_MS = 10000;
// Nothing listens on port 1 of 127.0.0.1: a connect there is refused at once.
constexpr quint16 REFUSED_PORT = 1;

using RelayCommands = std::vector<std::pair<int, bool>>;

// Register 214 as the device holds it, read by a master of the test's own (the simulator serves
// several TCP clients at once); -1 when it cannot be read.
int deviceRelays(const Simulator &sim, int slave = 1)
{
    modbus_t *ctx = modbus_new_tcp("127.0.0.1", sim.port());
    if (!ctx)
        return -1;
    quint16 word = 0;
    int result = -1;
    if (modbus_set_slave(ctx, slave) == 0 && modbus_connect(ctx) == 0
        && modbus_read_registers(ctx, 214, 1, &word) == 1)
        result = word;
    modbus_close(ctx);
    modbus_free(ctx);
    return result;
}

// The function codes of the requests the simulator logged with -v, in order.
QStringList functionCodes(const Simulator &sim)
{
    QStringList codes;
    for (const QString &line : sim.stderrText().split(QLatin1Char('\n'))) {
        const int at = line.indexOf(QLatin1String("fc="));
        if (at >= 0)
            codes << line.mid(at + 3).section(QLatin1Char(' '), 0, 0);
    }
    return codes;
}

} // namespace

Q_DECLARE_METATYPE(RelayCommands)

class TestMainData : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_fixture = std::make_unique<AppFixture>();
        m_fixture->start();
    }
    void cleanup() { m_fixture.reset(); }

    void loopCountsFromOneAfterEachConnection_data();
    void loopCountsFromOneAfterEachConnection();
    void failedExchangeKeepsBlockAndCode();
    void cancelledTransactionStopsLoopUntilConnected();
    void settingsChangeMovesLoopToNewConnection();
    void relayCommandsComeBackInBlock_data();
    void relayCommandsComeBackInBlock();
    void deviceKeepsItsRelaysAcrossConnections();
    void slaveChangeReadsRelaysFirst();
    void relayCommandNeedsLiveState_data();
    void relayCommandNeedsLiveState();
    void relaysUntouchedThroughLinkLosses();
    void vanishedPortComesBack();
    void retryDelay_data();
    void retryDelay();
    void refusingDeviceIsNotFlooded();
    void pollPeriodPacesLoop();
    void lineStaysBusyWhileThisThreadIs_data();
    void lineStaysBusyWhileThisThreadIs();
    void attemptsComeFromSettings();
    void textForms_data();
    void textForms();
    void discreteSignals_data();
    void discreteSignals();

private:
    // Starts a simulator on the given transport and connects the client to it, with the
    // transport's test settings as `adjust` leaves them.
    bool connectTo(Simulator &sim, const QString &transport, const QStringList &arguments = {},
                   const std::function<void(modbus::Settings &)> &adjust = {});
    // The "transport" column with a row for each: "tcp" and "pty".
    static void addTransportRows();
    MainData *mainData() const { return device::main_data::mainData(); }

    std::unique_ptr<AppFixture> m_fixture;
};

bool TestMainData::connectTo(Simulator &sim, const QString &transport, const QStringList &arguments,
                             const std::function<void(modbus::Settings &)> &adjust)
{
    const bool tcp = transport == QLatin1String("tcp");
    if (!(tcp ? sim.startTcp(arguments) : sim.startPty(arguments))) {
        qWarning() << sim.errorString();
        return false;
    }
    modbus::Settings s = tcp ? tcpSettings(sim.port()) : rtuSettings(sim.serialPort());
    if (adjust)
        adjust(s);
    m_fixture->client()->createConnection(s);
    return true;
}

void TestMainData::addTransportRows()
{
    QTest::addColumn<QString>("transport");
    QTest::newRow("tcp") << QStringLiteral("tcp");
    QTest::newRow("pty") << QStringLiteral("pty");
}

void TestMainData::loopCountsFromOneAfterEachConnection_data()
{
    addTransportRows();
}

void TestMainData::loopCountsFromOneAfterEachConnection()
{
    QFETCH(QString, transport);
    Simulator sim;
    LoopTrace trace(m_fixture->client(), mainData());
    QVERIFY(connectTo(sim, transport, {"--static"}));
    QTRY_VERIFY_WITH_TIMEOUT(trace.updatesSinceConnected() >= 5, WAIT_MS);
    QCOMPARE(trace.events.first(), QStringLiteral("connected"));
    QCOMPARE(trace.events.at(1), QStringLiteral("0001"));

    // Connecting again, to the same device, restarts the count.
    m_fixture->client()->createConnection(m_fixture->client()->settings());
    QTRY_VERIFY_WITH_TIMEOUT(trace.connections() == 2 && trace.updatesSinceConnected() >= 5,
                             WAIT_MS);
    QVERIFY2(trace.violation().isEmpty(), qPrintable(trace.violation()));
}

void TestMainData::failedExchangeKeepsBlockAndCode()
{
    // Over a serial line a device that does not answer costs time-outs, not the connection, so
    // the loop goes on, asking again with the request that failed. Here every third request
    // goes unanswered, and one attempt makes an exchange.
    Simulator sim;
    LoopTrace trace(m_fixture->client(), mainData());
    QStringList shownAtFailure;
    QObject context;
    connect(m_fixture->client(), &modbus::AsyncModbus::stateUpdate, &context,
            [this, &trace, &shownAtFailure](modbus::State state) {
                if (state.status == modbus::Status::TransactionError)
                    shownAtFailure << mainData()->paramStr(Param::ProductCode, false)
                                          + QStringLiteral(" after %1").arg(trace.updates);
            });
    QVERIFY(connectTo(sim, QStringLiteral("pty"),
                      {"--static", "--set", "197=1234", "--drop-every", "3"},
                      [](modbus::Settings &s) { s.attempts = 1; }));
    QTRY_VERIFY_WITH_TIMEOUT(shownAtFailure.size() >= 3, WAIT_MS);
    // The block stays through each failure; the code that failed goes out once more, so no
    // number is lost and none is doubled.
    for (const QString &shown : shownAtFailure)
        QVERIFY2(shown.startsWith(QLatin1String("1234 ")), qPrintable(shownAtFailure.join(", ")));
    QVERIFY2(trace.violation().isEmpty(), qPrintable(trace.violation()));
    QVERIFY(trace.updatesSinceConnected() >= 3);
}

void TestMainData::cancelledTransactionStopsLoopUntilConnected()
{
    Simulator sim;
    LoopTrace trace(m_fixture->client(), mainData());
    QVERIFY(connectTo(sim, QStringLiteral("tcp"), {"--static"}));
    QTRY_VERIFY_WITH_TIMEOUT(trace.updatesSinceConnected() >= 3, WAIT_MS);

    // The loop's next request is refused while the new connection is pending; the connect
    // then fails and is retried every second, and no request may go out meanwhile.
    QSignalSpy states(m_fixture->client(), &modbus::AsyncModbus::stateUpdate);
    const auto failedConnects = [&states] {
        int n = 0;
        for (const QList<QVariant> &args : states)
            n += args.at(0).value<modbus::State>().status == modbus::Status::NoConnection;
        return n;
    };
    const modbus::Settings working = m_fixture->client()->settings();
    m_fixture->client()->createConnection(tcpSettings(REFUSED_PORT));
    QTRY_VERIFY_WITH_TIMEOUT(failedConnects() >= 1, WAIT_MS);
    const int updatesAfterCancel = trace.updates;
    QTRY_VERIFY_WITH_TIMEOUT(failedConnects() >= 2, WAIT_MS);
    QCOMPARE(trace.updates, updatesAfterCancel);

    m_fixture->client()->createConnection(working);
    QTRY_VERIFY_WITH_TIMEOUT(trace.connections() == 2 && trace.updatesSinceConnected() >= 3,
                             WAIT_MS);
    QVERIFY2(trace.violation().isEmpty(), qPrintable(trace.violation()));
}

void TestMainData::settingsChangeMovesLoopToNewConnection()
{
    Simulator first;
    Simulator second;
    QVERIFY2(second.startTcp({"--static", "--set", "197=2222"}), qPrintable(second.errorString()));
    LoopTrace trace(m_fixture->client(), mainData());
    QVERIFY(connectTo(first, QStringLiteral("tcp"), {"--static", "--set", "197=1111"}));
    QTRY_VERIFY_WITH_TIMEOUT(trace.updatesSinceConnected() >= 3, WAIT_MS);
    QCOMPARE(mainData()->paramStr(Param::ProductCode, false), QStringLiteral("1111"));

    m_fixture->client()->createConnection(tcpSettings(second.port()));
    QTRY_VERIFY_WITH_TIMEOUT(trace.connections() == 2 && trace.updatesSinceConnected() >= 5,
                             WAIT_MS);
    QCOMPARE(mainData()->paramStr(Param::ProductCode, false), QStringLiteral("2222"));
    QCOMPARE(m_fixture->client()->settings().tcpPort, int(second.port()));
    QVERIFY2(trace.violation().isEmpty(), qPrintable(trace.violation()));
}

void TestMainData::relayCommandsComeBackInBlock_data()
{
    QTest::addColumn<RelayCommands>("commands");
    QTest::addColumn<bool>("relay1");
    QTest::addColumn<bool>("relay2");
    QTest::newRow("relay 2 on") << RelayCommands{{1, true}} << false << true;
    QTest::newRow("relay 1 on") << RelayCommands{{0, true}} << true << false;
    QTest::newRow("both on") << RelayCommands{{0, true}, {1, true}} << true << true;
    QTest::newRow("0001 becomes 0002")
        << RelayCommands{{0, true}, {1, true}, {0, false}} << false << true;
    QTest::newRow("on then off") << RelayCommands{{0, true}, {0, false}} << false << false;
}

void TestMainData::relayCommandsComeBackInBlock()
{
    QFETCH(RelayCommands, commands);
    QFETCH(bool, relay1);
    QFETCH(bool, relay2);
    Simulator sim;
    LoopTrace trace(m_fixture->client(), mainData());
    QVERIFY(connectTo(sim, QStringLiteral("tcp"), {"--static"}));
    QTRY_VERIFY_WITH_TIMEOUT(trace.updatesSinceConnected() >= 1, WAIT_MS);
    QVERIFY(!mainData()->relay(0));
    QVERIFY(!mainData()->relay(1));

    for (const auto &[index, on] : commands)
        mainData()->setRelayToWrite(static_cast<quint8>(index), on);
    // relay() reports the device, not the wish.
    QVERIFY(!mainData()->relay(0));
    QVERIFY(!mainData()->relay(1));

    // The exchanges already on the line may still carry the old word: the one in flight, and
    // the one the worker may have gone on with after it. The one after them carries the new.
    const int before = trace.updates;
    QTRY_VERIFY_WITH_TIMEOUT(trace.updates >= before + 3, WAIT_MS);
    QCOMPARE(mainData()->relay(0), relay1);
    QCOMPARE(mainData()->relay(1), relay2);
    // The word read back is exactly the word written: no other bit set.
    for (quint8 bit = 2; bit < 16; ++bit)
        QVERIFY(!mainData()->relay(bit));
}

// Connecting, restarting the program and reconnecting switch no relay; a change of device takes
// the new device's word, not the previous one's.
void TestMainData::deviceKeepsItsRelaysAcrossConnections()
{
    Simulator sim;
    QVERIFY2(sim.startTcp({"--static", "--relays", "1", "-v"}), qPrintable(sim.errorString()));
    const modbus::Settings settings = tcpSettings(sim.port());
    {
        LoopTrace trace(m_fixture->client(), mainData());
        m_fixture->client()->createConnection(settings);
        QTRY_VERIFY_WITH_TIMEOUT(trace.updatesSinceConnected() >= 3, WAIT_MS);
        QVERIFY(mainData()->relay(0));
        QVERIFY(!mainData()->relay(1));
        // Read first, then the loop as before, counting from 1.
        QCOMPARE(functionCodes(sim).mid(0, 2), (QStringList{"3", "23"}));
        QCOMPARE(trace.events.at(1), QStringLiteral("0001"));
        QVERIFY2(trace.violation().isEmpty(), qPrintable(trace.violation()));

        m_fixture->client()->createConnection(settings);
        QTRY_VERIFY_WITH_TIMEOUT(trace.connections() == 2 && trace.updatesSinceConnected() >= 3,
                                 WAIT_MS);
        QVERIFY(mainData()->relay(0));
        QVERIFY2(trace.violation().isEmpty(), qPrintable(trace.violation()));
    }
    QCOMPARE(deviceRelays(sim), 1);

    // A new pass of the program starts with no wish of its own.
    m_fixture->stop();
    m_fixture->start();
    {
        LoopTrace trace(m_fixture->client(), mainData());
        m_fixture->client()->createConnection(settings);
        QTRY_VERIFY_WITH_TIMEOUT(trace.updatesSinceConnected() >= 3, WAIT_MS);
        QVERIFY(mainData()->relay(0));
    }
    QCOMPARE(deviceRelays(sim), 1);

    // Another device, at another address, as the settings dialog applies it.
    Simulator other;
    QVERIFY2(other.startTcp({"--static", "--slave", "2", "--relays", "2"}),
             qPrintable(other.errorString()));
    LoopTrace trace(m_fixture->client(), mainData());
    m_fixture->device()->setSlaveId(2);
    m_fixture->client()->createConnection(tcpSettings(other.port()));
    QTRY_VERIFY_WITH_TIMEOUT(trace.connections() == 1 && trace.updatesSinceConnected() >= 3,
                             WAIT_MS);
    QVERIFY(!mainData()->relay(0));
    QVERIFY(mainData()->relay(1));
    QCOMPARE(deviceRelays(other, 2), 2);
    QCOMPARE(deviceRelays(sim), 1);
}

void TestMainData::slaveChangeReadsRelaysFirst()
{
    Simulator sim;
    LoopTrace trace(m_fixture->client(), mainData());
    // Over TCP the simulator answers unit 255 as well as its own.
    QVERIFY(connectTo(sim, QStringLiteral("tcp"), {"--static", "--relays", "2", "-v"}));
    QTRY_VERIFY_WITH_TIMEOUT(trace.updatesSinceConnected() >= 3, WAIT_MS);
    const int before = functionCodes(sim).size();
    m_fixture->device()->setSlaveId(255);
    const int updates = trace.updates;
    QTRY_VERIFY_WITH_TIMEOUT(trace.updates >= updates + 3, WAIT_MS);
    // The exchange in flight at the change may still be a 23; the read comes next, then the
    // loop goes on without restarting its count.
    const QStringList after = functionCodes(sim).mid(before);
    QVERIFY2(after.mid(0, 2).contains(QStringLiteral("3")), qPrintable(after.join(' ')));
    QCOMPARE(after.count(QStringLiteral("3")), 1);
    QVERIFY(mainData()->relay(1));
    QVERIFY2(trace.violation().isEmpty(), qPrintable(trace.violation()));
}

enum class LinkEvent { None, Lost, Reconnect, SlaveChange };
Q_DECLARE_METATYPE(LinkEvent)

void TestMainData::relayCommandNeedsLiveState_data()
{
    QTest::addColumn<bool>("beforeRead");
    QTest::addColumn<LinkEvent>("event");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("expected"); // the device's word at the end
    QTest::newRow("before the relay read: refused") << true << LinkEvent::None << false << 0;
    QTest::newRow("on a live state: switched") << false << LinkEvent::None << true << 2;
    QTest::newRow("link lost before confirmation") << false << LinkEvent::Lost << true << 0;
    QTest::newRow("reconnect before confirmation") << false << LinkEvent::Reconnect << true << 0;
    QTest::newRow("slave change before confirmation")
        << false << LinkEvent::SlaveChange << true << 0;
}

// A command is carried only by the exchange after the click, on the connection and address it
// was given for, and only on a relay word read there; nothing of it survives a failure or a
// change. The poll period keeps the worker from going on with an exchange armed earlier, so the
// click rides the very next one, which the link event below then overtakes.
void TestMainData::relayCommandNeedsLiveState()
{
    QFETCH(bool, beforeRead);
    QFETCH(LinkEvent, event);
    QFETCH(bool, accepted);
    QFETCH(int, expected);
    Simulator sim;
    LoopTrace trace(m_fixture->client(), mainData());
    QSignalSpy failed(mainData(), &MainData::relayCommandFailed);
    // The connection closes after the relay read and three blocks: the fifth request fails.
    QStringList arguments{"--static", "--relays", "0"};
    if (event == LinkEvent::Lost)
        arguments << "--close-after"
                  << "4";
    QVERIFY(connectTo(sim, QStringLiteral("tcp"), arguments,
                      [](modbus::Settings &s) { s.pollPeriodMs = 50; }));
    if (!beforeRead) {
        QTRY_VERIFY_WITH_TIMEOUT(trace.updatesSinceConnected() >= 3, WAIT_MS);
        QVERIFY(mainData()->relaysKnown());
    }
    QCOMPARE(mainData()->setRelayToWrite(1, true), accepted);
    QCOMPARE(mainData()->pendingRelay(1), accepted ? std::optional<bool>(true) : std::nullopt);
    switch (event) {
    case LinkEvent::None:
    case LinkEvent::Lost:
        break;
    case LinkEvent::Reconnect:
        m_fixture->client()->createConnection(m_fixture->client()->settings());
        break;
    case LinkEvent::SlaveChange:
        m_fixture->device()->setSlaveId(2);
        break;
    }
    if (event != LinkEvent::None) {
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, WAIT_MS);
        QVERIFY(!mainData()->pendingRelay(1));
        // Nothing can be commanded until the word has been read again; a reconnect may have
        // read it already.
        if (event != LinkEvent::Reconnect) {
            QVERIFY(!mainData()->relaysKnown());
            QVERIFY(!mainData()->setRelayToWrite(0, true));
        }
    }
    if (event == LinkEvent::SlaveChange)
        m_fixture->device()->setSlaveId(1);
    // Live again: a few blocks later the device holds what it was told, and nothing else.
    const int updates = trace.updates;
    QTRY_VERIFY_WITH_TIMEOUT(trace.updates >= updates + 3, WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(mainData()->relaysKnown(), WAIT_MS);
    QCOMPARE(deviceRelays(sim), expected);
    QCOMPARE(mainData()->relay(1), bool(expected & 2));
    QCOMPARE(failed.count(), event == LinkEvent::None ? 0 : 1);
}

// A link that keeps dropping, and clicks at every moment the relay word is not known: whatever
// the timing, the device's register stays as it was.
void TestMainData::relaysUntouchedThroughLinkLosses()
{
    Simulator sim;
    LoopTrace trace(m_fixture->client(), mainData());
    QSignalSpy failed(mainData(), &MainData::relayCommandFailed);
    int refused = 0;
    int accepted = 0;
    QObject context;
    // Tried at once wherever the loop stands: after every state and every block.
    const auto click = [this, &refused, &accepted] {
        if (mainData()->relaysKnown())
            return;
        for (quint8 relay : {0, 1})
            ++(mainData()->setRelayToWrite(relay, true) ? accepted : refused);
    };
    connect(m_fixture->client(), &modbus::AsyncModbus::stateUpdate, &context, click);
    connect(mainData(), &MainData::relayStateChanged, &context, click);
    // Every connection closes after the relay read and two blocks.
    QVERIFY(
        connectTo(sim, QStringLiteral("tcp"), {"--static", "--relays", "0", "--close-after", "3"}));
    QTRY_VERIFY_WITH_TIMEOUT(trace.connections() >= 4, 6 * WAIT_MS);
    QCOMPARE(accepted, 0);
    QVERIFY(refused > 0);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(deviceRelays(sim), 0);
}

// An RTU adapter pulled out and plugged in again: here the simulator that serves the pseudo-
// terminal ends, so the terminal vanishes, and a new one comes up under the same name.
void TestMainData::vanishedPortComesBack()
{
    Simulator sim;
    LoopTrace trace(m_fixture->client(), mainData());
    QSignalSpy states(m_fixture->client(), &modbus::AsyncModbus::stateUpdate);
    QVERIFY(connectTo(sim, QStringLiteral("pty"), {"--static", "--relays", "1"}));
    QTRY_VERIFY_WITH_TIMEOUT(trace.updatesSinceConnected() >= 3, WAIT_MS);

    QVERIFY(sim.stop() >= 0);
    const auto lost = [&states] {
        int n = 0;
        for (const QList<QVariant> &args : states)
            n += args.at(0).value<modbus::State>().status == modbus::Status::NoConnection;
        return n;
    };
    // The lost line is noticed, and looked for again about every second, not in a tight loop.
    QTRY_VERIFY_WITH_TIMEOUT(lost() >= 2, WAIT_MS);
    const int before = states.count();
    QTest::qWait(1500);
    QVERIFY2(states.count() - before <= 3, qPrintable(QString::number(states.count() - before)));
    QCOMPARE(trace.connections(), 1);

    QVERIFY2(sim.startPty({"--static", "--relays", "1", "-v"}), qPrintable(sim.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(trace.connections() == 2 && trace.updatesSinceConnected() >= 3,
                             WAIT_MS);
    // Resumed by itself: the relay read first, then the loop from code 1, relays untouched.
    QCOMPARE(functionCodes(sim).mid(0, 2), (QStringList{"3", "23"}));
    QVERIFY2(trace.violation().isEmpty(), qPrintable(trace.violation()));
    QVERIFY(mainData()->relay(0));
}

void TestMainData::retryDelay_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("delayMs");
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("first failure goes again at once") << 1 << 0;
    QTest::newRow("second too") << 2 << 0;
    QTest::newRow("third waits 10 ms") << 3 << 10;
    QTest::newRow("then doubles") << 4 << 20;
    QTest::newRow("640 ms") << 9 << 640;
    QTest::newRow("capped at 1 s") << 10 << 1000;
    QTest::newRow("stays capped") << 100000 << 1000;
}

void TestMainData::retryDelay()
{
    QFETCH(int, failures);
    QFETCH(int, delayMs);
    QCOMPARE(MainData::retryDelayMs(failures), delayMs);
}

// A device that refuses every exchange at once: without a pause between the failures the loop
// would send thousands of requests a second.
void TestMainData::refusingDeviceIsNotFlooded()
{
    Simulator sim;
    QSignalSpy states(m_fixture->client(), &modbus::AsyncModbus::stateUpdate);
    QVERIFY(connectTo(sim, QStringLiteral("tcp"), {"--static", "--exception", "23:4", "-v"}));
    // The window: 2 s of event loop. The waits of 10, 20, ... 640 ms and 1 s fit about ten
    // exchanges into it after the first three; each failed exchange is three attempts.
    QTest::qWait(2000);
    int failures = 0;
    for (const QList<QVariant> &args : states)
        failures += args.at(0).value<modbus::State>().status == modbus::Status::TransactionError;
    const int requests = functionCodes(sim).count(QStringLiteral("23"));
    QVERIFY2(failures >= 3 && failures <= 20, qPrintable(QString::number(failures)));
    QVERIFY2(requests >= 3 * failures && requests <= 3 * failures + 3,
             qPrintable(QStringLiteral("%1 requests, %2 failures").arg(requests).arg(failures)));
}

// A window of 2 s holds at most one exchange per period, plus the one that opens it; without a
// period the loop makes hundreds.
void TestMainData::pollPeriodPacesLoop()
{
    Simulator sim;
    QVERIFY2(sim.startTcp({"--static"}), qPrintable(sim.errorString()));
    modbus::Settings s = tcpSettings(sim.port());
    s.pollPeriodMs = 500;
    QSignalSpy updates(mainData(), &MainData::updated);
    m_fixture->client()->createConnection(s);
    QTRY_VERIFY_WITH_TIMEOUT(!updates.isEmpty(), WAIT_MS);
    updates.clear();
    QTest::qWait(2000);
    QVERIFY2(updates.size() >= 1 && updates.size() <= 5,
             qPrintable(QString::number(updates.size())));
}

void TestMainData::lineStaysBusyWhileThisThreadIs_data()
{
    addTransportRows();
}

// The exchange after a good one is already armed with the worker: while this thread is busy
// (here, inside the handler of a block), the line carries it without waiting for this thread.
void TestMainData::lineStaysBusyWhileThisThreadIs()
{
    QFETCH(QString, transport);
    Simulator sim;
    LoopTrace trace(m_fixture->client(), mainData());
    // Slow answers: the exchange after a block is still on the line when the block arrives here.
    QVERIFY(connectTo(sim, transport, {"--static", "--delay-ms", "300"},
                      [](modbus::Settings &s) { modbus::setResponseTimeoutMs(s, 3000); }));
    QTRY_VERIFY_WITH_TIMEOUT(trace.updatesSinceConnected() >= 2, WAIT_MS);

    const modbus::ExchangeLog &log = m_fixture->client()->linkStatistics()->exchangeLog();
    bool checked = false;
    bool wentOn = false;
    QObject handler;
    connect(mainData(), &MainData::updated, &handler, [&] {
        if (std::exchange(checked, true))
            return;
        // No event of this thread is handled until the handler returns.
        const std::uint64_t exchanges = log.totals().exchanges;
        QDeadlineTimer deadline(WAIT_MS);
        while (!(wentOn = log.totals().exchanges > exchanges) && !deadline.hasExpired())
            QThread::msleep(1);
    });
    QTRY_VERIFY_WITH_TIMEOUT(checked, WAIT_MS);
    QVERIFY(wentOn);
    // The block of that exchange still comes, and the codes keep their order.
    const int after = trace.updates;
    QTRY_VERIFY_WITH_TIMEOUT(trace.updates >= after + 3, WAIT_MS);
    QVERIFY2(trace.violation().isEmpty(), qPrintable(trace.violation()));
}

// Each failed exchange is as many requests as the settings allow attempts.
void TestMainData::attemptsComeFromSettings()
{
    Simulator sim;
    QVERIFY2(sim.startTcp({"--static", "--exception", "23:4", "-v"}),
             qPrintable(sim.errorString()));
    modbus::Settings s = tcpSettings(sim.port());
    s.attempts = 1;
    QSignalSpy states(m_fixture->client(), &modbus::AsyncModbus::stateUpdate);
    m_fixture->client()->createConnection(s);
    QTest::qWait(1000);
    int failures = 0;
    for (const QList<QVariant> &args : states)
        failures += args.at(0).value<modbus::State>().status == modbus::Status::TransactionError;
    const int requests = functionCodes(sim).count(QStringLiteral("23"));
    QVERIFY2(failures >= 3 && requests >= failures && requests <= failures + 1,
             qPrintable(QStringLiteral("%1 requests, %2 failures").arg(requests).arg(failures)));
}

void TestMainData::textForms_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<Param>("param");
    QTest::addColumn<bool>("withUnit");
    QTest::addColumn<QString>("expected");
    QTest::newRow("product code") << "197=1234" << Param::ProductCode << true << "1234";
    QTest::newRow("protocol version") << "198=0x010A" << Param::ProtocolVersion << false << "1.10";
    QTest::newRow("software version") << "199=0x0203" << Param::SoftwareVersion << true << "2.3";
    QTest::newRow("voltage") << "201=2305" << Param::VoltageA << false << "230.5";
    QTest::newRow("voltage with unit") << "203=2305" << Param::VoltageC << true << "230.5 В";
    QTest::newRow("current with unit") << "205=123" << Param::CurrentB << true << "12.3 А";
    QTest::newRow("negative active power")
        << "207=0xFF9C" << Param::PowerActive << false << "-10.0";
    QTest::newRow("active power with unit")
        << "207=32767" << Param::PowerActive << true << "3276.7 кВт";
    QTest::newRow("full power") << "208=65535" << Param::PowerFull << true << "6553.5 кВ·А";
    QTest::newRow("reactive power") << "209=0" << Param::PowerReactive << false << "0.0";
    QTest::newRow("reactive power with unit")
        << "209=15" << Param::PowerReactive << true << "1.5 квар";
    QTest::newRow("frequency") << "210=5000" << Param::Frequency << false << "50.00";
    QTest::newRow("frequency with unit") << "210=4999" << Param::Frequency << true << "49.99 Гц";
    QTest::newRow("channel 1") << "211=0x1A2B" << Param::AdditionalChannel1 << true << "1A2B";
    QTest::newRow("channel 2") << "212=255" << Param::AdditionalChannel2 << false << "00FF";
    QTest::newRow("key code") << "213=0x00AB" << Param::KeyCode << true << "00AB";
    QTest::newRow("discrete signals have none")
        << "200=0x21" << Param::DiscreteSignals << true << "";
    QTest::newRow("relays have none") << "197=1" << Param::Relays << false << "";
}

void TestMainData::textForms()
{
    QFETCH(QString, setting);
    QFETCH(Param, param);
    QFETCH(bool, withUnit);
    QFETCH(QString, expected);
    QVERIFY(mainData()->paramStr(param, withUnit).isEmpty()); // nothing read yet
    Simulator sim;
    LoopTrace trace(m_fixture->client(), mainData());
    QVERIFY(connectTo(sim, QStringLiteral("tcp"), {"--static", "--set", setting}));
    QTRY_VERIFY_WITH_TIMEOUT(trace.updates >= 1, WAIT_MS);
    QCOMPARE(mainData()->paramStr(param, withUnit), expected);
}

void TestMainData::discreteSignals_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QList<bool>>("flags"); // J2 .. PhaseSequenceDirect
    QTest::newRow("J2 and reliable sequence")
        << "0x0021" << QList<bool>{true, false, false, false, false, true, false};
    QTest::newRow("all the others")
        << "0x005E" << QList<bool>{false, true, true, true, true, false, true};
    QTest::newRow("bits above the seven are ignored")
        << "0xFF80" << QList<bool>{false, false, false, false, false, false, false};
}

void TestMainData::discreteSignals()
{
    QFETCH(QString, word);
    QFETCH(QList<bool>, flags);
    Simulator sim;
    LoopTrace trace(m_fixture->client(), mainData());
    QVERIFY(connectTo(sim, QStringLiteral("tcp"), {"--static", "--set", "200=" + word}));
    QTRY_VERIFY_WITH_TIMEOUT(trace.updates >= 1, WAIT_MS);
    const device::main_data::DiscreteSginalsWord signalsWord = mainData()->discreteSginalsWord();
    QCOMPARE(signalsWord.word(), word.toUInt(nullptr, 16));
    for (int bit = 0; bit < flags.size(); ++bit)
        QCOMPARE(signalsWord.flag(static_cast<DiscreteSginal>(bit)), flags.at(bit));
}

QTEST_APPLESS_MAIN(TestMainData)
#include "tst_main_data.moc"
