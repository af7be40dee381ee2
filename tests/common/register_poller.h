#pragma once
#include "modbus/async_modbus.h"
#include "modbus/transaction.h"

#include <QObject>
#include <QTimer>

// A client that keeps one register read going, as the main-data loop keeps its block: asked
// again a moment after each answer, and again from the start after every connection, which
// cancels what was queued.
//
//     RegisterPoller poller;
//     poller.client().createConnection(rtuSettings(sim.serialPort()));
//     QTRY_VERIFY(poller.good() > 0);
class RegisterPoller : public QObject
{
public:
    RegisterPoller()
    {
        connect(&m_client, &modbus::AsyncModbus::stateUpdate, this,
                [this](const modbus::State &state) {
                    if (state.status == modbus::Status::Connected)
                        poll();
                });
        connect(&m_transaction, &modbus::Transaction::finished, this,
                [this](modbus::TransactionStatus status) {
                    m_outstanding = false;
                    if (status == modbus::TransactionStatus::Cancelled)
                        return; // the next connection starts again
                    ++(m_transaction.errnum() == 0 ? m_good : m_failed);
                    // A pause: the line need not run flat out for a test, on a shared machine.
                    QTimer::singleShot(2, this, &RegisterPoller::poll);
                });
    }

    modbus::AsyncModbus &client() { return m_client; }
    int good() const { return m_good; }
    int failed() const { return m_failed; }

private:
    void poll()
    {
        // One request at a time: a pause that ends after a new connection started the loop
        // again must not refill the transaction the worker is performing.
        if (m_outstanding)
            return;
        m_outstanding = true; // before the hand-over, which may cancel it at once
        m_transaction.setReadingHoldingRegistersRequest(214, 2, 1);
        m_client.enqueueTransaction(m_transaction);
    }

    // Before the client: members go in reverse order, so the client joins its worker, which may
    // be performing the transaction, before the transaction goes.
    modbus::Transaction m_transaction;
    modbus::AsyncModbus m_client;
    bool m_outstanding = false;
    int m_good = 0;
    int m_failed = 0;
};
