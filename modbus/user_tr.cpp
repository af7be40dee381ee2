#include "modbus/user_tr.h"

#include <cerrno>

int modbus_set_rsp_steppers(modbus_t *, const modbus_rsp_stepper_t *, int)
{
    return 0;
}

void modbus_release_rsp_steppers(modbus_t *) {}

int modbus_perform_user_tr(modbus_t *, const std::uint8_t *, int, std::uint8_t *, int)
{
    errno = ENOSYS;
    return -1;
}
