#include "device/main_data.h"

#include "device/core.h"
#include "modbus/async_modbus.h"
#include "units/unit.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

namespace device::main_data {

namespace {

constexpr std::uint8_t WRITE_READ_FUNCTION = 23;

// Four uppercase hexadecimal digits, most significant first: "00FF" for 255.
QString codeStr(std::uint16_t value)
{
    const char bigEndian[2] = {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
    return QString::fromLatin1(QByteArray(bigEndian, 2).toHex().toUpper());
}

// The register's raw value scaled and formatted by the unit, which also decides whether the
// 16 bits are signed.
QString unitStr(const ::units::Unit &unit, std::uint16_t value, bool withUnit)
{
    const std::uint8_t littleEndian[2] = {static_cast<std::uint8_t>(value & 0xFF),
                                          static_cast<std::uint8_t>(value >> 8)};
    return unit.interpretStr(littleEndian, withUnit);
}

const char *const NAMES_CONTEXT = "device::main_data";

struct RegisterEntry
{
    const char *name;
    const ::units::Unit *unit; // null for codes, versions and bit sets
};

// Registers 197 to 215, in order: what the window, the traffic monitor and the tool tips call
// each one, and the unit its number is in.
constexpr std::array<RegisterEntry, MainData::READ_COUNT> REGISTERS{{
    {QT_TRANSLATE_NOOP("device::main_data", "Код изделия"), nullptr},
    {QT_TRANSLATE_NOOP("device::main_data", "Версия протокола"), nullptr},
    {QT_TRANSLATE_NOOP("device::main_data", "Версия ПО"), nullptr},
    {QT_TRANSLATE_NOOP("device::main_data", "Дискретные сигналы"), nullptr},
    {QT_TRANSLATE_NOOP("device::main_data", "Напряжение A"), &units::U},
    {QT_TRANSLATE_NOOP("device::main_data", "Напряжение B"), &units::U},
    {QT_TRANSLATE_NOOP("device::main_data", "Напряжение C"), &units::U},
    {QT_TRANSLATE_NOOP("device::main_data", "Ток A"), &units::I},
    {QT_TRANSLATE_NOOP("device::main_data", "Ток B"), &units::I},
    {QT_TRANSLATE_NOOP("device::main_data", "Ток C"), &units::I},
    {QT_TRANSLATE_NOOP("device::main_data", "Мощность активная"), &units::P_ACTIVE},
    {QT_TRANSLATE_NOOP("device::main_data", "Мощность полная"), &units::P_FULL},
    {QT_TRANSLATE_NOOP("device::main_data", "Мощность реактивная"), &units::P_REACTIVE},
    {QT_TRANSLATE_NOOP("device::main_data", "Частота"), &units::FREQUENCY},
    {QT_TRANSLATE_NOOP("device::main_data", "Дополнительный канал 1"), nullptr},
    {QT_TRANSLATE_NOOP("device::main_data", "Дополнительный канал 2"), nullptr},
    {QT_TRANSLATE_NOOP("device::main_data", "Код нажатой клавиши"), nullptr},
    {QT_TRANSLATE_NOOP("device::main_data", "Реле"), nullptr},
    {QT_TRANSLATE_NOOP("device::main_data", "Код транзакции"), nullptr},
}};

// Bits 0 to 6 of the discrete-signal register, in order.
constexpr std::array<const char *, 7> SIGNAL_NAMES{
    "J2",
    "J3",
    "J4",
    QT_TRANSLATE_NOOP("device::main_data", "Дискретный выход 1"),
    QT_TRANSLATE_NOOP("device::main_data", "Дискретный выход 2"),
    QT_TRANSLATE_NOOP("device::main_data", "Чередование фаз определено достоверно"),
    QT_TRANSLATE_NOOP("device::main_data", "Чередование фаз прямое"),
};

const RegisterEntry *entryOf(Param param)
{
    const std::size_t index = static_cast<std::uint16_t>(param) - MainData::READ_ADDRESS;
    return index < REGISTERS.size() ? &REGISTERS[index] : nullptr;
}

} // namespace

QString versionStr(std::uint16_t value)
{
    return QStringLiteral("%1.%2").arg(value >> 8).arg(value & 0xFF);
}

QString paramName(Param param)
{
    const RegisterEntry *entry = entryOf(param);
    return entry ? QCoreApplication::translate(NAMES_CONTEXT, entry->name) : QString();
}

const ::units::Unit *paramUnit(Param param)
{
    const RegisterEntry *entry = entryOf(param);
    return entry ? entry->unit : nullptr;
}

QString signalName(DiscreteSginal signal)
{
    const auto bit = static_cast<std::size_t>(signal);
    return bit < SIGNAL_NAMES.size() ? QCoreApplication::translate(NAMES_CONTEXT, SIGNAL_NAMES[bit])
                                     : QString();
}

QString paramStr(const Block &block, Param param, bool withUnit)
{
    const std::size_t index = static_cast<std::uint16_t>(param) - MainData::READ_ADDRESS;
    if (index >= block.size())
        return QString();
    const std::uint16_t value = block[index];
    if (const ::units::Unit *unit = paramUnit(param))
        return unitStr(*unit, value, withUnit);
    switch (param) {
    case Param::ProductCode:
        return QString::number(value);
    case Param::ProtocolVersion:
    case Param::SoftwareVersion:
        return versionStr(value);
    case Param::AdditionalChannel1:
    case Param::AdditionalChannel2:
    case Param::KeyCode:
    case Param::TransactionCode:
        return codeStr(value);
    default:
        break; // the bit sets, read through discreteSginalsWord() and relay()
    }
    return QString();
}

MainData::MainData(QObject *parent)
    : QObject(parent), m_transaction(new modbus::Transaction(this)),
      m_spare(new modbus::Transaction(this)), m_retryTimer(new QTimer(this))
{
    // Whichever of the two is with the client finishes next: answers come in order.
    connect(m_transaction, &modbus::Transaction::finished, this, &MainData::processResponse);
    connect(m_spare, &modbus::Transaction::finished, this, &MainData::processResponse);
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &MainData::sendReadWriteRequest);
}

MainData::~MainData() = default;

void MainData::setClient(modbus::AsyncModbus *client)
{
    m_client = client;
}

void MainData::setSlaveId(std::uint8_t slaveId)
{
    if (slaveId == m_slaveId)
        return;
    m_slaveId = slaveId;
    forgetRelays();
}

int MainData::retryDelayMs(int failures)
{
    constexpr int FIRST_DELAY_MS = 10;
    constexpr int LONGEST_DELAY_MS = 1000;
    if (failures < FAILURES_BEFORE_WAIT)
        return 0;
    int delay = FIRST_DELAY_MS;
    for (int n = FAILURES_BEFORE_WAIT; n < failures && delay < LONGEST_DELAY_MS; ++n)
        delay *= 2;
    return std::min(delay, LONGEST_DELAY_MS);
}

void MainData::startLoop()
{
    m_transactionCode = 1;
    m_failures = 0;
    // The connection may lead to another device, or to the same one after someone else
    // switched its relays: what it holds now is what the loop writes back.
    forgetRelays();
    if (m_pending) {
        // The request is still with the client: queueing the same object again would hand the
        // worker one transaction twice. Its answer restarts the loop instead.
        m_restartRequested = true;
        return;
    }
    sendReadWriteRequest();
}

void MainData::forgetRelays()
{
    const bool wasKnown = std::exchange(m_relaysKnown, false);
    // An armed exchange would write the relay word of the device addressed before.
    if (m_client)
        m_client->dropFollowUp();
    // A click is meant for the device and the moment the user saw: never carried over to
    // another device, another connection or a later reconnect.
    dropRelayCommands();
    if (wasKnown)
        emit relayStateChanged();
}

void MainData::dropRelayCommands()
{
    if (m_relaysChosen == 0)
        return;
    m_relaysChosen = 0;
    m_relaysChosenInFlight = 0;
    m_relaysChosenInSpare = 0;
    emit relayCommandFailed();
    emit relayStateChanged();
}

void MainData::sendReadWriteRequest()
{
    if (!m_client || m_pending)
        return;
    m_retryTimer->stop();
    if (!m_relaysKnown) {
        // Function 3 of 197..215: nothing is written before the device's relay word is known.
        m_transaction->setReadingHoldingRegistersRequest(READ_ADDRESS, READ_COUNT, m_slaveId);
    } else {
        // Registers 214..215: the wanted relay word, then the transaction code. The read covers
        // 197..215, so the device's view of both comes back in the same exchange.
        const std::vector<std::uint16_t> values{
            static_cast<std::uint16_t>(m_relaysToWrite & 0xFFFF), m_transactionCode};
        m_transaction->setWritingReadingHoldingRegistersRequest(WRITE_ADDRESS, values, READ_ADDRESS,
                                                                READ_COUNT, m_slaveId);
        m_relaysChosenInFlight = m_relaysChosen;
    }
    m_transaction->setNRetries(m_client->settings().attempts);
    // Set before enqueueing: a refusal calls processResponse before enqueueTransaction returns.
    m_pending = true;
    m_client->enqueueTransaction(*m_transaction);
    armFollowUp();
}

void MainData::armFollowUp()
{
    // Only the steady loop goes on by itself: a relay read, a restart or a poll period leaves
    // the next step to the answer, as does a failure, which the worker never follows up.
    if (!m_client || !m_pending || !m_relaysKnown || m_restartRequested
        || m_transaction->functionCode() != WRITE_READ_FUNCTION
        || m_client->settings().pollPeriodMs > 0)
        return;
    // What sendReadWriteRequest() would send once the exchange with the client has succeeded.
    const std::vector<std::uint16_t> values{static_cast<std::uint16_t>(m_relaysToWrite & 0xFFFF),
                                            static_cast<std::uint16_t>(m_transactionCode + 1)};
    m_spare->setWritingReadingHoldingRegistersRequest(WRITE_ADDRESS, values, READ_ADDRESS,
                                                      READ_COUNT, m_slaveId);
    m_spare->setNRetries(m_client->settings().attempts);
    m_relaysChosenInSpare = m_relaysChosen;
    m_client->setFollowUp(*m_transaction, *m_spare);
}

void MainData::processResponse(modbus::TransactionStatus status)
{
    m_pending = false;
    if (status == modbus::TransactionStatus::Cancelled) {
        // The client is dropping its queue (a change of connection): the loop ends here and the
        // next connected state starts it again. Queueing now would disturb the client's walk.
        m_restartRequested = false;
        forgetRelays();
        return;
    }
    const bool restarted = std::exchange(m_restartRequested, false);
    const modbus::ErrNum errnum = m_transaction->errnum();
    int delayMs = 0;
    if (errnum == 0) {
        m_failures = 0;
        const std::vector<std::uint16_t> &block = m_transaction->unitResponse();
        if (m_transaction->functionCode() != WRITE_READ_FUNCTION) {
            // A relay word read before a restart, or from the previous slave address, may not
            // be the device's that the loop now talks to.
            if (!restarted && m_transaction->slaveId() == m_slaveId)
                takeRelays(block);
        } else if (m_transaction->slaveId() == m_slaveId) {
            storeBlock(block, restarted);
        } // else the previous address's device answered: nothing of it is shown as this one's

        if (m_transaction->followedUp()) {
            // The worker went on with the armed exchange, which now is the one with the client;
            // the one after it is armed in turn.
            std::swap(m_transaction, m_spare);
            m_relaysChosenInFlight = m_relaysChosenInSpare;
            m_pending = true;
            // A restart asked for meanwhile waits for this one's answer, as for any exchange
            // in flight.
            m_restartRequested = restarted;
            armFollowUp();
            return;
        }
    } else {
        // The device may or may not have taken a command of this exchange: its word is read
        // again before anything is written, and a command waits for no better moment.
        if (m_relaysChosen != 0)
            forgetRelays();
        // A device that refuses at once would otherwise be asked thousands of times a second;
        // a time-out paces the loop by itself.
        if (errnum != ETIMEDOUT)
            delayMs = retryDelayMs(++m_failures);
    }
    // After an error the same code goes again: the device has not acknowledged it. The user's
    // poll period paces the loop too, trading update rate for bus load.
    sendAfter(std::max(delayMs, m_client ? m_client->settings().pollPeriodMs : 0));
}

void MainData::takeRelays(const std::vector<std::uint16_t> &block)
{
    const std::size_t index = static_cast<std::size_t>(Param::Relays) - READ_ADDRESS;
    if (block.size() <= index)
        return;
    // Nothing can have been chosen since the word was forgotten: the device's word it is.
    m_relaysToWrite = block[index];
    m_relaysKnown = true;
    emit relayStateChanged();
}

void MainData::forgetBlock()
{
    m_data.clear();
    m_blockTimeMs = 0;
    emit cleared();
}

void MainData::storeBlock(const std::vector<std::uint16_t> &block, bool restarted)
{
    m_blockTimeMs = QDateTime::currentMSecsSinceEpoch();
    m_data.assign(READ_COUNT, 0);
    std::copy_n(block.begin(), std::min<std::size_t>(block.size(), READ_COUNT), m_data.begin());
    const std::uint32_t confirmed = std::exchange(m_relaysChosenInFlight, 0);
    m_relaysChosen &= ~confirmed;
    // What the device reports is what goes on being written, but for commands still on their
    // way: a command the device did not take is not written again and again, to act later on
    // its own, and a relay switched at the device is not switched back.
    const std::uint32_t reported = m_data[std::size_t(Param::Relays) - READ_ADDRESS];
    m_relaysToWrite = (reported & ~m_relaysChosen) | (m_relaysToWrite & m_relaysChosen);
    if (restarted)
        m_transactionCode = 1;
    else
        ++m_transactionCode; // wraps from 65535 to 0
    emit updated();
    if (confirmed != 0)
        emit relayStateChanged();
}

void MainData::sendAfter(int delayMs)
{
    if (delayMs > 0)
        m_retryTimer->start(delayMs);
    else
        sendReadWriteRequest();
}

std::uint16_t MainData::reg(Param param) const
{
    return m_data[static_cast<std::uint16_t>(param) - READ_ADDRESS];
}

QString MainData::paramStr(Param param, bool withUnit) const
{
    return main_data::paramStr(m_data, param, withUnit);
}

DiscreteSginalsWord MainData::discreteSginalsWord() const
{
    if (m_data.empty())
        return DiscreteSginalsWord();
    return DiscreteSginalsWord(reg(Param::DiscreteSignals));
}

bool MainData::relay(std::uint8_t index) const
{
    if (m_data.empty() || index >= 16)
        return false;
    return (reg(Param::Relays) >> index) & 1u;
}

std::optional<bool> MainData::pendingRelay(std::uint8_t index) const
{
    if (index >= 16 || !((m_relaysChosen >> index) & 1u))
        return std::nullopt;
    return bool((m_relaysToWrite >> index) & 1u);
}

bool MainData::setRelayToWrite(std::uint8_t index, bool on)
{
    if (index >= 16 || !m_relaysKnown)
        return false;
    if (on)
        m_relaysToWrite |= 1u << index;
    else
        m_relaysToWrite &= ~(1u << index);
    m_relaysChosen |= 1u << index;
    // An exchange armed but not yet taken is armed again with the new word; one already on the
    // line carries the old word, as an exchange in flight always did.
    if (m_client && m_client->dropFollowUp())
        armFollowUp();
    emit relayStateChanged();
    return true;
}

} // namespace device::main_data
