#include "device/scan_session.h"

#include "device/device.h"
#include "modbus/async_modbus.h"

#include <utility>

namespace device {

modbus::LinkSettings linkOf(const scan::Finding &finding, const modbus::Settings &base)
{
    modbus::LinkSettings link;
    link.link = base;
    if (finding.line) {
        link.link.connectionType = modbus::ConnectionType::Rtu;
        link.link.baud = finding.line->baud;
        link.link.parity = finding.line->parity;
        link.link.dataBits = 8;
        link.link.stopBits = finding.line->stopBits;
    }
    link.slaveId = finding.address;
    return link;
}

ScanSession::ScanSession(modbus::AsyncModbus &client, Device &device, QObject *parent)
    : QObject(parent), m_client(client), m_device(device)
{
    connect(&m_client, &modbus::AsyncModbus::paused, this, &ScanSession::handleClientPaused);
    connect(&m_scan, &BusScan::finished, this, &ScanSession::handleScanFinished);
}

ScanSession::~ScanSession()
{
    if (!m_running)
        return;
    // The scan's own finish will not be delivered any more: the line goes back here, once the
    // scan has let go of it.
    m_scan.stop();
    if (m_client.isPaused())
        m_client.resume();
}

bool ScanSession::start(const scan::Request &request)
{
    if (m_running)
        return false;
    m_running = true;
    m_chosen.reset();
    m_waiting = request;
    m_lastRequest = request;
    m_client.pause();
    return true;
}

void ScanSession::handleClientPaused()
{
    if (!m_waiting)
        return;
    const scan::Request request = *m_waiting;
    m_waiting.reset();
    if (m_chosen) {
        // Chosen before the scan even began: nothing to scan for.
        scan::Summary nothing;
        nothing.end = scan::Summary::End::Cancelled;
        handleScanFinished(nothing);
        return;
    }
    m_scan.start(request);
    emit started();
}

void ScanSession::cancel()
{
    m_scan.cancel();
}

void ScanSession::connectTo(const scan::Finding &finding)
{
    if (!m_lastRequest)
        return;
    m_chosen = linkOf(finding, m_lastRequest->link);
    // While the scan runs its end takes the choice, in place of the previous connection.
    if (m_running) {
        m_scan.cancel();
        return;
    }
    useLink(m_client, m_device, *std::exchange(m_chosen, std::nullopt));
}

void ScanSession::handleScanFinished(const scan::Summary &summary)
{
    m_running = false;
    if (m_chosen)
        useLink(m_client, m_device, *std::exchange(m_chosen, std::nullopt));
    else
        m_client.resume();
    emit finished(summary);
}

} // namespace device
