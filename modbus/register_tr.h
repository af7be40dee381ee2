#pragma once
// The register calls of libmodbus (function codes 3, 4, 16 and 23), with the same arguments and
// results, performed on the user-transaction layer's own framing (modbus/user_tr.h). Over TCP
// they check an answer's MBAP header as strictly as a user function's: libmodbus 3.1.6 accepts a
// protocol identifier other than 0 and never looks at the length field. An answer whose header,
// function code, byte count or echo does not fit the request fails with EMBBADDATA.
#include <modbus.h>

#include <cstdint>

namespace modbus::register_tr {

// Each returns what libmodbus's call of the same name returns (the number of registers read or
// written), or -1 with errno set.
int readRegisters(modbus_t *ctx, int addr, int nb, std::uint16_t *dest);
int readInputRegisters(modbus_t *ctx, int addr, int nb, std::uint16_t *dest);
int writeRegisters(modbus_t *ctx, int addr, int nb, const std::uint16_t *src);
int writeAndReadRegisters(modbus_t *ctx, int writeAddr, int writeNb, const std::uint16_t *src,
                          int readAddr, int readNb, std::uint16_t *dest);

} // namespace modbus::register_tr
