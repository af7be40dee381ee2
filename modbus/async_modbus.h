#pragma once
#include "modbus/core.h"
#include "modbus/link_statistics.h"
#include "modbus/modbus_thread.h"
#include "modbus/transaction.h"

#include <QList>
#include <QObject>

#include <optional>

class QTimer;

namespace modbus {

// The client every other part talks to. Lives in the GUI thread and never blocks it: it keeps
// the queue of transactions, remembers the one next step (the plan), hands the worker one task
// at a time and reconnects a lost connection every second.
//
//   plan          busy  timer    what it means
//   None          no    stopped  nothing with the worker; the next call decides
//   Transaction   no    stopped  waiting for a queued transaction, or for a connection
//   None          yes   stopped  a task is with the worker, nothing planned after it
//   Connect,      yes   stopped  a change of connection waits for the worker's task; new
//   Disconnect                   transactions are refused (finished(Cancelled)) meanwhile
//   Reconnect     yes   running  the connection was lost; the timer hands the worker a connect
//   Reconnect     yes   stopped  that connect is with the worker
//
// What moves between them:
//   createConnection(), closeConnection(): plan Connect or Disconnect, a waiting reconnect
//     dropped; carried out at once when not busy.
//   enqueueTransaction(): queued, and carried out at once when not busy; refused while settings
//     the worker refused wait for createConnection() to bring others.
//   doPlan(): None becomes Transaction; Connect, Disconnect and a Transaction with a connection
//     and a queued transaction go to the worker: plan None, busy.
//   handleWorkFinished(): busy no. A finished connect or disconnect, or settings the worker
//     refused, cancel the queue; a lost connection (connectingError()) starts Reconnect, refused
//     settings never do; otherwise the plan is carried out (after a connect, only a planned
//     Connect or Disconnect).
class AsyncModbus : public QObject
{
    Q_OBJECT
public:
    enum class Plan : std::int32_t {
        None = 0,
        Connect = 1,
        Reconnect = 2,
        Disconnect = 3,
        Transaction = 4,
    };

    // Why transactions are cancelled: the cause that the client is acting on at the moment.
    enum class CancelReason : std::int32_t {
        ConnectionChange = 0, // a connection with new settings, or none, was asked for
        Reconnect = 1,        // the connection failed and is being made anew
        SettingsRefused = 2,  // the library refused the settings or the slave address
        Paused = 3,           // the line is lent to a bus scan (see pause())
    };
    struct Cancellation
    {
        CancelReason reason = CancelReason::ConnectionChange;
        Error cause; // for Reconnect: the failure that lost the connection; for SettingsRefused:
                     // the refusal
    };

    explicit AsyncModbus(QObject *parent = nullptr);
    ~AsyncModbus() override;

    // Also ends a pause: the line is the client's again.
    void createConnection(modbus::Settings settings);
    // Must not be called before the first createConnection(): the worker is not running yet.
    void closeConnection();
    // Queues the transaction, or refuses it at once with finished(Cancelled) while a connect or
    // disconnect is planned. The transaction must outlive its finished() delivery.
    void enqueueTransaction(modbus::Transaction &transaction);
    // Arms `next` to be performed by the worker right after `after` if `after` succeeds, with no
    // round trip through this thread in between: a polling loop keeps the line busy while this
    // thread is. `next` then counts as handed over, and its finished() comes like any other;
    // `after` reports followedUp(). `after` must be the last one queued, or with the worker and
    // not finished, and no change of connection may be planned; false otherwise. Queueing
    // another transaction or asking for a connection change disarms it, so that they are not
    // held back.
    bool setFollowUp(modbus::Transaction &after, modbus::Transaction &next);
    // Disarms the follow-up; true when one was armed and the worker had not taken it.
    bool dropFollowUp();

    // Lends the line to someone else, a bus scan: the connection is closed, and every transaction
    // is refused (finished(Cancelled), CancelReason::Paused) until resume() or
    // createConnection(). paused() follows once the port or socket is free.
    void pause();
    // Connects again with the settings last asked for before pause().
    void resume();
    bool isPaused() const { return m_paused; }

    Settings settings() const;
    State state() const;
    // The link's health since the last connection that was asked for.
    LinkStatistics *linkStatistics() const { return m_linkStatistics; }
    // The reason for the cancellations being delivered now; valid in a slot of finished(), which
    // a cancellation calls directly.
    Cancellation cancellation() const;

    // True when errnum means the connection itself is lost, or cannot be had for now: any
    // system error over TCP; over a serial line an adapter or port that is gone, held by
    // another program or not permitted to this user.
    virtual bool connectingError(modbus::ErrNum errnum) const;

    static Settings defaultSettings();
    // The link's part of the "communication" group, through LinkSettings, its one owner.
    static Settings loadSettings();
    static void saveSettings(const modbus::Settings &settings);

signals:
    void stateUpdate(modbus::State state, std::optional<quint8> slaveId);
    // After pause(): nothing of this client holds the port or socket any more.
    void paused();
    // Once per connection asked for, after its first state: something about the link worth
    // telling that is no failure (a serial port that refused RS-485 mode), in the user's words.
    void notice(const QString &text);

private:
    void doPlan();
    void clearQueue();
    void reconnectLater(const modbus::Error &cause);
    void reconnect();
    void handleWorkFinished(modbus::ModbusThread::Task task, modbus::State state,
                            std::optional<quint8> slaveId);
    void handleWorkContinued(modbus::State state, std::optional<quint8> slaveId);
    void tellRefusedModes();

    ModbusThread *m_worker = nullptr;
    QList<Transaction *> m_queue;
    // A follow-up armed for the last queued transaction, handed to the worker with it.
    struct QueuedFollowUp
    {
        Transaction *after = nullptr;
        Transaction *next = nullptr;
    } m_queuedFollowUp;
    QTimer *m_reconnectTimer = nullptr;
    // Reads the worker's log; Qt deletes children in creation order, so nothing reads it after
    // the worker is gone.
    LinkStatistics *m_linkStatistics = nullptr;
    Plan m_plan = Plan::None;
    Cancellation m_cancellation;
    Settings m_plannedSettings;
    State m_state;
    bool m_busy = false;
    // The applied settings, or a slave address, were refused by the library: transactions are
    // refused until createConnection() brings other settings.
    bool m_settingsRefused = false;
    bool m_paused = false;
    // The last connection asked for, which resume() asks for again: the worker may not have
    // applied it yet.
    Settings m_askedSettings;
    bool m_connectedBefore = false; // whether there was a connection to resume
    // The notice about the serial port's refused modes has been given for these settings.
    bool m_modesTold = false;
};

} // namespace modbus

Q_DECLARE_METATYPE(modbus::AsyncModbus::Cancellation)
