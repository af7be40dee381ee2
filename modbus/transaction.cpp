/*
 * Prepares a reusable Modbus exchange and reports its end. The register setters go through
 * startRequest(), then lay out the address and value words in m_request and size m_unitResponse
 * for the words expected back. A raw request instead takes its slave and function code from its
 * own first two bytes. The issuer learns the outcome from finished(), which setFinished() emits.
 */
#include "modbus/transaction.h"

#include "modbus/framing.h"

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
    setReadingRequest(4, address, count, slaveId);
}

void Transaction::setReadingHoldingRegistersRequest(std::uint16_t address, std::uint8_t count,
                                                    std::uint8_t slaveId)
{
    setReadingRequest(3, address, count, slaveId);
}

void Transaction::setWritingHoldingRegistersRequest(std::uint16_t address,
                                                    const std::vector<std::uint16_t> &values,
                                                    std::uint8_t slaveId)
{
    startRequest(16, slaveId);
    m_request.clear();
    // One word more than the values, for the leading address: three values give four words.
    m_request.reserve(values.size() + 1);
    m_request.push_back(address);
    m_request.insert(m_request.end(), values.begin(), values.end());
    // Nothing is read back, so words left by an earlier read must go.
    m_unitResponse.clear();
}

void Transaction::setWritingReadingHoldingRegistersRequest(std::uint16_t writeAddress,
                                                           const std::vector<std::uint16_t> &values,
                                                           std::uint16_t readAddress,
                                                           std::uint8_t readCount,
                                                           std::uint8_t slaveId)
{
    startRequest(23, slaveId);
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
    // Moved last, because the slave and function code are read from request above.
    m_userRequest = std::move(request);
    // A negative length becomes 0; cast directly to size_t it would ask for a huge buffer.
    m_userResponse.resize(expectedResponseLength > 0 ? std::size_t(expectedResponseLength) : 0);
}

bool Transaction::isUser() const
{
    // Dropping the exception bit first lets 193 (65 + 128) count as user function 65.
    return framing::isUserFunction(m_functionCode & ~framing::EXCEPTION_BIT);
}

bool Transaction::checkSlaveId(std::uint8_t id) const
{
    // 0, the broadcast address, passes; the reserved 248..255 do not.
    return id <= 247;
}

void Transaction::startRequest(std::uint8_t functionCode, std::uint8_t slaveId)
{
    m_slaveId = slaveId;
    m_functionCode = functionCode;
    m_errnum = 0;
    m_followedUp = false;
}

void Transaction::setReadingRequest(std::uint8_t functionCode, std::uint16_t address,
                                    std::uint8_t count, std::uint8_t slaveId)
{
    startRequest(functionCode, slaveId);
    // The count is not part of the request words; it is kept as the size of m_unitResponse.
    m_request.assign(1, address);
    m_unitResponse.resize(count);
}

void Transaction::setFinished(TransactionStatus status)
{
    emit finished(status);
}

} // namespace modbus
