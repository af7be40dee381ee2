#include "modbus/framing.h"

#include <cmath>

namespace modbus::framing {
namespace {

// Size of a PDU whose length is `fixed` bytes plus a count found at `countIndex`; with fewer
// bytes in hand than the count needs, the smallest size that reaches it.
std::size_t withCount(const std::uint8_t *pdu, std::size_t size, std::size_t countIndex,
                      std::size_t fixed)
{
    if (size <= countIndex)
        return countIndex + 1;
    return fixed + pdu[countIndex];
}

std::size_t pduSize(const std::uint8_t *pdu, std::size_t size, bool request)
{
    if (size == 0)
        return 1;
    const std::uint8_t code = pdu[0];
    if (!request && (code & EXCEPTION_BIT))
        return 2; // [code | 0x80, exception code]
    switch (code) {
    case 0x01: // read coils
    case 0x02: // read discrete inputs
    case 0x03: // read holding registers
    case 0x04: // read input registers
        // request: [code, address hi, lo, quantity hi, lo]; response: [code, N, N bytes]
        return request ? 5 : withCount(pdu, size, 1, 2);
    case 0x05:    // write single coil
    case 0x06:    // write single register
        return 5; // [code, address hi, lo, value hi, lo], echoed
    case 0x07:    // read exception status
        return request ? 1 : 2;
    case 0x08: // diagnostics: [code, sub-function hi, lo, data hi, lo]
        return 5;
    case 0x0B: // get comm event counter
        return request ? 1 : 5;
    case 0x0C: // get comm event log
    case 0x11: // report server id
        return request ? 1 : withCount(pdu, size, 1, 2);
    case 0x0F: // write multiple coils
    case 0x10: // write multiple registers
        // request: [code, address hi, lo, quantity hi, lo, N, N bytes];
        // response: [code, address hi, lo, quantity hi, lo]
        return request ? withCount(pdu, size, 5, 6) : 5;
    case 0x14:                             // read file record
    case 0x15:                             // write file record
        return withCount(pdu, size, 1, 2); // [code, N, N bytes] both ways
    case 0x16: // mask write register: [code, address hi, lo, and hi, lo, or hi, lo], echoed
        return 7;
    case 0x17: // read/write multiple registers
        // request: [code, read address hi, lo, read quantity hi, lo, write address hi, lo,
        //           write quantity hi, lo, N, N bytes]; response: [code, N, N bytes]
        return request ? withCount(pdu, size, 9, 10) : withCount(pdu, size, 1, 2);
    case 0x18: // read FIFO queue
        // request: [code, address hi, lo]; response: [code, byte count hi, lo, ...]
        if (request)
            return 3;
        if (size < 3)
            return 3;
        return 3 + ((std::size_t(pdu[1]) << 8) | pdu[2]);
    case FC_EEPROM_READ:
        // request: [code, address hi, lo, N]; response: [code, address hi, lo, N, N bytes]
        return request ? 4 : withCount(pdu, size, 3, 4);
    case FC_EEPROM_WRITE:
        // [code, address hi, lo, N, N bytes] both ways: the device echoes what it stored
        return withCount(pdu, size, 3, 4);
    default:
        return 0;
    }
}

std::size_t rtuSize(const std::uint8_t *adu, std::size_t size, bool request)
{
    if (size < 2)
        return MIN_RTU_ADU_SIZE;
    const std::size_t pdu = pduSize(adu + 1, size - 1, request);
    return pdu == 0 ? 0 : 1 + pdu + 2;
}

} // namespace

bool isUserFunction(std::uint8_t functionCode)
{
    return (functionCode >= 65 && functionCode <= 72)
           || (functionCode >= 100 && functionCode <= 110);
}

std::uint16_t crc16(const std::uint8_t *data, std::size_t size)
{
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

void appendCrc(std::vector<std::uint8_t> &frame)
{
    const std::uint16_t crc = crc16(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
}

bool checkCrc(const std::uint8_t *frame, std::size_t size)
{
    if (size < 2)
        return false;
    const std::uint16_t crc = crc16(frame, size - 2);
    return frame[size - 2] == (crc & 0xFF) && frame[size - 1] == (crc >> 8);
}

MbapHeader parseMbap(const std::uint8_t *data)
{
    MbapHeader h;
    h.transactionId = static_cast<std::uint16_t>((data[0] << 8) | data[1]);
    h.protocolId = static_cast<std::uint16_t>((data[2] << 8) | data[3]);
    h.length = static_cast<std::uint16_t>((data[4] << 8) | data[5]);
    h.unitId = data[6];
    return h;
}

void writeMbap(const MbapHeader &header, std::uint8_t *out)
{
    out[0] = static_cast<std::uint8_t>(header.transactionId >> 8);
    out[1] = static_cast<std::uint8_t>(header.transactionId & 0xFF);
    out[2] = static_cast<std::uint8_t>(header.protocolId >> 8);
    out[3] = static_cast<std::uint8_t>(header.protocolId & 0xFF);
    out[4] = static_cast<std::uint8_t>(header.length >> 8);
    out[5] = static_cast<std::uint8_t>(header.length & 0xFF);
    out[6] = header.unitId;
}

bool isValidMbap(const MbapHeader &header)
{
    return header.protocolId == 0 && header.length >= 2 && header.length <= 1 + MAX_PDU_SIZE;
}

std::vector<std::uint8_t> buildTcpAdu(std::uint16_t transactionId, std::uint8_t unitId,
                                      const std::uint8_t *pdu, std::size_t pduSize)
{
    std::vector<std::uint8_t> adu(MBAP_SIZE + pduSize);
    MbapHeader h;
    h.transactionId = transactionId;
    h.length = static_cast<std::uint16_t>(1 + pduSize);
    h.unitId = unitId;
    writeMbap(h, adu.data());
    for (std::size_t i = 0; i < pduSize; ++i)
        adu[MBAP_SIZE + i] = pdu[i];
    return adu;
}

std::vector<std::uint8_t> buildRtuAdu(std::uint8_t slave, const std::uint8_t *pdu,
                                      std::size_t pduSize)
{
    std::vector<std::uint8_t> adu;
    adu.reserve(1 + pduSize + 2);
    adu.push_back(slave);
    adu.insert(adu.end(), pdu, pdu + pduSize);
    appendCrc(adu);
    return adu;
}

std::vector<std::uint8_t> buildExceptionPdu(std::uint8_t functionCode, std::uint8_t exceptionCode)
{
    return {static_cast<std::uint8_t>(functionCode | EXCEPTION_BIT), exceptionCode};
}

std::size_t requestPduSize(const std::uint8_t *pdu, std::size_t size)
{
    return pduSize(pdu, size, true);
}

std::size_t responsePduSize(const std::uint8_t *pdu, std::size_t size)
{
    return pduSize(pdu, size, false);
}

std::size_t rtuRequestSize(const std::uint8_t *adu, std::size_t size)
{
    return rtuSize(adu, size, true);
}

std::size_t rtuResponseSize(const std::uint8_t *adu, std::size_t size)
{
    return rtuSize(adu, size, false);
}

std::chrono::nanoseconds lineTime(const SerialFormat &line, double characters)
{
    if (line.baud == 0)
        return std::chrono::nanoseconds(0);
    const unsigned bitsPerCharacter =
        1 + line.dataBits + (line.parity == 'N' ? 0 : 1) + line.stopBits;
    return std::chrono::nanoseconds(
        std::llround(characters * bitsPerCharacter * 1e9 / double(line.baud)));
}

} // namespace modbus::framing
