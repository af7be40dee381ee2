/*
 * Pairs the toolkit's serial ports with the links udev keeps, and turns stored settings back into
 * paths. serialPorts() resolves each listed node and each link from stableNames() to a canonical
 * path and joins those that meet; portChoice() makes a list entry of the result. In the other
 * direction serialDevice() leaves links alone, while portDevice() and namesPort() follow them to
 * compare nodes. Nothing is cached, so an answer holds only for the moment of the call.
 */
#include "modbus/serial_ports.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace modbus {

namespace {

QString ownerName(uid_t uid)
{
    std::vector<char> buffer(4096);
    passwd entry{};
    passwd *found = nullptr;
    // A user without an entry gives 0 with a null result, so both are tested. The name points into
    // the buffer and is copied before that goes.
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

QString groupName(gid_t gid)
{
    std::vector<char> buffer(16384); // a group lists its members: larger than a user's entry
    group entry{};
    group *found = nullptr;
    if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(gid);
}

QString description(const QSerialPortInfo &info)
{
    QString about = info.description();
    // With a maker but no description, " (FTDI)" is trimmed to "(FTDI)".
    if (!info.manufacturer().isEmpty())
        about = QStringLiteral("%1 (%2)").arg(about, info.manufacturer()).trimmed();
    return about;
}

} // namespace

std::vector<std::pair<QString, QString>> stableNames(const QString &byIdDir)
{
    std::vector<std::pair<QString, QString>> names;
    const QDir dir(byIdDir);
    // System is needed because a device node is not a regular file; it also lets in broken links,
    // which the loop drops.
    const QFileInfoList links =
        dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &link : links) {
        const QString node = link.canonicalFilePath(); // empty for a link that leads nowhere
        if (link.isSymLink() && !node.isEmpty())
            names.emplace_back(link.absoluteFilePath(), node);
    }
    return names;
}

std::vector<SerialPort> serialPorts(const QString &byIdDir)
{
    const auto names = stableNames(byIdDir);
    std::vector<SerialPort> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        SerialPort port{info.systemLocation(), QString(), description(info), info.portName()};
        const QString node = QFileInfo(port.location).canonicalFilePath();
        // The names come sorted, so of two links to one node the first by name wins. An empty node
        // matches nothing, as stableNames() returns no empty target.
        for (const auto &[name, target] : names) {
            if (target == node) {
                port.stableName = name;
                break;
            }
        }
        ports.push_back(port);
    }
    return ports;
}

PortChoice portChoice(const SerialPort &port)
{
#ifdef Q_OS_LINUX
    const QString location = port.location; // the library opens paths here
#else
    const QString location = port.name;
#endif
    QStringList parts{location};
    if (!port.description.isEmpty())
        parts << port.description;
    if (!port.stableName.isEmpty())
        parts << port.stableName;
    return {parts.join(QStringLiteral(" — ")),
            port.stableName.isEmpty() ? location : port.stableName};
}

bool namesPort(const QString &setting, const SerialPort &port)
{
    if (setting.isEmpty())
        return false;
    if (setting == port.location || setting == port.name
        || (!port.stableName.isEmpty() && setting == port.stableName))
        return true;
    // A port whose node is gone can match by its text above only.
    const QString node = QFileInfo(port.location).canonicalFilePath();
    return !node.isEmpty() && portDevice(setting) == node;
}

QByteArray serialDevice(const std::string &setting)
{
    QByteArray device = QByteArray::fromStdString(setting);
#ifdef Q_OS_LINUX
    // A short name ("ttyUSB0"), as earlier versions stored and a user may type; the library
    // opens paths.
    if (!device.isEmpty() && !device.contains('/'))
        device.prepend("/dev/");
#endif
    return device;
}

QString portDevice(const QString &setting)
{
    QString path = setting;
    // The port list of earlier versions offered short names ("ttyUSB0").
    if (!path.isEmpty() && !path.contains(QLatin1Char('/')))
        path.prepend(QStringLiteral("/dev/"));
    const QString node = QFileInfo(path).canonicalFilePath();
    // "COM3" is looked up as "/dev/COM3"; when that does not exist, the setting comes back without
    // the prefix.
    return node.isEmpty() ? setting : node;
}

bool NodeAccess::groupMayUse() const
{
    // Both bits must be set: 0660 passes, 0640 does not.
    return (mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
}

NodeAccess nodeAccess(const QString &path)
{
    NodeAccess access;
    struct stat node
    {
    };
    // stat follows links, so a stable name reports its node's rights, not the link's.
    if (::stat(QFile::encodeName(path).constData(), &node) != 0)
        return access;
    access.exists = true;
    access.owner = ownerName(node.st_uid);
    access.group = groupName(node.st_gid);
    access.gid = node.st_gid;
    // Drops the file type: 020660 of a character device becomes 0660.
    access.mode = node.st_mode & 07777;
    return access;
}

} // namespace modbus
