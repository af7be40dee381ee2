/*
 * Gathers what a service report shows. Most of it is read from the client, the device and the
 * trends at the moment gather() is called; calibration values and the last adjustment arrive by
 * signals and are kept here until then. Both belong to one device, so a change of the device's
 * origin drops them.
 */
#include "gui/report_collector.h"

#include "app/version.h"
#include "device/device.h"
#include "device/main_data.h"
#include "gui/trend_charts.h"
#include "gui/trend_history.h"
#include "modbus/async_modbus.h"

#include <utility>

namespace gui {

namespace {
constexpr std::int64_t REPORT_TRENDS_MS = 10 * 60 * 1000;
// As wide as the text of an A4 page with its margins, so the PDF shows it whole.
const QSize REPORT_TRENDS_SIZE(600, 690);
} // namespace

ReportCollector::ReportCollector(const modbus::AsyncModbus &client, const device::Device &device,
                                 const TrendHistory &trends, QObject *parent)
    : QObject(parent), m_client(client), m_device(device), m_trends(trends)
{
    connect(device.eeprom(), &device::eeprom::Eeprom::updated, this,
            &ReportCollector::handleCalibrationUpdate);
    // The values read and the calibration made are another device's now.
    connect(&device, &device::Device::originChanged, this, [this] {
        m_calibration.fill(std::nullopt);
        m_calibrationTime = QDateTime();
        // exchange() empties the adjustment and tells whether there was one, so the flag is raised
        // only when a result was really dropped. It stays raised over further changes of device
        // until another adjustment ends.
        if (std::exchange(m_adjustment, std::nullopt))
            m_adjustmentOfEarlierDevice = true;
        m_adjustmentPath.clear();
    });
}

ServiceReportData ReportCollector::gather() const
{
    ServiceReportData data;
    data.time = QDateTime::currentDateTime();
    data.version = QString::fromLatin1(app::VERSION);
    data.connection = modbus::connectionStr(m_client.settings());
    data.slaveId = m_device.slaveId();
    data.origin = m_device.origin().text();
    data.block = m_device.mainData()->block();
    data.blockTime = QDateTime::fromMSecsSinceEpoch(m_device.mainData()->blockTimeMs());
    data.calibration = m_calibration;
    data.calibrationTime = m_calibrationTime;
    data.adjustment = m_adjustment;
    data.adjustmentPath = m_adjustmentPath;
    data.adjustmentOfEarlierDevice = m_adjustmentOfEarlierDevice;
    data.link = m_client.linkStatistics()->health();
    if (!m_trends.isEmpty()) {
        // The picture ends at the report's own time and reaches ten minutes back, while trendsTime
        // below is that of the last sample, which may be older.
        const std::int64_t now = data.time.toMSecsSinceEpoch();
        data.trends =
            TrendCharts::picture(m_trends, now - REPORT_TRENDS_MS, now, REPORT_TRENDS_SIZE);
        data.trendsTime = QDateTime::fromMSecsSinceEpoch(m_trends.lastMs());
    }
    return data;
}

// To be called for an adjustment before it ends, as the result is taken from its ended signal. The
// protocol and its path are copied, so the report does not need the adjustment afterwards.
void ReportCollector::followAdjustment(const device::calibration::Adjustment &adjustment)
{
    connect(&adjustment, &device::calibration::Adjustment::ended, this,
            [this, &adjustment](const device::calibration::Protocol &protocol) {
                m_adjustment = protocol;
                m_adjustmentPath = adjustment.protocolPath();
                // The new result belongs to the present device and replaces the one the flag spoke
                // of.
                m_adjustmentOfEarlierDevice = false;
            });
}

void ReportCollector::handleCalibrationUpdate(device::eeprom::ParamAddress address,
                                              std::optional<double> value)
{
    // Unsigned, so an address below FIRST_ADDRESS wraps round to a huge index, and the one
    // comparison turns away addresses on either side of the table.
    const std::size_t index = std::size_t(address) - device::eeprom::FIRST_ADDRESS;
    if (index >= m_calibration.size())
        return;
    m_calibration[index] = value;
    // An update without a value clears its entry but leaves the time, which remains that of the
    // last value received.
    if (value)
        m_calibrationTime = QDateTime::currentDateTime();
}

} // namespace gui
