#pragma once
#include "modbus/core.h"

#include <QObject>

#include <cstdint>

namespace modbus {
class AsyncModbus;
} // namespace modbus

namespace device {

namespace main_data {
class MainData;
} // namespace main_data
namespace eeprom {
class Eeprom;
} // namespace eeprom

// The one monitored device: its slave address and the two models that talk to it. Handed to
// the windows and tools that work with it; it hands its slave address on to both models.
class Device : public QObject
{
    Q_OBJECT
public:
    explicit Device(QObject *parent = nullptr);
    ~Device() override;

    // Called once, right after construction, by the application object.
    void setClient(modbus::AsyncModbus *client);
    // Every connected state (re)starts the main-data loop; nothing here ever stops it.
    void handleClientStateChange(modbus::State state);

    std::uint8_t slaveId() const { return m_slaveId; }
    // Takes effect with the next request of either model; not saved. A new address is announced
    // with deviceChanged(): another device may answer there.
    void setSlaveId(std::uint8_t slaveId);
    // The stored address, kept by modbus::LinkSettings with the rest of the link's settings.
    void loadSlaveId();
    void saveSlaveId();

    main_data::MainData *mainData() const { return m_mainData; }
    eeprom::Eeprom *eeprom() const { return m_eeprom; }

signals:
    // The device that answers may be another one than before: at every new connection and at
    // every change of the slave address. Nothing known about the previous one still holds.
    void deviceChanged();

private:
    main_data::MainData *m_mainData = nullptr;
    eeprom::Eeprom *m_eeprom = nullptr;
    std::uint8_t m_slaveId = 1;
};

} // namespace device
