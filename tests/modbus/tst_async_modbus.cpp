/*
 * Tests modbus::AsyncModbus through its public interface, against a simulator reached over TCP or
 * a pseudo-terminal: stored settings, queueing, follow-ups, reconnecting, refused settings and
 * pausing. init() gives every test a fresh store, log capture, simulator and client, and cleanup()
 * takes them down in reverse. Tests observe the client through a spy on its state reports, through
 * m_events, which keeps the order of transaction outcomes and reports, and through the captured
 * log, which shows its planning. Commonly a test connects, waits for a numbered report with
 * waitForState(), queues transactions and compares m_events with an exact list.
 */
#include "common/isolated_settings.h"
#include "common/modbus_settings.h"
#include "common/simulator.h"
#include "modbus/async_modbus.h"
#include "modbus/log_capture.h"
#include "modbus/transaction.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <modbus.h>

#include <cerrno>
#include <memory>

using namespace modbus;

// Lets Settings travel in a QVariant, which the data column of saveAndLoad_data() needs.
Q_DECLARE_METATYPE(modbus::Settings)

namespace {

// Flattens the settings into one line, so that a single QCOMPARE covers them and a failure prints
// both sides in full. A field missing from this text is not compared, so a new setting has to be
// added here too. The values go in one arg() at a time, so a string in a test must not contain a
// marker such as %5.
QString describe(const Settings &s)
{
    return QStringLiteral(
               "%1 %2 %3 %4 %5%6%7 %8.%9 %10.%11 %12 x%13 +%14ms low%15 rs485 %16/%17/%18")
        .arg(QString::fromStdString(s.tcpAddress))
        .arg(s.tcpPort)
        .arg(QString::fromStdString(s.serialPort))
        .arg(s.baud)
        .arg(int(s.dataBits))
        .arg(QChar(s.parity))
        .arg(int(s.stopBits))
        .arg(s.byteTimeoutSec)
        .arg(s.byteTimeoutUsec)
        .arg(s.responseTimeoutSec)
        .arg(s.responseTimeoutUsec)
        .arg(int(s.connectionType))
        .arg(s.attempts)
        .arg(s.pollPeriodMs)
        .arg(s.lowLatency)
        .arg(s.rs485Mode)
        .arg(int(s.rts))
        .arg(s.rtsDelayUs);
}

} // namespace

class TestAsyncModbus : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init() before and cleanup() after each test function, and for each data row as
    // well, so no connection or event carries over.
    void init();
    void cleanup();

    void defaults();
    void emptySettingsLoadDefaults();
    void saveAndLoad_data();
    void saveAndLoad();
    void unusableStoredValuesGiveDefaults_data();
    void unusableStoredValuesGiveDefaults();
    void connectAtStartUp();
    void enqueueWhileDisconnected();
    void enqueueWhileConnectPlanned();
    void lastOfTwoConnectsWins();
    void pollingLoop();
    void connectDuringPollingLoop();
    void exchangesGoOnInADialogOfAFinishedSlot();
    void followUp_data();
    void followUp();
    void followUpOfFinishedTransactionIsRefused();
    void connectingError_data();
    void connectingError();
    void protocolFailureIsOnlyReported();
    void lostConnectionReconnects();
    void refusedConnectionRetriesEverySecond();
    void unopenableSerialPortIsNotRetried();
    void missingSerialPortRetriesEverySecond();
    void refusedSettingsAreNotRetried_data();
    void refusedSettingsAreNotRetried();
    void connectDuringReconnectWait();
    void timerFindsAnotherPlan();
    void disconnect();
    void pauseLendsTheLineAndResumeTakesItBack();
    void pauseBeforeAnyConnection();

private:
    // Records transaction outcomes and state reports in the order they reach this thread.
    void track(Transaction &t, const QString &name);
    // Keeps the state reports and drops the transaction outcomes, which do not contain this text
    // with the names used here.
    QStringList stateEvents() const { return m_events.filter(QStringLiteral("state ")); }
    State waitForState(int updates = 1);

    // Declared in the order of creation. Members are destroyed in reverse, which matches
    // cleanup(): the client goes before the simulator and the log it uses.
    std::unique_ptr<IsolatedSettings> m_settings;
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<Simulator> m_sim;
    std::unique_ptr<AsyncModbus> m_client;
    std::unique_ptr<QSignalSpy> m_states;
    // Holds lines of two forms: "<name> finished|cancelled <errnum>" and "state <status>
    // <errnum>". The status numbers in the expected lists are 0 for NoConnection, 1 for Connected,
    // 2 for TransactionError and 3 for TransactionOk.
    QStringList m_events;
};

void TestAsyncModbus::init()
{
    // The settings are isolated before anything else exists that could read or write them, and the
    // log capture is in place before the client, so the client's first lines are recorded.
    m_settings = std::make_unique<IsolatedSettings>();
    m_log = std::make_unique<LogCapture>();
    m_sim = std::make_unique<Simulator>();
    m_client = std::make_unique<AsyncModbus>();
    m_states = std::make_unique<QSignalSpy>(m_client.get(), &AsyncModbus::stateUpdate);
    m_events.clear();
    // The spy and this slot hear the same emission. When waitForState() sees a new report in the
    // spy, its line is therefore in m_events too.
    connect(m_client.get(), &AsyncModbus::stateUpdate, this,
            [this](const State &state, std::optional<quint8>) {
                m_events
                    << QStringLiteral("state %1 %2").arg(int(state.status)).arg(state.error.errnum);
            });
}

// The spy goes first because it watches the client. The client has to join its worker before the
// simulator and the log disappear, since the worker may be talking to the one and writing to the
// other until then.
void TestAsyncModbus::cleanup()
{
    m_states.reset();
    m_client.reset(); // joins the worker
    m_sim.reset();
    m_log.reset();
    m_settings.reset();
}

void TestAsyncModbus::track(Transaction &t, const QString &name)
{
    // The error number is read when the signal arrives, because the same object may carry another
    // request later. Call track() before queueing: a cancellation can be signalled before
    // enqueueTransaction() returns.
    connect(&t, &Transaction::finished, this, [this, name, &t](TransactionStatus status) {
        m_events << QStringLiteral("%1 %2 %3")
                        .arg(name, status == TransactionStatus::Cancelled
                                       ? QStringLiteral("cancelled")
                                       : QStringLiteral("finished"))
                        .arg(t.errnum());
    });
}

// Returns the report with the given number, counted from init() and not from the previous call:
// after connecting and one exchange, waitForState(2) is the report of the exchange. If it is
// already there, the function returns without running the event loop.
State TestAsyncModbus::waitForState(int updates)
{
    // Each round ends at the next report or after 200 ms, so a silent client is given up after
    // about 20 s.
    for (int round = 0; round < 100 && m_states->count() < updates; ++round)
        m_states->wait(200);
    // An impossible status makes the caller's comparison fail, instead of an access past the end
    // of the spy's list.
    if (m_states->count() < updates)
        return State{Status(-1), {}, -1};
    return m_states->at(updates - 1).at(0).value<State>();
}

void TestAsyncModbus::defaults()
{
    const Settings s = AsyncModbus::defaultSettings();
    QCOMPARE(s.connectionType, ConnectionType::Rtu);
#ifdef Q_OS_LINUX
    QCOMPARE(s.serialPort, std::string("/dev/ttyUSB0"));
#else
    QCOMPARE(s.serialPort, std::string("COM1"));
#endif
    QCOMPARE(s.baud, 115200);
    QCOMPARE(s.parity, 'E');
    QCOMPARE(int(s.dataBits), 8);
    QCOMPARE(int(s.stopBits), 1);
    QCOMPARE(s.byteTimeoutSec, 0u);
    QCOMPARE(s.byteTimeoutUsec, 0u);
    // The time-out is kept in two parts, whole seconds and microseconds: 0 and 250000 make 250 ms.
    QCOMPARE(s.responseTimeoutSec, 0u);
    QCOMPARE(s.responseTimeoutUsec, 250000u);
    QCOMPARE(s.tcpAddress, std::string("127.0.0.1"));
    QCOMPARE(s.tcpPort, 502);
    QCOMPARE(s.attempts, 3);
    QCOMPARE(s.pollPeriodMs, 0);
}

// Loading must not need a prepared store: neither a missing group nor one with a foreign key in it
// may disturb the defaults.
void TestAsyncModbus::emptySettingsLoadDefaults()
{
    QCOMPARE(describe(AsyncModbus::loadSettings()), describe(AsyncModbus::defaultSettings()));
    // A group holding only another owner's key changes nothing either.
    QSettings().setValue("communication/slave_id", 5);
    QCOMPARE(describe(AsyncModbus::loadSettings()), describe(AsyncModbus::defaultSettings()));
}

void TestAsyncModbus::saveAndLoad_data()
{
    QTest::addColumn<Settings>("saved");
    Settings tcp = tcpSettings(1502, QStringLiteral("plc.example"));
    // The serial fields are changed in the TCP row too, because both transports' settings are
    // stored whichever one is in use.
    tcp.baud = 9600;
    tcp.parity = 'N';
    tcp.responseTimeoutSec = 1;
    // Together with the whole second above this makes 1500 ms, the single number the file should
    // hold.
    tcp.responseTimeoutUsec = 500000;
    tcp.attempts = 1;
    tcp.pollPeriodMs = 200;
    tcp.byteTimeoutUsec = 7; // not persisted: comes back as the default
    QTest::newRow("tcp") << tcp;
    Settings rtu = AsyncModbus::defaultSettings();
    rtu.serialPort = "ttyUSB0";
    rtu.tcpAddress = "адрес"; // UTF-8 survives the round trip
    rtu.parity = 'O';
    rtu.dataBits = 7;
    rtu.stopBits = 2;
    rtu.attempts = 10;
    rtu.lowLatency = false;
    rtu.rs485Mode = true;
    rtu.rts = RtsMode::Down;
    // A delay of zero or more also makes saveAndLoad() expect the rts_delay_us key in the file.
    rtu.rtsDelayUs = 250;
    QTest::newRow("rtu") << rtu;
}

void TestAsyncModbus::saveAndLoad()
{
    QFETCH(Settings, saved);
    AsyncModbus::saveSettings(saved);
    Settings expected = saved;
    // The byte time-out has no key of its own, so loading gives its default of zero: the 7 us of
    // the TCP row do not come back.
    expected.byteTimeoutSec = 0;
    expected.byteTimeoutUsec = 0;
    QCOMPARE(describe(AsyncModbus::loadSettings()), describe(expected));

    // Looks into the store itself, past loadSettings(). A renamed key would survive a round trip
    // through the class but would lose the values users have already saved.
    QSettings file;
    file.beginGroup("communication");
    QStringList keys{"attempts",    "baud_rate", "connection_type", "data_bits",
                     "low_latency", "parity",    "poll_period_ms",  "response_timeout_ms",
                     "rs485_mode",  "rts",       "serial_port",     "stop_bits",
                     "tcp_address", "tcp_port"};
    // The library's own RTS delay is no number: the key is written only for a chosen one.
    if (saved.rtsDelayUs >= 0)
        keys.insert(keys.indexOf("serial_port"), "rts_delay_us");
    // The comparison includes the order, which is alphabetical; that is why rts_delay_us was
    // inserted just before serial_port and not appended.
    QCOMPARE(file.childKeys(), keys);
    QCOMPARE(file.value("connection_type").toInt(), int(saved.connectionType));
    // Seconds and microseconds become one count of milliseconds: 1 s and 500000 us give 1000 + 500
    // = 1500, the default gives 250.
    QCOMPARE(file.value("response_timeout_ms").toInt(),
             1000 * int(saved.responseTimeoutSec) + int(saved.responseTimeoutUsec) / 1000);
}

// A value edited by hand into something the link cannot use gives way to its default alone.
void TestAsyncModbus::unusableStoredValuesGiveDefaults_data()
{
    // A row damages one key, either with a value of the wrong kind, such as a word for a number,
    // or with a number outside the usable range.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("time-out no number") << "response_timeout_ms" << QVariant("soon");
    QTest::newRow("time-out zero") << "response_timeout_ms" << QVariant(0);
    QTest::newRow("time-out too long") << "response_timeout_ms" << QVariant(600000);
    QTest::newRow("no attempt") << "attempts" << QVariant(0);
    QTest::newRow("attempts no number") << "attempts" << QVariant("three");
    QTest::newRow("negative poll period") << "poll_period_ms" << QVariant(-5);
    QTest::newRow("baud zero") << "baud_rate" << QVariant(0);
    QTest::newRow("parity unknown") << "parity" << QVariant("X");
    QTest::newRow("parity word") << "parity" << QVariant("EVEN");
    QTest::newRow("nine data bits") << "data_bits" << QVariant(9);
    QTest::newRow("three stop bits") << "stop_bits" << QVariant(3);
    QTest::newRow("low latency maybe") << "low_latency" << QVariant("maybe");
    QTest::newRow("RS-485 mode word") << "rs485_mode" << QVariant("on");
    QTest::newRow("RTS sideways") << "rts" << QVariant("sideways");
    QTest::newRow("negative RTS delay") << "rts_delay_us" << QVariant(-5);
    QTest::newRow("RTS delay of a second") << "rts_delay_us" << QVariant(1000000);
}

void TestAsyncModbus::unusableStoredValuesGiveDefaults()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    Settings other = AsyncModbus::defaultSettings();
    // A port other than the default 502 shows that the rest of the group survives; a loader that
    // gave up on the whole group would return 502.
    other.tcpPort = 1503;
    AsyncModbus::saveSettings(other);
    // Overwrites one key of a complete saved group. In "other" that field still has its default,
    // so "other" is exactly what loading should give.
    QSettings().setValue(QStringLiteral("communication/") + key, value);
    QCOMPARE(describe(AsyncModbus::loadSettings()), describe(other));
}

void TestAsyncModbus::connectAtStartUp()
{
    QVERIFY(m_sim->startTcp());
    m_client->createConnection(tcpSettings(m_sim->port()));
    // Planning happens inside createConnection(), in the caller's thread: these lines are there
    // before the event loop has run. mid() leaves aside whatever is logged after them.
    QCOMPARE(m_log->parentThread().mid(0, 3),
             (QStringList{"Plan: connect", "Do plan (1)", "Set task: connect"}));
    const State state = waitForState();
    QCOMPARE(state.status, Status::Connected);
    QCOMPARE(m_client->state().status, Status::Connected);
    // The second argument is the slave address of an exchange; a report about the connection
    // carries none. pollingLoop() checks the other case.
    QVERIFY(!m_states->at(0).at(1).value<std::optional<quint8>>());
    QCOMPARE(m_client->settings().tcpPort, int(m_sim->port()));
    // The update number ties the log line to the very report the spy received.
    QVERIFY(m_log->parentThread().contains(
        QStringLiteral("Handle work(0) finished (%1): 0 (0)").arg(state.updateNumber)));
}

void TestAsyncModbus::enqueueWhileDisconnected()
{
    Transaction t1;
    Transaction t2;
    track(t1, "t1");
    track(t2, "t2");
    t1.setReadingHoldingRegistersRequest(214, 2, 1);
    t2.setReadingInputRegistersRequest(214, 2, 1);
    m_client->enqueueTransaction(t1);
    // Without a connection a transaction is still accepted. The planner takes it up, finds that it
    // cannot be performed and leaves it waiting, with no outcome signalled.
    QCOMPARE(m_log->parentThread(),
             (QStringList{"Enqueue transaction (slaveId: 1, fnc: 3)", "Enqueue transaction: ok",
                          "Do plan (0)", "Do plan: set task: transaction", "Do plan (4)",
                          "Do plan: impossible perform transaction without connection"}));
    m_log->clear();
    m_client->enqueueTransaction(t2);
    // The second transaction just joins the queue. The planner already stands at the transaction
    // step, so the lines about choosing that step are missing this time.
    QCOMPARE(
        m_log->parentThread(),
        (QStringList{"Enqueue transaction (slaveId: 1, fnc: 4)", "Enqueue transaction: ok",
                     "Do plan (4)", "Do plan: impossible perform transaction without connection"}));
    QVERIFY(m_events.isEmpty());

    // Any connect, successful or not, drops what waited: oldest first, before the state.
    QVERIFY(m_sim->startTcp());
    m_client->createConnection(tcpSettings(m_sim->port()));
    QCOMPARE(waitForState().status, Status::Connected);
    // The order matters to users of the client: by the time Connected is reported, the old
    // transactions have been handed back and can be queued afresh.
    QCOMPARE(m_events, (QStringList{"t1 cancelled 0", "t2 cancelled 0", "state 1 0"}));
    QVERIFY(m_log->parentThread().contains("Clear queue"));
}

void TestAsyncModbus::enqueueWhileConnectPlanned()
{
    QVERIFY(m_sim->startTcp());
    m_client->createConnection(tcpSettings(m_sim->port())); // with the worker
    m_client->createConnection(tcpSettings(m_sim->port())); // planned behind it
    Transaction t;
    track(t, "t");
    t.setReadingHoldingRegistersRequest(214, 2, 1);
    m_log->clear();
    // A transaction queued now would be dropped by the planned connect anyway, so the client hands
    // it back at once, with finished() emitted inside this call.
    m_client->enqueueTransaction(t);
    QCOMPARE(m_events, QStringList{"t cancelled 0"}); // before enqueueTransaction returned
    QCOMPARE(m_client->cancellation().reason, AsyncModbus::CancelReason::ConnectionChange);
    QVERIFY(m_log->parentThread().contains("Enqueue transaction: cancele transaction because "
                                           "there is plan to change connection"));
    // Both connects are carried out and reported, so the second report is the one of the planned
    // connect.
    QCOMPARE(waitForState(2).status, Status::Connected);
    QCOMPARE(m_events.filter("t ").size(), 1); // not queued, so not cancelled again
}

void TestAsyncModbus::lastOfTwoConnectsWins()
{
    QVERIFY(m_sim->startTcp());
    m_client->createConnection(tcpSettings(m_sim->port()));
    // Both while the first connect runs: only the last one is made.
    m_client->createConnection(tcpSettings(1));
    m_client->createConnection(tcpSettings(m_sim->port(), QStringLiteral("localhost")));
    // The report of the first connect is followed directly by that of the last; port 1 would have
    // shown up as NoConnection.
    QCOMPARE(waitForState(2).status, Status::Connected);
    // The wait exceeds the reconnect interval of one second, so a late retry would show as well.
    QVERIFY(!m_states->wait(1500)); // no third connect
    QCOMPARE(m_log->parentThread().filter("Set task: connect").size(), 2);
    // The first and the last request name the same port, so the host name is what tells them
    // apart.
    QCOMPARE(m_client->settings().tcpAddress, std::string("localhost"));
}

void TestAsyncModbus::pollingLoop()
{
    QVERIFY(m_sim->startTcp({"--static"}));
    m_client->createConnection(tcpSettings(m_sim->port()));
    QCOMPARE(waitForState().status, Status::Connected);

    // Re-queued from its own finished handler, as the main-data loop does.
    Transaction t;
    int performed = 0;
    std::uint16_t code = 0;
    // The request writes registers 214 and 215 and reads 19 registers from 197 on, in one
    // exchange. Register 215 is therefore at index 215 - 197 = 18 of the answer and must hold the
    // code just written. After any mismatch or error the loop is not queued again, and the count
    // of 20 is not reached.
    connect(&t, &Transaction::finished, this, [&](TransactionStatus status) {
        if (status != TransactionStatus::Finished || t.errnum() != 0
            || t.unitResponse()[18] != code)
            return;
        if (++performed == 20)
            return;
        // Each round writes a new code, 0 in the first and 19 in the twentieth, so an answer left
        // over from an earlier round does not pass the check.
        t.setWritingReadingHoldingRegistersRequest(214, {0, ++code}, 197, 19, 1);
        m_client->enqueueTransaction(t);
    });
    t.setWritingReadingHoldingRegistersRequest(214, {0, code}, 197, 19, 1);
    m_client->enqueueTransaction(t);
    QTRY_COMPARE(performed, 20);
    // One report for the connection and one for each of the 20 exchanges make 21. The last one
    // follows finished(), hence the wait after the count is reached.
    QCOMPARE(waitForState(21).status, Status::TransactionOk);
    QCOMPARE(m_states->at(20).at(1).value<std::optional<quint8>>(), std::optional<quint8>(1));
    // The transaction waited in the queue while the worker reported: handed over at once.
    QVERIFY(m_log->parentThread().filter("impossible").isEmpty());
}

// A warning opened from a finished() slot runs an event loop of its own until it is answered:
// the client goes on handing over and finishing exchanges in it, and other windows stay live.
void TestAsyncModbus::exchangesGoOnInADialogOfAFinishedSlot()
{
    QVERIFY(m_sim->startTcp({"--static"}));
    m_client->createConnection(tcpSettings(m_sim->port()));
    QCOMPARE(waitForState().status, Status::Connected);

    Transaction first;
    Transaction second;
    // Connected before the dialog's quit() below, so the line about the second transaction is in
    // m_events before the loop ends.
    track(second, QStringLiteral("second"));
    bool dialogDone = false;
    QStringList inDialog;
    // The inner event loop does what a modal warning does: this slot does not return until the
    // second transaction is over. A client that waited for its slots to return before going on
    // would stall here.
    connect(&first, &Transaction::finished, this, [&] {
        m_events << QStringLiteral("first finished");
        QEventLoop dialog;
        connect(&second, &Transaction::finished, &dialog, &QEventLoop::quit);
        QTimer::singleShot(20000, &dialog, &QEventLoop::quit); // a stuck client fails the test
        second.setReadingHoldingRegistersRequest(214, 2, 1);
        m_client->enqueueTransaction(second);
        dialog.exec();
        // The copy is taken before the slot returns, so it proves that these events came during
        // the dialog and not afterwards.
        inDialog = m_events;
        dialogDone = true;
    });
    first.setReadingHoldingRegistersRequest(214, 2, 1);
    m_client->enqueueTransaction(first);
    // Longer than the 20 s after which the dialog gives up, so a stuck client leads to a failed
    // comparison showing what did happen.
    QTRY_VERIFY_WITH_TIMEOUT(dialogDone, 30000);
    // The client heard of the first one's end, and performed the second, inside the dialog.
    const QStringList expected{QStringLiteral("state %1 0").arg(int(Status::Connected)),
                               QStringLiteral("first finished"),
                               QStringLiteral("state %1 0").arg(int(Status::TransactionOk)),
                               QStringLiteral("second finished 0")};
    // Later entries are left out, since the report on the second exchange may or may not have
    // arrived when the loop ended.
    QCOMPARE(inDialog.mid(0, expected.size()), expected);
}

void TestAsyncModbus::connectDuringPollingLoop()
{
    QVERIFY(m_sim->startTcp());
    m_client->createConnection(tcpSettings(m_sim->port()));
    QCOMPARE(waitForState().status, Status::Connected);

    Transaction t;
    int performed = 0;
    int cancelled = 0;
    // The handler queues its transaction again unless it was cancelled. Without that early return,
    // a client refusing transactions would be asked again on each refusal.
    connect(&t, &Transaction::finished, this, [&](TransactionStatus status) {
        if (status == TransactionStatus::Cancelled) {
            ++cancelled; // the loop stops
            return;
        }
        // The third success asks for a new connection and then queues as before. That transaction
        // comes back cancelled, so the count stays at 3 with one cancellation.
        if (++performed == 3)
            m_client->createConnection(tcpSettings(m_sim->port()));
        t.setWritingReadingHoldingRegistersRequest(214, {0, 1}, 197, 19, 1);
        m_client->enqueueTransaction(t);
    });
    t.setWritingReadingHoldingRegistersRequest(214, {0, 1}, 197, 19, 1);
    m_client->enqueueTransaction(t);
    QTRY_COMPARE(cancelled, 1);
    QCOMPARE(performed, 3);
    // The cancellation can come before the new connection is made, so the report is waited for.
    QTRY_COMPARE(stateEvents().last(), QStringLiteral("state 1 0"));
    QCOMPARE(m_client->state().status, Status::Connected);
}

void TestAsyncModbus::followUp_data()
{
    // What happens between arming the follow-up and the first answer, which the simulator
    // holds back long enough for it to happen first.
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QStringList>("simulator");
    QTest::addColumn<bool>("armed");
    QTest::addColumn<QStringList>("events"); // outcomes in the order they reach this thread
    const QStringList slow{"--static", "--delay-ms", "100"};
    QTest::newRow("nothing: it goes after a success")
        << QString() << slow << true
        << QStringList{"first finished 0", "state 3 0", "next finished 0", "state 3 0"};
    // The simulator answers function 23, the combined write and read, with exception 2, which
    // libmodbus reports as EMBXILADD. A failed exchange does not release its follow-up.
    QTest::newRow("the first fails: nothing more")
        << QString() << (slow + QStringList{"--exception", "23:2"}) << true
        << QStringList{QStringLiteral("first finished %1").arg(EMBXILADD),
                       QStringLiteral("state 2 %1").arg(EMBXILADD)};
    QTest::newRow("another is queued: it goes instead")
        << QStringLiteral("queue") << slow << true
        << QStringList{"first finished 0", "state 3 0", "other finished 0", "state 3 0"};
    // The dropped follow-up leaves no line at all, not even a cancellation: whoever arms one must
    // not count on finished() for it.
    QTest::newRow("a new connection is asked for: dropped")
        << QStringLiteral("connect") << slow << true
        << QStringList{"first finished 0", "state 3 0", "state 1 0"};
    // The first transaction may still be waiting in the queue when the follow-up is armed; the
    // pair then runs after the one ahead.
    QTest::newRow("first queued behind another: armed with it")
        << QStringLiteral("behind") << slow << true
        << QStringList{"other finished 0", "state 3 0",       "first finished 0",
                       "state 3 0",        "next finished 0", "state 3 0"};
}

void TestAsyncModbus::followUp()
{
    QFETCH(QString, meanwhile);
    QFETCH(QStringList, simulator);
    QFETCH(bool, armed);
    QFETCH(QStringList, events);
    QVERIFY(m_sim->startTcp(simulator));
    m_client->createConnection(tcpSettings(m_sim->port()));
    QCOMPARE(waitForState().status, Status::Connected);
    // Drops the line of the connect, so the expected lists begin with the first outcome.
    m_events.clear();

    Transaction first;
    Transaction next;
    Transaction other;
    track(first, "first");
    track(next, "next");
    track(other, "other");
    // Both requests write register 215, one with 7 and the other with 8, so the answer shows later
    // whose request went out.
    first.setWritingReadingHoldingRegistersRequest(214, {0, 7}, 197, 19, 1);
    next.setWritingReadingHoldingRegistersRequest(214, {0, 8}, 197, 19, 1);
    other.setReadingHoldingRegistersRequest(215, 1, 1);
    if (meanwhile == QLatin1String("behind"))
        m_client->enqueueTransaction(other);
    m_client->enqueueTransaction(first);
    // Has to be called before the first exchange is over; the simulator's delay of 100 ms leaves
    // time for that and for the step below.
    QCOMPARE(m_client->setFollowUp(first, next), armed);
    if (meanwhile == QLatin1String("queue"))
        m_client->enqueueTransaction(other);
    else if (meanwhile == QLatin1String("connect"))
        m_client->createConnection(tcpSettings(m_sim->port()));

    // Waits for the number of events and not for their content, so a wrong order shows up below as
    // a readable difference.
    QTRY_COMPARE_WITH_TIMEOUT(m_events.size(), events.size(), 10000);
    // Nothing more comes: a dropped follow-up is never performed, and the client is idle.
    QTest::qWait(700);
    QCOMPARE(m_events, events);
    // followedUp() has to agree with what was seen: true in the rows where the second request was
    // performed, false where it was dropped or the first failed.
    QCOMPARE(first.followedUp(), events.contains(QStringLiteral("next finished 0")));
    if (first.followedUp())
        QCOMPARE(next.unitResponse().at(18), std::uint16_t(8)); // its own request went out
    // The client takes the next transaction as usual.
    other.setReadingHoldingRegistersRequest(215, 1, 1);
    m_client->enqueueTransaction(other);
    // One more exchange adds two lines, "other finished 0" and "state 3 0".
    QTRY_VERIFY_WITH_TIMEOUT(m_events.endsWith(QStringLiteral("state 3 0"))
                                 && m_events.size() >= events.size() + 2,
                             10000);
}

// A transaction object serves one exchange after another: armed once its exchange is over, the
// follow-up would go with whatever the object is used for next.
void TestAsyncModbus::followUpOfFinishedTransactionIsRefused()
{
    QVERIFY(m_sim->startTcp({"--static"}));
    m_client->createConnection(tcpSettings(m_sim->port()));
    QCOMPARE(waitForState().status, Status::Connected);
    Transaction first;
    Transaction next;
    track(first, "first");
    track(next, "next");
    first.setReadingHoldingRegistersRequest(215, 1, 1);
    next.setReadingHoldingRegistersRequest(215, 1, 1);
    m_client->enqueueTransaction(first);
    QTRY_VERIFY_WITH_TIMEOUT(m_events.contains(QStringLiteral("first finished 0")), 10000);
    // The first exchange has ended, so there is nothing left to follow.
    QVERIFY(!m_client->setFollowUp(first, next));
    // Nor may a transaction be its own follow-up.
    QVERIFY(!m_client->setFollowUp(first, first));
    first.setReadingHoldingRegistersRequest(215, 1, 1);
    // Uses the same object for a second exchange: a follow-up wrongly kept from the refused calls
    // would go out after this one.
    m_client->enqueueTransaction(first);
    QTRY_COMPARE_WITH_TIMEOUT(m_events.count(QStringLiteral("first finished 0")), 2, 10000);
    QTest::qWait(300);
    QVERIFY(!m_events.contains(QStringLiteral("next finished 0")));
}

void TestAsyncModbus::connectingError_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<int>("errnum");
    // True where the error means that the connection is gone and should be made again, false where
    // the exchange failed on a link that still works.
    QTest::addColumn<bool>("lost");
    QTest::newRow("tcp, reset") << true << ECONNRESET << true;
    // The same error counts differently for the two transports: silence ends a TCP connection, but
    // on a serial line the port is still open and usable.
    QTest::newRow("tcp, time-out") << true << ETIMEDOUT << true;
    QTest::newRow("tcp, bad data") << true << int(EMBBADDATA) << false;
    QTest::newRow("tcp, exception") << true << int(EMBXILADD) << false;
    QTest::newRow("tcp, none") << true << 0 << false;
    QTest::newRow("rtu, time-out") << false << ETIMEDOUT << false;
    QTest::newRow("rtu, bad CRC") << false << int(EMBBADCRC) << false;
    QTest::newRow("rtu, exception") << false << int(EMBXSFAIL) << false;
    // A path that is not a terminal does not become one by waiting, unlike the busy or missing
    // ports below.
    QTest::newRow("rtu, not a terminal") << false << ENOTTY << false;
    // Held by another program, or not permitted yet: taken once the other lets go or the
    // permission comes.
    QTest::newRow("rtu, permission") << false << EACCES << true;
    QTest::newRow("rtu, busy") << false << EBUSY << true;
    // What a pulled USB adapter or a pseudo-terminal whose master went away reports.
    QTest::newRow("rtu, I/O error") << false << EIO << true;
    QTest::newRow("rtu, no such device or address") << false << ENXIO << true;
    QTest::newRow("rtu, no such device") << false << ENODEV << true;
    QTest::newRow("rtu, bad descriptor") << false << EBADF << true;
    QTest::newRow("rtu, port gone") << false << ENOENT << true;
}

void TestAsyncModbus::connectingError()
{
    QFETCH(bool, tcp);
    QFETCH(int, errnum);
    QFETCH(bool, lost);
    QVERIFY(tcp ? m_sim->startTcp() : m_sim->startPty());
    const Settings s = tcp ? tcpSettings(m_sim->port()) : rtuSettings(m_sim->serialPort());
    m_client->createConnection(s);
    QCOMPARE(waitForState().status, Status::Connected);
    // The error number is passed in directly and no failure is provoked. The client is connected
    // first because its answer depends on the transport.
    QCOMPARE(m_client->connectingError(errnum), lost);
}

void TestAsyncModbus::protocolFailureIsOnlyReported()
{
    // Function 3, reading holding registers, is answered with exception 2. The second request
    // reads input registers with function 4 and therefore succeeds on the same connection.
    QVERIFY(m_sim->startTcp({"--exception", "3:2"}));
    m_client->createConnection(tcpSettings(m_sim->port()));
    QCOMPARE(waitForState().status, Status::Connected);
    Transaction failing;
    Transaction next;
    track(failing, "failing");
    track(next, "next");
    failing.setReadingHoldingRegistersRequest(214, 2, 1);
    next.setReadingInputRegistersRequest(214, 2, 1);
    m_client->enqueueTransaction(failing);
    m_client->enqueueTransaction(next);
    QCOMPARE(waitForState(3).status, Status::TransactionOk);
    QCOMPARE(
        m_events,
        (QStringList{"state 1 0", QStringLiteral("failing finished %1").arg(EMBXILADD),
                     QStringLiteral("state 2 %1").arg(EMBXILADD), "next finished 0", "state 3 0"}));
    // An exception is a proper answer from the device, so it must not cost the connection.
    QVERIFY(m_log->parentThread().filter("Reconnect").isEmpty());
}

void TestAsyncModbus::lostConnectionReconnects()
{
    // The simulator closes the connection after its first request.
    QVERIFY(m_sim->startTcp({"--close-after", "1"}));
    m_client->createConnection(tcpSettings(m_sim->port()));
    QCOMPARE(waitForState().status, Status::Connected);
    Transaction first;
    Transaction second;
    Transaction waiting;
    track(second, "second");
    track(waiting, "waiting");
    first.setReadingHoldingRegistersRequest(214, 2, 1);
    second.setReadingHoldingRegistersRequest(214, 2, 1);
    waiting.setReadingHoldingRegistersRequest(214, 2, 1);
    m_client->enqueueTransaction(first);
    QCOMPARE(waitForState(2).status, Status::TransactionOk);
    // Queued after the first exchange has been reported, so it meets the connection the simulator
    // has closed.
    m_client->enqueueTransaction(second);
    const State lost = waitForState(3);
    QCOMPARE(lost.status, Status::TransactionError);
    // The exact error of a closed socket is left open; what counts is that the system reported it
    // and not the Modbus library.
    QCOMPARE(errnumCategory(lost.error.errnum), ErrNumCategory::System);
    QVERIFY(m_log->parentThread().contains("Reconnect: timer start"));

    // Queued during the wait: kept until the reconnect completes, then cancelled, for the
    // reason of the reconnect.
    std::optional<AsyncModbus::Cancellation> why;
    // The cancellation is read inside the slot, while it still describes this transaction.
    connect(&waiting, &Transaction::finished, this, [this, &why](TransactionStatus status) {
        if (status == TransactionStatus::Cancelled)
            why = m_client->cancellation();
    });
    m_client->enqueueTransaction(waiting);
    QVERIFY(m_events.filter("waiting").isEmpty());
    // The fourth report, after Connected, TransactionOk and TransactionError.
    QCOMPARE(waitForState(4).status, Status::Connected);
    QCOMPARE(m_events.mid(m_events.size() - 2), (QStringList{"waiting cancelled 0", "state 1 0"}));
    QVERIFY(m_log->parentThread().contains("Reconnect: now"));
    QVERIFY(why);
    QCOMPARE(why->reason, AsyncModbus::CancelReason::Reconnect);
    QCOMPARE(why->cause.errnum, lost.error.errnum);
}

void TestAsyncModbus::refusedConnectionRetriesEverySecond()
{
    // Nothing listens on port 1 of the loopback: every attempt is refused at once.
    m_client->createConnection(tcpSettings(1));
    QCOMPARE(waitForState().error.errnum, ECONNREFUSED);
    // A spy of its own, created after the first failure, so it counts the retries alone.
    QSignalSpy attempts(m_client.get(), &AsyncModbus::stateUpdate);
    // A window of 3.5 s holds three retries at 1 s intervals; a client that gave up would
    // show none, one that retried without waiting, hundreds.
    QDeadlineTimer window(3500);
    // wait() returns at every report, so the loop goes on with the time that remains until the
    // window is over. The lower bound of 1 ms keeps the argument positive.
    while (!window.hasExpired())
        attempts.wait(int(qMax<qint64>(1, window.remainingTime())));
    QVERIFY2(attempts.count() >= 2 && attempts.count() <= 4,
             qPrintable(QString::number(attempts.count())));
    for (const QList<QVariant> &args : attempts)
        QCOMPARE(args.at(0).value<State>().status, Status::NoConnection);
    // One log line for each report: no report came from anything but a planned retry.
    QCOMPARE(m_log->parentThread().filter("Reconnect: now").size(), attempts.count());
}

void TestAsyncModbus::unopenableSerialPortIsNotRetried()
{
    // A file that is no terminal: opening works, setting the line up does not, and will not.
    const QString path = QDir(m_settings->path()).filePath("not-a-port");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    Settings s = AsyncModbus::defaultSettings();
    // The file exists, so the failure comes from its kind and not from a missing path. This
    // separates the test from missingSerialPortRetriesEverySecond().
    s.serialPort = path.toStdString();
    m_client->createConnection(s);
    const State state = waitForState();
    QCOMPARE(state.status, Status::NoConnection);
    QCOMPARE(state.error.errnum, ENOTTY);
    // Half a second longer than the reconnect interval, so a planned retry would have been seen.
    QVERIFY(!m_states->wait(1500));
    QVERIFY(m_log->parentThread().filter("Reconnect").isEmpty());
}

// An adapter that is not plugged in (yet): looked for again about every second.
void TestAsyncModbus::missingSerialPortRetriesEverySecond()
{
    Settings s = AsyncModbus::defaultSettings();
    // A name in the test's own settings directory, where this test creates nothing.
    s.serialPort = QDir(m_settings->path()).filePath("no-such-port").toStdString();
    m_client->createConnection(s);
    QCOMPARE(waitForState().error.errnum, ENOENT);
    QSignalSpy attempts(m_client.get(), &AsyncModbus::stateUpdate);
    QDeadlineTimer window(3500);
    while (!window.hasExpired())
        attempts.wait(int(qMax<qint64>(1, window.remainingTime())));
    // Three retries fit into 3.5 s; one more or less is allowed for timing.
    QVERIFY2(attempts.count() >= 2 && attempts.count() <= 4,
             qPrintable(QString::number(attempts.count())));
    for (const QList<QVariant> &args : attempts)
        QCOMPARE(args.at(0).value<State>().error.errnum, ENOENT);
}

// Settings the library refuses fail the same way every time: reported once, then nothing is
// tried, and nothing queued, until other settings come.
void TestAsyncModbus::refusedSettingsAreNotRetried_data()
{
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("slave");
    QTest::addColumn<bool>("connects");
    QTest::addColumn<QString>("named"); // the setting at fault, as the status names it
    // The one row that fails while connecting. A slave address matters when a request is made, so
    // the rows below connect first and fail at the first transaction.
    QTest::newRow("empty TCP host") << "tcp"
                                    << "" << 1 << false << "адрес TCP не указан";
    // The limits differ by transport, and so do the messages. They are compared word for word, so
    // a changed wording has to be changed here too.
    QTest::newRow("TCP slave 250")
        << "tcp"
        << "127.0.0.1" << 250 << true << "адрес устройства 250 не принят для TCP";
    QTest::newRow("RTU slave 248")
        << "rtu"
        << "" << 248 << true
        << "адрес устройства 248 недопустим для RTU: допустимы адреса от 1 до 247";
    QTest::newRow("RTU slave 255")
        << "rtu"
        << "" << 255 << true
        << "адрес устройства 255 недопустим для RTU: допустимы адреса от 1 до 247";
}

void TestAsyncModbus::refusedSettingsAreNotRetried()
{
    QFETCH(QString, transport);
    QFETCH(QString, address);
    QFETCH(int, slave);
    QFETCH(bool, connects);
    QFETCH(QString, named);
    const bool tcp = transport == QLatin1String("tcp");
    QVERIFY(tcp ? m_sim->startTcp() : m_sim->startPty());
    const Settings good = tcp ? tcpSettings(m_sim->port()) : rtuSettings(m_sim->serialPort());
    // The host is replaced in the TCP rows alone; an RTU row connects with the good settings and
    // brings its fault in the slave address.
    Settings s = good;
    if (tcp)
        s.tcpAddress = address.toStdString();
    m_client->createConnection(s);
    QCOMPARE(waitForState().status, connects ? Status::Connected : Status::NoConnection);

    Transaction first;
    Transaction second;
    track(first, "first");
    track(second, "second");
    first.setReadingHoldingRegistersRequest(214, 2, quint8(slave));
    second.setReadingHoldingRegistersRequest(214, 2, quint8(slave));
    m_client->enqueueTransaction(first);
    m_client->enqueueTransaction(second);
    if (connects) {
        const State refused = waitForState(2);
        QCOMPARE(refused.status, Status::TransactionError);
        QCOMPARE(refused.error.errnum, EINVAL);
        QCOMPARE(refused.error.source, ErrorSource::Settings);
        // The first transaction reached the library and finished with EINVAL. The second would
        // fail in the same way, so it is cancelled untried, before the state is reported.
        QCOMPARE(m_events.mid(1),
                 (QStringList{QStringLiteral("first finished %1").arg(EINVAL), "second cancelled 0",
                              QStringLiteral("state 2 %1").arg(EINVAL)}));
    } else {
        // No new report is awaited: the refused connect left its error in the state, and both
        // transactions were cancelled while being queued.
        const State refused = m_client->state();
        QCOMPARE(refused.error.errnum, EINVAL);
        QCOMPARE(refused.error.source, ErrorSource::Settings);
        QCOMPARE(m_events.mid(1), (QStringList{"first cancelled 0", "second cancelled 0"}));
    }
    // The status names the setting; whoever had a transaction cancelled learns it too.
    QCOMPARE(m_client->state().error.detail, named);
    // Whoever finds a transaction cancelled can tell from the reason that trying again is no use
    // until the settings change.
    QCOMPARE(m_client->cancellation().reason, AsyncModbus::CancelReason::SettingsRefused);
    QCOMPARE(m_client->cancellation().cause.errnum, EINVAL);
    QCOMPARE(m_client->cancellation().cause.detail, named);
    // The window: 1.5 s in which a retry every second, or at once, would show.
    const int states = m_states->count();
    QVERIFY(!m_states->wait(1500));
    QCOMPARE(m_states->count(), states);
    QVERIFY(m_log->parentThread().filter("Reconnect").isEmpty());

    // Other settings: everything works again.
    Transaction after;
    track(after, "after");
    m_client->createConnection(good);
    // Reports are numbered from init(), so the new ones are counted on from those already there.
    QCOMPARE(waitForState(states + 1).status, Status::Connected);
    after.setReadingHoldingRegistersRequest(214, 2, 1);
    m_client->enqueueTransaction(after);
    QCOMPARE(waitForState(states + 2).status, Status::TransactionOk);
    QVERIFY(m_events.contains("after finished 0"));
}

void TestAsyncModbus::connectDuringReconnectWait()
{
    m_client->createConnection(tcpSettings(1));
    QCOMPARE(waitForState().status, Status::NoConnection);
    QVERIFY(m_log->parentThread().contains("Reconnect: timer start"));
    // The reconnect timer is found as a child object of the client; the test relies on it being
    // the QTimer that findChild() returns.
    QVERIFY(m_client->findChild<QTimer *>()->isActive());

    QVERIFY(m_sim->startTcp());
    m_log->clear();
    m_client->createConnection(tcpSettings(m_sim->port()));
    // Connected at once, not after the wait.
    QCOMPARE(m_log->parentThread().mid(0, 3),
             (QStringList{"Plan: connect", "Do plan (1)", "Set task: connect"}));
    // A timer left running would go off later, on top of the connection just asked for.
    QVERIFY(!m_client->findChild<QTimer *>()->isActive());
    QCOMPARE(waitForState(2).status, Status::Connected);
    // The log was cleared before the new request, so a line here would mean that the old wait
    // still had an effect.
    QVERIFY(m_log->parentThread().filter("Reconnect").isEmpty());
}

void TestAsyncModbus::timerFindsAnotherPlan()
{
    QVERIFY(m_sim->startTcp());
    m_client->createConnection(tcpSettings(m_sim->port()));
    QCOMPARE(waitForState().status, Status::Connected);
    m_log->clear();
    QTimer *timer = m_client->findChild<QTimer *>();
    QVERIFY(timer);
    // Checked before start(0) below, which replaces the interval.
    QCOMPARE(timer->interval(), 1000);
    QVERIFY(timer->isSingleShot());
    // Forces the time-out while the client is connected and idle. The timer's slot must notice
    // that no reconnect is planned and leave the connection alone.
    timer->start(0); // times out with no reconnect planned
    QTRY_COMPARE(m_log->parentThread(),
                 (QStringList{"Reconnect: time is out", "Reconnect: task has been changed"}));
    QVERIFY(!m_states->wait(300));
}

void TestAsyncModbus::disconnect()
{
    QVERIFY(m_sim->startTcp());
    m_client->createConnection(tcpSettings(m_sim->port()));
    QCOMPARE(waitForState().status, Status::Connected);
    m_client->closeConnection();
    Transaction t;
    track(t, "t");
    t.setReadingHoldingRegistersRequest(214, 2, 1);
    m_client->enqueueTransaction(t); // queued behind the running disconnect, then dropped
    const State state = waitForState(2);
    QCOMPARE(state.status, Status::NoConnection);
    // Error 0 tells a requested disconnect from a lost or refused connection, which also ends in
    // NoConnection.
    QCOMPARE(state.error.errnum, 0);
    QCOMPARE(m_events.mid(1), (QStringList{"t cancelled 0", "state 0 0"}));
    QVERIFY(m_log->parentThread().contains("Plan: disconnect"));
}

void TestAsyncModbus::pauseLendsTheLineAndResumeTakesItBack()
{
    QVERIFY(m_sim->startTcp());
    m_client->createConnection(tcpSettings(m_sim->port()));
    QCOMPARE(waitForState().status, Status::Connected);
    // Created before pause(), so the signal cannot be missed.
    QSignalSpy paused(m_client.get(), &AsyncModbus::paused);
    Transaction queued;
    track(queued, "queued");
    queued.setReadingHoldingRegistersRequest(214, 2, 1);
    m_client->pause();
    m_client->enqueueTransaction(queued); // refused at once: the line is lent
    QCOMPARE(m_client->cancellation().reason, AsyncModbus::CancelReason::Paused);
    // The signal says that the port is free for another user; the state is NoConnection by then.
    QVERIFY(paused.wait(5000));
    QCOMPARE(m_client->state().status, Status::NoConnection);
    QVERIFY(m_client->isPaused());
    QCOMPARE(m_events.mid(1), (QStringList{"queued cancelled 0", "state 0 0"}));

    m_client->resume();
    // resume() is given no settings: the client remembers the ones it was connected with.
    QCOMPARE(waitForState(3).status, Status::Connected);
    QCOMPARE(m_client->settings().tcpPort, int(m_sim->port()));
    Transaction after;
    track(after, "after");
    after.setReadingHoldingRegistersRequest(214, 2, 1);
    m_client->enqueueTransaction(after);
    QTRY_VERIFY_WITH_TIMEOUT(m_events.contains(QStringLiteral("after finished 0")), 5000);
    // Going back to work does not signal paused() a second time.
    QCOMPARE(paused.size(), 1);
}

void TestAsyncModbus::pauseBeforeAnyConnection()
{
    QSignalSpy paused(m_client.get(), &AsyncModbus::paused);
    m_client->pause();
    // wait() counts just the signals that arrive while it runs, so paused() has to come through
    // the event loop, after pause() has returned.
    QVERIFY(paused.wait(5000)); // nothing held the line: said at once
    m_client->resume();         // and nothing to take back
    QVERIFY(!m_client->isPaused());
    // With no earlier connection there are no settings to return to, so no attempt is made and no
    // state reported.
    QVERIFY(!m_states->wait(300));
}

// No widgets here: a QCoreApplication is enough for the timers and for signals between threads.
QTEST_GUILESS_MAIN(TestAsyncModbus)
#include "tst_async_modbus.moc"
