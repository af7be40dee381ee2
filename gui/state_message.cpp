#include "gui/state_message.h"

#include "modbus/async_modbus.h"
#include "modbus/error_text.h"
#include "modbus/link_statistics.h"

#include <QCoreApplication>
#include <QStatusBar>
#include <QTimer>

#include <modbus.h>

#include <cerrno>
#include <cmath>

namespace gui {

StateMessage::StateMessage(QStatusBar &bar, modbus::AsyncModbus &client, int silentAfterMs,
                           QObject *parent)
    : QObject(parent), m_bar(bar), m_client(client),
      m_silence(new modbus::SilenceWatch(silentAfterMs, this)), m_noticeEnd(new QTimer(this))
{
    m_noticeEnd->setSingleShot(true);
    m_noticeEnd->setInterval(STATUS_MESSAGE_MS);
    connect(m_noticeEnd, &QTimer::timeout, this, [this] {
        m_notice.clear();
        showText();
    });
    connect(&m_bar, &QStatusBar::messageChanged, this, &StateMessage::handleMessageChanged);
}

void StateMessage::show(const modbus::State &state, std::optional<quint8> slaveId)
{
    // The window's texts, in its context, spelled out in each call: lupdate only extracts
    // literal arguments.
    const bool timeOut =
        state.status == modbus::Status::TransactionError && state.error.errnum == ETIMEDOUT;
    const std::tuple<modbus::Status, modbus::ErrNum, QString> of{state.status, state.error.errnum,
                                                                 state.error.detail};
    if (m_textOf == of && !timeOut) {
        m_silence->take(state, slaveId, false);
        return showText();
    }
    m_textOf = of;
    // The "C" of "Cоединение" is Latin, as the design fixes the text; kept on purpose.
    m_text = QStringLiteral("%1: %2").arg(QCoreApplication::translate("MainWindow", "Cоединение"),
                                          stateWords(state, slaveId));
    if (state.error.errnum != 0 && state.error.source == modbus::ErrorSource::Settings) {
        // Nothing is tried again until the settings change: the message says what to do.
        m_text = QStringLiteral("%1. %2").arg(
            m_text,
            QCoreApplication::translate("MainWindow", "Настройки связи не приняты: исправьте их."));
    }
    showText();
}

QString StateMessage::stateWords(const modbus::State &state, std::optional<quint8> slaveId)
{
    if (state.status != modbus::Status::TransactionError || state.error.errnum != ETIMEDOUT) {
        m_silence->take(state, slaveId, false);
        // The register calls check the CRC before anything else of an answer on a serial line,
        // so these two are bytes that make no frame, not a device that answered wrongly.
        const bool garbled =
            state.status == modbus::Status::TransactionError
            && m_client.settings().connectionType == modbus::ConnectionType::Rtu
            && (state.error.errnum == EMBBADCRC || state.error.errnum == EMBBADDATA);
        return garbled ? modbus::garbledAnswerHint() : modbus::stateText(state);
    }
    // A time-out alone leads nowhere: the device may answer too late, or not be there at all.
    const modbus::LinkHealth health = m_client.linkStatistics()->health();
    const bool answeredLate = health.lateAnswersSinceGood > 0;
    m_silence->take(state, slaveId, answeredLate);
    if (answeredLate) {
        std::optional<int> answerMs;
        if (health.lastLateAnswerMs)
            answerMs = int(std::lround(*health.lastLateAnswerMs));
        return modbus::lateAnswerHint(answerMs);
    }
    if (const std::optional<quint8> silent = m_silence->silentAddress())
        return modbus::silentAddressHint(*silent, m_client.settings().connectionType);
    return modbus::stateText(state);
}

void StateMessage::showNotice(const QString &text)
{
    m_notice = text;
    m_noticeEnd->start();
    showText();
}

void StateMessage::showText()
{
    // The loop reports a state after every exchange; the status bar changes only when the text
    // does.
    const QString shown = shownText();
    if (m_bar.currentMessage() != shown)
        m_bar.showMessage(shown);
}

QString StateMessage::shownText() const
{
    if (m_notice.isEmpty())
        return m_text;
    return m_text.isEmpty() ? m_notice : QStringLiteral("%1 · %2").arg(m_notice, m_text);
}

void StateMessage::handleMessageChanged(const QString &message)
{
    // Another message ended, or a menu's tip went: the state comes back.
    if (message.isEmpty() && !shownText().isEmpty())
        showText();
}

} // namespace gui
