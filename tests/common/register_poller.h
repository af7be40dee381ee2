#pragma once
#include "modbus/async_modbus.h"
#include "modbus/transaction.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

// Keeps one register read going through a client, as the main-data loop keeps its block: asked
// again a moment after each answer, and again from the start after every connection, which
// cancels what was queued.
//
//     RegisterPoller poller(client);
//     client.createConnection(rtuSettings(sim.serialPort()));
//     QTRY_VERIFY(poller.good() > 0);
class RegisterPoller : public QObject
{
public:
    explicit RegisterPoller(modbus::AsyncModbus &client) : m_client(&client)
    {
        connect(&client, &modbus::AsyncModbus::stateUpdate, this,
                [this](const modbus::State &state) {
                    if (state.status == modbus::Status::Connected)
                        poll();
                });
        connect(&m_transaction, &modbus::Transaction::finished, this,
                [this](modbus::TransactionStatus status) {
                    if (status == modbus::TransactionStatus::Cancelled)
                        return; // the next connection starts again
                    ++(m_transaction.errnum() == 0 ? m_good : m_failed);
                    // A pause: the line need not run flat out for a test, on a shared machine.
                    QTimer::singleShot(2, this, &RegisterPoller::poll);
                });
    }

    int good() const { return m_good; }
    int failed() const { return m_failed; }

private:
    void poll()
    {
        if (!m_client)
            return; // a pause that ended after the client went
        m_transaction.setReadingHoldingRegistersRequest(214, 2, 1);
        m_client->enqueueTransaction(m_transaction);
    }

    QPointer<modbus::AsyncModbus> m_client;
    modbus::Transaction m_transaction;
    int m_good = 0;
    int m_failed = 0;
};
