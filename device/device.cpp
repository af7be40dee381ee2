#include "device/device.h"

#include "device/eeprom.h"
#include "device/main_data.h"
#include "modbus/async_modbus.h"
#include "modbus/link_settings.h"

namespace device {

namespace {
// The configured location as it is: the origin names the place the settings give.
QString locationAsGiven(const QString &location)
{
    return location;
}
} // namespace

QString Origin::text() const
{
    const QString address = Device::tr("адрес %1").arg(slaveId);
    return connection.isEmpty() ? address : QStringLiteral("%1, %2").arg(connection, address);
}

Device::Device(QObject *parent)
    : QObject(parent), m_mainData(new main_data::MainData(this)), m_eeprom(new eeprom::Eeprom(this))
{
    loadSlaveId();
    connect(this, &Device::deviceChanged, m_eeprom, &eeprom::Eeprom::forgetDevice);
}

Device::~Device() = default;

void Device::setClient(modbus::AsyncModbus *client)
{
    m_client = client;
    connect(client, &modbus::AsyncModbus::stateUpdate, this, &Device::handleClientStateChange);
    m_mainData->setClient(client);
    m_eeprom->setClient(client);
}

void Device::handleClientStateChange(modbus::State state)
{
    // Only a connect's end can bring other settings: every exchange's state is passed by.
    const bool connectEnded =
        state.status == modbus::Status::Connected || state.status == modbus::Status::NoConnection;
    if (connectEnded && m_client) {
        // Every answer of the old connection has been delivered before its connect ended.
        const modbus::Settings settings = m_client->settings();
        if (connectionMoved(settings)) {
            m_place = settings;
            m_connection = modbus::connectionStr(settings, &locationAsGiven);
            changeOrigin();
        }
    }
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
    changeOrigin();
    emit deviceChanged();
}

bool Device::connectionMoved(const modbus::Settings &s) const
{
    if (!m_place || m_place->connectionType != s.connectionType)
        return true;
    if (s.connectionType == modbus::ConnectionType::Rtu)
        return m_place->serialPort != s.serialPort;
    return m_place->tcpAddress != s.tcpAddress || m_place->tcpPort != s.tcpPort;
}

void Device::changeOrigin()
{
    m_mainData->forgetBlock();
    emit originChanged();
}

void Device::loadSlaveId()
{
    setSlaveId(modbus::LinkSettings::load().slaveId);
}

void Device::saveSlaveId()
{
    modbus::LinkSettings::saveSlaveId(m_slaveId);
}

bool useLink(modbus::AsyncModbus &client, Device &device, const modbus::LinkSettings &chosen)
{
    const bool saved = chosen.save();
    device.setSlaveId(chosen.slaveId);
    client.createConnection(chosen.link);
    return saved;
}

} // namespace device
