#include "device/eeprom.h"

#include "device/core.h"
#include "device/device.h"
#include "modbus/async_modbus.h"
#include "units/unit.h"

namespace device::eeprom {

namespace {

constexpr ParamAddress FIRST = ParamAddress::UCalibrationA;

std::uint16_t toInt(ParamAddress address)
{
    return static_cast<std::uint16_t>(address);
}

// Whether the parameter at `address` is one of the nine (a parameter's start, not a byte in
// the middle of one or outside the block).
bool isParameter(ParamAddress address)
{
    ParamAddress a = FIRST;
    for (int i = 0; i < PARAM_COUNT; ++i, a = nextAddress(a)) {
        if (a == address)
            return true;
    }
    return false;
}

// The slave address changed while the request was on its way: its answer is another device's.
bool fromPreviousSlave(const modbus::Transaction &transaction)
{
    return transaction.slaveId() != device::device()->slaveId();
}

} // namespace

const ::units::Unit &getUnit(ParamAddress address)
{
    switch (address) {
    case ParamAddress::UCalibrationA:
    case ParamAddress::UCalibrationB:
    case ParamAddress::UCalibrationC:
    case ParamAddress::ICalibrationA:
    case ParamAddress::ICalibrationB:
    case ParamAddress::ICalibrationC:
        return units::PHASE_CALIBRATION;
    case ParamAddress::UFilter:
        return units::U_FILTER;
    case ParamAddress::IFilter:
        return units::I_FILTER;
    case ParamAddress::ITransformer:
        break;
    }
    return units::I_TRANSFORMATOR;
}

ParamAddress nextAddress(ParamAddress address)
{
    return static_cast<ParamAddress>(toInt(address) + getUnit(address).size());
}

Eeprom::Eeprom(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<device::eeprom::ParamAddress>("device::eeprom::ParamAddress");
    qRegisterMetaType<std::optional<double>>("std::optional<double>");
    qRegisterMetaType<modbus::eeprom::ReadResponseError>("modbus::eeprom::ReadResponseError");
    qRegisterMetaType<modbus::eeprom::WriteResponseError>("modbus::eeprom::WriteResponseError");
}

Eeprom::~Eeprom() = default;

void Eeprom::setClient(modbus::AsyncModbus *client)
{
    m_client = client;
}

void Eeprom::sendReadAllRequest()
{
    if (!m_client)
        return;
    clearData(FIRST, PARAM_COUNT);
    modbus::Transaction *transaction = newTransaction();
    modbus::eeprom::setReadRequest(*transaction, FIRST_ADDRESS, END_ADDRESS - FIRST_ADDRESS,
                                   device::device()->slaveId());
    connect(transaction, &modbus::Transaction::finished, this, &Eeprom::processReadResponse);
    enqueue(transaction);
}

void Eeprom::sendWriteRequest(ParamAddress address, const std::vector<double> &values)
{
    // A write that started off a parameter's first byte, or ran past the last parameter, would
    // change device memory that holds no calibration value; such values are never sent.
    if (!m_client || !isParameter(address))
        return;
    std::vector<std::uint8_t> bytes;
    unsigned int count = 0;
    ParamAddress parameter = address;
    for (double value : values) {
        if (toInt(parameter) >= END_ADDRESS)
            break;
        const std::vector<std::uint8_t> raw = getUnit(parameter).rawRepresentation(value);
        bytes.insert(bytes.end(), raw.begin(), raw.end());
        ++count;
        parameter = nextAddress(parameter);
    }
    clearData(address, count);
    modbus::Transaction *transaction = newTransaction();
    modbus::eeprom::setWriteRequest(*transaction, toInt(address), bytes,
                                    device::device()->slaveId());
    connect(transaction, &modbus::Transaction::finished, this, &Eeprom::processWriteResponse);
    enqueue(transaction);
}

modbus::Transaction *Eeprom::newTransaction()
{
    return new modbus::Transaction(this);
}

void Eeprom::enqueue(modbus::Transaction *transaction)
{
    m_client->enqueueTransaction(*transaction);
}

// The opening both response handlers share. Null for a cancelled transaction and for one sent to
// a previous slave: the parameters then stay without value until the next read.
modbus::Transaction *Eeprom::performedTransaction(modbus::TransactionStatus status)
{
    auto *transaction = qobject_cast<modbus::Transaction *>(sender());
    if (!transaction)
        return nullptr;
    // Deleted through the event loop: a cancellation arrives while the client still walks its
    // queue, and a performed one's finished() may still have receivers to reach.
    transaction->deleteLater();
    if (status == modbus::TransactionStatus::Cancelled) {
        reportCancellation(); // the parameters stay without value until the next read
        return nullptr;
    }
    if (fromPreviousSlave(*transaction))
        return nullptr;
    return transaction;
}

template <typename Response, typename Error>
void Eeprom::processResponse(modbus::TransactionStatus status,
                             Response (*parse)(const modbus::Transaction &),
                             void (Eeprom::*reportError)(Error))
{
    const modbus::Transaction *transaction = performedTransaction(status);
    if (!transaction)
        return;
    const Response response = parse(*transaction);
    if (response.error != Error::Ok) {
        emit(this->*reportError)(response.error);
        return;
    }
    preccessNewData(response.address, response.data);
}

void Eeprom::processReadResponse(modbus::TransactionStatus status)
{
    processResponse(status, &modbus::eeprom::parseReadResponse, &Eeprom::readResponseErrorOccurred);
}

// A write's echo is what the device stored, so it is what the user gets to see.
void Eeprom::processWriteResponse(modbus::TransactionStatus status)
{
    processResponse(status, &modbus::eeprom::parseWriteResponse,
                    &Eeprom::writeResponseErrorOccurred);
}

// A cancellation reaches the store directly from the client, while the reason is the client's
// current one.
void Eeprom::reportCancellation()
{
    if (m_client)
        emit requestCancelled(m_client->cancellation());
}

void Eeprom::preccessNewData(std::uint16_t startAddress, const std::vector<std::uint8_t> &data)
{
    ParamAddress parameter = FIRST;
    for (int i = 0; i < PARAM_COUNT; ++i, parameter = nextAddress(parameter)) {
        if (toInt(parameter) < startAddress)
            continue;
        const ::units::Unit &unit = getUnit(parameter);
        const std::size_t offset = toInt(parameter) - startAddress;
        if (offset + unit.size() > data.size())
            break;
        emit updated(parameter, unit.interpret(data.data() + offset));
    }
}

void Eeprom::clearData(ParamAddress address, unsigned int count)
{
    ParamAddress parameter = address;
    for (unsigned int i = 0; i < count; ++i, parameter = nextAddress(parameter))
        emit updated(parameter, std::nullopt);
}

} // namespace device::eeprom
