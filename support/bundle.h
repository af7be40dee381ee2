#pragma once
#include "modbus/link_statistics.h"
#include "modbus/serial_ports.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace support {

// What a support bundle holds beyond what it reads itself (the settings file, the backup
// folder, the serial ports). Nothing in it leaves the machine unless the user sends the file.
struct BundleInput
{
    QDateTime now;
    QString settingsFile; // the settings file in use, copied whole
    QString backupFolder; // where calibration backups go: only the newest one's name is told
    QString byIdDir = QString::fromLatin1(modbus::SERIAL_BY_ID_DIR);
    QString serialPort; // the port the settings name, even when the connection is TCP
    QString connection; // "RTU /dev/ttyUSB0", as the port button names it
    QString state;      // the last connection state in words; empty without a client
    // The link's figures since connecting; none where no connection was made (rvt52-cli).
    std::optional<modbus::LinkHealth> health;
    // The captured exchanges as tab-separated rows under a header row, the newest last; none
    // when the traffic monitor never captured any.
    std::optional<QByteArray> traffic;
    std::vector<QString> logLines;
};

class Bundle
{
public:
    // The newest exchanges a bundle keeps of the traffic monitor's rows.
    static constexpr int TRAFFIC_ROWS = 2000;

    // The files of a bundle, in the order they go in: a name inside the bundle's folder and its
    // content.
    static std::vector<std::pair<QString, QByteArray>> files(const BundleInput &input);
    // The .zip archive, every file under one folder named like the archive.
    static QByteArray archive(const BundleInput &input);
    // "rvt52-diagnostics-20260506-070809.zip"
    static QString fileName(const QDateTime &now);
    // The last `count` lines of tab-separated rows, with the header row kept.
    static QByteArray lastRows(const QByteArray &table, int count);
};

} // namespace support
