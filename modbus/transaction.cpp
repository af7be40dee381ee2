#include "modbus/transaction.h"

#include <utility>

namespace modbus {

Transaction::Transaction(QObject *parent) : QObject(parent)
{
    // finished() is emitted in the worker thread and delivered queued, which needs the name.
    qRegisterMetaType<modbus::TransactionStatus>("modbus::TransactionStatus");
}

void Transaction::setReadingInputRegistersRequest(std::uint16_t address, std::uint8_t count,
                                                  std::uint8_t slaveId)
{
    m_slaveId = slaveId;
    m_functionCode = 4;
    m_errnum = 0;
    m_request.assign(1, address);
    m_unitResponse.resize(count);
}

void Transaction::setReadingHoldingRegistersRequest(std::uint16_t address, std::uint8_t count,
                                                    std::uint8_t slaveId)
{
    m_slaveId = slaveId;
    m_functionCode = 3;
    m_errnum = 0;
    m_request.assign(1, address);
    m_unitResponse.resize(count);
}

void Transaction::setWritingHoldingRegistersRequest(std::uint16_t address,
                                                    const std::vector<std::uint16_t> &values,
                                                    std::uint8_t slaveId)
{
    m_slaveId = slaveId;
    m_functionCode = 16;
    m_errnum = 0;
    m_request.clear();
    m_request.reserve(values.size() + 1);
    m_request.push_back(address);
    m_request.insert(m_request.end(), values.begin(), values.end());
    m_unitResponse.clear();
}

void Transaction::setWritingReadingHoldingRegistersRequest(std::uint16_t writeAddress,
                                                           const std::vector<std::uint16_t> &values,
                                                           std::uint16_t readAddress,
                                                           std::uint8_t readCount,
                                                           std::uint8_t slaveId)
{
    m_slaveId = slaveId;
    m_functionCode = 23;
    m_errnum = 0;
    m_request.clear();
    m_request.reserve(values.size() + 2);
    m_request.push_back(readAddress);
    m_request.push_back(writeAddress);
    m_request.insert(m_request.end(), values.begin(), values.end());
    m_unitResponse.resize(readCount);
}

void Transaction::setUserRequest(device::Bytes request, int expectedResponseLength)
{
    // Two bytes at least are required; a shorter request must still not throw.
    m_slaveId = request.size() > 0 ? request[0] : 255;
    m_functionCode = request.size() > 1 ? request[1] : 0;
    m_errnum = 0;
    m_userRequest = std::move(request);
    m_userResponse.resize(expectedResponseLength > 0 ? std::size_t(expectedResponseLength) : 0);
}

bool Transaction::isUser() const
{
    const unsigned int code = m_functionCode > 128 ? m_functionCode - 128u : m_functionCode;
    return (code >= 65 && code <= 72) || (code >= 100 && code <= 110);
}

bool Transaction::checkSlaveId(std::uint8_t id) const
{
    return id <= 247;
}

void Transaction::setFinished(TransactionStatus status)
{
    emit finished(status);
}

} // namespace modbus
