#pragma once
#include "device/calibration_protocol.h"
#include "device/eeprom.h"
#include "device/main_data.h"
#include "modbus/link_statistics.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QImage>
#include <QString>

#include <array>
#include <optional>

namespace gui {

// What a service report shows, gathered when the user asks for it.
struct ServiceReportData
{
    // What the engineer writes on the report; empty ones are left out.
    QString site;
    QString serialNumber; // the device's, as on its plate
    QString engineer;
    QDateTime time;
    QString version;    // of this program
    QString connection; // "TCP host:port" or "RTU port"
    int slaveId = 0;
    // Where every section's data come from: "TCP 192.168.0.10:502, адрес 1". Each section holds
    // nothing of an earlier connection or address.
    QString origin;
    device::main_data::Block block; // the last good block; empty before the first
    QDateTime blockTime;            // when the block came
    // Indexed from the first calibration parameter on; empty: not known.
    std::array<std::optional<double>, device::eeprom::PARAM_COUNT> calibration{};
    QDateTime calibrationTime;              // when the newest of them came
    std::optional<modbus::LinkHealth> link; // the link's figures since the connection
    QImage trends;        // the charts of the last ten minutes; null without trend data
    QDateTime trendsTime; // of their newest sample
    // The session's last calibration against a reference, and where its protocol was saved.
    std::optional<device::calibration::Protocol> adjustment;
    QString adjustmentPath;
    // One was made in the session, but of a device at another connection or address: none of
    // its numbers is this device's.
    bool adjustmentOfEarlierDevice = false;
};

// The service report as one HTML document, saved as such or printed to PDF.
class ServiceReport
{
    Q_DECLARE_TR_FUNCTIONS(gui::ServiceReport)
public:
    enum class Format { Pdf, Html };

    // The document; the trend picture, when there is one, is the image `imageSource`.
    static QString html(const ServiceReportData &data, const QString &imageSource);
    // "Сервисный отчёт RVT-5-2", with the site when there is one: the document's title.
    static QString title(const ServiceReportData &data);
    // The format a file name asks for by its suffix; none for another suffix.
    static std::optional<Format> formatOf(const QString &path);
    // Saved as every file is (support::FileSave): whole or not at all. False, with the reason in
    // `error`, when the file could not be written; an earlier file of the name then stays.
    static bool save(const ServiceReportData &data, const QString &path, Format format,
                     QString *error);

private:
    static QString headerSection(const ServiceReportData &data);
    // "получено 14:03:12 с TCP 192.168.0.10:502, адрес 1", the date too when not the report's.
    static QString received(const ServiceReportData &data, const QDateTime &time);
    static QString identitySection(const ServiceReportData &data);
    static QString valuesSection(const ServiceReportData &data);
    static QString signalsSection(const ServiceReportData &data);
    static QString calibrationSection(const ServiceReportData &data);
    static QString adjustmentSection(const ServiceReportData &data);
    static QString linkSection(const ServiceReportData &data);
    static QString trendsSection(const ServiceReportData &data, const QString &imageSource);
    static std::optional<QByteArray> pdf(const ServiceReportData &data, QString *error);
    static bool savePdf(const ServiceReportData &data, const QString &path, QString *error);
    static bool saveHtml(const ServiceReportData &data, const QString &path, QString *error);
};

} // namespace gui
