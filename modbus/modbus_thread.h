#pragma once
#include "modbus/core.h"
#include "modbus/custom.h"
#include "modbus/exchange_log.h"

#include <QMetaType>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// libmodbus's opaque context, declared as the library does so its header stays out of ours.
typedef struct _modbus modbus_t;

namespace modbus {

class PortClaim;
class Transaction;

// The only caller of the Modbus library. The client hands it one task at a time and waits for
// workFinished() before the next: the task is a single slot.
class ModbusThread : public QThread
{
    Q_OBJECT
public:
    enum class Task : std::int32_t {
        Connect = 0,
        Disconnect = 1,
        PerformTransaction = 2,
    };
    using Stepper = libmodbus_cb::Stepper;

    explicit ModbusThread(QObject *parent = nullptr);
    ~ModbusThread() override;

    // The only hand-over that starts the thread.
    void createConnection(modbus::Settings settings, std::vector<Stepper> steppers);
    void closeConnection();
    // With `followUp`, armed at once as by setFollowUp().
    void performTransaction(modbus::Transaction &t, modbus::Transaction *followUp = nullptr);
    // Arms `next` to be performed right after `after`, without a new hand-over, if `after`
    // succeeds. Only while `after` is with the worker and not yet finished; false otherwise.
    // The worker marks `after` followedUp() when it goes on with `next`.
    bool setFollowUp(modbus::Transaction &after, modbus::Transaction &next);
    // Disarms the follow-up, if any; true when one was armed and not yet taken.
    bool dropFollowUp();

    // What the last Connect task applied; pending settings show only after it has run.
    Settings settings() const;
    std::vector<Stepper> steppers() const;

    // Every exchange and failed connection attempt, as the link-health counters and the
    // traffic monitor see them.
    ExchangeLog &exchangeLog() { return m_exchangeLog; }

    // The silence a serial-line request keeps after the previous frame: 3.5 character times of
    // the line's own format, at every baud rate.
    static std::chrono::microseconds lineSilence(const modbus::Settings &settings);

signals:
    void workFinished(modbus::ModbusThread::Task task, modbus::State state,
                      std::optional<quint8> slaveId);
    // In place of workFinished() when a transaction ended and the worker went on with its
    // follow-up: the client stays busy.
    void workContinued(modbus::State state, std::optional<quint8> slaveId);

protected:
    void run() override;

private:
    static void deleteClient(modbus_t *context);

    Error applySettings();
    Error createBackendConnection();
    // The serial port's modes after connecting: exclusive, low latency, RS-485, as asked.
    LineModes setUpLine();
    void closeBackendConnection();
    // Performs t; `next` is the follow-up the worker takes after it, if any.
    Error execTransaction(Transaction &t, Transaction *&next);
    Error performAttempts(Transaction &t);
    // Ends t's time with the worker: the armed follow-up, taken when t succeeded, else dropped.
    Transaction *finishAndTakeFollowUp(Transaction &t, bool succeeded);
    Error tryPerformTransaction(Transaction &t, std::chrono::microseconds &roundTrip);
    enum class Response { None, Words, Bytes }; // which of the transaction's vectors answers
    // One library call for the transaction's function code; -1 with errno on failure.
    int callLibrary(Transaction &t, Response &response);
    void waitForQuietLine();
    void recordExchange(const Transaction &t, const QByteArray &request, ErrNum errnum,
                        std::chrono::microseconds roundTrip);
    void recordConnectionFailure(ErrNum errnum);
    void setState(Status status, Error error, std::optional<std::uint8_t> slaveId);
    void keepLineSilence();

    State m_state;
    std::unique_ptr<modbus_t, void (*)(modbus_t *)> m_context{nullptr, &deleteClient};
    Settings m_appliedSettings;
    // The serial port held for the connection; worker thread only.
    std::unique_ptr<PortClaim> m_portClaim;
    std::vector<Stepper> m_appliedSteppers;
    Transaction *m_transaction = nullptr;
    // The transaction with the worker that is not finished yet, and the one armed to follow it.
    // Under their own lock: the task lock is held for a whole exchange. A standard mutex, whose
    // ordering ThreadSanitizer sees.
    std::mutex m_followUpMutex;
    Transaction *m_unfinished = nullptr;
    Transaction *m_followUp = nullptr;
    mutable QMutex m_settingsMutex;
    QMutex m_taskMutex;
    QWaitCondition m_taskCondition;
    bool m_stop = false;
    Settings m_pendingSettings;
    std::vector<Stepper> m_pendingSteppers;
    Task m_task = Task::Connect;
    // Set as run() returns and read after QThread::wait(): the join itself goes through Qt's
    // futex-based locks, which ThreadSanitizer cannot see; this repeats its ordering visibly.
    std::atomic<bool> m_runEnded{false};

    // Serial line only: the silence a request must keep after the previous frame, and when that
    // frame ended.
    std::chrono::microseconds m_lineSilence{0};
    std::optional<std::chrono::steady_clock::time_point> m_lastFrameEnd;
    // Serial line only: how long the line must stay quiet after a time-out (see
    // waitForQuietLine).
    std::chrono::microseconds m_quietPeriod{0};
    // TCP: the register calls go through the layer's own framing, which checks the MBAP header.
    bool m_tcp = false;

    ExchangeLog m_exchangeLog;
};

} // namespace modbus

Q_DECLARE_METATYPE(modbus::ModbusThread::Task)
