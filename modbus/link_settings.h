#pragma once
#include "modbus/core.h"

#include <cstdint>

namespace modbus {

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
};

} // namespace modbus
