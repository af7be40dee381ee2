#include "modbus/modbus_thread.h"

#include "modbus/error_text.h"
#include "modbus/framing.h"
#include "modbus/port_claim.h"
#include "modbus/register_tr.h"
#include "modbus/serial_ports.h"
#include "modbus/transaction.h"
#include "modbus/user_tr.h"
#include "support/wake_up.h"

#include <QAbstractEventDispatcher>
#include <QByteArray>
#include <QDateTime>
#include <QEvent>
#include <QPointer>

#include <modbus.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>
#include <utility>

#include <netdb.h>
#include <poll.h>
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif
#include <unistd.h>

namespace modbus {

namespace {

// A line that keeps talking after a time-out is waited for at most this many time-outs.
constexpr int QUIET_ROUNDS = 4;

// The register calls on the layer's own framing: over TCP it checks the MBAP header that
// libmodbus lets through, and on a serial line the CRC before the slave address, where libmodbus
// compares the address first and so calls the noise of a wrong baud rate another device.
struct RegisterCalls
{
    int (*readRegisters)(modbus_t *, int, int, std::uint16_t *);
    int (*readInputRegisters)(modbus_t *, int, int, std::uint16_t *);
    int (*writeRegisters)(modbus_t *, int, int, const std::uint16_t *);
    int (*writeAndReadRegisters)(modbus_t *, int, int, const std::uint16_t *, int, int,
                                 std::uint16_t *);
};
const RegisterCalls CHECKED_CALLS = {&register_tr::readRegisters, &register_tr::readInputRegisters,
                                     &register_tr::writeRegisters,
                                     &register_tr::writeAndReadRegisters};

// Asks for the host's addresses as libmodbus does before it connects.
bool resolves(const Settings &s)
{
    addrinfo hints{};
#ifdef AI_ADDRCONFIG
    hints.ai_flags = AI_ADDRCONFIG;
#endif
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const int rc = ::getaddrinfo(tcpHost(s.tcpAddress).constData(),
                                 QByteArray::number(s.tcpPort).constData(), &hints, &found);
    if (found)
        ::freeaddrinfo(found);
    return rc == 0;
}

QString slaveText(std::optional<std::uint8_t> slaveId)
{
    return slaveId ? QString::number(*slaveId) : QString();
}

QEvent::Type resultsEventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

} // namespace

ModbusThread::ModbusThread(QObject *parent)
    : QThread(parent), m_portClaim(std::make_unique<PortClaim>())
{
    qRegisterMetaType<modbus::ModbusThread::Task>("modbus::ModbusThread::Task");
    qRegisterMetaType<modbus::Error>("modbus::Error");
    qRegisterMetaType<modbus::State>("modbus::State");
    qRegisterMetaType<std::optional<quint8>>("std::optional<quint8>");
}

ModbusThread::~ModbusThread()
{
    qCDebug(ParentThreadLog, "Destruction");
    // A chain of follow-ups would keep the worker from ever coming back for the stop.
    dropFollowUp();
    {
        const std::lock_guard<std::mutex> lock(m_taskMutex);
        m_stop = true;
    }
    m_taskCondition.notify_one();
    wait();
    m_runEnded.load(std::memory_order_acquire);
    // Joined: nobody else touches the context now. Closing frees the port or socket for the
    // client of the next restart pass; the deleter then frees the context.
    if (m_context) {
        m_portClaim->release(modbus_get_socket(m_context.get()));
        modbus_close(m_context.get());
    }
    m_context.reset();
    // A transaction the worker finished still ends for its issuer, as an exchange that was on
    // the line does; later, from the event loop, since its slots may call the client that is
    // going away with this object. Dropped with the transaction if that goes first.
    for (const Result &result : m_results) {
        if (Transaction *t = result.transaction)
            QMetaObject::invokeMethod(
                t, [t] { t->setFinished(TransactionStatus::Finished); }, Qt::QueuedConnection);
    }
}

std::chrono::microseconds ModbusThread::lineSilence(const Settings &s)
{
    framing::SerialFormat line;
    line.baud = unsigned(std::max(0, s.baud));
    line.parity = s.parity;
    line.dataBits = s.dataBits;
    line.stopBits = s.stopBits;
    return std::chrono::ceil<std::chrono::microseconds>(
        framing::lineTime(line, framing::RTU_SILENCE_CHARACTERS));
}

void ModbusThread::deleteClient(modbus_t *context)
{
    if (!context)
        return;
    modbus_release_rsp_steppers(context);
    modbus_free(context);
}

void ModbusThread::createConnection(Settings settings, std::vector<Stepper> steppers)
{
    Q_ASSERT(QThread::currentThread() == thread());
    qCDebug(ParentThreadLog, "Set task: connect");
    {
        const std::lock_guard<std::mutex> lock(m_taskMutex);
        m_pendingSettings = std::move(settings);
        m_pendingSteppers = std::move(steppers);
        m_task = Task::Connect;
        m_taskPending = true;
    }
    // A worker that starts now finds the task pending, as one woken from its wait does.
    if (!isRunning())
        start();
    else
        m_taskCondition.notify_one();
}

void ModbusThread::closeConnection()
{
    Q_ASSERT(QThread::currentThread() == thread());
    qCDebug(ParentThreadLog, "Set task: disconnect");
    {
        const std::lock_guard<std::mutex> lock(m_taskMutex);
        m_task = Task::Disconnect;
        m_taskPending = true;
    }
    m_taskCondition.notify_one();
}

void ModbusThread::performTransaction(Transaction &t, Transaction *followUp)
{
    Q_ASSERT(QThread::currentThread() == thread());
    qCDebug(ParentThreadLog, "Set task: transaction");
    // Armed before the task is out: the worker may take and finish it at once, and must find
    // its follow-up, and t as the one unfinished, when it does.
    {
        const std::lock_guard<std::mutex> lock(m_followUpMutex);
        m_unfinished = &t;
        m_followUp = followUp != &t ? followUp : nullptr;
    }
    {
        const std::lock_guard<std::mutex> lock(m_taskMutex);
        m_task = Task::PerformTransaction;
        m_transaction = &t;
        m_taskPending = true;
    }
    // Woken after the lock is released: woken under it, the worker would at once sleep again
    // until this thread let go of the lock. A wake that comes before the wait is not lost: the
    // worker looks at m_taskPending before it waits.
    m_taskCondition.notify_one();
}

bool ModbusThread::setFollowUp(Transaction &after, Transaction &next)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const std::lock_guard<std::mutex> lock(m_followUpMutex);
    // A transaction object is used again and again: arming one that has finished would pair
    // the follow-up with its next, unrelated use.
    if (m_unfinished != &after || &next == &after)
        return false;
    m_followUp = &next;
    return true;
}

bool ModbusThread::dropFollowUp()
{
    const std::lock_guard<std::mutex> lock(m_followUpMutex);
    return std::exchange(m_followUp, nullptr) != nullptr;
}

Settings ModbusThread::settings() const
{
    const std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_appliedSettings;
}

std::vector<ModbusThread::Stepper> ModbusThread::steppers() const
{
    const std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_appliedSteppers;
}

void ModbusThread::run()
{
    Q_ASSERT(QThread::currentThread() == this);
    qCDebug(WorkThreadLog, "Run: start");
#ifdef Q_OS_LINUX
    // The silence between frames is a third of a millisecond at 115200 baud; the default slack
    // of 50 us on each such wait would cost the line several per cent of its exchanges.
    ::prctl(PR_SET_TIMERSLACK, 1000UL);
#endif
    std::unique_lock<std::mutex> lock(m_taskMutex);
    for (;;) {
        m_taskCondition.wait(lock, [this] { return m_taskPending || m_stop; });
        if (m_stop)
            break;
        m_taskPending = false;
        const Task task = m_task;
        Transaction *const transaction = m_transaction;
        // Free while the task runs: the issuer may arm a follow-up or read the settings
        // meanwhile, and the results go into the mailbox under this lock.
        lock.unlock();
        performTask(task, transaction);
        lock.lock();
    }
    lock.unlock(); // before the end is told: the destructor frees the mutex after it
    m_runEnded.store(true, std::memory_order_release);
}

void ModbusThread::performTask(Task task, Transaction *transaction)
{
    switch (task) {
    case Task::Disconnect:
        qCDebug(WorkThreadLog, "Run: disconnect");
        closeBackendConnection();
        break;
    case Task::PerformTransaction:
        performTransactions(transaction);
        return;
    case Task::Connect:
        qCDebug(WorkThreadLog, "Run: connect");
        closeBackendConnection();
        if (applySettings().errnum != 0 || createBackendConnection().errnum != 0)
            qCDebug(WorkThreadLog, "Run: error");
        break;
    }
    qCDebug(WorkThreadLog, "Run: finished");
    handBack({task, m_state, std::nullopt, nullptr, false});
}

void ModbusThread::performTransactions(Transaction *t)
{
    while (t) {
        qCDebug(WorkThreadLog, "Run: transaction");
        // Read before the performance: once handed back, the issuer may refill the transaction
        // in its own thread.
        const std::optional<quint8> slaveId = t->slaveId();
        Transaction *next = nullptr;
        if (execTransaction(*t, next).errnum != 0)
            qCDebug(WorkThreadLog, "Run: error");
        qCDebug(WorkThreadLog, "Run: finished");
        // The client stays busy with a followed-up transaction: no hand-over comes meanwhile,
        // and the line goes on without waiting for the issuer's thread.
        if (next)
            qCDebug(WorkThreadLog, "Run: follow-up");
        handBack({Task::PerformTransaction, m_state, slaveId, t, next != nullptr});
        t = next;
    }
}

void ModbusThread::handBack(Result result)
{
    const std::lock_guard<std::mutex> lock(m_taskMutex);
    m_results.push_back(std::move(result));
    if (!m_deliveryPosted && !m_stop)
        postDelivery();
}

void ModbusThread::postDelivery()
{
    m_deliveryPosted = true;
    support::postWakeUp(this, resultsEventType());
}

bool ModbusThread::event(QEvent *event)
{
    if (event->type() != resultsEventType())
        return QThread::event(event);
    handleResults();
    return true;
}

void ModbusThread::handleResults()
{
    Q_ASSERT(QThread::currentThread() == thread());
    watchNestedLoops();
    const QPointer<ModbusThread> alive(this);
    {
        const std::lock_guard<std::mutex> lock(m_taskMutex);
        m_deliveryPosted = false; // this call, running now
    }
    // One result per call, as one queued signal would be: the results that come meanwhile wait
    // for the loop's next turn, after the paints, timers and input that came before them.
    for (;;) {
        Result step;
        bool resultDone = false;
        {
            const std::lock_guard<std::mutex> lock(m_taskMutex);
            if (m_results.empty())
                return;
            Result &front = m_results.front();
            step = front;
            if (front.transaction) {
                front.transaction = nullptr; // the client's part of it is the next step
            } else {
                m_results.pop_front();
                resultDone = true;
                if (!m_results.empty() && !m_deliveryPosted)
                    postDelivery();
            }
        }
        ++m_delivering;
        deliver(step);
        if (!alive)
            return; // a slot deleted the client, and this worker with it
        --m_delivering;
        if (resultDone)
            return;
    }
}

void ModbusThread::watchNestedLoops()
{
    if (m_watchingLoops)
        return;
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance()) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                &ModbusThread::handleAboutToBlock);
        m_watchingLoops = true;
    }
}

void ModbusThread::handleAboutToBlock()
{
    // A slot of a step opened a dialog, whose event loop waits now: what remains gets a call of
    // its own, so that the loop goes on delivering, as it delivers queued signals. Only then: a
    // call posted before every step would cost the thread a turn of its loop per exchange.
    if (m_delivering == 0)
        return;
    const std::lock_guard<std::mutex> lock(m_taskMutex);
    if (!m_results.empty() && !m_deliveryPosted)
        postDelivery();
}

void ModbusThread::deliver(const Result &step)
{
    // The issuer hears of its transaction first, while the client still counts as busy: a
    // transaction it queues from its slot then waits for the client's next step.
    if (step.transaction)
        step.transaction->setFinished(TransactionStatus::Finished);
    else if (step.continued)
        emit workContinued(step.state, step.slaveId);
    else
        emit workFinished(step.task, step.state, step.slaveId);
}

Error ModbusThread::applySettings()
{
    {
        const std::scoped_lock lock(m_taskMutex, m_settingsMutex);
        m_appliedSettings = std::exchange(m_pendingSettings, Settings());
        m_appliedSteppers = std::exchange(m_pendingSteppers, std::vector<Stepper>());
    }
    // Only this thread writes the applied settings, so it may read them without the lock.
    const Settings &s = m_appliedSettings;

    const auto fail = [this, &s](const char *line) {
        const Error error{errno, ErrorSource::Settings, settingsFault(s)};
        qCDebug(WorkThreadLog, "%s", line);
        setState(Status::NoConnection, error, std::nullopt);
        return error;
    };

    modbus_t *context = nullptr;
    m_lastFrameEnd.reset();
    if (s.connectionType == ConnectionType::Rtu) {
        context = modbus_new_rtu(serialDevice(s.serialPort).constData(), s.baud, s.parity,
                                 s.dataBits, s.stopBits);
        m_lineSilence = lineSilence(s);
        m_quietPeriod = std::chrono::seconds(s.responseTimeoutSec)
                        + std::chrono::microseconds(s.responseTimeoutUsec);
        m_tcp = false;
    } else {
        const QByteArray host = tcpHost(s.tcpAddress);
        if (isMalformedIpv4(host)) {
            // Looked up as a name, it would go to the name server and come back refused.
            const Error error{BAD_IPV4_ADDRESS, ErrorSource::Settings};
            setState(Status::NoConnection, error, std::nullopt);
            return error;
        }
        // The _pi variant resolves host names and IPv6 as well as dotted IPv4 addresses.
        context = modbus_new_tcp_pi(host.constData(), QByteArray::number(s.tcpPort).constData());
        m_lineSilence = std::chrono::microseconds(0);
        m_quietPeriod = std::chrono::microseconds(0);
        m_tcp = true;
    }
    const int allocationErrno = errno;
    m_context.reset(context); // the previous context, closed already, is freed here
    if (!m_context) {
        errno = allocationErrno;
        return fail("Applying settings: client allocation fail");
    }

    // An answer that arrives after its time-out would otherwise be taken for the answer to the
    // next request for ever after; with protocol recovery the library drains the line instead.
    modbus_set_error_recovery(m_context.get(), MODBUS_ERROR_RECOVERY_PROTOCOL);

    if (modbus_set_byte_timeout(m_context.get(), s.byteTimeoutSec, s.byteTimeoutUsec) == -1)
        return fail("Applying settings: byte timeout setting fail");
    if (modbus_set_response_timeout(m_context.get(), s.responseTimeoutSec, s.responseTimeoutUsec)
        == -1)
        return fail("Applying settings: response timeout setting fail");
    const std::vector<Stepper> &steppers = m_appliedSteppers;
    if (modbus_set_rsp_steppers(m_context.get(), steppers.empty() ? nullptr : steppers.data(),
                                int(steppers.size()))
        != 0)
        return fail("Applying settings: rsp steppers setting fail");
    return {};
}

Error ModbusThread::createBackendConnection()
{
    const Settings &s = m_appliedSettings; // only this thread writes them
    const bool serial = s.connectionType == ConnectionType::Rtu;
    Error error;
    if (serial)
        error = m_portClaim->take(serialDevice(s.serialPort));
    if (error.errnum == 0 && modbus_connect(m_context.get()) == -1) {
        error = {errno, ErrorSource::Connection};
        m_portClaim->release(-1);
        // libmodbus gives a connect up after the response time-out, leaving the errno of the
        // connect it started, "Operation now in progress".
        if (m_tcp && error.errnum == EINPROGRESS)
            error = {CONNECT_TIMED_OUT, ErrorSource::Connection,
                     connectTimedOutText(responseTimeoutMs(s))};
        // libmodbus tells nothing of its own for a host name that does not resolve: errno is
        // whatever the name look-up left, "connection refused" as often as not.
        else if (m_tcp && !resolves(s))
            error.errnum = UNKNOWN_HOST;
    }
    if (error.errnum != 0) {
        qCDebug(WorkThreadLog, "Connect: backend connection fail");
        recordConnectionFailure(error.errnum);
        setState(Status::NoConnection, error, std::nullopt);
        return error;
    }
    m_exchangeLog.setLineModes(serial ? setUpLine() : LineModes());
    setState(Status::Connected, {}, std::nullopt);
    return {};
}

LineModes ModbusThread::setUpLine()
{
    const Settings &s = m_appliedSettings;
    LineModes modes;
    m_portClaim->hold(modbus_get_socket(m_context.get()), s.lowLatency, modes);
    if (!s.rs485Mode)
        return modes;
    // Refused by every USB adapter, which switches direction by itself, and by pseudo-
    // terminals: the line works as it is, and the client says so once.
    if (modbus_rtu_set_serial_mode(m_context.get(), MODBUS_RTU_RS485) == 0) {
        modes.rs485 = ModeState::On;
    } else {
        modes.rs485 = ModeState::Refused;
        modes.rs485Errnum = errno;
    }
    if (s.rts != RtsMode::None && modbus_rtu_set_rts(m_context.get(), int(s.rts)) == 0
        && s.rtsDelayUs >= 0)
        modbus_rtu_set_rts_delay(m_context.get(), s.rtsDelayUs);
    return modes;
}

void ModbusThread::recordConnectionFailure(ErrNum errnum)
{
    ExchangeRecord record;
    record.errnum = errnum;
    if (m_exchangeLog.capturing())
        record.msecsSinceEpoch = QDateTime::currentMSecsSinceEpoch();
    m_exchangeLog.record(std::move(record));
}

void ModbusThread::closeBackendConnection()
{
    qCDebug(WorkThreadLog, "Disconnect");
    if (!m_context)
        return;
    noteAnswerLeftBehind();
    m_portClaim->release(modbus_get_socket(m_context.get()));
    modbus_close(m_context.get());
    m_exchangeLog.setLineModes({});
    m_lastFrameEnd.reset();
    setState(Status::NoConnection, {}, std::nullopt);
}

// Over TCP a failed exchange makes the client connect anew, and an answer still on its way to
// the old connection would go unseen.
void ModbusThread::noteAnswerLeftBehind()
{
    if (!std::exchange(m_timedOutRequest, {}))
        return;
    const int fd = modbus_get_socket(m_context.get());
    pollfd p{fd, POLLIN, 0};
    if (fd >= 0 && ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN))
        m_exchangeLog.recordLateAnswer(std::nullopt);
}

Error ModbusThread::execTransaction(Transaction &t, Transaction *&next)
{
    const int slaveId = t.m_slaveId;
    const int fnc = t.m_functionCode;
    qCDebug(WorkThreadLog, "Transaction performance (slaveId: %d, fnc: %d): start", slaveId, fnc);
    t.m_errnum = 0;
    const bool user = t.isUser();

    Error error{EINVAL, ErrorSource::Transaction};
    // A refused address must stop here: the library keeps its previous address (or none, and
    // then asserts in the next call).
    int setSlaveResult = -1;
    if (m_context)
        setSlaveResult = modbus_set_slave(m_context.get(), slaveId);
    else
        errno = EINVAL;
    if (setSlaveResult == -1) {
        // Nothing was sent: the address is a setting the library cannot use (248..255 on a
        // serial line), and asking again would fail the same way.
        error = {errno, m_context ? ErrorSource::Settings : ErrorSource::Transaction};
        if (m_context)
            error.detail = slaveIdRefusedText(m_appliedSettings.connectionType, slaveId);
    } else {
        error = performAttempts(t);
    }
    next = finishAndTakeFollowUp(t, error.errnum == 0);
    if (error.errnum == 0) {
        qCDebug(WorkThreadLog,
                "Transaction (slaveId: %d, fnc: %d): Transaction successfully finished", slaveId,
                fnc);
        setState(Status::TransactionOk, {}, std::uint8_t(slaveId));
        return {};
    }
    qCDebug(WorkThreadLog, "Transaction (slaveId: %d, fnc: %d): attempts ended. Transaction failed",
            slaveId, fnc);
    t.m_errnum = error.errnum;
    if (user)
        t.m_userResponse.clear();
    else
        t.m_unitResponse.clear();
    setState(Status::TransactionError, error, std::uint8_t(slaveId));
    return error;
}

Error ModbusThread::performAttempts(Transaction &t)
{
    const bool user = t.isUser();
    const std::size_t expectedSize = user ? t.m_userResponse.size() : t.m_unitResponse.size();
    // Taken while the response still has its expected size, which the request PDU states.
    const QByteArray request = m_exchangeLog.capturing() ? requestPdu(t) : QByteArray();
    Error error{EINVAL, ErrorSource::Transaction}; // reported when no attempt is made
    for (int i = 0; i < t.m_nRetries; ++i) {
        qCDebug(WorkThreadLog, "Transaction (slaveId: %d, fnc: %d): attempt #%d", t.m_slaveId,
                t.m_functionCode, i);
        if (user)
            t.m_userResponse.resize(expectedSize);
        else
            t.m_unitResponse.resize(expectedSize);
        std::chrono::microseconds roundTrip{0};
        error = tryPerformTransaction(t, roundTrip);
        recordExchange(t, request, error.errnum, roundTrip);
        if (error.errnum == 0)
            break;
    }
    return error;
}

void ModbusThread::recordExchange(const Transaction &t, const QByteArray &request, ErrNum errnum,
                                  std::chrono::microseconds roundTrip)
{
    ExchangeRecord record;
    record.slaveId = t.m_slaveId;
    record.functionCode = t.m_functionCode;
    record.errnum = errnum;
    record.roundTrip = roundTrip;
    // Whole frames only for a capturer: counting alone must cost the loop next to nothing.
    if (m_exchangeLog.capturing()) {
        record.msecsSinceEpoch =
            QDateTime::currentMSecsSinceEpoch()
            - std::chrono::duration_cast<std::chrono::milliseconds>(roundTrip).count();
        record.request = request; // empty when capturing began during this transaction
        record.answer = answerPdu(t, errnum);
    }
    m_exchangeLog.record(std::move(record));
}

Transaction *ModbusThread::finishAndTakeFollowUp(Transaction &t, bool succeeded)
{
    const std::lock_guard<std::mutex> lock(m_followUpMutex);
    Transaction *next = std::exchange(m_followUp, nullptr);
    if (!succeeded)
        next = nullptr; // after a failure the issuer decides what goes next
    // Written before t goes into the mailbox, which hands it back to its issuer.
    t.m_followedUp = next != nullptr;
    m_unfinished = next;
    return next;
}

void ModbusThread::keepLineSilence()
{
    if (m_lineSilence.count() == 0 || !m_lastFrameEnd)
        return;
    const auto due = *m_lastFrameEnd + m_lineSilence;
    if (std::chrono::steady_clock::now() < due)
        std::this_thread::sleep_until(due);
}

Error ModbusThread::tryPerformTransaction(Transaction &t, std::chrono::microseconds &roundTrip)
{
    keepLineSilence();
    // Whatever is still in the input belongs to an earlier, abandoned exchange; after a
    // time-out, it is that exchange's answer, come too late.
    const int flushed = user_tr::flush(m_context.get());
    if (flushed > 0 && m_timedOutRequest)
        m_exchangeLog.recordLateAnswer(std::nullopt);
    const auto sent = std::chrono::steady_clock::now();

    Response response = Response::Words;
    const int result = callLibrary(t, response);
    const int savedErrno = errno;
    const auto ended = std::chrono::steady_clock::now();
    roundTrip = std::chrono::duration_cast<std::chrono::microseconds>(ended - sent);
    if (m_lineSilence.count() != 0)
        m_lastFrameEnd = ended;
    if (m_tcp)
        recordSkippedAnswers();
    m_timedOutRequest.reset();

    if (result == -1) {
        if (response == Response::Words)
            t.m_unitResponse.clear();
        else if (response == Response::Bytes)
            t.m_userResponse.clear();
        if (savedErrno == ETIMEDOUT) {
            m_timedOutRequest = sent;
            waitForQuietLine();
        }
        return {savedErrno, ErrorSource::Transaction};
    }
    if (response == Response::Words)
        t.m_unitResponse.resize(std::size_t(result));
    else if (response == Response::Bytes)
        t.m_userResponse.resize(std::size_t(result));
    return {};
}

int ModbusThread::callLibrary(Transaction &t, Response &response)
{
    modbus_t *ctx = m_context.get();
    const RegisterCalls &calls = CHECKED_CALLS;
    const std::vector<std::uint16_t> &req = t.m_request;
    std::vector<std::uint16_t> &rsp = t.m_unitResponse;
    response = Response::Words;
    switch (t.m_functionCode) {
    case 4:
        return calls.readInputRegisters(ctx, req.at(0), int(rsp.size()), rsp.data());
    case 3:
        return calls.readRegisters(ctx, req.at(0), int(rsp.size()), rsp.data());
    case 16:
        response = Response::None;
        return calls.writeRegisters(ctx, req.at(0), int(req.size() - 1), req.data() + 1);
    case 23:
        return calls.writeAndReadRegisters(ctx, req.at(1), int(req.size() - 2), req.data() + 2,
                                           req.at(0), int(rsp.size()), rsp.data());
    default:
        break;
    }
    if (!t.isUser()) {
        response = Response::None;
        errno = EMBXILFUN; // never built by this program; nothing to send
        return -1;
    }
    response = Response::Bytes;
    return modbus_perform_user_tr(ctx, t.m_userRequest.data(), int(t.m_userRequest.size()),
                                  t.m_userResponse.data(), int(t.m_userResponse.size()));
}

void ModbusThread::recordSkippedAnswers()
{
    const user_tr::LateAnswers late = user_tr::takeLateAnswers(m_context.get());
    for (int i = 0; i < late.count; ++i)
        m_exchangeLog.recordLateAnswer(i + 1 == late.count ? late.lastAfter : std::nullopt);
}

// On a serial line an answer that comes after the time-out cannot be told from the answer to the
// next request: there is no transaction id. So the next request waits until the line has been
// quiet for a whole response time-out, dropping what arrives meanwhile; a line that never falls
// quiet is given up on after QUIET_ROUNDS time-outs, and the flush before sending does the rest.
// The first bytes dropped are the timed-out request's answer: when they came tells how long the
// device takes.
void ModbusThread::waitForQuietLine()
{
    if (m_tcp || m_quietPeriod.count() <= 0)
        return;
    const int fd = modbus_get_socket(m_context.get());
    if (fd < 0)
        return;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point giveUp = Clock::now() + QUIET_ROUNDS * m_quietPeriod;
    Clock::time_point quietSince = Clock::now();
    for (;;) {
        const Clock::time_point until = std::min(quietSince + m_quietPeriod, giveUp);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - Clock::now() + std::chrono::microseconds(999));
        if (left.count() <= 0)
            return;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left.count()));
        if (ready < 0 && errno != EINTR)
            return;
        if (ready <= 0)
            continue;
        std::uint8_t dropped[256];
        if (::read(fd, dropped, sizeof dropped) <= 0)
            return; // nothing to drop after all, or the line failed: the next attempt tells
        quietSince = Clock::now();
        m_lastFrameEnd = quietSince;
        if (const std::optional<Clock::time_point> request = std::exchange(m_timedOutRequest, {}))
            m_exchangeLog.recordLateAnswer(
                std::chrono::duration_cast<std::chrono::microseconds>(quietSince - *request));
    }
}

void ModbusThread::setState(Status status, Error error, std::optional<std::uint8_t> slaveId)
{
    ++m_state.updateNumber;
    m_state.status = status;
    m_state.error = error;
    qCDebug(WorkThreadLog, "State updated (%d): %s. slaveId: %s", m_state.updateNumber,
            qUtf8Printable(m_state.description()), qUtf8Printable(slaveText(slaveId)));
}

} // namespace modbus
