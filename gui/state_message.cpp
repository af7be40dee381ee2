#include "gui/state_message.h"

#include "modbus/error_text.h"

#include <QCoreApplication>
#include <QStatusBar>
#include <QTimer>

namespace gui {

StateMessage::StateMessage(QStatusBar &bar, QObject *parent)
    : QObject(parent), m_bar(bar), m_expiry(new QTimer(this))
{
    m_expiry->setSingleShot(true);
    connect(m_expiry, &QTimer::timeout, this, &StateMessage::handleExpiry);
}

void StateMessage::show(const modbus::State &state)
{
    // The window's texts, in its context, spelled out in each call: lupdate only extracts
    // literal arguments. The text follows from the status and the error number alone.
    const std::pair<modbus::Status, modbus::ErrNum> of{state.status, state.error.errnum};
    if (m_textOf != of) {
        // The "C" of "Cоединение" is Latin, as the design fixes the text; kept on purpose.
        m_text = QStringLiteral("%1: %2").arg(
            QCoreApplication::translate("MainWindow", "Cоединение"), modbus::stateText(state));
        m_textOf = of;
    }
    if (state.error.errnum != 0 && state.error.source == modbus::ErrorSource::Settings) {
        // Nothing is tried again until the settings change, so the message stays until then.
        m_expiry->stop();
        m_bar.showMessage(QStringLiteral("%1. %2").arg(
            m_text, QCoreApplication::translate("MainWindow",
                                                "Настройки связи не приняты: исправьте их.")));
        return;
    }
    // The loop reports a state after every exchange; the status bar changes only when the text
    // does.
    m_sinceState.start();
    if (m_bar.currentMessage() != m_text)
        m_bar.showMessage(m_text);
    if (!m_expiry->isActive())
        m_expiry->start(STATUS_MESSAGE_MS);
}

void StateMessage::handleExpiry()
{
    const qint64 left = STATUS_MESSAGE_MS - m_sinceState.elapsed();
    if (left > 0)
        m_expiry->start(int(left));
    else if (m_bar.currentMessage() == m_text)
        m_bar.clearMessage();
}

} // namespace gui
