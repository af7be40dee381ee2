#pragma once
#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>

#include <cstdint>

namespace device {

// What one exchange with this device means, in words: the main-data registers by name with
// their values in their units, the calibration parameters likewise, an exception by its name.
// Reads any bytes a device or a cable can produce; a short frame is said to be short.
class ExchangeMeaning
{
    Q_DECLARE_TR_FUNCTIONS(device::ExchangeMeaning)
public:
    // One part per item, in the order of the frames: what the request asks, then what the
    // answer says. PDUs start at the function code; an empty answer adds nothing.
    static QStringList of(std::uint8_t functionCode, const QByteArray &request,
                          const QByteArray &answer);
};

} // namespace device
