#include "tools/cli/block_poller.h"

#include "modbus/async_modbus.h"

#include <QEventLoop>

namespace cli {

BlockPoller::BlockPoller(modbus::AsyncModbus &client, std::uint8_t slaveId, QObject *parent)
    : QObject(parent), m_client(client), m_slaveId(slaveId),
      m_transaction(new modbus::Transaction(this))
{
    connect(m_transaction, &modbus::Transaction::finished, this, &BlockPoller::handleFinished);
    connect(&m_client, &modbus::AsyncModbus::stateUpdate, this, &BlockPoller::handleStateUpdate);
}

void BlockPoller::start()
{
    m_running = true;
    request();
}

void BlockPoller::stop()
{
    m_running = false;
    if (!m_pending)
        return;
    // Every exchange ends, answered, timed out or cancelled, within the client's own limits.
    // Its end may already wait in the event queue: handleFinished() ends the wait, whenever.
    QEventLoop loop;
    m_stopLoop = &loop;
    loop.exec();
    m_stopLoop = nullptr;
}

void BlockPoller::request()
{
    if (m_pending || !m_running)
        return;
    m_transaction->setReadingHoldingRegistersRequest(device::main_data::MainData::READ_ADDRESS,
                                                     device::main_data::MainData::READ_COUNT,
                                                     m_slaveId);
    m_transaction->setNRetries(m_client.settings().attempts);
    // Set before enqueueing: a refusal calls handleFinished before enqueueTransaction returns.
    m_pending = true;
    m_client.enqueueTransaction(*m_transaction);
}

void BlockPoller::handleFinished(modbus::TransactionStatus status)
{
    m_pending = false;
    if (m_stopLoop) {
        m_stopLoop->quit();
        return;
    }
    if (status == modbus::TransactionStatus::Cancelled) {
        // The client is reconnecting: asking again now would only be refused again at once.
        m_waitingForConnection = true;
        return;
    }
    if (m_transaction->errnum() != 0) {
        if (!m_failing)
            emit failed(m_transaction->errnum());
        m_failing = true;
    } else {
        m_failing = false;
        device::main_data::Block block = m_transaction->unitResponse();
        block.resize(device::main_data::MainData::READ_COUNT);
        emit blockRead(block);
    }
    request();
}

void BlockPoller::handleStateUpdate(modbus::State state)
{
    if (state.status != modbus::Status::Connected || !m_waitingForConnection)
        return;
    m_waitingForConnection = false;
    request();
}

} // namespace cli
