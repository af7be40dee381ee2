// The calibration memory's response parsers fed with any answer to a well-formed or arbitrary
// request: they must never read past the bytes, and what they accept must match the request.
#include "common/transaction_access.h"
#include "modbus/custom.h"
#include "modbus/transaction.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace modbus;

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// Input: [kind] [address hi] [address lo] [count] [request data...] [response...]
//   kind bit 0-1: 0 a read request, 1 a write request, 2-3 the raw request bytes below;
//   kind bit 2: the transaction failed (errnum set);
//   count: for a write, the number of data bytes taken from the input; for a raw request, its
//   length.
struct Input
{
    const std::uint8_t *data;
    std::size_t size;
    std::size_t pos = 0;

    std::uint8_t byte() { return pos < size ? data[pos++] : 0; }
    std::vector<std::uint8_t> take(std::size_t n)
    {
        n = std::min(n, size - pos);
        std::vector<std::uint8_t> bytes(data + pos, data + pos + n);
        pos += n;
        return bytes;
    }
};

void fillRequest(Transaction &t, Input &in)
{
    const std::uint8_t kind = in.byte();
    const std::uint16_t address = std::uint16_t((in.byte() << 8) | in.byte());
    const std::uint8_t count = in.byte();
    switch (kind & 3) {
    case 0:
        eeprom::setReadRequest(t, address, count, 1);
        break;
    case 1:
        eeprom::setWriteRequest(t, address, in.take(count), 1);
        break;
    default: {
        std::vector<std::uint8_t> raw = in.take(count);
        raw.resize(std::max<std::size_t>(raw.size(), 2));
        t.setUserRequest(device::Bytes(raw), count);
        break;
    }
    }
    if (kind & 4)
        TransactionTestAccess::respond(t, {}, ETIMEDOUT);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Input in{data, size};
    Transaction t;
    fillRequest(t, in);
    const ErrNum errnum = t.errnum();
    const std::vector<std::uint8_t> response = in.take(size);
    TransactionTestAccess::respond(t, response, errnum);
    const device::Bytes &request = t.userRequest();

    const eeprom::ReadResponse read = eeprom::parseReadResponse(t);
    if (errnum != 0)
        require(read.error == eeprom::ReadResponseError::TransactionFailed);
    if (read.error == eeprom::ReadResponseError::Ok) {
        require(response.size() == read.data.size() + 4 && request.size() >= 5);
        require(read.address == std::uint16_t((request[2] << 8) | request[3]));
        require(read.data.size() == request[4]);
    } else {
        require(read.address == 0 && read.data.empty());
    }

    const eeprom::WriteResponse write = eeprom::parseWriteResponse(t);
    if (errnum != 0)
        require(write.error == eeprom::WriteResponseError::TransactionFailed);
    if (write.error == eeprom::WriteResponseError::Ok) {
        require(response.size() == write.data.size() + 4 && request.size() >= 5);
        require(write.address == std::uint16_t((request[2] << 8) | request[3]));
        require(write.data.size() == request[4]);
        // Only the exact echo of the request confirms a write.
        require(response.size() + 1 == request.size());
        for (std::size_t i = 0; i < response.size(); ++i)
            require(response[i] == request[i + 1]);
    } else {
        require(write.address == 0 && write.data.empty());
    }
    return 0;
}
