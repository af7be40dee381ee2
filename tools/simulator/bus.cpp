/*
 * Keeps the responders in one map ordered by address, which gives lookup by address, the lowest
 * one for first(), and a tick that reaches each in ascending order.
 */
#include "tools/simulator/bus.h"

namespace sim {

bool Bus::add(std::uint8_t address, std::unique_ptr<Responder> responder)
{
    return m_responders.emplace(address, std::move(responder)).second;
}

Responder *Bus::at(std::uint8_t address) const
{
    const auto found = m_responders.find(address);
    return found != m_responders.end() ? found->second.get() : nullptr;
}

Responder *Bus::first() const
{
    return m_responders.empty() ? nullptr : m_responders.begin()->second.get();
}

void Bus::tick()
{
    for (const auto &entry : m_responders)
        entry.second->tick();
}

} // namespace sim
