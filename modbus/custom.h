#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace modbus {

class Transaction;

namespace libmodbus_cb {

// How many further bytes of a response to read at one stage. received starts at the first byte
// of the response (transport header included); functionCodeIndex is the header's length.
using Stepper = int (*)(std::uint8_t functionCodeIndex, const std::uint8_t *received);

// Stage 1, after the function code: the address and the byte count of the memory frames.
int computeStepAfterFunctionCode(std::uint8_t functionCodeIndex, const std::uint8_t *received);
// Stage 2, after those: the N data bytes announced by the byte count.
int computeStepAfterDataFirstPortion(std::uint8_t functionCodeIndex, const std::uint8_t *received);

// The two stages above, in order; handed to the worker with every new connection.
std::vector<Stepper> userFunctionSteppers();

} // namespace libmodbus_cb

namespace eeprom {

enum class ReadResponseError : std::int32_t {
    Ok = 0,
    TransactionFailed = 1, // the transaction's errnum is non-zero
    ProtocolMismatch = 2,  // an answer came, but its length, address or count is wrong
};

enum class WriteResponseError : std::int32_t {
    Ok = 0,
    TransactionFailed = 1,
    ProtocolMismatch = 2, // the echo differs from the request in any byte, data included
};

struct ReadResponse
{
    ReadResponseError error = ReadResponseError::Ok;
    std::uint16_t address = 0;      // 0 unless error is Ok
    std::vector<std::uint8_t> data; // empty unless error is Ok
};

struct WriteResponse
{
    WriteResponseError error = WriteResponseError::Ok;
    std::uint16_t address = 0;
    std::vector<std::uint8_t> data; // the echoed data bytes, equal to those written
};

// Reads count bytes of the memory from address; expects count + 4 bytes back.
void setReadRequest(Transaction &t, std::uint16_t address, std::uint8_t count,
                    std::uint8_t slaveId);
// Writes data (at most 255 bytes) at address; expects the N + 4 byte echo back.
void setWriteRequest(Transaction &t, std::uint16_t address, const std::vector<std::uint8_t> &data,
                     std::uint8_t slaveId);

ReadResponse parseReadResponse(const Transaction &t);
WriteResponse parseWriteResponse(const Transaction &t);

// What was asked and what came, when an answer does not fit its memory request: the facts a
// user needs to tell a wrong device or address from a damaged answer.
struct Mismatch
{
    std::uint8_t functionCode = 0; // of the request: 100 read, 101 write
    std::uint16_t address = 0;     // asked for
    std::uint8_t count = 0;        // bytes asked for
    std::size_t received = 0;      // bytes of the answer, from its function code on
    // What the answer echoed, when it is long enough to say.
    std::optional<std::uint16_t> answeredAddress;
    std::optional<std::uint8_t> answeredCount;
    // A write's echo with the address and count asked for, and other data.
    bool otherData = false;
};
// The mismatch of a performed memory transaction whose answer came (errnum 0).
Mismatch mismatchOf(const Transaction &t);

} // namespace eeprom
} // namespace modbus
