#pragma once
#include "modbus/transaction.h"

#include <cstdint>
#include <vector>

// Stands in for the worker, the only writer of a transaction's results, where a test needs a
// given response without a device.
namespace modbus {
struct TransactionTestAccess
{
    static void respond(Transaction &t, const std::vector<std::uint8_t> &response, ErrNum errnum)
    {
        t.m_userResponse = response;
        t.m_errnum = errnum;
    }
};
} // namespace modbus
