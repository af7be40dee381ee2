#include "device/core.h"

#include "app/application.h"
#include "device/device.h"

namespace device {

Device *device()
{
    const app::Application *application = app::Application::instance();
    return application ? application->device() : nullptr;
}

namespace main_data {
MainData *mainData()
{
    const Device *d = device();
    return d ? d->mainData() : nullptr;
}
} // namespace main_data

namespace eeprom {
Eeprom *eeprom()
{
    const Device *d = device();
    return d ? d->eeprom() : nullptr;
}
} // namespace eeprom

} // namespace device
