#pragma once
// Two entry points that standard libmodbus lacks, written on its public API: response-length
// callbacks for user function codes, and a raw exchange framed by them (standard function codes
// by their own rules; see modbus/register_tr.h).
#include <modbus.h>

#include <chrono>
#include <cstdint>
#include <optional>

// How many further bytes of a response to read at one stage; see modbus::libmodbus_cb.
typedef int (*modbus_rsp_stepper_t)(std::uint8_t function_code_index, const std::uint8_t *received);

// Installs a copy of count steppers (may be 0, steppers may then be null) for every later
// response of modbus_perform_user_tr on ctx. Returns 0, or -1 with errno set.
int modbus_set_rsp_steppers(modbus_t *ctx, const modbus_rsp_stepper_t *steppers, int count);

// Forgets the steppers and transaction counter kept for ctx. Call it before modbus_free(ctx):
// a later context may be given the same address.
void modbus_release_rsp_steppers(modbus_t *ctx);

// Sends req (slave address, function code, data; no transport framing) and reads the response
// into rsp, which has room for rsp_room bytes. A user function's response is framed by the
// steppers, a standard function's by its own rule; over TCP the MBAP header must say protocol 0
// and a length of exactly the unit byte plus the PDU read, or the exchange fails with EMBBADDATA;
// an answer from another unit id (over TCP) or slave address (RTU) fails with EMBBADSLAVE.
// Returns the response length counted from the function code (no slave address, header or
// checksum), or -1 with errno set as libmodbus sets it for its own calls. Never writes more than
// rsp_room bytes.
int modbus_perform_user_tr(modbus_t *ctx, const std::uint8_t *req, int req_length,
                           std::uint8_t *rsp, int rsp_room);

namespace modbus::user_tr {

// Answers that came over TCP after their request had timed out, and that a later exchange
// skipped: the device does answer, only too late.
struct LateAnswers
{
    int count = 0;
    // From the request to its answer, for the last of them; none when that request was not one
    // of the layer's latest.
    std::optional<std::chrono::microseconds> lastAfter;
};

// The late answers met on ctx since the last call, which forgets them.
LateAnswers takeLateAnswers(modbus_t *ctx);

// modbus_flush, and before it, over TCP, the rest of an answer that an exchange on this
// connection stopped reading in the middle of (a time-out while it dripped in): that rest comes
// ahead of any later answer, which it would spoil. It is waited for as it comes, each piece
// within a response time-out. Returns the bytes dropped, or -1 with errno set.
int flush(modbus_t *ctx);

} // namespace modbus::user_tr
