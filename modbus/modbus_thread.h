#pragma once
#include "modbus/core.h"
#include "modbus/custom.h"
#include "modbus/exchange_log.h"

#include <QMetaType>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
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
// workFinished() before the next: the task is a single slot. The worker leaves each result in a
// mailbox; the thread that made this object takes it from there and emits workFinished() (or
// workContinued()) and the transaction's finished() itself. Every hand-over in both directions
// goes through one standard mutex, whose ordering ThreadSanitizer sees: Qt 5's own locks it
// cannot see, so a queued signal's hand-over would look to it like a race.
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
    // In the thread that made the worker, after the transaction's finished() for a transaction.
    void workFinished(modbus::ModbusThread::Task task, modbus::State state,
                      std::optional<quint8> slaveId);
    // In place of workFinished() when a transaction ended and the worker went on with its
    // follow-up: the client stays busy.
    void workContinued(modbus::State state, std::optional<quint8> slaveId);

protected:
    void run() override;

    // A plain event posted to this object says that results wait in the mailbox: nothing of it
    // but its type is read in this thread before the mailbox's lock is taken.
    bool event(QEvent *event) override;

private:
    // The thread that made the worker: takes the results from the mailbox, one step at a time,
    // a finished transaction's issuer first, then the client.
    void handleResults();
    void watchNestedLoops();
    void handleAboutToBlock();

    // What the worker hands back after a task, or after each transaction of a chain of
    // follow-ups.
    struct Result
    {
        Task task = Task::Connect;
        State state;
        std::optional<quint8> slaveId;
        Transaction *transaction = nullptr; // finished, until its issuer has heard
        bool continued = false;             // the worker went on with the follow-up
    };

    // The deleter of the libmodbus context (the library's "client" of one connection): releases
    // the steppers set on it and frees it. Closing is left to the owner, which must do it first.
    static void deleteClient(modbus_t *context);

    // Worker thread.
    void performTask(Task task, Transaction *transaction);
    // t, then each follow-up the issuer arms while the one before is on the line.
    void performTransactions(Transaction *t);
    void handBack(Result result);
    // Either thread, under the task lock.
    void postDelivery();
    // The thread that made the worker.
    void deliver(const Result &step);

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
    // Late answers: those the TCP layer skipped in the last attempt, and one still unread on a
    // connection about to close.
    void recordSkippedAnswers();
    void noteAnswerLeftBehind();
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
    mutable std::mutex m_settingsMutex;
    // The task slot and the mailbox. The worker waits for m_taskPending, not for a wake alone:
    // a condition variable may wake without one.
    std::mutex m_taskMutex;
    std::condition_variable m_taskCondition;
    bool m_taskPending = false;
    bool m_stop = false;
    Settings m_pendingSettings;
    std::vector<Stepper> m_pendingSteppers;
    Task m_task = Task::Connect;
    std::deque<Result> m_results;
    bool m_deliveryPosted = false; // a handleResults() call is posted and has not started
    // The thread that made the worker, alone: steps being delivered, nested in one another by
    // dialogs' event loops; whether their loops are watched.
    int m_delivering = 0;
    bool m_watchingLoops = false;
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
    // When the last attempt's request went out, if that attempt timed out: bytes that arrive
    // before the next attempt are its answer, come too late.
    std::optional<std::chrono::steady_clock::time_point> m_timedOutRequest;

    ExchangeLog m_exchangeLog;
};

} // namespace modbus

Q_DECLARE_METATYPE(modbus::ModbusThread::Task)
