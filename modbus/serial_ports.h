#pragma once
#include <QByteArray>
#include <QString>

#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace modbus {

// Where udev keeps the stable names of serial adapters: each names the adapter's maker, model
// and serial number, so it still finds the adapter when it comes back as another ttyUSB.
inline constexpr char SERIAL_BY_ID_DIR[] = "/dev/serial/by-id";

// One serial port as the port list and the support bundle show it.
struct SerialPort
{
    QString location;    // the device node the toolkit lists: "/dev/ttyUSB0"
    QString stableName;  // "/dev/serial/by-id/usb-FTDI_…-if00-port0"; empty when it has none
    QString description; // the toolkit's description and maker: "USB-RS485 (FTDI)"
    QString name;        // the toolkit's short name: "ttyUSB0", "COM3"
};

// The system's serial ports, each with its stable name where it has one.
std::vector<SerialPort> serialPorts(const QString &byIdDir = QString::fromLatin1(SERIAL_BY_ID_DIR));

// The stable names in byIdDir, each with the device node it leads to now, sorted by name.
std::vector<std::pair<QString, QString>>
stableNames(const QString &byIdDir = QString::fromLatin1(SERIAL_BY_ID_DIR));

// One entry of the port list: what it shows, and what choosing it stores. The stable name is
// stored where there is one, so that the setting still finds the adapter when it comes back
// as another ttyUSB.
struct PortChoice
{
    QString text; // "/dev/ttyUSB0 — USB-RS485 (FTDI) — /dev/serial/by-id/usb-FTDI_…"
    QString setting;
};
PortChoice portChoice(const SerialPort &port);
// Whether a stored port setting names this port: by its node, its short name (earlier versions
// stored "ttyUSB0"), its stable name, or any other link that leads to its node now.
bool namesPort(const QString &setting, const SerialPort &port);

// The path the library opens for a port setting: a short name ("ttyUSB0") under /dev, anything
// else as it is, links not followed.
QByteArray serialDevice(const std::string &setting);

// The device node a port setting leads to now: a stable name (or any other link) followed to
// its node, a short name ("ttyUSB0") under /dev. The setting itself when nothing is there.
QString portDevice(const QString &setting);

// Who may open a device node, read from the node itself: the group differs between systems
// (dialout on Debian, uucp on others).
struct NodeAccess
{
    bool exists = false;
    QString owner; // a name, or the number when the system has no name for it
    QString group;
    gid_t gid = 0;
    mode_t mode = 0; // the permission bits
    // Whether the group may read and write: then joining it is the way in.
    bool groupMayUse() const;
};
NodeAccess nodeAccess(const QString &path);

} // namespace modbus
