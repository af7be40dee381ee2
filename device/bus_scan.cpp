#include "device/bus_scan.h"

#include <QMetaObject>

namespace device {

// Hands each report over to the object's thread as a queued call: a report that arrives after
// the object is gone is dropped with it.
class BusScan::Relay : public scan::Observer
{
public:
    explicit Relay(BusScan *scan) : m_scan(scan) {}

    void progressed(const scan::Progress &progress) override
    {
        post([progress](BusScan *s) { emit s->progressed(progress); });
    }
    void found(const scan::Finding &finding) override
    {
        post([finding](BusScan *s) { emit s->found(finding); });
    }
    void dubiousFound(const scan::Dubious &dubious) override
    {
        post([dubious](BusScan *s) { emit s->dubiousFound(dubious); });
    }
    void finish(const scan::Summary &summary)
    {
        post([summary](BusScan *s) {
            s->m_running = false;
            emit s->finished(summary);
        });
    }

private:
    template <typename Call> void post(Call call)
    {
        BusScan *scan = m_scan;
        QMetaObject::invokeMethod(
            scan, [scan, call] { call(scan); }, Qt::QueuedConnection);
    }

    BusScan *m_scan;
};

BusScan::BusScan(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<device::scan::Progress>("device::scan::Progress");
    qRegisterMetaType<device::scan::Finding>("device::scan::Finding");
    qRegisterMetaType<device::scan::Dubious>("device::scan::Dubious");
    qRegisterMetaType<device::scan::Summary>("device::scan::Summary");
}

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
        Relay relay(this);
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

} // namespace device
