#pragma once
// Modbus wire framing shared by the client's user-transaction layer and the device simulator.
// Plain C++: no Qt, no libmodbus.
//
// Vocabulary: a PDU starts at the function code; an RTU ADU is [slave, PDU..., CRC lo, CRC hi];
// a TCP ADU is the 7-byte MBAP header followed by the PDU.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace modbus::framing {

// The device's user-defined function codes for its calibration memory.
constexpr std::uint8_t FC_EEPROM_READ = 0x64;
constexpr std::uint8_t FC_EEPROM_WRITE = 0x65;
// Bit set in the function code of an exception response.
constexpr std::uint8_t EXCEPTION_BIT = 0x80;

constexpr std::size_t MAX_PDU_SIZE = 253;
constexpr std::size_t MBAP_SIZE = 7;
constexpr std::size_t MAX_TCP_ADU_SIZE = MBAP_SIZE + MAX_PDU_SIZE; // 260
constexpr std::size_t MAX_RTU_ADU_SIZE = 1 + MAX_PDU_SIZE + 2;     // 256
constexpr std::size_t MIN_RTU_ADU_SIZE = 4;                        // slave, code, CRC

// True for the range of function codes that Modbus leaves to device makers (65-72, 100-110).
bool isUserFunction(std::uint8_t functionCode);

// CRC-16/MODBUS (polynomial 0xA001 reflected, initial value 0xFFFF). On the wire the low byte
// goes first.
std::uint16_t crc16(const std::uint8_t *data, std::size_t size);
// Appends the CRC of everything in the frame so far, low byte first.
void appendCrc(std::vector<std::uint8_t> &frame);
// True when the last two bytes of the frame are the CRC of the bytes before them.
bool checkCrc(const std::uint8_t *frame, std::size_t size);

// MBAP header, 7 bytes, all fields big-endian:
//   0-1 transaction id, 2-3 protocol id (0 for Modbus), 4-5 length of what follows
//   (unit id + PDU), 6 unit id.
struct MbapHeader
{
    std::uint16_t transactionId = 0;
    std::uint16_t protocolId = 0;
    std::uint16_t length = 0;
    std::uint8_t unitId = 0;
};
// Reads the header from at least MBAP_SIZE bytes.
MbapHeader parseMbap(const std::uint8_t *data);
// Writes the header to at least MBAP_SIZE bytes.
void writeMbap(const MbapHeader &header, std::uint8_t *out);
// False when the header cannot start a Modbus ADU: a protocol id other than 0, or a length that
// leaves no room for a function code or exceeds the largest PDU. A stream that carries such a
// header has lost its framing.
bool isValidMbap(const MbapHeader &header);

// Whole ADUs around a PDU.
std::vector<std::uint8_t> buildTcpAdu(std::uint16_t transactionId, std::uint8_t unitId,
                                      const std::uint8_t *pdu, std::size_t pduSize);
std::vector<std::uint8_t> buildRtuAdu(std::uint8_t slave, const std::uint8_t *pdu,
                                      std::size_t pduSize);
// Exception PDU: [functionCode | 0x80, exceptionCode].
std::vector<std::uint8_t> buildExceptionPdu(std::uint8_t functionCode, std::uint8_t exceptionCode);

// Frame-length rules. Each answers the total size of the frame as far as the bytes in hand tell
// it, so the caller can read in a loop:
//   - result <= size: the frame is complete and is the first `result` bytes;
//   - result > size: read until at least `result` bytes are there, then ask again;
//   - 0: the function code is one whose frame length these rules do not know (the caller has
//     to fall back to the line's silence, or to the MBAP length).
// The result may exceed the largest ADU for a corrupt byte count; the caller decides what to do
// with a frame that can never be valid.
//
// The PDU forms count from the function code; the RTU forms include slave address and CRC.
std::size_t requestPduSize(const std::uint8_t *pdu, std::size_t size);
std::size_t responsePduSize(const std::uint8_t *pdu, std::size_t size);
std::size_t rtuRequestSize(const std::uint8_t *adu, std::size_t size);
std::size_t rtuResponseSize(const std::uint8_t *adu, std::size_t size);

// How a serial line sends one character: a start bit, the data bits, a parity bit unless the
// parity is 'N', then the stop bits.
struct SerialFormat
{
    unsigned baud = 0;
    char parity = 'N'; // 'N', 'E' or 'O'
    unsigned dataBits = 8;
    unsigned stopBits = 1;
};

// An RTU frame ends with this many character times of silence on the line.
constexpr double RTU_SILENCE_CHARACTERS = 3.5;

// The time the line takes to carry `characters` characters back to back, to the nearest
// nanosecond; a fraction of a character counts (3.5 for the silence that ends a frame). Zero for
// a baud rate of 0.
std::chrono::nanoseconds lineTime(const SerialFormat &line, double characters);

} // namespace modbus::framing
