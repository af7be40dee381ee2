#pragma once
#include "device/main_data.h"
#include "modbus/core.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace modbus {
class AsyncModbus;
class Transaction;
} // namespace modbus

namespace cli {

// The console program's side of the client: each call queues its request and waits for the
// answer in an event loop of its own, so the commands read as plain sequences.
class Link : public QObject
{
    Q_OBJECT
public:
    explicit Link(modbus::AsyncModbus *client, QObject *parent = nullptr);

    // Connects and waits for the first report; false with the reason when the device cannot
    // be reached.
    bool open(const modbus::Settings &settings, QString *error);
    // Performs one transaction; false with the reason when it was not answered well.
    bool perform(modbus::Transaction &transaction, QString *error);

    // The main-data block read with function 3: it writes nothing, so neither the relays nor
    // the transaction code register change.
    std::optional<device::main_data::Block> readBlock(std::uint8_t slaveId, QString *error);
    // The calibration memory's ten bytes from address 257.
    std::optional<std::vector<std::uint8_t>> readCalibration(std::uint8_t slaveId, QString *error);

private:
    modbus::AsyncModbus *m_client = nullptr;
};

} // namespace cli
