#pragma once
#include "device/calibration_adjust.h"
#include "device/eeprom.h"
#include "gui/service_report.h"

#include <QObject>

#include <array>
#include <optional>

namespace modbus {
class AsyncModbus;
} // namespace modbus
namespace device {
class Device;
} // namespace device

namespace gui {

class TrendHistory;

// Gathers what a service report shows: the link and the device as they are when the report is
// asked for, the calibration parameters as the store last reported them (heard from the
// collector's making on), and the trends of the last ten minutes; all of the device's present
// origin, nothing kept from an earlier one.
class ReportCollector : public QObject
{
    Q_OBJECT
public:
    ReportCollector(const modbus::AsyncModbus &client, const device::Device &device,
                    const TrendHistory &trends, QObject *parent = nullptr);

    ServiceReportData gather() const;
    // From now on the report holds the adjustment's last protocol of the session.
    void followAdjustment(const device::calibration::Adjustment &adjustment);

private:
    void handleCalibrationUpdate(device::eeprom::ParamAddress address, std::optional<double> value);

    const modbus::AsyncModbus &m_client;
    const device::Device &m_device;
    const TrendHistory &m_trends;
    std::array<std::optional<double>, device::eeprom::PARAM_COUNT> m_calibration{};
    QDateTime m_calibrationTime; // of the newest value
    std::optional<device::calibration::Protocol> m_adjustment;
    QString m_adjustmentPath;
    bool m_adjustmentOfEarlierDevice = false; // forgotten at a change of origin
};

} // namespace gui
