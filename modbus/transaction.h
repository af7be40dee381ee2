#pragma once
#include "device/bytes.h"
#include "modbus/core.h"

#include <QMetaType>
#include <QObject>

#include <cstdint>
#include <vector>

namespace modbus {

class ModbusThread;

enum class TransactionStatus : std::int32_t {
    Cancelled = 1, // refused or dropped by the client, never performed; response fields untouched
    Finished = 2,  // performed by the worker; errnum tells success or failure
};

// One request/response exchange. The issuer owns it and keeps it alive until finished() has been
// delivered; the client and the worker only point to it. Every setter forgets the previous
// exchange's address, function code and error, so one object serves a whole polling loop.
class Transaction : public QObject
{
    Q_OBJECT
public:
    explicit Transaction(QObject *parent = nullptr);

    // request = [address]; unitResponse() gets room for the count words expected back. The
    // words it held stay until the answer replaces them or a failure clears them.
    void setReadingInputRegistersRequest(std::uint16_t address, std::uint8_t count,
                                         std::uint8_t slaveId);
    void setReadingHoldingRegistersRequest(std::uint16_t address, std::uint8_t count,
                                           std::uint8_t slaveId);
    // request = [address, values...]; nothing expected back.
    void setWritingHoldingRegistersRequest(std::uint16_t address,
                                           const std::vector<std::uint16_t> &values,
                                           std::uint8_t slaveId);
    // request = [readAddress, writeAddress, values...]: the read address comes first although it
    // is passed last; the worker relies on that order.
    void setWritingReadingHoldingRegistersRequest(std::uint16_t writeAddress,
                                                  const std::vector<std::uint16_t> &values,
                                                  std::uint16_t readAddress, std::uint8_t readCount,
                                                  std::uint8_t slaveId);
    // request = [slave address, function code, data...]; at least two bytes. The response room
    // is expectedResponseLength bytes, counted from the function code.
    void setUserRequest(device::Bytes request, int expectedResponseLength);

    std::uint8_t slaveId() const { return m_slaveId; }
    std::uint8_t functionCode() const { return m_functionCode; }
    ErrNum errnum() const { return m_errnum; }
    // The worker went on at once with the follow-up armed for this transaction (see
    // AsyncModbus::setFollowUp); only a success is followed up.
    bool followedUp() const { return m_followedUp; }
    // The attempts the worker makes in all, first one included: the name says retries, the
    // value counts attempts (3 means one try and up to two more).
    int nRetries() const { return m_nRetries; }
    const std::vector<std::uint16_t> &request() const { return m_request; }
    const std::vector<std::uint16_t> &unitResponse() const { return m_unitResponse; }
    const device::Bytes &userRequest() const { return m_userRequest; }
    const std::vector<std::uint8_t> &userResponse() const { return m_userResponse; }

    // The total number of attempts, not the number of repetitions.
    void setNRetries(int nRetries) { m_nRetries = nRetries; }

    // Function codes 65..72 and 100..110, also in their exception form (+ 128).
    bool isUser() const;
    // True when `id` is at most 247, the highest Modbus slave address. It looks at `id` alone,
    // not at this transaction's own address.
    bool checkSlaveId(std::uint8_t id) const;

    // For the worker and the client only; the issuer never finishes its own transaction.
    void setFinished(modbus::TransactionStatus status);

signals:
    void finished(modbus::TransactionStatus status);

private:
    // Every setter starts here: the previous exchange's address, code and error are forgotten.
    void startRequest(std::uint8_t functionCode, std::uint8_t slaveId);
    void setReadingRequest(std::uint8_t functionCode, std::uint16_t address, std::uint8_t count,
                           std::uint8_t slaveId);

    // The worker writes the result fields directly; the hand-over and the hand-back under its
    // task mutex order these writes against the issuer's reads.
    friend class ModbusThread;
    // Defined only by tests, which stand in for the worker when they need a given response.
    friend struct TransactionTestAccess;

    std::uint8_t m_slaveId = 255;
    ErrNum m_errnum = 0;
    bool m_followedUp = false;
    int m_nRetries = 3; // attempts, not repetitions
    std::uint8_t m_functionCode = 0;
    std::vector<std::uint16_t> m_request;
    std::vector<std::uint16_t> m_unitResponse;
    device::Bytes m_userRequest;
    std::vector<std::uint8_t> m_userResponse;
};

} // namespace modbus

Q_DECLARE_METATYPE(modbus::TransactionStatus)
