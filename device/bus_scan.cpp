#include "device/bus_scan.h"

#include "support/wake_up.h"

#include <QPointer>

#include <utility>

namespace device {

namespace {

QEvent::Type reportsEventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

} // namespace

// The engine's observer on the scan's thread: every report goes to the mailbox.
class BusScan::Relay : public scan::Observer
{
public:
    explicit Relay(BusScan &scan) : m_scan(scan) {}

    void progressed(const scan::Progress &progress) override { m_scan.post(progress); }
    void found(const scan::Finding &finding) override { m_scan.post(finding); }
    void dubiousFound(const scan::Dubious &dubious) override { m_scan.post(dubious); }
    void finish(const scan::Summary &summary) { m_scan.post(summary); }

private:
    BusScan &m_scan;
};

BusScan::BusScan(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<device::scan::Progress>("device::scan::Progress");
    qRegisterMetaType<device::scan::Finding>("device::scan::Finding");
    qRegisterMetaType<device::scan::Dubious>("device::scan::Dubious");
    qRegisterMetaType<device::scan::Summary>("device::scan::Summary");
}

// Reports still in the mailbox go with it, as a wake-up still queued goes with the object.
BusScan::~BusScan()
{
    stop();
}

void BusScan::stop()
{
    cancel();
    join();
}

bool BusScan::start(const scan::Request &request)
{
    if (m_running)
        return false;
    join(); // the previous scan has reported its end: its thread is ending, if not ended
    m_cancelled = false;
    m_running = true;
    m_thread = std::thread([this, request] {
        Relay relay(*this);
        const scan::Summary summary = scan::run(request, relay, m_cancelled);
        relay.finish(summary);
    });
    return true;
}

void BusScan::cancel()
{
    m_cancelled = true;
}

void BusScan::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void BusScan::post(Report report)
{
    const std::lock_guard<std::mutex> lock(m_mailboxMutex);
    m_mailbox.push_back(std::move(report));
    // One wake-up for every batch: a line scanned at full speed leaves a report per probe.
    if (!std::exchange(m_wakeUpPosted, true))
        support::postWakeUp(this, reportsEventType());
}

bool BusScan::event(QEvent *event)
{
    if (event->type() != reportsEventType())
        return QObject::event(event);
    deliverReports();
    return true;
}

// The reports that wait when the call begins, one at a time, so that a slot that opens a dialog
// leaves the rest to the dialog's own loop in their order. Those that come meanwhile have a
// wake-up of their own, after what else waits in the queue: a fast scan does not keep the
// thread from its paints and input.
void BusScan::deliverReports()
{
    std::size_t due = 0;
    {
        const std::lock_guard<std::mutex> lock(m_mailboxMutex);
        m_wakeUpPosted = false;
        due = m_mailbox.size();
    }
    const QPointer<BusScan> alive(this);
    for (; due > 0; --due) {
        Report report;
        {
            const std::lock_guard<std::mutex> lock(m_mailboxMutex);
            if (m_mailbox.empty())
                return; // a nested loop delivered them
            report = std::move(m_mailbox.front());
            m_mailbox.pop_front();
        }
        deliver(report);
        if (!alive)
            return; // a slot deleted the scan
    }
}

void BusScan::deliver(const Report &report)
{
    if (const auto *progress = std::get_if<scan::Progress>(&report)) {
        emit progressed(*progress);
    } else if (const auto *finding = std::get_if<scan::Finding>(&report)) {
        emit found(*finding);
    } else if (const auto *dubious = std::get_if<scan::Dubious>(&report)) {
        emit dubiousFound(*dubious);
    } else {
        m_running = false;
        emit finished(std::get<scan::Summary>(report));
    }
}

} // namespace device
