#include "device/device.h"

#include "device/eeprom.h"
#include "device/main_data.h"
#include "modbus/async_modbus.h"
#include "modbus/link_settings.h"

namespace device {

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
    setSlaveId(modbus::LinkSettings::load().slaveId);
}

void Device::saveSlaveId()
{
    modbus::LinkSettings::saveSlaveId(m_slaveId);
}

} // namespace device
