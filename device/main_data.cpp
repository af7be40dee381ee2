#include "device/main_data.h"

#include "device/core.h"
#include "device/device.h"
#include "modbus/async_modbus.h"
#include "units/unit.h"

#include <QByteArray>

#include <algorithm>

namespace device::main_data {

namespace {

// Four uppercase hexadecimal digits, most significant first: "00FF" for 255.
QString codeStr(std::uint16_t value)
{
    const char bigEndian[2] = {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
    return QString::fromLatin1(QByteArray(bigEndian, 2).toHex().toUpper());
}

// "%1.%2": major in the high byte, minor in the low byte.
QString versionStr(std::uint16_t value)
{
    return QStringLiteral("%1.%2").arg(value >> 8).arg(value & 0xFF);
}

// The register's raw value scaled and formatted by the unit, which also decides whether the
// 16 bits are signed.
QString unitStr(const ::units::Unit &unit, std::uint16_t value, bool withUnit)
{
    const std::uint8_t littleEndian[2] = {static_cast<std::uint8_t>(value & 0xFF),
                                          static_cast<std::uint8_t>(value >> 8)};
    return unit.interpretStr(littleEndian, withUnit);
}

} // namespace

MainData::MainData(QObject *parent) : QObject(parent), m_transaction(new modbus::Transaction(this))
{
    connect(m_transaction, &modbus::Transaction::finished, this, &MainData::processResponse);
}

MainData::~MainData() = default;

void MainData::setClient(modbus::AsyncModbus *client)
{
    m_client = client;
}

void MainData::startLoop()
{
    m_transactionCode = 1;
    if (m_pending) {
        // The request is still with the client: queueing the same object again would hand the
        // worker one transaction twice. Its answer restarts the loop instead.
        m_restartRequested = true;
        return;
    }
    sendReadWriteRequest();
}

void MainData::sendReadWriteRequest()
{
    if (!m_client || m_pending)
        return;
    // Registers 214..215: the wanted relay word, then the transaction code. The read covers
    // 197..215, so the device's view of both comes back in the same exchange.
    const std::vector<std::uint16_t> values{static_cast<std::uint16_t>(m_relaysToWrite & 0xFFFF),
                                            m_transactionCode};
    m_transaction->setWritingReadingHoldingRegistersRequest(WRITE_ADDRESS, values, READ_ADDRESS,
                                                            READ_COUNT, device()->slaveId());
    // Set before enqueueing: a refusal calls processResponse before enqueueTransaction returns.
    m_pending = true;
    m_client->enqueueTransaction(*m_transaction);
}

void MainData::processResponse(modbus::TransactionStatus status)
{
    m_pending = false;
    if (status == modbus::TransactionStatus::Cancelled) {
        // The client is dropping its queue (a change of connection): the loop ends here and the
        // next connected state starts it again. Queueing now would disturb the client's walk.
        m_restartRequested = false;
        return;
    }
    if (m_transaction->errnum() == 0) {
        const std::vector<std::uint16_t> &response = m_transaction->unitResponse();
        m_data.assign(READ_COUNT, 0);
        std::copy_n(response.begin(), std::min<std::size_t>(response.size(), READ_COUNT),
                    m_data.begin());
        if (m_restartRequested)
            m_transactionCode = 1;
        else
            ++m_transactionCode; // wraps from 65535 to 0
        m_restartRequested = false;
        emit updated();
    }
    // After an error the same code goes again: the device has not acknowledged it.
    m_restartRequested = false;
    sendReadWriteRequest();
}

std::uint16_t MainData::reg(Param param) const
{
    return m_data[static_cast<std::uint16_t>(param) - READ_ADDRESS];
}

QString MainData::paramStr(Param param, bool withUnit) const
{
    if (m_data.empty())
        return QString();
    const std::uint16_t value = reg(param);
    switch (param) {
    case Param::ProductCode:
        return QString::number(value);
    case Param::ProtocolVersion:
    case Param::SoftwareVersion:
        return versionStr(value);
    case Param::VoltageA:
    case Param::VoltageB:
    case Param::VoltageC:
        return unitStr(units::U, value, withUnit);
    case Param::CurrentA:
    case Param::CurrentB:
    case Param::CurrentC:
        return unitStr(units::I, value, withUnit);
    case Param::PowerActive:
        return unitStr(units::P_ACTIVE, value, withUnit);
    case Param::PowerFull:
    case Param::PowerReactive:
        return unitStr(units::P, value, withUnit);
    case Param::Frequency:
        return unitStr(units::FREQUENCY, value, withUnit);
    case Param::AdditionalChannel1:
    case Param::AdditionalChannel2:
    case Param::KeyCode:
    case Param::TransactionCode:
        return codeStr(value);
    case Param::DiscreteSignals:
    case Param::Relays:
        break; // read through discreteSginalsWord() and relay()
    }
    return QString();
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

void MainData::setRelayToWrite(std::uint8_t index, bool on)
{
    if (index >= 32)
        return;
    if (on)
        m_relaysToWrite |= 1u << index;
    else
        m_relaysToWrite &= ~(1u << index);
}

} // namespace device::main_data
