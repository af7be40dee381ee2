#include "modbus/custom.h"

#include "device/bytes.h"
#include "modbus/framing.h"
#include "modbus/transaction.h"

#include <algorithm>
#include <type_traits>

namespace modbus {
namespace libmodbus_cb {

namespace {
bool isMemoryCode(std::uint8_t code)
{
    return code == framing::FC_EEPROM_READ || code == framing::FC_EEPROM_WRITE;
}
} // namespace

// Both memory frames continue alike after the function code:
//   [fc] [address high] [address low] [N] [N data bytes]
int computeStepAfterFunctionCode(std::uint8_t functionCodeIndex, const std::uint8_t *received)
{
    return isMemoryCode(received[functionCodeIndex]) ? 3 : 0;
}

int computeStepAfterDataFirstPortion(std::uint8_t functionCodeIndex, const std::uint8_t *received)
{
    return isMemoryCode(received[functionCodeIndex]) ? received[functionCodeIndex + 3] : 0;
}

std::vector<Stepper> userFunctionSteppers()
{
    return {&computeStepAfterFunctionCode, &computeStepAfterDataFirstPortion};
}

} // namespace libmodbus_cb

namespace eeprom {

// Read request:  [slave] [0x64] [address high] [address low] [N]
// Read response: [0x64] [address high] [address low] [N] [N data bytes]
void setReadRequest(Transaction &t, std::uint16_t address, std::uint8_t count, std::uint8_t slaveId)
{
    device::Bytes request{slaveId, framing::FC_EEPROM_READ, std::uint8_t(address >> 8),
                          std::uint8_t(address & 0xFF), count};
    t.setUserRequest(std::move(request), count + 4);
}

// Write request:  [slave] [0x65] [address high] [address low] [N] [N data bytes]
// Write response: the same without the slave address, echoed.
void setWriteRequest(Transaction &t, std::uint16_t address, const std::vector<std::uint8_t> &data,
                     std::uint8_t slaveId)
{
    // N travels in one byte; a longer block cannot be framed, so only 255 bytes go out.
    const std::size_t n = data.size() > 255 ? 255 : data.size();
    device::Bytes request{slaveId, framing::FC_EEPROM_WRITE, std::uint8_t(address >> 8),
                          std::uint8_t(address & 0xFF), std::uint8_t(n)};
    request.insert(request.end(), data.begin(), data.begin() + std::ptrdiff_t(n));
    t.setUserRequest(std::move(request), int(n) + 4);
}

namespace {
// The response echoes address and count of the request: r[1..3] against q[2..4], and it is
// exactly N + 4 bytes long. A write's echo is all of the request after the slave address, data
// included: an answer with other data confirms nothing of what was sent (on RTU it may even be
// a late answer to an earlier write, as the line has no transaction id).
bool echoesRequest(const std::vector<std::uint8_t> &r, const device::Bytes &q, bool wholeRequest)
{
    if (r.size() < 4 || std::size_t(r[3]) + 4 != r.size() || q.size() < 5)
        return false;
    if (wholeRequest)
        return r.size() + 1 == q.size() && std::equal(r.begin(), r.end(), q.begin() + 1);
    return r[1] == q[2] && r[2] == q[3] && r[3] == q[4];
}

// Read and write responses have the same layout, [fc] [address high] [address low] [N]
// [N data bytes], and the same ways to fail.
template <typename Response> Response parseMemoryResponse(const Transaction &t)
{
    using Error = decltype(Response::error);
    Response result;
    if (t.errnum() != 0) {
        result.error = Error::TransactionFailed;
        return result;
    }
    const std::vector<std::uint8_t> &r = t.userResponse();
    if (!echoesRequest(r, t.userRequest(), std::is_same_v<Response, WriteResponse>)) {
        result.error = Error::ProtocolMismatch;
        return result;
    }
    result.address = std::uint16_t(r[1] * 256 + r[2]);
    result.data.assign(r.begin() + 4, r.end());
    return result;
}
} // namespace

ReadResponse parseReadResponse(const Transaction &t)
{
    return parseMemoryResponse<ReadResponse>(t);
}

WriteResponse parseWriteResponse(const Transaction &t)
{
    return parseMemoryResponse<WriteResponse>(t);
}

// Request:  [slave] [fc] [address high] [address low] [N] ...
// Response: [fc] [address high] [address low] [N] [N data bytes]
Mismatch mismatchOf(const Transaction &t)
{
    const device::Bytes &q = t.userRequest();
    const std::vector<std::uint8_t> &r = t.userResponse();
    Mismatch m;
    if (q.size() >= 5) {
        m.functionCode = q[1];
        m.address = std::uint16_t(q[2] * 256 + q[3]);
        m.count = q[4];
    }
    m.received = r.size();
    if (r.size() >= 4) {
        m.answeredAddress = std::uint16_t(r[1] * 256 + r[2]);
        m.answeredCount = r[3];
        m.otherData = m.answeredAddress == m.address && m.answeredCount == m.count
                      && std::size_t(r[3]) + 4 == r.size() && q.size() == r.size() + 1
                      && !std::equal(r.begin(), r.end(), q.begin() + 1);
    }
    return m;
}

} // namespace eeprom
} // namespace modbus
