// The wire framing rules fed with arbitrary bytes: the MBAP header check and the RTU and PDU
// frame-length rules must never read past what they are given, and what they answer must hold
// together with the frames built by the same module.
#include "modbus/framing.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace fr = modbus::framing;

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// Asks a length rule as a reader does, one more byte at a time: every answer must be reachable
// from the bytes in hand, and a complete frame must stay complete.
void walkLengthRule(std::size_t (*rule)(const std::uint8_t *, std::size_t),
                    const std::uint8_t *data, std::size_t size)
{
    std::size_t complete = 0;
    for (std::size_t have = 0; have <= size; ++have) {
        // A copy of exactly `have` bytes, so that AddressSanitizer sees any read beyond it.
        const std::vector<std::uint8_t> prefix(data, data + have);
        const std::size_t need = rule(prefix.data(), prefix.size());
        if (complete != 0) {
            require(need == complete);
            continue;
        }
        if (need != 0 && need <= have)
            complete = need;
    }
}

void checkMbap(const std::uint8_t *data, std::size_t size)
{
    if (size < fr::MBAP_SIZE)
        return;
    const fr::MbapHeader header = fr::parseMbap(data);
    std::uint8_t written[fr::MBAP_SIZE];
    fr::writeMbap(header, written);
    for (std::size_t i = 0; i < fr::MBAP_SIZE; ++i)
        require(written[i] == data[i]);
    if (fr::isValidMbap(header)) {
        require(header.protocolId == 0);
        require(header.length >= 2 && header.length <= 1 + fr::MAX_PDU_SIZE);
    }
}

// Frames built around the input as a PDU must pass the module's own checks.
void checkBuiltFrames(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return;
    const std::uint8_t unit = data[0];
    const std::uint8_t *pdu = data + 1;
    const std::size_t pduSize = std::min(size - 1, fr::MAX_PDU_SIZE);

    const std::vector<std::uint8_t> rtu = fr::buildRtuAdu(unit, pdu, pduSize);
    require(rtu.size() == pduSize + 3);
    require(fr::checkCrc(rtu.data(), rtu.size()));
    std::vector<std::uint8_t> spoiled = rtu;
    spoiled.back() ^= 0x01;
    require(!fr::checkCrc(spoiled.data(), spoiled.size()));

    const std::vector<std::uint8_t> tcp = fr::buildTcpAdu(0x1234, unit, pdu, pduSize);
    const fr::MbapHeader header = fr::parseMbap(tcp.data());
    require(header.transactionId == 0x1234 && header.unitId == unit);
    require(header.length == pduSize + 1);
    require(fr::isValidMbap(header) == (pduSize >= 1));

    const std::vector<std::uint8_t> exception = fr::buildExceptionPdu(pdu[0], data[0]);
    require(fr::responsePduSize(exception.data(), exception.size()) == 2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 2 * fr::MAX_TCP_ADU_SIZE)
        return -1; // longer inputs add nothing but time
    checkMbap(data, size);
    walkLengthRule(fr::rtuRequestSize, data, size);
    walkLengthRule(fr::rtuResponseSize, data, size);
    walkLengthRule(fr::requestPduSize, data, size);
    walkLengthRule(fr::responsePduSize, data, size);
    fr::checkCrc(data, size);
    fr::isUserFunction(size > 0 ? data[0] : 0);
    checkBuiltFrames(data, size);
    return 0;
}
