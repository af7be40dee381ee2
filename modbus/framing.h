#pragma once
// Modbus wire framing shared by the client's user-transaction layer and the device simulator.
// Plain C++: no Qt, no libmodbus.
#include <cstddef>
#include <cstdint>

namespace modbus::framing {

// CRC-16/MODBUS (polynomial 0xA001 reflected, initial value 0xFFFF). On the wire the low byte
// goes first.
std::uint16_t crc16(const std::uint8_t *data, std::size_t size);

} // namespace modbus::framing
