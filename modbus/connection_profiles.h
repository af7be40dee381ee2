#pragma once
#include "modbus/link_settings.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace modbus {

// A connection a service engineer comes back to: a name, the link with its slave address, and
// a note of their own ("шкаф 3, за щитом").
struct ConnectionProfile
{
    QString name;
    LinkSettings link;
    QString note;
};

// The connection as a line of text: "RTU /dev/ttyUSB0, 115200 8E1, адрес 3",
// "TCP 10.0.0.7:502, адрес 1".
QString linkText(const LinkSettings &link);
// The same device at the same place: transport, host and port or serial port with its line, and
// the slave address.
bool sameConnection(const LinkSettings &a, const LinkSettings &b);

// The named profiles ("profiles" group of the settings file, an array of the link's own keys
// with "name" and "note") and the last connections used ("recent_connections").
class ConnectionProfiles
{
    Q_DECLARE_TR_FUNCTIONS(modbus::ConnectionProfiles)
public:
    static constexpr int RECENT_COUNT = 8;

    struct Loaded
    {
        std::vector<ConnectionProfile> profiles;
        // One line per profile left out: what could not be read in it.
        QStringList warnings;
        QStringList skippedNames; // beside warnings; empty for a profile without a name
    };
    // A profile that cannot be read (no name, a name taken already, a key of its link missing
    // or unusable) is left out with a warning, and the others stay usable.
    static Loaded load();
    // All of them, in this order, and after them those that load() leaves out, untouched; false
    // when the file was not written.
    static bool save(const std::vector<ConnectionProfile> &profiles);
    // The profile of this name; none, with the reason, when it is not there or cannot be read.
    static std::optional<ConnectionProfile> find(const QString &name, QString *problem);

    // Newest first; entries that cannot be read are left out.
    static std::vector<LinkSettings> recent();
    // `link` goes first, the same connection further down goes, at most RECENT_COUNT stay.
    static bool noteUsed(const LinkSettings &link);
};

} // namespace modbus
