#include "device/device.h"

#include "device/eeprom.h"
#include "device/main_data.h"
#include "modbus/async_modbus.h"
#include "settings/sync.h"

#include <QSettings>

namespace device {

namespace {
const QString GROUP = QStringLiteral("communication"); // shared with the client's own keys
const QString SLAVE_ID_KEY = QStringLiteral("slave_id");
constexpr std::uint8_t DEFAULT_SLAVE_ID = 1;
} // namespace

Device::Device(QObject *parent)
    : QObject(parent), m_mainData(new main_data::MainData(this)), m_eeprom(new eeprom::Eeprom(this))
{
    loadSlaveId();
    connect(this, &Device::deviceChanged, m_eeprom, &eeprom::Eeprom::forgetDevice);
}

Device::~Device() = default;

void Device::setClient(modbus::AsyncModbus *client)
{
    connect(client, &modbus::AsyncModbus::stateUpdate, this, &Device::handleClientStateChange);
    m_mainData->setClient(client);
    m_eeprom->setClient(client);
}

void Device::handleClientStateChange(modbus::State state)
{
    if (state.status != modbus::Status::Connected)
        return;
    m_mainData->startLoop();
    emit deviceChanged();
}

void Device::setSlaveId(std::uint8_t slaveId)
{
    if (slaveId == m_slaveId)
        return;
    m_slaveId = slaveId;
    m_mainData->setSlaveId(slaveId); // forgets the relay word of the device addressed before
    m_eeprom->setSlaveId(slaveId);
    emit deviceChanged();
}

void Device::loadSlaveId()
{
    QSettings settings;
    settings.beginGroup(GROUP);
    // 0 is the broadcast address, which no device answers, and a number above 255 is no
    // address at all: either means the file was not written by us, so the default holds.
    bool ok = false;
    const int stored = settings.value(SLAVE_ID_KEY, int(DEFAULT_SLAVE_ID)).toInt(&ok);
    setSlaveId(ok && stored >= 1 && stored <= 255 ? static_cast<std::uint8_t>(stored)
                                                  : DEFAULT_SLAVE_ID);
}

void Device::saveSlaveId()
{
    QSettings settings;
    settings.beginGroup(GROUP);
    settings.setValue(SLAVE_ID_KEY, static_cast<int>(m_slaveId));
    ::settings::sync(settings);
}

} // namespace device
