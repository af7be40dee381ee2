#pragma once
#include "tools/simulator/responder.h"

#include <cstdint>
#include <map>
#include <memory>

namespace sim {

// Who answers at which slave address of the line or unit id of the TCP port: one device or
// several, each with registers, relays and calibration memory of its own.
class Bus
{
public:
    // Takes the responder over; an address already taken keeps its first one (false).
    bool add(std::uint8_t address, std::unique_ptr<Responder> responder);
    // Null when nothing answers there.
    Responder *at(std::uint8_t address) const;
    // The lowest address with a responder; null when the bus is empty.
    Responder *first() const;
    const std::map<std::uint8_t, std::unique_ptr<Responder>> &responders() const
    {
        return m_responders;
    }
    void tick();

private:
    std::map<std::uint8_t, std::unique_ptr<Responder>> m_responders;
};

} // namespace sim
