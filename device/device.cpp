#include "device/device.h"

#include "device/eeprom.h"
#include "device/main_data.h"
#include "modbus/async_modbus.h"

#include <QSettings>

namespace device {

namespace {
const QString GROUP = QStringLiteral("communication"); // shared with the client's own keys
const QString SLAVE_ID_KEY = QStringLiteral("slave_id");
constexpr unsigned int DEFAULT_SLAVE_ID = 1;
} // namespace

Device::Device(QObject *parent)
    : QObject(parent), m_mainData(new main_data::MainData(this)), m_eeprom(new eeprom::Eeprom(this))
{
    loadSlaveId();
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
    if (state.status == modbus::Status::Connected)
        m_mainData->startLoop();
}

void Device::loadSlaveId()
{
    QSettings settings;
    settings.beginGroup(GROUP);
    // Only the low 8 bits count: a stored 300 is address 44.
    m_slaveId = static_cast<std::uint8_t>(settings.value(SLAVE_ID_KEY, DEFAULT_SLAVE_ID).toUInt());
}

void Device::saveSlaveId()
{
    QSettings settings;
    settings.beginGroup(GROUP);
    settings.setValue(SLAVE_ID_KEY, static_cast<int>(m_slaveId));
}

} // namespace device
