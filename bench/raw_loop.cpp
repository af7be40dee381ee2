/*
 * Times bare function-23 exchanges through libmodbus over loopback TCP. It connects once, repeats
 * the exchange until the deadline, counting only full answers, and returns that count with the
 * time really taken; a failed connection returns zeros.
 */
#include "raw_loop.h"

#include <modbus.h>

#include <chrono>
#include <cstdint>
#include <cstdio>

RawRun rawFc23Loop(int port, double seconds)
{
    RawRun run;
    modbus_t *ctx = modbus_new_tcp("127.0.0.1", port);
    if (!ctx || modbus_set_slave(ctx, 1) != 0 || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "raw: cannot connect to 127.0.0.1:%d\n", port);
        if (ctx)
            modbus_free(ctx);
        return run;
    }
    // The program's own response time-out.
    modbus_set_response_timeout(ctx, 0, 250000);
    std::uint16_t words[2] = {0, 0};
    std::uint16_t block[19];
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        words[1] = static_cast<std::uint16_t>(run.exchanges + 1);
        if (modbus_write_and_read_registers(ctx, 214, 2, words, 197, 19, block) == 19)
            ++run.exchanges;
    }
    // The last exchange may end past the deadline, so the time is measured again instead of taken
    // from `seconds`.
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    modbus_close(ctx);
    modbus_free(ctx);
    return run;
}
