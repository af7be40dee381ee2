#pragma once
#include "device/scan_engine.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <thread>

namespace device {

// A bus scan on a thread of its own, its reports delivered in the thread of this object: the
// window and the command-line tool listen to the same signals. One scan at a time.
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

private:
    class Relay;
    void join();

    std::thread m_thread;
    std::atomic<bool> m_cancelled{false};
    bool m_running = false;
};

} // namespace device
