// The user-transaction layer reading answers over an RTU line: a pseudo-terminal stands in for
// the serial port, its master side for the device.
#include "user_tr_harness.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// One line for the whole run: opening a terminal costs more than most inputs. The layer flushes
// the line before every request, so nothing of one input reaches the next.
struct Line
{
    int master = -1;
    modbus_t *ctx = nullptr;

    Line()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        fuzz::require(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
        ctx = modbus_new_rtu(::ptsname(master), 115200, 'E', 8, 1);
        fuzz::require(ctx != nullptr && modbus_connect(ctx) == 0);
        // Short: an answer cut short by the input waits this long for the rest.
        modbus_set_response_timeout(ctx, 0, 10000);
        modbus_set_byte_timeout(ctx, 0, 0); // no separate limit between bytes, as configured
        modbus_set_slave(ctx, 1);
        const std::vector<modbus::libmodbus_cb::Stepper> steppers =
            modbus::libmodbus_cb::userFunctionSteppers();
        fuzz::require(modbus_set_rsp_steppers(ctx, steppers.data(), int(steppers.size())) == 0);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1 || size > 1024)
        return -1;
    static Line line;
    fuzz::exchange(line.ctx, line.master, false, data, size, [] {});
    return 0;
}
