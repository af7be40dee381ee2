#pragma once
#include "device/scan_engine.h"

#include <QObject>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>

namespace device {

// A bus scan on a thread of its own, its reports delivered in the thread of this object: the
// window and the command-line tool listen to the same signals. One scan at a time.
//
// The scan's thread leaves each report in a mailbox under a standard mutex and wakes this
// object's thread with a plain event, which takes the reports out and emits them in the order
// they came. Reports carry strings and vectors made on the scan's thread: handed over through
// Qt's queue alone, which ThreadSanitizer cannot see, every one of them would look raced.
class BusScan : public QObject
{
    Q_OBJECT
public:
    explicit BusScan(QObject *parent = nullptr);
    // Cancels a scan still running and waits for it: within one probe's time-out.
    ~BusScan() override;

    // False while a scan runs.
    bool start(const device::scan::Request &request);
    // The scan ends within one probe's time-out, with finished() as always.
    void cancel();
    // Cancels and waits for the scan's thread to let go of the line; its finished() is then
    // still to come.
    void stop();
    bool isRunning() const { return m_running; }

signals:
    void progressed(device::scan::Progress progress);
    void found(device::scan::Finding finding);
    void dubiousFound(device::scan::Dubious dubious);
    // The last report of every scan that started.
    void finished(device::scan::Summary summary);

protected:
    // The wake-up event: nothing of it but its type is read before the mailbox's lock is taken.
    bool event(QEvent *event) override;

private:
    class Relay;
    using Report = std::variant<scan::Progress, scan::Finding, scan::Dubious, scan::Summary>;

    void join();
    // The scan's thread.
    void post(Report report);
    // This object's thread.
    void deliverReports();
    void deliver(const Report &report);

    std::mutex m_mailboxMutex;
    std::deque<Report> m_mailbox;
    bool m_wakeUpPosted = false; // a deliverReports() call is on its way and has not started
    std::atomic<bool> m_cancelled{false};
    bool m_running = false;
    std::thread m_thread; // last: started once the members it uses exist
};

} // namespace device
