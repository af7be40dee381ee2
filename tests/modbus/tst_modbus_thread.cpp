#include "common/fake_peer.h"
#include "common/modbus_settings.h"
#include "common/simulator.h"
#include "modbus/async_modbus.h"
#include "modbus/custom.h"
#include "modbus/error_text.h"
#include "modbus/log_capture.h"
#include "modbus/modbus_thread.h"
#include "modbus/transaction.h"

#include <QSignalSpy>
#include <QtTest>

#include <modbus.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace modbus;
using Words = std::vector<std::uint16_t>;
using ByteVector = std::vector<std::uint8_t>;

namespace {

// The arguments of one workFinished signal, unpacked. A task of -1 means that no signal came in
// time.
struct TaskResult
{
    ModbusThread::Task task = ModbusThread::Task::Connect;
    State state;
    std::optional<quint8> slaveId;
};

// Counts a piece of text in what the simulator has written to stderr so far. That text arrives
// from another process, so callers that count right after an exchange may have to poll with
// QTRY_COMPARE.
int requestsLogged(const Simulator &sim, const QString &what)
{
    return sim.stderrText().count(what);
}

} // namespace

class TestModbusThread : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void exchanges_data();
    void exchanges();
    void attemptsAreNumbered_data();
    void attemptsAreNumbered();
    void successAfterTwoFailures_data();
    void successAfterTwoFailures();
    void lateAnswersCostAtMostOneExchange_data();
    void lateAnswersCostAtMostOneExchange();
    void lateRtuAnswerIsNoAnswerToTheNextAttempt();
    void tcpAnswerWithBadHeaderIsRefused();
    void refusedSlaveAddress_data();
    void refusedSlaveAddress();
    void logOfOnePoll();
    void connectClosesFirst();
    void failedContextCreation();
    void failedConnect_data();
    void failedConnect();
    void hostNames_data();
    void hostNames();
    void barePortNameOpensDevicePath();
    void destructionWaitsForRunningTransaction();
    void lineSilence_data();
    void lineSilence();

private:
    void startWorker();
    // Waits up to 20 s for the oldest result not yet taken and removes it from the spy.
    TaskResult next();
    // Starts the simulator on the transport and connects the worker to it.
    bool connectTo(const QString &transport, QStringList arguments = {});
    // Queues the transaction and blocks until its result is in. The worker fills `t` from its own
    // thread, so a test reads `t` after this returns.
    TaskResult perform(Transaction &t);

    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<Simulator> m_sim;
    std::unique_ptr<ModbusThread> m_worker;
    std::unique_ptr<QSignalSpy> m_spy;
};

void TestModbusThread::init()
{
    m_log = std::make_unique<LogCapture>();
    m_sim = std::make_unique<Simulator>();
    startWorker();
}

void TestModbusThread::cleanup()
{
    m_worker.reset(); // joined before the log and the simulator go
    m_spy.reset();
    m_sim.reset();
    m_log.reset();
}

void TestModbusThread::startWorker()
{
    m_worker = std::make_unique<ModbusThread>();
    // The worker emits in the thread that made it, this one.
    m_spy = std::make_unique<QSignalSpy>(m_worker.get(), &ModbusThread::workFinished);
}

TaskResult TestModbusThread::next()
{
    // wait() returns for a new signal only. A result recorded earlier, for instance while a QTRY
    // macro was polling, has to be noticed first, or this would sit out the full 20 s.
    if (m_spy->isEmpty() && !m_spy->wait(20000))
        return {ModbusThread::Task(-1), {}, {}};
    const QList<QVariant> args = m_spy->takeFirst();
    return {args.at(0).value<ModbusThread::Task>(), args.at(1).value<State>(),
            args.at(2).value<std::optional<quint8>>()};
}

bool TestModbusThread::connectTo(const QString &transport, QStringList arguments)
{
    // A transport other than "tcp" is taken as the serial one.
    const bool tcp = transport == QLatin1String("tcp");
    // One branch of the conditional is evaluated, so "-v" is appended once, behind the caller's
    // own arguments.
    if (!(tcp ? m_sim->startTcp(arguments << "-v") : m_sim->startPty(arguments << "-v"))) {
        qWarning("%s", qPrintable(m_sim->errorString()));
        return false;
    }
    m_worker->createConnection(tcp ? tcpSettings(m_sim->port()) : rtuSettings(m_sim->serialPort()),
                               libmodbus_cb::userFunctionSteppers());
    // Takes the connect result off the spy, so the next result belongs to the test's first
    // transaction.
    const TaskResult r = next();
    return r.task == ModbusThread::Task::Connect && r.state.status == Status::Connected;
}

TaskResult TestModbusThread::perform(Transaction &t)
{
    m_worker->performTransaction(t);
    return next();
}

void TestModbusThread::exchanges_data()
{
    QTest::addColumn<QString>("transport");
    QTest::newRow("tcp") << "tcp";
    QTest::newRow("rtu") << "rtu";
}

// Each step builds on the ones before it: the words written first are what the two reads must
// return, through holding and through input registers alike.
void TestModbusThread::exchanges()
{
    QFETCH(QString, transport);
    QVERIFY(connectTo(transport, {"--static"}));
    Transaction t;

    t.setWritingHoldingRegistersRequest(214, {0x0003, 0x1234}, 1);
    TaskResult r = perform(t);
    QCOMPARE(r.task, ModbusThread::Task::PerformTransaction);
    QCOMPARE(r.state.status, Status::TransactionOk);
    QCOMPARE(r.slaveId, std::optional<quint8>(1));
    QCOMPARE(t.errnum(), 0);

    t.setReadingHoldingRegistersRequest(214, 2, 1);
    QCOMPARE(perform(t).state.status, Status::TransactionOk);
    QCOMPARE(t.unitResponse(), (Words{0x0003, 0x1234}));

    t.setReadingInputRegistersRequest(214, 2, 1);
    QCOMPARE(perform(t).state.status, Status::TransactionOk);
    QCOMPARE(t.unitResponse(), (Words{0x0003, 0x1234}));

    // The main-data exchange: the written words come back at the end of the block read.
    t.setWritingReadingHoldingRegistersRequest(214, {0x0001, 0x0BCD}, 197, 19, 1);
    QCOMPARE(perform(t).state.status, Status::TransactionOk);
    QCOMPARE(t.unitResponse().size(), std::size_t(19));
    // The block starts at 197, so index 17 is register 197 + 17 = 214 and index 18 is 215, the two
    // registers written by the same request.
    QCOMPARE(t.unitResponse()[17], std::uint16_t(0x0001));
    QCOMPARE(t.unitResponse()[18], std::uint16_t(0x0BCD));

    // The calibration memory through the user function codes.
    eeprom::setWriteRequest(t, 0x0120, {0xAA, 0xBB, 0xCC}, 1);
    QCOMPARE(perform(t).state.status, Status::TransactionOk);
    QCOMPARE(eeprom::parseWriteResponse(t).error, eeprom::WriteResponseError::Ok);
    // Starts one byte past the write at 0x0120, so 0xAA is skipped and the two bytes read are 0xBB
    // and 0xCC. A device that ignored the offset would return 0xAA first.
    eeprom::setReadRequest(t, 0x0121, 2, 1);
    QCOMPARE(perform(t).state.status, Status::TransactionOk);
    const eeprom::ReadResponse read = eeprom::parseReadResponse(t);
    QCOMPARE(read.error, eeprom::ReadResponseError::Ok);
    QCOMPARE(read.address, std::uint16_t(0x0121));
    QCOMPARE(read.data, (ByteVector{0xBB, 0xCC}));

    // A device that answers a memory read with another address: the exchange itself succeeds,
    // the parser tells the mismatch.
    QVERIFY(connectTo(transport, {"--mismatch"}));
    eeprom::setReadRequest(t, 0x0121, 2, 1);
    QCOMPARE(perform(t).state.status, Status::TransactionOk);
    QCOMPARE(eeprom::parseReadResponse(t).error, eeprom::ReadResponseError::ProtocolMismatch);
}

void TestModbusThread::attemptsAreNumbered_data()
{
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("errnum");
    QTest::addColumn<QString>("request"); // as the simulator logs each one
    // An interval of 1 spoils every request, so no attempt can succeed and the transaction has to
    // use up all of its attempts.
    QTest::newRow("tcp, no answer")
        << "tcp" << QStringList{"--drop-every", "1"} << ETIMEDOUT << "fc=3 ";
    QTest::newRow("rtu, no answer")
        << "rtu" << QStringList{"--drop-every", "1"} << ETIMEDOUT << "fc=3 ";
    // Served, so the simulator logs what each attempt asked for.
    QTest::newRow("rtu, wrong slave") << "rtu" << QStringList{"--wrong-slave-every", "1"}
                                      << EMBBADSLAVE << "fc=3 addr=214 count=2";
}

// No number of attempts is set here, so this also pins the default of three, logged as #0 to #2.
void TestModbusThread::attemptsAreNumbered()
{
    QFETCH(QString, transport);
    QFETCH(QStringList, arguments);
    QFETCH(int, errnum);
    QFETCH(QString, request);
    QVERIFY(connectTo(transport, arguments));
    Transaction t;
    t.setReadingHoldingRegistersRequest(214, 2, 1);
    // Drops the lines from connecting, which are not under test.
    m_log->clear();
    const TaskResult r = perform(t);

    QCOMPARE(r.state.status, Status::TransactionError);
    QCOMPARE(r.state.error.errnum, errnum);
    QCOMPARE(r.state.error.source, ErrorSource::Transaction);
    QCOMPARE(r.slaveId, std::optional<quint8>(1)); // reported for a failure too
    QCOMPARE(t.errnum(), errnum);
    // A failed transaction must not offer registers, not even in the wrong-slave row, where an
    // answer did arrive.
    QVERIFY(t.unitResponse().empty());
    const QStringList attempts = m_log->workThread().filter("attempt #");
    QCOMPARE(attempts, (QStringList{"Transaction (slaveId: 1, fnc: 3): attempt #0",
                                    "Transaction (slaveId: 1, fnc: 3): attempt #1",
                                    "Transaction (slaveId: 1, fnc: 3): attempt #2"}));
    QVERIFY(m_log->workThread().contains(
        "Transaction (slaveId: 1, fnc: 3): attempts ended. Transaction failed"));
    QVERIFY(m_log->workThread().contains("Run: error"));
    // Every attempt asked for as many registers as the first.
    QTRY_COMPARE(requestsLogged(*m_sim, request), 3);
}

void TestModbusThread::successAfterTwoFailures_data()
{
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QStringList>("arguments");
    // Request 1 answered, 2 and 3 spoilt, 4 answered.
    QTest::newRow("tcp: late, then dropped")
        << "tcp" << QStringList{"--drop-every", "3", "--late-every", "2"};
    QTest::newRow("rtu: wrong slave, then dropped")
        << "rtu" << QStringList{"--drop-every", "3", "--wrong-slave-every", "2"};
}

void TestModbusThread::successAfterTwoFailures()
{
    QFETCH(QString, transport);
    QFETCH(QStringList, arguments);
    QVERIFY(connectTo(transport, arguments << "--static"));
    Transaction t;
    // The number is the total of attempts, not of repeats after the first. With 1 the write uses
    // up request 1 alone, so the read below begins at request 2, where the spoiling starts.
    t.setNRetries(1);
    t.setWritingHoldingRegistersRequest(214, {7, 8}, 1);
    QCOMPARE(perform(t).state.status, Status::TransactionOk); // request 1

    // Three attempts are just enough: requests 2 and 3 are spoilt and request 4 is answered.
    t.setNRetries(3);
    t.setReadingHoldingRegistersRequest(214, 2, 1);
    m_log->clear();
    const TaskResult r = perform(t);
    QCOMPARE(r.state.status, Status::TransactionOk);
    // The errors of the two spoilt attempts must not show in a transaction that succeeded in the
    // end.
    QCOMPARE(r.state.error.errnum, 0);
    QCOMPARE(t.errnum(), 0);
    QCOMPARE(t.unitResponse(), (Words{7, 8}));
    QCOMPARE(m_log->workThread().filter("attempt #").size(), 3);
}

void TestModbusThread::lateAnswersCostAtMostOneExchange_data()
{
    QTest::addColumn<QString>("transport");
    QTest::addColumn<int>("attempts");
    QTest::newRow("tcp, one attempt") << "tcp" << 1;
    QTest::newRow("rtu, one attempt") << "rtu" << 1;
    QTest::newRow("tcp, three attempts") << "tcp" << 3;
    QTest::newRow("rtu, three attempts") << "rtu" << 3;
}

// Tags each exchange with its own code, so that an answer left over from an earlier exchange is
// recognised even though it is well formed.
void TestModbusThread::lateAnswersCostAtMostOneExchange()
{
    QFETCH(QString, transport);
    QFETCH(int, attempts);
    // Every fourth answer comes 400 ms late, after the 250 ms time-out.
    QVERIFY(connectTo(transport, {"--static", "--late-every", "4"}));
    Transaction t;
    int spoilt = 0; // failed, or carrying another exchange's registers
    QStringList outcomes;
    // With one attempt, code 4 meets the late answer and times out, code 5 may be handed that
    // answer, and codes 6 and 7 must be right again. With three attempts, code 4 repeats as
    // request 5, codes 5 and 6 use requests 6 and 7, and code 7 meets the next late answer at
    // request 8, so its repeat is request 9.
    for (std::uint16_t code = 1; code <= 7; ++code) {
        t.setNRetries(attempts);
        // Writes the code to register 215 and reads it back in the same request at index 18, since
        // 197 + 18 = 215.
        t.setWritingReadingHoldingRegistersRequest(214, {0, code}, 197, 19, 1);
        const TaskResult r = perform(t);
        const bool own =
            t.errnum() == 0 && t.unitResponse().size() == 19 && t.unitResponse()[18] == code;
        // "foreign" marks the dangerous outcome: the exchange reports success but carries
        // registers that are not its own. The list serves as the message when a check fails.
        outcomes << QStringLiteral("%1:%2").arg(code).arg(own                    ? "ok"
                                                          : r.state.error.errnum ? "failed"
                                                                                 : "foreign");
        if (!own)
            ++spoilt;
        // A limit on the total would not show that the line recovers, so the last two exchanges
        // must be right in themselves.
        if (code >= 6)
            QVERIFY2(own, qPrintable(outcomes.join(' ')));
    }
    // Each late answer spoils the exchange it belongs to and at most the one after it.
    if (attempts == 1)
        QVERIFY2(spoilt <= 2, qPrintable(outcomes.join(' ')));
    else
        QVERIFY2(spoilt == 0, qPrintable(outcomes.join(' ')));
}

// A device slower than the time-out: on a serial line its late answer cannot be told from the
// answer to the next attempt, so the worker lets the line fall quiet before each new attempt,
// and no attempt takes an earlier one's answer.
void TestModbusThread::lateRtuAnswerIsNoAnswerToTheNextAttempt()
{
    // The time-out is 250 ms and an answer takes 400 ms. An attempt repeated at 250 ms would see
    // the first answer about 150 ms later and accept it, since both ask for the same registers.
    QVERIFY(connectTo("rtu", {"--static", "--delay-ms", "400"}));
    Transaction t;
    t.setReadingHoldingRegistersRequest(214, 2, 1);
    const TaskResult r = perform(t);
    QCOMPARE(r.state.status, Status::TransactionError);
    QCOMPARE(r.state.error.errnum, ETIMEDOUT);
    QVERIFY(t.unitResponse().empty());
    // All three requests did reach the device, so the failure comes from answers that were late
    // and not from attempts that were never sent.
    QTRY_COMPARE(requestsLogged(*m_sim, "fc=3 addr=214 count=2"), 3);
}

// Over TCP the register exchanges check the MBAP header: an answer with protocol 1 is refused,
// and none of its registers shows up.
void TestModbusThread::tcpAnswerWithBadHeaderIsRefused()
{
    // The transaction id and unit are echoed from the request, and the length of 5 is right: unit,
    // function, byte count and two register bytes. The protocol field is thus the sole reason to
    // refuse the answer.
    FakePeer peer([](const std::vector<std::uint8_t> &request) {
        // [transaction id] [protocol 0, 1] [length 5] [unit] [0x17, N 2, register 0x2222]
        return std::vector<std::uint8_t>{request[0], request[1], 0, 1,    0,   5,
                                         request[6], 0x17,       2, 0x22, 0x22};
    });
    QVERIFY(peer.listen());
    m_worker->createConnection(tcpSettings(peer.port()), libmodbus_cb::userFunctionSteppers());
    QCOMPARE(next().state.status, Status::Connected);
    Transaction t;
    t.setWritingReadingHoldingRegistersRequest(214, {0, 1}, 197, 1, 1);
    const TaskResult r = perform(t);
    QCOMPARE(r.state.status, Status::TransactionError);
    QCOMPARE(r.state.error.errnum, EMBBADDATA);
    QCOMPARE(t.errnum(), EMBBADDATA);
    QVERIFY(t.unitResponse().empty());
    // A refused answer is repeated like a missing one, up to the default of three attempts.
    QCOMPARE(peer.requests(), 3);
}

void TestModbusThread::refusedSlaveAddress_data()
{
    QTest::addColumn<int>("slaveId");
    QTest::newRow("248") << 248;
    QTest::newRow("255") << 255;
}

// Checks that a refused address ends the transaction before anything is sent, and that the worker
// and its connection can still be used afterwards.
void TestModbusThread::refusedSlaveAddress()
{
    QFETCH(int, slaveId);
    // The library refuses these addresses on a serial line; with none set before, its next call
    // would abort the process.
    QVERIFY(connectTo("rtu"));
    Transaction t;
    t.setReadingHoldingRegistersRequest(214, 2, std::uint8_t(slaveId));
    m_log->clear();
    const TaskResult r = perform(t);
    QCOMPARE(r.state.status, Status::TransactionError);
    QCOMPARE(r.state.error.errnum, EINVAL);
    QCOMPARE(t.errnum(), EINVAL);
    QCOMPARE(r.slaveId, std::optional<quint8>(quint8(slaveId)));
    // The refusal comes before the first attempt, so it is not repeated either.
    QVERIFY(m_log->workThread().filter("attempt #").isEmpty());

    // The connection is still good for a valid address.
    t.setReadingHoldingRegistersRequest(214, 2, 1);
    QCOMPARE(perform(t).state.status, Status::TransactionOk);
    // The single request counted is the valid one: nothing went out on the line for the refused
    // address.
    QCOMPARE(requestsLogged(*m_sim, "fc=3"), 1);
}

// Pins the complete sequence of log lines for one successful transaction, so an added, dropped or
// reordered line fails here.
void TestModbusThread::logOfOnePoll()
{
    QVERIFY(connectTo("tcp"));
    Transaction t;
    t.setWritingReadingHoldingRegistersRequest(214, {0, 1}, 197, 19, 1);
    m_log->clear();
    const TaskResult r = perform(t);
    QCOMPARE(r.state.status, Status::TransactionOk);
    // Connecting has already produced states, so the number is taken from the result and not
    // written down as a constant.
    const int n = r.state.updateNumber;
    QCOMPARE(m_log->workThread(),
             (QStringList{
                 "Run: transaction", "Transaction performance (slaveId: 1, fnc: 23): start",
                 "Transaction (slaveId: 1, fnc: 23): attempt #0",
                 "Transaction (slaveId: 1, fnc: 23): Transaction successfully finished",
                 QStringLiteral("State updated (%1): ок. slaveId: 1").arg(n), "Run: finished"}));
    // This line is logged by the thread that queues the task; the lines above come from the
    // worker's thread.
    QCOMPARE(m_log->parentThread(), QStringList{"Set task: transaction"});
}

// Connecting while connected passes through a disconnected state: two states are logged, n - 1 and
// n, but the task still gives one result, which carries the second.
void TestModbusThread::connectClosesFirst()
{
    QVERIFY(connectTo("tcp"));
    const int before = m_worker->settings().tcpPort;
    QCOMPARE(before, int(m_sim->port()));
    m_log->clear();
    m_worker->createConnection(tcpSettings(m_sim->port()), libmodbus_cb::userFunctionSteppers());
    const TaskResult r = next();
    QCOMPARE(r.state.status, Status::Connected);
    // No slave takes part in connecting, so none is reported.
    QVERIFY(!r.slaveId);
    const int n = r.state.updateNumber;
    QCOMPARE(
        m_log->workThread(),
        (QStringList{
            "Run: connect", "Disconnect",
            QStringLiteral("State updated (%1): нет подключения (0). slaveId: ").arg(n - 1),
            QStringLiteral("State updated (%1): подключено. slaveId: ").arg(n), "Run: finished"}));
    QCOMPARE(m_worker->steppers().size(), std::size_t(2));
}

// Follows a worker that never gets a context through three tasks. Each must still end with a
// result, or a caller waiting for it would hang.
void TestModbusThread::failedContextCreation()
{
    // An empty device name is refused when the context is made.
    m_worker->createConnection(rtuSettings(QString()), libmodbus_cb::userFunctionSteppers());
    TaskResult r = next();
    QCOMPARE(r.task, ModbusThread::Task::Connect);
    QCOMPARE(r.state.status, Status::NoConnection);
    QCOMPARE(r.state.error.errnum, EINVAL);
    // The source tells a failure to apply the settings from a failure to connect, which is
    // reported as ErrorSource::Connection.
    QCOMPARE(r.state.error.source, ErrorSource::Settings);
    // The worker is fresh and connectTo() was not used, so this is its first state.
    QCOMPARE(r.state.updateNumber, 1);
    QCOMPARE(m_log->workThread(), (QStringList{"Run: start", "Run: connect", "Disconnect",
                                               "Applying settings: client allocation fail",
                                               "State updated (1): нет подключения (22). slaveId: ",
                                               "Run: error", "Run: finished"}));
    // Applied all the same: a reconnect would use them.
    QCOMPARE(m_worker->settings().connectionType, ConnectionType::Rtu);

    // Without a context a disconnect changes nothing.
    m_log->clear();
    m_worker->closeConnection();
    r = next();
    QCOMPARE(r.task, ModbusThread::Task::Disconnect);
    QVERIFY(!r.slaveId);
    // Number and error are still those of the failed connect: the disconnect reports the current
    // state and makes no new one.
    QCOMPARE(r.state.updateNumber, 1);
    QCOMPARE(r.state.error.errnum, EINVAL);
    QCOMPARE(m_log->workThread(), (QStringList{"Run: disconnect", "Disconnect", "Run: finished"}));

    // Nor can a transaction be made.
    Transaction t;
    t.setReadingHoldingRegistersRequest(214, 2, 1);
    r = perform(t);
    QCOMPARE(r.state.status, Status::TransactionError);
    QCOMPARE(r.state.error.source, ErrorSource::Transaction);
    // Which error it is stays open; it must be nonzero, and the same in the state and in the
    // transaction.
    QVERIFY(r.state.error.errnum != 0);
    QCOMPARE(t.errnum(), r.state.error.errnum);
}

// A connect refused at once, and one that nobody takes within the response time-out: a
// listener whose queue is full drops the handshake, as a device busy with other masters or
// behind a dead link does. Said in words, never as "Operation now in progress".
void TestModbusThread::failedConnect_data()
{
    QTest::addColumn<bool>("fullQueue"); // else nothing listens
    QTest::addColumn<int>("errnum");
    QTest::addColumn<QString>("meaning");
    QTest::newRow("refused") << false << ECONNREFUSED << QStringLiteral("соединение отклонено");
    QTest::newRow("not taken in time")
        << true << int(CONNECT_TIMED_OUT)
        << QStringLiteral("устройство не ответило на подключение за 200 мс");
}

void TestModbusThread::failedConnect()
{
    QFETCH(bool, fullQueue);
    QFETCH(int, errnum);
    QFETCH(QString, meaning);
    // Nothing listens on port 1 of the loopback: refused at once.
    quint16 port = 1;
    std::vector<int> sockets;
    const auto closeAll = qScopeGuard([&sockets] {
        for (const int fd : sockets)
            ::close(fd);
    });
    if (fullQueue) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockets.push_back(listener);
        QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&address), length), 0);
        QCOMPARE(::listen(listener, 0), 0);
        QCOMPARE(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
        port = ntohs(address.sin_port);
        // Never accepted: they fill the queue, and later handshakes go unanswered.
        for (int i = 0; i < 3; ++i) {
            sockets.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
            ::connect(sockets.back(), reinterpret_cast<sockaddr *>(&address), length);
        }
    }
    Settings settings = tcpSettings(port);
    setResponseTimeoutMs(settings, 200);
    m_worker->createConnection(settings, {});
    const TaskResult r = next();
    QCOMPARE(r.state.status, Status::NoConnection);
    QCOMPARE(r.state.error.errnum, errnum);
    QCOMPARE(r.state.error.source, ErrorSource::Connection);
    QCOMPARE(r.state.error.meaning(), meaning);
    QVERIFY(m_log->workThread().contains("Connect: backend connection fail"));
    QVERIFY(m_worker->steppers().empty());
}

void TestModbusThread::hostNames_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("host name") << "localhost";
    QTest::newRow("address") << "127.0.0.1";
    // Nothing listens on port 1, so a connection shows that the port in the address is ignored in
    // favour of the one in the settings.
    QTest::newRow("URL with scheme, port and path") << "http://127.0.0.1:1/x";
}

void TestModbusThread::hostNames()
{
    QFETCH(QString, address);
    QVERIFY(m_sim->startTcp());
    m_worker->createConnection(tcpSettings(m_sim->port(), address), {});
    const TaskResult r = next();
    QCOMPARE(r.state.error.errnum, 0);
    QCOMPARE(r.state.status, Status::Connected);
    // The settings keep the address as given, with scheme, port and path, and not the host taken
    // out of it.
    QCOMPARE(QString::fromStdString(m_worker->settings().tcpAddress), address);
}

void TestModbusThread::barePortNameOpensDevicePath()
{
#ifndef Q_OS_LINUX
    QSKIP("device paths are a Linux matter");
#else
    // "ptmx" names no file in the working folder, but /dev/ptmx is a terminal anyone may open.
    QVERIFY(!QFile::exists("ptmx"));
    m_worker->createConnection(rtuSettings("ptmx"), {});
    const TaskResult r = next();
    QCOMPARE(r.state.error.errnum, 0);
    QCOMPARE(r.state.status, Status::Connected);
    QCOMPARE(m_worker->settings().serialPort, std::string("ptmx")); // kept as given
#endif
}

void TestModbusThread::destructionWaitsForRunningTransaction()
{
    QVERIFY(connectTo("tcp", {"--drop-every", "1"}));
    Transaction t;
    t.setReadingHoldingRegistersRequest(214, 2, 1);
    std::atomic<int> finished{0};
    connect(
        &t, &Transaction::finished, &t, [&finished] { ++finished; }, Qt::DirectConnection);
    m_worker->performTransaction(t);
    QTRY_VERIFY(m_log->workThread().contains("Transaction (slaveId: 1, fnc: 3): attempt #0"));
    m_worker.reset();
    QCOMPARE(t.errnum(), ETIMEDOUT);
    // The issuer still hears of it, from the event loop.
    QTRY_COMPARE(finished.load(), 1);
    QCOMPARE(m_log->workThread().filter("attempt #").size(), 3);
    QCOMPARE(m_log->parentThread().last(), QStringLiteral("Destruction"));
    startWorker(); // for cleanup()
}

void TestModbusThread::lineSilence_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<char>("parity");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<int>("microseconds");
    // 3.5 characters of 11 bits (start, 8 data, parity, stop) or of 10 bits without parity.
    QTest::newRow("9600 8E1") << 9600 << 'E' << 1 << 4011;
    // 35 bits at 9600 baud take 3645.8 us; the result is rounded up to 3646, so the pause is not
    // shorter than 3.5 characters.
    QTest::newRow("9600 8N1") << 9600 << 'N' << 1 << 3646;
    // Two stop bits without parity make 11 bits again: 38.5 / 19200 s is 2005.2 us, rounded up to
    // 2006.
    QTest::newRow("19200 8N2") << 19200 << 'N' << 2 << 2006;
    // No fixed floor at high rates: a fixed 1750 us would add a quarter to every function-23
    // exchange at 115200 baud.
    QTest::newRow("19201") << 19201 << 'E' << 1 << 2006;
    // 38.5 bits at 115200 baud take 334.2 us, rounded up to 335.
    QTest::newRow("115200") << 115200 << 'E' << 1 << 335;
}

void TestModbusThread::lineSilence()
{
    QFETCH(int, baud);
    QFETCH(char, parity);
    QFETCH(int, stopBits);
    QFETCH(int, microseconds);
    // The calculation is static and takes settings alone, so the port named here is not opened.
    Settings s = rtuSettings("ttyS0");
    s.baud = baud;
    s.parity = parity;
    s.stopBits = std::uint8_t(stopBits);
    QCOMPARE(int(ModbusThread::lineSilence(s).count()), microseconds);
}

// Needs an application object without a GUI: the queued signals and the spy's wait() depend on its
// event loop.
QTEST_GUILESS_MAIN(TestModbusThread)
#include "tst_modbus_thread.moc"
