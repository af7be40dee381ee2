#include "device/core.h"

#include "device/device.h"

#include <QCoreApplication>
#include <QDateTime>

namespace device {

QString isoTimeStr(const QDateTime &time)
{
    // Qt writes a local time without its offset and a zero offset as "Z"; a fixed offset is
    // written in full, "+00:00" included once the "Z" is replaced.
    const QDateTime fixed = time.toOffsetFromUtc(time.offsetFromUtc());
    QString text = fixed.toString(Qt::ISODateWithMs);
    if (text.endsWith(QLatin1Char('Z')))
        text.replace(text.size() - 1, 1, QStringLiteral("+00:00"));
    return text;
}

Device *device()
{
    // The window program and the console one alike make their device a direct child of the
    // application object.
    const QCoreApplication *instance = QCoreApplication::instance();
    return instance ? instance->findChild<Device *>(QString(), Qt::FindDirectChildrenOnly)
                    : nullptr;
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
