#pragma once
#include "modbus/core.h"

#include <QString>

#include <cstdint>
#include <optional>

class QSettings;

namespace modbus {

// A stored whole number within `range`; `fallback` for a key that is missing, no number or out of
// its range (the file was edited by hand). `settings` stands in the key's group.
std::int32_t storedNumber(const QSettings &settings, const QString &key, std::int32_t fallback,
                          SettingRange range);

// The "communication" group of the settings file, the one home of its keys: the link the client
// opens and the slave address the device talks to.
struct LinkSettings
{
    static constexpr std::uint8_t DEFAULT_SLAVE_ID = 1;

    Settings link;
    std::uint8_t slaveId = DEFAULT_SLAVE_ID;

    // The stored settings over the client's defaults. A key that is missing, no number or out of
    // its range (the file was edited by hand) is no setting: the default holds.
    static LinkSettings load();
    // Both parts, as the settings dialog applies them; false when the file was not written.
    bool save() const;
    // One part alone; the other part's keys stay as they are.
    static bool saveLink(const Settings &link);
    static bool saveSlaveId(std::uint8_t slaveId);

    // The same keys in a group of someone else's, such as a connection profile; `settings`
    // stands in that group. Stricter than load(): the keys that say where the link goes (the
    // transport, the host and port or the serial port and its line, the slave address) must be
    // there and usable, or nothing is read and `badKey` names the first that is not; the others
    // keep their defaults as in load(). A default would lead to another device without a word.
    static std::optional<LinkSettings> read(const QSettings &settings, QString *badKey);
    void write(QSettings &settings) const;
};

} // namespace modbus
