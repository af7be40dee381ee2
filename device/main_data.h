#pragma once
#include "modbus/transaction.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QTimer;

#include <cstdint>
#include <optional>
#include <vector>

namespace modbus {
class AsyncModbus;
} // namespace modbus
namespace units {
struct Unit;
} // namespace units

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

// Bits of the discrete-signal register. "Sginal" is the name the design fixes, kept on purpose.
enum class DiscreteSginal : std::uint8_t {
    J2 = 0,
    J3 = 1,
    J4 = 2,
    DiscreteOutput1 = 3,
    DiscreteOutput2 = 4,
    PhaseSequenceReliable = 5,
    PhaseSequenceDirect = 6,
};

// One main-data block as read: element i is register 197 + i, 19 registers.
using Block = std::vector<std::uint16_t>;

// Spelled like DiscreteSginal on purpose.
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

// "major.minor" of a version register: major in the high byte, minor in the low byte ("1.10").
QString versionStr(std::uint16_t value);

// What a register of the block holds, in the user's language ("Напряжение A"); empty for an
// address outside the block.
QString paramName(Param param);
// The unit a register's number is in; null for the codes, the versions and the bit sets.
const ::units::Unit *paramUnit(Param param);
// The meaning of a bit of the discrete-signal register ("Чередование фаз прямое").
QString signalName(DiscreteSginal signal);

// The text form of one register of a block: a number in the register's unit with a point as
// decimal separator (and the unit's symbol when withUnit), "major.minor" for the versions, four
// hexadecimal digits for the codes. Empty for the two bit sets and for a block too short.
QString paramStr(const Block &block, Param param, bool withUnit);

// Exchanges the main-data block with the device without pause: every finished exchange queues
// the next one at once, writing the wanted relay word and a transaction code and reading the
// whole block back. The relay word written is the device's own, as the last block reported it,
// but for a relay the user commands: each start of the loop, and each change of device, first
// reads it from the device, and nothing can be commanded before that read. A command lasts
// until a block confirms it; a failed exchange, a lost or new connection or another slave
// address drop it unsent, and the word is read again before anything more is written.
class MainData : public QObject
{
    Q_OBJECT
public:
    static constexpr std::uint16_t READ_ADDRESS = 197;
    static constexpr std::uint8_t READ_COUNT = 19;
    static constexpr std::uint16_t WRITE_ADDRESS = 214;
    // After this many failed answers in a row the loop waits before asking again.
    static constexpr int FAILURES_BEFORE_WAIT = 3;

    // The wait before the next request after `failures` failed answers in a row (time-outs not
    // counted): none for the first ones, then 10 ms doubling up to 1 s.
    static int retryDelayMs(int failures);

    explicit MainData(QObject *parent = nullptr);
    ~MainData() override;

    void setClient(modbus::AsyncModbus *client);
    // The address every request goes to; the device hands over each new one. Another device
    // answers from then on: its relay word is read before anything is written.
    void setSlaveId(std::uint8_t slaveId);
    std::uint8_t slaveId() const { return m_slaveId; }

    // Starts the loop with transaction code 1; the device calls it on every connected state.
    void startLoop();
    // The next exchange: the relay read while the device's relay word is not known, else the
    // write-and-read of the block.
    void sendReadWriteRequest();
    void processResponse(modbus::TransactionStatus status);
    // Another device answers from now on: its relay word is read before anything is written.
    void forgetRelays();

    // Readers of the last good block; before the first updated(), and after cleared(), they
    // answer empty/false.
    const Block &block() const { return m_data; }
    // When the block came, in milliseconds since the epoch; 0 without a block.
    std::int64_t blockTimeMs() const { return m_blockTimeMs; }
    // The block belonged to a device that no longer answers here: it is gone, and cleared()
    // says so. The device calls it at every change of origin.
    void forgetBlock();
    QString paramStr(Param param, bool withUnit) const;
    DiscreteSginalsWord discreteSginalsWord() const;
    bool relay(std::uint8_t index) const;

    // Whether the device's relay word has been read from the device now addressed, on this
    // connection: only then can a relay be commanded.
    bool relaysKnown() const { return m_relaysKnown; }
    // The state a command asks of the relay, while no block has confirmed it yet.
    std::optional<bool> pendingRelay(std::uint8_t index) const;
    // Carried by the next exchange of the running loop; nothing is sent at once. Refused (false)
    // while the device's word is not known: a command needs a state the user has seen.
    bool setRelayToWrite(std::uint8_t index, bool on);

signals:
    void updated();
    // relaysKnown() or a pendingRelay() changed.
    void relayStateChanged();
    // Commands were dropped before a block confirmed them: the link failed or changed.
    void relayCommandFailed();
    // The block is gone: nothing is known of the device until the next updated().
    void cleared();

private:
    std::uint16_t reg(Param param) const;
    void takeRelays(const std::vector<std::uint16_t> &block);
    // Commands not yet confirmed go unsent; relayCommandFailed() says so when there were any.
    void dropRelayCommands();
    void storeBlock(const std::vector<std::uint16_t> &block, bool restarted);
    void sendAfter(int delayMs);
    // Arms the exchange after the one with the client, to go at once if that one succeeds.
    void armFollowUp();

    QPointer<modbus::AsyncModbus> m_client;
    std::uint8_t m_slaveId = 1;
    modbus::Transaction *m_transaction = nullptr; // the one with the client, or the next to go
    // The exchange armed to follow m_transaction, or free; the two swap when it goes.
    modbus::Transaction *m_spare = nullptr;
    std::uint32_t m_relaysChosenInSpare = 0;
    Block m_data; // element i is register READ_ADDRESS + i
    std::int64_t m_blockTimeMs = 0;
    std::uint32_t m_relaysToWrite = 0;
    // Whether m_relaysToWrite starts from the device's own word for the device now addressed.
    bool m_relaysKnown = false;
    // Relays the user set that no good exchange has carried to the device yet, and those of
    // them that the exchange in flight carries.
    std::uint32_t m_relaysChosen = 0;
    std::uint32_t m_relaysChosenInFlight = 0;
    std::uint16_t m_transactionCode = 1;
    int m_failures = 0; // failed answers in a row, time-outs not counted
    QTimer *m_retryTimer = nullptr;
    // The one transaction is with the client from enqueueing until its finished() arrives; it
    // must not be refilled or queued a second time meanwhile.
    bool m_pending = false;
    bool m_restartRequested = false;
};

} // namespace device::main_data
