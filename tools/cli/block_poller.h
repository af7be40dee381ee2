#pragma once
#include "device/main_data.h"
#include "modbus/core.h"
#include "modbus/transaction.h"

#include <QObject>

class QEventLoop;

#include <cstdint>

namespace modbus {
class AsyncModbus;
} // namespace modbus

namespace cli {

// Reads the main-data block over and over, without pause, with function 3 alone (it writes
// nothing: neither a relay nor the transaction code changes), and hands on every good block.
// After a reconnection it goes on by itself.
class BlockPoller : public QObject
{
    Q_OBJECT
public:
    BlockPoller(modbus::AsyncModbus &client, std::uint8_t slaveId, QObject *parent = nullptr);

    void start();
    // No request after the one in flight, and returns once that one has ended: the client may
    // not be left pointing to the poller's transaction.
    void stop();

signals:
    void blockRead(const device::main_data::Block &block);
    // The first failure of a run of them, with its error number.
    void failed(modbus::ErrNum errnum);

private:
    void request();
    void handleFinished(modbus::TransactionStatus status);
    void handleStateUpdate(modbus::State state);

    modbus::AsyncModbus &m_client;
    std::uint8_t m_slaveId = 1;
    modbus::Transaction *m_transaction = nullptr;
    bool m_running = false;
    bool m_pending = false;
    bool m_failing = false;
    bool m_waitingForConnection = false;
    QEventLoop *m_stopLoop = nullptr; // while stop() waits for the exchange in flight
};

} // namespace cli
