#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

// Modbus exception codes the simulated devices answer with.
constexpr std::uint8_t ILLEGAL_FUNCTION = 0x01;
constexpr std::uint8_t ILLEGAL_DATA_ADDRESS = 0x02;
constexpr std::uint8_t ILLEGAL_DATA_VALUE = 0x03;
constexpr std::uint8_t SERVER_DEVICE_FAILURE = 0x04;
// What a gateway answers for a unit id behind which nothing answers.
constexpr std::uint8_t GATEWAY_TARGET_FAILED = 0x0B;

// What one request asked for and how it ended, for the request log.
struct Outcome
{
    std::uint8_t function = 0;
    std::uint16_t address = 0;
    std::uint16_t count = 0;
    std::uint16_t writeAddress = 0; // function 23 only
    std::uint16_t writeCount = 0;
    std::uint8_t exception = 0; // 0 when the request was served
};

// What answers at one slave address of the simulated line.
class Responder
{
public:
    virtual ~Responder() = default;
    // Serves one request PDU (function code first) and leaves the response PDU in `response`.
    virtual Outcome serve(const std::uint8_t *pdu, std::size_t size,
                          std::vector<std::uint8_t> &response) = 0;
    // Moves the live values on by one step; the server calls it every few hundred ms.
    virtual void tick() {}
};

} // namespace sim
