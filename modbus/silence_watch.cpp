/*
 * Turns the client's reported states into a pair of signals: take() starts a clock at an address's
 * first time-out, and reset() ends the silence.
 */
#include "modbus/silence_watch.h"

#include <cerrno>

namespace modbus {

SilenceWatch::SilenceWatch(int silentAfterMs, QObject *parent)
    : QObject(parent), m_silentAfterMs(silentAfterMs)
{}

void SilenceWatch::take(const State &state, std::optional<quint8> slaveId, bool answeredLate)
{
    // Over TCP the client connects anew after each failed exchange: the connection it reports
    // between two time-outs ends nothing.
    if (state.status == Status::Connected)
        return;
    const bool timedOut = state.status == Status::TransactionError
                          && state.error.errnum == ETIMEDOUT && !answeredLate && slaveId;
    if (!timedOut) {
        reset();
        return;
    }
    if (m_address != slaveId) {
        reset();
        m_address = slaveId;
        m_since.start();
    }
    // Checked only when a time-out arrives: with a limit of 5000 ms, one after 4900 ms stays quiet
    // and the next, at 5100, signals.
    if (!m_silent && m_since.elapsed() >= m_silentAfterMs) {
        m_silent = true;
        emit silenceBegan(*m_address);
    }
}

std::optional<quint8> SilenceWatch::silentAddress() const
{
    return m_silent ? m_address : std::nullopt;
}

void SilenceWatch::reset()
{
    m_address.reset();
    // silenceEnded() goes out only after a silenceBegan(), so listeners see them in pairs.
    if (m_silent) {
        m_silent = false;
        emit silenceEnded();
    }
}

} // namespace modbus
