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
#include <optional>
#include <vector>

// libmodbus's opaque context, declared as the library does so its header stays out of ours.
typedef struct _modbus modbus_t;

namespace modbus {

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
    void performTransaction(modbus::Transaction &t);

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

protected:
    void run() override;

private:
    static void deleteClient(modbus_t *context);

    Error applySettings();
    Error createBackendConnection();
    void closeBackendConnection();
    Error execTransaction(Transaction &t);
    Error performAttempts(Transaction &t);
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
    std::vector<Stepper> m_appliedSteppers;
    Transaction *m_transaction = nullptr;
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
