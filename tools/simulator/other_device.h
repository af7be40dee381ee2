#pragma once
#include "tools/simulator/responder.h"

namespace sim {

// A device of another kind on the same line, as a bus scan meets one: it reads out registers of
// its own through functions 3 and 4 (each register holds its own address) and knows no other
// function, the calibration memory's 100 included.
class OtherDevice : public Responder
{
public:
    Outcome serve(const std::uint8_t *pdu, std::size_t size,
                  std::vector<std::uint8_t> &response) override;
};

} // namespace sim
