#pragma once
#include "device/bus_scan.h"
#include "modbus/link_settings.h"

#include <QObject>

#include <optional>

namespace modbus {
class AsyncModbus;
} // namespace modbus

namespace device {

class Device;

// The link settings that reach a device found: the scan's transport, port or host, the line it
// answered at and its address, the rest (time-out, attempts, poll period) as `base` has them.
modbus::LinkSettings linkOf(const scan::Finding &finding, const modbus::Settings &base);

// A bus scan that has the line to itself: the client is paused for it (the polling loop and the
// calibration requests with it), and afterwards the previous connection comes back, unless the
// user chose a device that was found.
class ScanSession : public QObject
{
    Q_OBJECT
public:
    ScanSession(modbus::AsyncModbus &client, Device &device, QObject *parent = nullptr);
    // A scan still running is cancelled, and the previous connection restored.
    ~ScanSession() override;

    // Pauses the client, then scans; false while a scan runs.
    bool start(const device::scan::Request &request);
    // The scan ends within one probe's time-out; the previous connection comes back.
    void cancel();
    bool isRunning() const { return m_running; }
    // Connects to a device found, with its link saved as the program's own. A scan still running
    // is cancelled first, and the previous connection is not restored.
    void connectTo(const device::scan::Finding &finding);

    BusScan &busScan() { return m_scan; }

signals:
    // The client has let go of the line; the scan begins.
    void started();
    // The scan has ended and the connection is back (the previous one, or the device chosen).
    void finished(device::scan::Summary summary);

private:
    void handleClientPaused();
    void handleScanFinished(const device::scan::Summary &summary);

    modbus::AsyncModbus &m_client;
    Device &m_device;
    BusScan m_scan;
    std::optional<scan::Request> m_waiting;     // for the client to let go
    std::optional<scan::Request> m_lastRequest; // what the findings' links are made of
    std::optional<modbus::LinkSettings> m_chosen;
    bool m_running = false;
};

} // namespace device
