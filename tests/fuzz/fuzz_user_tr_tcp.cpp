// The user-transaction layer reading answers over a TCP-framed stream: a socket pair stands in
// for the connection, its far end for the device.
#include "user_tr_harness.h"

#include <sys/socket.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1 || size > 2048)
        return -1;
    int pair[2];
    fuzz::require(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0);
    // The address is never dialled: the layer talks over the socket it is given.
    modbus_t *ctx = modbus_new_tcp("127.0.0.1", 502);
    fuzz::require(ctx != nullptr);
    modbus_set_socket(ctx, pair[0]);
    modbus_set_response_timeout(ctx, 0, 100000);
    modbus_set_byte_timeout(ctx, 0, 0); // no separate limit between bytes, as configured
    modbus_set_slave(ctx, 1);
    const std::vector<modbus::libmodbus_cb::Stepper> steppers =
        modbus::libmodbus_cb::userFunctionSteppers();
    fuzz::require(modbus_set_rsp_steppers(ctx, steppers.data(), int(steppers.size())) == 0);

    // Once the layer has returned, a device still waiting for the request is told to give up.
    fuzz::exchange(ctx, pair[1], true, data, size, [&] { ::shutdown(pair[0], SHUT_RDWR); });

    modbus_release_rsp_steppers(ctx);
    modbus_free(ctx); // does not close the socket it was given
    ::close(pair[0]);
    ::close(pair[1]);
    return 0;
}
