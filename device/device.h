#pragma once
#include "modbus/core.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace modbus {
class AsyncModbus;
struct LinkSettings;
} // namespace modbus

namespace device {

namespace main_data {
class MainData;
} // namespace main_data
namespace eeprom {
class Eeprom;
} // namespace eeprom

// Where the data of the device come from: the connection the client has applied and the slave
// address.
struct Origin
{
    QString connection; // "TCP 192.168.0.10:502" or "RTU /dev/ttyUSB0"; empty before the first
    std::uint8_t slaveId = 0;

    // "TCP 192.168.0.10:502, адрес 1"
    QString text() const;
    bool operator==(const Origin &other) const
    {
        return connection == other.connection && slaveId == other.slaveId;
    }
    bool operator!=(const Origin &other) const { return !(*this == other); }
};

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
    // Every connected state (re)starts the main-data loop; nothing here ever stops it. A state
    // after connection settings that name another place announces another origin.
    void handleClientStateChange(modbus::State state);

    std::uint8_t slaveId() const { return m_slaveId; }
    Origin origin() const { return Origin{m_connection, m_slaveId}; }
    // Takes effect with the next request of either model; not saved. A new address is announced
    // with originChanged() and deviceChanged(): another device may answer there.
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
    // The connection settings name another place, or the slave address changed: the data of
    // the device there are gone (the main data forget their block), and nothing shown may
    // remain of them. A reconnect to the same place is no change: that device's values stay,
    // marked by their age.
    void originChanged();

private:
    // Whether the settings the client applied name another place than the origin's.
    bool connectionMoved(const modbus::Settings &settings) const;
    void changeOrigin();

    const modbus::AsyncModbus *m_client = nullptr;
    // Of the connection the origin names: its kind, host, port and serial port.
    std::optional<modbus::Settings> m_place;
    QString m_connection;
    main_data::MainData *m_mainData = nullptr;
    eeprom::Eeprom *m_eeprom = nullptr;
    std::uint8_t m_slaveId = 1;
};

// Makes `chosen` the program's connection, as the settings dialog's Apply does: saved in the
// settings file, the device's address, and the client connected with it. False when the file
// could not be written; the connection is made all the same.
bool useLink(modbus::AsyncModbus &client, Device &device, const modbus::LinkSettings &chosen);

} // namespace device
