/*
 * Answers register reads with values computed from the request alone, so no state is kept between
 * calls. The checks run in the order function, length, count, address range, and the first to fail
 * picks the exception.
 */
#include "tools/simulator/other_device.h"

#include "modbus/framing.h"

namespace sim {

namespace {
constexpr std::uint16_t MAX_READ_COUNT = 125;
} // namespace

// [function, address hi, lo, count hi, lo] -> [function, byte count, count registers]
Outcome OtherDevice::serve(const std::uint8_t *pdu, std::size_t size,
                           std::vector<std::uint8_t> &response)
{
    Outcome o;
    response.clear();
    o.function = size > 0 ? pdu[0] : 0;
    const bool read = o.function == 3 || o.function == 4;
    if (!read)
        o.exception = ILLEGAL_FUNCTION;
    else if (size != 5)
        o.exception = ILLEGAL_DATA_VALUE;
    // Only a five-byte PDU gets here with no exception set, which keeps the reads up to pdu[4] in
    // bounds.
    if (o.exception == 0) {
        o.address = static_cast<std::uint16_t>((pdu[1] << 8) | pdu[2]);
        o.count = static_cast<std::uint16_t>((pdu[3] << 8) | pdu[4]);
        if (o.count < 1 || o.count > MAX_READ_COUNT)
            o.exception = ILLEGAL_DATA_VALUE;
        else if (std::uint32_t(o.address) + o.count > 0x10000)
            o.exception = ILLEGAL_DATA_ADDRESS;
    }
    // A request refused for its count or range still returns both in the outcome, so the log can
    // show them.
    if (o.exception != 0) {
        response = modbus::framing::buildExceptionPdu(o.function, o.exception);
        return o;
    }
    response.push_back(o.function);
    // Fits one byte because the count is capped: 125 registers give 250.
    response.push_back(static_cast<std::uint8_t>(o.count * 2));
    for (std::uint16_t i = 0; i < o.count; ++i) {
        // Cannot wrap past 0xFFFF: address 0xFFFF passes with count 1, but count 2 was refused
        // above.
        const auto value = static_cast<std::uint16_t>(o.address + i);
        response.push_back(static_cast<std::uint8_t>(value >> 8));
        response.push_back(static_cast<std::uint8_t>(value & 0xFF));
    }
    return o;
}

} // namespace sim
