#include "modbus/register_tr.h"

#include "modbus/framing.h"
#include "modbus/user_tr.h"

#include <cerrno>
#include <vector>

namespace modbus::register_tr {

namespace {

constexpr std::uint8_t FC_READ_HOLDING = 0x03;
constexpr std::uint8_t FC_READ_INPUT = 0x04;
constexpr std::uint8_t FC_WRITE_MULTIPLE = 0x10;
constexpr std::uint8_t FC_WRITE_AND_READ = 0x17;

int fail(int errnum)
{
    errno = errnum;
    return -1;
}

void putWord(std::vector<std::uint8_t> &out, int value)
{
    out.push_back(std::uint8_t((value >> 8) & 0xFF));
    out.push_back(std::uint8_t(value & 0xFF));
}

int word(const std::uint8_t *p)
{
    return (p[0] << 8) | p[1];
}

// [slave] [function code], the start of every request.
std::vector<std::uint8_t> requestOf(modbus_t *ctx, std::uint8_t functionCode)
{
    return {std::uint8_t(modbus_get_slave(ctx)), functionCode};
}

void putValues(std::vector<std::uint8_t> &out, int nb, const std::uint16_t *src)
{
    out.push_back(std::uint8_t(2 * nb));
    for (int i = 0; i < nb; ++i)
        putWord(out, src[i]);
}

// Performs the request; answers the response PDU's length, or -1 with errno set.
int perform(modbus_t *ctx, const std::vector<std::uint8_t> &request, std::uint8_t *rsp, int room)
{
    return modbus_perform_user_tr(ctx, request.data(), int(request.size()), rsp, room);
}

// Read answer: [code] [N = 2 x nb] [nb registers, high byte first]
int readAnswer(modbus_t *ctx, const std::vector<std::uint8_t> &request, int nb, std::uint16_t *dest)
{
    std::uint8_t rsp[framing::MAX_PDU_SIZE];
    const int length = perform(ctx, request, rsp, int(sizeof rsp));
    if (length == -1)
        return -1;
    if (length != 2 + 2 * nb || rsp[1] != 2 * nb)
        return fail(EMBBADDATA);
    for (int i = 0; i < nb; ++i)
        dest[i] = std::uint16_t(word(rsp + 2 + 2 * i));
    return nb;
}

// Request: [code] [address hi, lo] [nb hi, lo]
int read(modbus_t *ctx, std::uint8_t functionCode, int addr, int nb, std::uint16_t *dest)
{
    if (nb < 1 || nb > MODBUS_MAX_READ_REGISTERS)
        return fail(EMBMDATA);
    std::vector<std::uint8_t> request = requestOf(ctx, functionCode);
    putWord(request, addr);
    putWord(request, nb);
    return readAnswer(ctx, request, nb, dest);
}

} // namespace

int readRegisters(modbus_t *ctx, int addr, int nb, std::uint16_t *dest)
{
    return read(ctx, FC_READ_HOLDING, addr, nb, dest);
}

int readInputRegisters(modbus_t *ctx, int addr, int nb, std::uint16_t *dest)
{
    return read(ctx, FC_READ_INPUT, addr, nb, dest);
}

// Request: [0x10] [address hi, lo] [nb hi, lo] [N = 2 x nb] [values]
// Answer:  [0x10] [address hi, lo] [nb hi, lo], which must echo the request's.
int writeRegisters(modbus_t *ctx, int addr, int nb, const std::uint16_t *src)
{
    if (nb < 1 || nb > MODBUS_MAX_WRITE_REGISTERS)
        return fail(EMBMDATA);
    std::vector<std::uint8_t> request = requestOf(ctx, FC_WRITE_MULTIPLE);
    putWord(request, addr);
    putWord(request, nb);
    putValues(request, nb, src);
    std::uint8_t rsp[framing::MAX_PDU_SIZE];
    const int length = perform(ctx, request, rsp, int(sizeof rsp));
    if (length == -1)
        return -1;
    if (length != 5 || word(rsp + 1) != (addr & 0xFFFF) || word(rsp + 3) != nb)
        return fail(EMBBADDATA);
    return nb;
}

// Request: [0x17] [read address hi, lo] [read nb hi, lo] [write address hi, lo]
//          [write nb hi, lo] [N = 2 x write nb] [values]
// Answer:  [0x17] [N = 2 x read nb] [read registers]
int writeAndReadRegisters(modbus_t *ctx, int writeAddr, int writeNb, const std::uint16_t *src,
                          int readAddr, int readNb, std::uint16_t *dest)
{
    if (writeNb < 1 || writeNb > MODBUS_MAX_WR_WRITE_REGISTERS || readNb < 1
        || readNb > MODBUS_MAX_WR_READ_REGISTERS)
        return fail(EMBMDATA);
    std::vector<std::uint8_t> request = requestOf(ctx, FC_WRITE_AND_READ);
    putWord(request, readAddr);
    putWord(request, readNb);
    putWord(request, writeAddr);
    putWord(request, writeNb);
    putValues(request, writeNb, src);
    return readAnswer(ctx, request, readNb, dest);
}

} // namespace modbus::register_tr
