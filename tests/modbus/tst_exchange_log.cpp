/*
 * Checks how a worker's exchange log counts and captures Modbus traffic, by running real exchanges
 * against a simulator over TCP or a pseudo-terminal. A test starts the simulator with switches
 * that provoke one kind of outcome, connects the worker to it, sends transactions one by one and
 * then reads the counters or the captured frames. Every request is followed by a wait for the
 * worker's finished signal, so the log is read only once the exchange is over. The tests of the
 * ring limits need no link and feed records straight into a log of their own.
 */
#include "common/simulator.h"
#include "modbus/async_modbus.h"
#include "modbus/custom.h"
#include "modbus/error_text.h"
#include "modbus/exchange_log.h"
#include "modbus/link_statistics.h"
#include "modbus/modbus_thread.h"
#include "modbus/transaction.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <memory>

using namespace modbus;

// Qt Test keeps column values in a QVariant, so the enum has to be a known metatype before
// addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(modbus::ExchangeClass)

namespace {

// The port number or the pseudo-terminal's path is asked of the simulator, so it must already be
// started. Any transport other than "tcp" is taken as serial.
Settings simulatorSettings(const QString &transport, const Simulator &sim)
{
    Settings s = AsyncModbus::defaultSettings();
    if (transport == QLatin1String("tcp")) {
        s.connectionType = ConnectionType::Tcp;
        s.tcpAddress = "127.0.0.1";
        s.tcpPort = sim.port();
    } else {
        s.connectionType = ConnectionType::Rtu;
        s.serialPort = sim.serialPort().toStdString();
    }
    return s;
}

// Takes ints so that values above 127, such as 0x83, can be listed without a narrowing error; each
// is then cut to one byte.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (const int v : values)
        b.append(char(v));
    return b;
}

} // namespace

class TestExchangeLog : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs init() and cleanup() around every data row, not just every test, so counters
    // and connections never carry over from one row to the next.
    void init();
    void cleanup();

    void countsByClass_data();
    void countsByClass();
    void lateAnswersAreCounted_data();
    void lateAnswersAreCounted();
    void failedConnectionIsCounted();
    void restartStartsFromZero();
    void capturedFrames();
    void nothingCapturedWhileNobodyLooks();
    void capturedRecordsAreBounded();
    void failuresKeptInARingOfTheirOwn_data();
    void failuresKeptInARingOfTheirOwn();

private:
    bool connectTo(const QString &transport, const QStringList &arguments);
    bool waitForWorker();
    // One main-data exchange, one attempt unless told.
    void poll(std::uint16_t transactionCode, int attempts = 1);

    // Members are destroyed in reverse order, so even without cleanup() the worker would end
    // before the simulator it talks to.
    std::unique_ptr<Simulator> m_sim;
    std::unique_ptr<ModbusThread> m_worker;
    std::unique_ptr<QSignalSpy> m_spy;
};

void TestExchangeLog::init()
{
    m_sim = std::make_unique<Simulator>();
    m_worker = std::make_unique<ModbusThread>();
    // The worker emits in the thread that made it, this one.
    m_spy = std::make_unique<QSignalSpy>(m_worker.get(), &ModbusThread::workFinished);
}

void TestExchangeLog::cleanup()
{
    m_worker.reset(); // joined before the simulator goes
    m_spy.reset();
    m_sim.reset();
}

bool TestExchangeLog::waitForWorker()
{
    // The signal may have arrived before this call, and wait() only reacts to a new one, so the
    // spy's list is looked at first.
    if (m_spy->isEmpty() && !m_spy->wait(20000))
        return false;
    // Uses up exactly one signal; left in the list, it would make the next call return before its
    // own request was done.
    m_spy->takeFirst();
    return true;
}

// True means that the simulator started and the worker reported back. The outcome of the
// connection itself is not looked at here.
bool TestExchangeLog::connectTo(const QString &transport, const QStringList &arguments)
{
    const bool tcp = transport == QLatin1String("tcp");
    if (!(tcp ? m_sim->startTcp(arguments) : m_sim->startPty(arguments))) {
        qWarning("%s", qPrintable(m_sim->errorString()));
        return false;
    }
    m_worker->createConnection(simulatorSettings(transport, *m_sim),
                               libmodbus_cb::userFunctionSteppers());
    return waitForWorker();
}

// Writes two registers from 214, zero and the code, and reads 19 from 197 in the same exchange
// with slave 1. Returns after the worker has finished, so calls in a row never overlap.
void TestExchangeLog::poll(std::uint16_t transactionCode, int attempts)
{
    Transaction t;
    t.setNRetries(attempts);
    t.setWritingReadingHoldingRegistersRequest(214, {0, transactionCode}, 197, 19, 1);
    m_worker->performTransaction(t);
    QVERIFY(waitForWorker());
}

void TestExchangeLog::countsByClass_data()
{
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<ExchangeClass>("failure");
    QTest::addColumn<int>("good");

    // Four exchanges each.
    QTest::newRow("all good") << "tcp" << QStringList{"--static"} << ExchangeClass::Good << 4;
    // Every second of the four requests gets no answer: 2 good, 4 - 2 = 2 time-outs.
    QTest::newRow("no answer") << "tcp" << QStringList{"--drop-every", "2"}
                               << ExchangeClass::Timeout << 2;
    QTest::newRow("bad crc") << "rtu" << QStringList{"--corrupt-crc-every", "2"}
                             << ExchangeClass::Frame << 2;
    // The exception is set for function 23, the one poll() uses, so all four exchanges fail and
    // none is good.
    QTest::newRow("exception") << "tcp" << QStringList{"--exception", "23:4"}
                               << ExchangeClass::Exception << 0;
    QTest::newRow("closed") << "tcp" << QStringList{"--close-after", "2"}
                            << ExchangeClass::Connection << 2;
}

void TestExchangeLog::countsByClass()
{
    QFETCH(QString, transport);
    QFETCH(QStringList, arguments);
    QFETCH(ExchangeClass, failure);
    QFETCH(int, good);
    QVERIFY(connectTo(transport, arguments));
    LinkStatistics statistics(m_worker->exchangeLog());
    for (std::uint16_t code = 1; code <= 4; ++code)
        poll(code);

    const LinkHealth health = statistics.health();
    QCOMPARE(health.count(ExchangeClass::Good), std::uint64_t(good));
    QCOMPARE(health.failures(), std::uint64_t(4 - good));
    // A failing row must have all its failures in the one expected class, and the last error
    // number must map back to that class and have a text to show.
    if (failure != ExchangeClass::Good) {
        QCOMPARE(health.count(failure), std::uint64_t(4 - good));
        QCOMPARE(exchangeClass(health.lastError), failure);
        QVERIFY(!modbus::errnumWithNumber(health.lastError).isEmpty());
    } else {
        QCOMPARE(health.lastError, 0);
    }
    // The round trip and the age of the last good block have a value only once something
    // succeeded; the exception row, with 0 good, must leave both empty.
    QCOMPARE(health.lastRoundTripMs.has_value(), good > 0);
    QCOMPARE(health.lastGoodBlockAgeS.has_value(), good > 0);
    QCOMPARE(m_worker->exchangeLog().totals().exchanges, std::uint64_t(4));
}

// A device slower than the 250 ms time-out answers every request, too late: over TCP a later
// attempt skips the answer by its transaction id, on a serial line the wait for a quiet line
// drops it. Each is counted with the time it took; a device that says nothing adds none.
void TestExchangeLog::lateAnswersAreCounted_data()
{
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("late");
    QTest::newRow("tcp, slow") << "tcp" << QStringList{"--static", "--delay-ms", "300"} << true;
    QTest::newRow("rtu, slow") << "rtu" << QStringList{"--static", "--delay-ms", "300"} << true;
    QTest::newRow("tcp, silent") << "tcp" << QStringList{"--static", "--silent-after", "0"}
                                 << false;
    QTest::newRow("rtu, silent") << "rtu" << QStringList{"--static", "--silent-after", "0"}
                                 << false;
}

void TestExchangeLog::lateAnswersAreCounted()
{
    QFETCH(QString, transport);
    QFETCH(QStringList, arguments);
    QFETCH(bool, late);
    QVERIFY(connectTo(transport, arguments));
    LinkStatistics statistics(m_worker->exchangeLog());
    poll(1, 3);
    poll(2, 3);

    const LinkHealth health = statistics.health();
    // Each attempt counts as an exchange of its own: 2 polls of 3 attempts give 6 time-outs.
    QCOMPARE(health.count(ExchangeClass::Timeout), std::uint64_t(6));
    QCOMPARE(health.lateAnswers > 0, late);
    // No exchange succeeds in any row, so nothing resets the count since the last good one and it
    // equals the total.
    QCOMPARE(health.lateAnswersSinceGood, health.lateAnswers);
    QCOMPARE(health.lastLateAnswerMs.has_value(), late);
    // The optional may be read only in the late rows; in the silent ones it is empty.
    if (late) // the device waits 300 ms before it answers
        QVERIFY2(*health.lastLateAnswerMs >= 300.0,
                 qPrintable(QString::number(*health.lastLateAnswerMs)));
}

void TestExchangeLog::failedConnectionIsCounted()
{
    // A port nobody listens on: the simulator's, once it has gone.
    QVERIFY(m_sim->startTcp());
    // The port has to be read while the simulator still runs, before stop().
    const Settings settings = simulatorSettings("tcp", *m_sim);
    m_sim->stop();
    // Made before the connection is tried, as the failure to be counted happens during that call.
    LinkStatistics statistics(m_worker->exchangeLog());
    m_worker->createConnection(settings, libmodbus_cb::userFunctionSteppers());
    QVERIFY(waitForWorker());

    const LinkHealth health = statistics.health();
    QCOMPARE(health.count(ExchangeClass::Connection), std::uint64_t(1));
    QCOMPARE(health.failures(), std::uint64_t(1));
    QCOMPARE(m_worker->exchangeLog().totals().exchanges, std::uint64_t(0)); // nothing was sent
}

void TestExchangeLog::restartStartsFromZero()
{
    QVERIFY(connectTo("tcp", {"--static"}));
    LinkStatistics statistics(m_worker->exchangeLog());
    poll(1);
    poll(2);
    QCOMPARE(statistics.health().count(ExchangeClass::Good), std::uint64_t(2));
    statistics.restart();
    QCOMPARE(statistics.health().count(ExchangeClass::Good), std::uint64_t(0));
    poll(3);
    QCOMPARE(statistics.health().count(ExchangeClass::Good), std::uint64_t(1));
}

void TestExchangeLog::capturedFrames()
{
    // Register 197 gets a known value to look for in the answer. The exception is tied to function
    // 3, so the block exchange with function 23 still succeeds and only the plain read is refused.
    QVERIFY(connectTo("rtu", {"--static", "--set", "197=0x0502", "--exception", "3:2"}));
    ExchangeLog &log = m_worker->exchangeLog();
    log.setCapturing(true);
    poll(0x0BCD);
    Transaction t;
    t.setNRetries(1);
    eeprom::setWriteRequest(t, 0x0120, {0xAA, 0xBB}, 1);
    m_worker->performTransaction(t);
    QVERIFY(waitForWorker());
    t.setReadingHoldingRegistersRequest(197, 2, 1);
    m_worker->performTransaction(t);
    QVERIFY(waitForWorker());

    const std::deque<ExchangeRecord> records = log.takeCaptured();
    QCOMPARE(records.size(), std::size_t(3));
    const ExchangeRecord &block = records[0];
    QCOMPARE(block.functionCode, std::uint8_t(23));
    QCOMPARE(block.errnum, 0);
    QVERIFY(block.msecsSinceEpoch > 0);
    // Captured frames begin at the function code, with no slave address or checksum. Here: read
    // from 197, 19 registers; write from 214, 2 registers, 4 bytes, then 0 and 0x0BCD, high byte
    // first.
    QCOMPARE(block.request, bytes({23, 0, 197, 0, 19, 0, 214, 0, 2, 4, 0, 0, 0x0B, 0xCD}));
    // Function code and byte count, then 19 registers of two bytes: 40 in all, with 38 as the byte
    // count. The last register read is 197 + 18 = 215, the one the transaction code was written
    // to.
    QCOMPARE(block.answer.size(), 2 + 2 * 19);
    QCOMPARE(block.answer.left(4), bytes({23, 38, 0x05, 0x02}));
    QCOMPARE(block.answer.right(2), bytes({0x0B, 0xCD})); // the transaction code comes back

    const ExchangeRecord &write = records[1];
    QCOMPARE(write.functionCode, std::uint8_t(101));
    // Function 101 carries the address 0x0120 high byte first, then the number of data bytes and
    // the data; the answer repeats the request.
    QCOMPARE(write.request, bytes({101, 0x01, 0x20, 2, 0xAA, 0xBB}));
    QCOMPARE(write.answer, bytes({101, 0x01, 0x20, 2, 0xAA, 0xBB}));

    const ExchangeRecord &refused = records[2];
    QCOMPARE(refused.request, bytes({3, 0, 197, 0, 2}));
    // A refusal returns the function code with its top bit set, 3 + 0x80 = 0x83, followed by the
    // exception code.
    QCOMPARE(refused.answer, bytes({0x83, 2}));
    QCOMPARE(exceptionCode(refused.errnum), std::optional<std::uint8_t>(2));

    QVERIFY(log.takeCaptured().empty()); // taken once
}

void TestExchangeLog::nothingCapturedWhileNobodyLooks()
{
    QVERIFY(connectTo("tcp", {"--static"}));
    ExchangeLog &log = m_worker->exchangeLog();
    poll(1);
    log.setCapturing(true);
    poll(2);
    log.setCapturing(false); // a closed monitor drops what it did not take
    poll(3);
    QVERIFY(log.takeCaptured().empty());
    // Counting does not depend on capturing: all three polls are in the totals, though only the
    // second was ever captured.
    QCOMPARE(log.totals().count(ExchangeClass::Good), std::uint64_t(3));
}

void TestExchangeLog::capturedRecordsAreBounded()
{
    ExchangeLog log;
    log.setCapturing(true);
    const std::size_t extra = 25;
    for (std::size_t i = 0; i < ExchangeLog::MAX_CAPTURED + extra; ++i) {
        ExchangeRecord record;
        record.functionCode = 23;
        // The loop index stands in for the time, so the stamps tell which records survived: 25 up
        // to MAX_CAPTURED + 24.
        record.msecsSinceEpoch = qint64(i);
        log.record(std::move(record));
    }
    const std::deque<ExchangeRecord> records = log.takeCaptured();
    QCOMPARE(records.size(), ExchangeLog::MAX_CAPTURED);
    QCOMPARE(records.front().msecsSinceEpoch, qint64(extra)); // the oldest went first
    QCOMPARE(records.back().msecsSinceEpoch, qint64(ExchangeLog::MAX_CAPTURED + extra - 1));
    // Records pushed out of the ring still count in the totals.
    QCOMPARE(log.totals().exchanges, std::uint64_t(ExchangeLog::MAX_CAPTURED + extra));
}

void TestExchangeLog::failuresKeptInARingOfTheirOwn_data()
{
    QTest::addColumn<int>("failures"); // recorded first, then more good exchanges than fit
    QTest::addColumn<int>("kept");
    QTest::newRow("a few") << 5 << 5;
    QTest::newRow("more than the ring holds")
        << int(ExchangeLog::MAX_CAPTURED_FAILURES) + 40 << int(ExchangeLog::MAX_CAPTURED_FAILURES);
}

// Failures recorded before a flood of good exchanges are gone from the main ring, and still in
// their own, the newest ones.
void TestExchangeLog::failuresKeptInARingOfTheirOwn()
{
    QFETCH(int, failures);
    QFETCH(int, kept);
    ExchangeLog log;
    log.setCapturing(true);
    // Runs on through both loops, so the failures carry the stamps 0 to failures - 1 and the good
    // records all later ones.
    qint64 time = 0;
    for (int i = 0; i < failures; ++i) {
        ExchangeRecord record;
        record.functionCode = 23;
        record.errnum = ETIMEDOUT;
        record.msecsSinceEpoch = time++;
        log.record(std::move(record));
    }
    // MAX_CAPTURED good records, whose error number stays 0, are just enough to push every failure
    // out of the main ring.
    for (std::size_t i = 0; i < ExchangeLog::MAX_CAPTURED; ++i) {
        ExchangeRecord record;
        record.functionCode = 23;
        record.msecsSinceEpoch = time++;
        log.record(std::move(record));
    }
    // Taking the main ring must leave the failures' ring as it is, since that one is read
    // afterwards.
    const std::deque<ExchangeRecord> all = log.takeCaptured();
    QVERIFY(std::all_of(all.begin(), all.end(), [](const ExchangeRecord &r) { return !r.errnum; }));
    const std::deque<ExchangeRecord> failed = log.takeCapturedFailures();
    QCOMPARE(int(failed.size()), kept);
    QCOMPARE(failed.back().msecsSinceEpoch, qint64(failures - 1));
    // With 5 failures and 5 kept the oldest stamp is 0; with 40 more than the ring holds, the
    // first 40 are gone and the oldest is 40.
    QCOMPARE(failed.front().msecsSinceEpoch, qint64(failures - kept));
    QVERIFY(log.takeCapturedFailures().empty()); // taken once

    // Capturing is still on here, so this failure does enter the ring that the next call has to
    // empty.
    log.record(ExchangeRecord{0, 1, 23, {}, {}, ETIMEDOUT, {}});
    log.setCapturing(false); // a closed monitor drops them too
    QVERIFY(log.takeCapturedFailures().empty());
}

// Creates the application object before the tests run; QSignalSpy::wait() needs its event loop.
QTEST_MAIN(TestExchangeLog)
#include "tst_exchange_log.moc"
