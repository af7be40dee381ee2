#include "modbus/async_modbus.h"

#include "modbus/custom.h"
#include "modbus/error_text.h"
#include "modbus/link_settings.h"

#include <QThread>
#include <QTimer>

#include <cerrno>
#include <utility>

namespace modbus {

namespace {
constexpr int RECONNECT_INTERVAL_MS = 1000;
} // namespace

AsyncModbus::AsyncModbus(QObject *parent)
    : QObject(parent), m_worker(new ModbusThread(this)), m_reconnectTimer(new QTimer(this)),
      m_linkStatistics(new LinkStatistics(m_worker->exchangeLog(), this))
{
    // Emitted in this thread, from the worker's mailbox: the slots may hand over the next task at
    // once.
    connect(m_worker, &ModbusThread::workFinished, this, &AsyncModbus::handleWorkFinished);
    connect(m_worker, &ModbusThread::workContinued, this, &AsyncModbus::handleWorkContinued);
    m_reconnectTimer->setSingleShot(true);
    m_reconnectTimer->setInterval(RECONNECT_INTERVAL_MS);
    connect(m_reconnectTimer, &QTimer::timeout, this, &AsyncModbus::reconnect);
    qRegisterMetaType<modbus::AsyncModbus::Cancellation>("modbus::AsyncModbus::Cancellation");
}

AsyncModbus::~AsyncModbus() = default;

void AsyncModbus::createConnection(Settings settings)
{
    Q_ASSERT(QThread::currentThread() == thread());
    qCDebug(ParentThreadLog, "Plan: connect");
    m_cancellation = {};
    m_paused = false;
    if (m_plan == Plan::Reconnect && m_reconnectTimer->isActive()) {
        m_reconnectTimer->stop();
        m_busy = false;
    }
    dropFollowUp();
    m_askedSettings = settings;
    m_plannedSettings = std::move(settings);
    m_plan = Plan::Connect;
    m_settingsRefused = false; // new settings get their chance
    m_modesTold = false;
    if (!m_busy)
        doPlan();
}

void AsyncModbus::closeConnection()
{
    Q_ASSERT(QThread::currentThread() == thread());
    qCDebug(ParentThreadLog, "Plan: disconnect");
    m_cancellation = {};
    dropFollowUp();
    if (m_plan == Plan::Reconnect) {
        m_reconnectTimer->stop();
        m_busy = false;
        m_plan = Plan::Disconnect;
        doPlan();
        return;
    }
    m_plan = Plan::Disconnect;
    if (!m_busy)
        doPlan();
}

void AsyncModbus::pause()
{
    Q_ASSERT(QThread::currentThread() == thread());
    const bool wasPaused = std::exchange(m_paused, true);
    if (!wasPaused)
        m_connectedBefore = m_worker->isRunning();
    // Never connected, or closed already: nothing holds the line, and no task will end to say so.
    if (!m_worker->isRunning() || (wasPaused && !m_busy)) {
        if (m_plan == Plan::Connect)
            m_plan = Plan::None;
        QMetaObject::invokeMethod(this, &AsyncModbus::paused, Qt::QueuedConnection);
        return;
    }
    closeConnection();
    m_cancellation = {CancelReason::Paused, {}};
}

void AsyncModbus::resume()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!m_paused)
        return;
    m_paused = false;
    if (m_connectedBefore)
        createConnection(m_askedSettings);
}

void AsyncModbus::enqueueTransaction(Transaction &transaction)
{
    Q_ASSERT(QThread::currentThread() == thread());
    qCDebug(ParentThreadLog, "Enqueue transaction (slaveId: %d, fnc: %d)", transaction.slaveId(),
            transaction.functionCode());
    if (m_paused) {
        qCDebug(ParentThreadLog, "Enqueue transaction: cancel transaction: the line is lent");
        m_cancellation = {CancelReason::Paused, {}};
        transaction.setFinished(TransactionStatus::Cancelled);
        return;
    }
    if (m_plan == Plan::Connect || m_plan == Plan::Disconnect) {
        qCDebug(ParentThreadLog,
                "Enqueue transaction: cancele transaction because there is plan to change "
                "connection");
        transaction.setFinished(TransactionStatus::Cancelled);
        return;
    }
    if (m_settingsRefused) {
        qCDebug(ParentThreadLog,
                "Enqueue transaction: cancel transaction because the settings were refused");
        transaction.setFinished(TransactionStatus::Cancelled);
        return;
    }
    qCDebug(ParentThreadLog, "Enqueue transaction: ok");
    m_queue.append(&transaction);
    if (!m_busy)
        doPlan();
    else
        dropFollowUp(); // its turn comes after the exchange on the line
}

bool AsyncModbus::setFollowUp(Transaction &after, Transaction &next)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (&after == &next || m_settingsRefused || m_plan == Plan::Connect
        || m_plan == Plan::Disconnect || m_plan == Plan::Reconnect)
        return false;
    if (!m_queue.isEmpty()) {
        // Armed for what is queued after it, the follow-up would jump that queue.
        if (m_queue.last() != &after)
            return false;
        m_queuedFollowUp = {&after, &next};
        return true;
    }
    // Whether `after` is still unfinished only the worker knows for sure: the finish of the one
    // in flight may be on its way here.
    return m_busy && m_worker->setFollowUp(after, next);
}

bool AsyncModbus::dropFollowUp()
{
    const bool queued = std::exchange(m_queuedFollowUp, {}).next != nullptr;
    return m_worker->dropFollowUp() || queued;
}

Settings AsyncModbus::settings() const
{
    return m_worker->settings();
}

State AsyncModbus::state() const
{
    return m_state;
}

AsyncModbus::Cancellation AsyncModbus::cancellation() const
{
    return m_cancellation;
}

bool AsyncModbus::connectingError(ErrNum errnum) const
{
    switch (settings().connectionType) {
    case ConnectionType::Tcp:
        return errnumCategory(errnum) == ErrNumCategory::System;
    case ConnectionType::Rtu:
        // What the line reports once a USB adapter is pulled out (or a pseudo-terminal's master
        // went away), and what opening it reports until it is back.
        // A port held by another program or not permitted to this user is taken as soon as
        // the other lets go or the permission comes.
        return errnum == EIO || errnum == ENXIO || errnum == ENODEV || errnum == EBADF
               || errnum == ENOENT || errnum == EBUSY || errnum == EACCES || errnum == EPERM;
    }
    return false;
}

Settings AsyncModbus::defaultSettings()
{
    Settings s;
    s.tcpAddress = "127.0.0.1";
    s.tcpPort = 502;
#ifdef Q_OS_LINUX
    s.serialPort = "/dev/ttyUSB0"; // the usual USB adapter; "COM1" cannot exist here
#else
    s.serialPort = "COM1";
#endif
    s.baud = 115200;
    s.parity = 'E';
    s.dataBits = 8;
    s.stopBits = 1;
    s.byteTimeoutSec = 0;
    s.byteTimeoutUsec = 0;
    s.responseTimeoutSec = 0;
    s.responseTimeoutUsec = 250000;
    s.connectionType = ConnectionType::Rtu;
    s.attempts = 3;
    s.pollPeriodMs = 0;
    s.lowLatency = true;
    s.rs485Mode = false;
    s.rts = RtsMode::None;
    s.rtsDelayUs = -1;
    return s;
}

Settings AsyncModbus::loadSettings()
{
    return LinkSettings::load().link;
}

void AsyncModbus::saveSettings(const Settings &s)
{
    LinkSettings::saveLink(s);
}

void AsyncModbus::doPlan()
{
    qCDebug(ParentThreadLog, "Do plan (%d)", int(m_plan));
    switch (m_plan) {
    case Plan::None:
        qCDebug(ParentThreadLog, "Do plan: set task: transaction");
        m_plan = Plan::Transaction;
        doPlan();
        return;
    case Plan::Connect:
        // The worker is idle: no exchange of the previous connection can be counted after this.
        m_linkStatistics->restart();
        m_worker->createConnection(std::exchange(m_plannedSettings, Settings()),
                                   libmodbus_cb::userFunctionSteppers());
        m_plan = Plan::None;
        m_busy = true;
        return;
    case Plan::Disconnect:
        m_worker->closeConnection();
        m_plan = Plan::None;
        m_busy = true;
        return;
    case Plan::Reconnect:
        // Only reachable when a disconnect replaced a reconnect attempt that was already with
        // the worker and that attempt failed: nothing is running and nothing must be left
        // pending, so the reconnect is dropped and the queue waits for the next plan.
        m_plan = Plan::None;
        return;
    case Plan::Transaction:
        if (m_state.status == Status::NoConnection) {
            qCDebug(ParentThreadLog, "Do plan: impossible perform transaction without connection");
            return;
        }
        if (m_queue.isEmpty()) {
            qCDebug(ParentThreadLog, "Do plan: transaction queue is empty");
            return;
        }
        {
            Transaction *t = m_queue.takeFirst();
            Transaction *followUp = nullptr;
            if (t == m_queuedFollowUp.after) {
                Transaction *next = std::exchange(m_queuedFollowUp, {}).next;
                followUp = m_queue.isEmpty() ? next : nullptr;
            }
            m_worker->performTransaction(*t, followUp);
        }
        m_plan = Plan::None;
        m_busy = true;
        return;
    }
}

void AsyncModbus::clearQueue()
{
    qCDebug(ParentThreadLog, "Clear queue");
    // Taken out first: a receiver that queues again from its cancellation handler must not
    // change the list being walked.
    const QList<Transaction *> cancelled = std::exchange(m_queue, {});
    m_queuedFollowUp = {};
    for (Transaction *t : cancelled)
        t->setFinished(TransactionStatus::Cancelled);
}

void AsyncModbus::reconnectLater(const Error &cause)
{
    qCDebug(ParentThreadLog, "Reconnect: timer start");
    m_cancellation = {CancelReason::Reconnect, cause};
    m_plan = Plan::Reconnect;
    m_busy = true;
    m_reconnectTimer->start();
}

void AsyncModbus::reconnect()
{
    Q_ASSERT(QThread::currentThread() == thread());
    qCDebug(ParentThreadLog, "Reconnect: time is out");
    if (m_plan != Plan::Reconnect) {
        qCDebug(ParentThreadLog, "Reconnect: task has been changed");
        return;
    }
    qCDebug(ParentThreadLog, "Reconnect: now");
    m_worker->createConnection(m_worker->settings(), m_worker->steppers());
}

void AsyncModbus::handleWorkFinished(ModbusThread::Task task, State state,
                                     std::optional<quint8> slaveId)
{
    Q_ASSERT(QThread::currentThread() == thread());
    qCDebug(ParentThreadLog, "Handle work(%d) finished (%d): %s (%d)", int(task),
            state.updateNumber, qUtf8Printable(errnumDescription(state.error.errnum)),
            int(state.error.source));
    m_busy = false;
    m_state = state;
    const bool failed = state.error.errnum != 0;
    const bool changeAsked = m_plan == Plan::Connect || m_plan == Plan::Disconnect;
    // Settings that the library refuses fail the same way however often they are tried: they
    // are reported once and wait for other settings.
    const bool refused = failed && state.error.source == ErrorSource::Settings && !changeAsked;
    if (refused) {
        qCDebug(ParentThreadLog, "Settings refused: nothing more until the settings change");
        m_settingsRefused = true;
        m_cancellation = {CancelReason::SettingsRefused, state.error};
    }
    bool connected = false;
    switch (task) {
    case ModbusThread::Task::Connect:
        connected = !failed && !changeAsked;
        // What waited for this connection learns why it did not come, not that a connection
        // was asked for.
        if (failed && !refused && !changeAsked && connectingError(state.error.errnum))
            m_cancellation = {CancelReason::Reconnect, state.error};
        clearQueue();
        if (m_plan == Plan::Reconnect)
            m_plan = Plan::None;
        if (m_plan == Plan::Connect || m_plan == Plan::Disconnect)
            doPlan();
        else if (failed && !refused && connectingError(state.error.errnum))
            reconnectLater(state.error);
        break;
    case ModbusThread::Task::Disconnect:
        clearQueue();
        doPlan();
        break;
    case ModbusThread::Task::PerformTransaction:
        if (refused)
            clearQueue();
        else if (failed && connectingError(state.error.errnum) && !changeAsked)
            reconnectLater(state.error);
        else
            doPlan();
        break;
    }
    emit stateUpdate(state, slaveId);
    if (m_paused && task == ModbusThread::Task::Disconnect && !m_busy)
        emit paused();
    if (connected)
        tellRefusedModes();
}

void AsyncModbus::tellRefusedModes()
{
    const LineModes modes = m_worker->exchangeLog().totals().lineModes;
    // Each reconnect meets the same refusal: once per connection asked for is enough.
    if (modes.rs485 != ModeState::Refused || m_modesTold)
        return;
    m_modesTold = true;
    const std::string port = settings().serialPort;
    qWarning("RS-485 mode refused by %s (%d): going on without it", port.c_str(),
             modes.rs485Errnum);
    emit notice(rs485RefusedText(QString::fromStdString(port)));
}

void AsyncModbus::handleWorkContinued(State state, std::optional<quint8> slaveId)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Still busy with the follow-up: nothing to hand over. A change of connection asked for
    // meanwhile waits for its end, as for any exchange.
    m_state = state;
    emit stateUpdate(state, slaveId);
}

} // namespace modbus
