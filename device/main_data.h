#pragma once
#include "modbus/transaction.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <vector>

namespace modbus {
class AsyncModbus;
} // namespace modbus

namespace device::main_data {

// The device's main-data block; each value is the register's Modbus address.
enum class Param : std::uint16_t {
    ProductCode = 197,
    ProtocolVersion = 198, // high byte major, low byte minor
    SoftwareVersion = 199, // high byte major, low byte minor
    DiscreteSignals = 200, // see DiscreteSginal
    VoltageA = 201,        // 0.1 V
    VoltageB = 202,
    VoltageC = 203,
    CurrentA = 204, // 0.1 A
    CurrentB = 205,
    CurrentC = 206,
    PowerActive = 207,   // signed, 0.1 kW
    PowerFull = 208,     // 0.1 kW
    PowerReactive = 209, // 0.1 kW
    Frequency = 210,     // 0.01 Hz
    AdditionalChannel1 = 211,
    AdditionalChannel2 = 212,
    KeyCode = 213,
    Relays = 214, // bit 0 relay 1, bit 1 relay 2
    TransactionCode = 215,
};

// Bits of the discrete-signal register.
enum class DiscreteSginal : std::uint8_t {
    J2 = 0,
    J3 = 1,
    J4 = 2,
    DiscreteOutput1 = 3,
    DiscreteOutput2 = 4,
    PhaseSequenceReliable = 5,
    PhaseSequenceDirect = 6,
};

class DiscreteSginalsWord
{
public:
    DiscreteSginalsWord() = default;
    explicit DiscreteSginalsWord(std::uint32_t word) : m_word(word) {}

    bool flag(DiscreteSginal signal) const
    {
        return (m_word >> static_cast<unsigned>(signal)) & 1u;
    }
    std::uint32_t word() const { return m_word; }

private:
    std::uint32_t m_word = 0;
};

// Exchanges the main-data block with the device without pause: every finished exchange queues
// the next one at once, writing the wanted relay word and a transaction code and reading the
// whole block back.
class MainData : public QObject
{
    Q_OBJECT
public:
    static constexpr std::uint16_t READ_ADDRESS = 197;
    static constexpr std::uint8_t READ_COUNT = 19;
    static constexpr std::uint16_t WRITE_ADDRESS = 214;

    explicit MainData(QObject *parent = nullptr);
    ~MainData() override;

    void setClient(modbus::AsyncModbus *client);

    // Starts the loop with transaction code 1; the device calls it on every connected state.
    void startLoop();
    void sendReadWriteRequest();
    void processResponse(modbus::TransactionStatus status);

    // Readers of the last good block; before the first updated() they answer empty/false.
    QString paramStr(Param param, bool withUnit) const;
    DiscreteSginalsWord discreteSginalsWord() const;
    bool relay(std::uint8_t index) const;

    // Carried by the next exchange of the running loop; nothing is sent at once.
    void setRelayToWrite(std::uint8_t index, bool on);

signals:
    void updated();

private:
    std::uint16_t reg(Param param) const;

    modbus::AsyncModbus *m_client = nullptr;
    modbus::Transaction *m_transaction = nullptr;
    std::vector<std::uint16_t> m_data; // element i is register READ_ADDRESS + i
    std::uint32_t m_relaysToWrite = 0;
    std::uint16_t m_transactionCode = 1;
    // The one transaction is with the client from enqueueing until its finished() arrives; it
    // must not be refilled or queued a second time meanwhile.
    bool m_pending = false;
    bool m_restartRequested = false;
};

} // namespace device::main_data
