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
            shownText(), QCoreApplication::translate("MainWindow",
                                                     "Настройки связи не приняты: исправьте их.")));
        return;
    }
    // The loop reports a state after every exchange; the status bar changes only when the text
    // does.
    m_sinceState.start();
    const QString shown = shownText();
    if (m_bar.currentMessage() != shown)
        m_bar.showMessage(shown);
    if (!m_expiry->isActive())
        m_expiry->start(STATUS_MESSAGE_MS);
}

void StateMessage::showNotice(const QString &text)
{
    m_notice = text;
    m_sinceNotice.start();
    m_sinceState.start();
    m_bar.showMessage(shownText());
    if (!m_expiry->isActive())
        m_expiry->start(STATUS_MESSAGE_MS);
}

QString StateMessage::shownText() const
{
    const bool notice = !m_notice.isEmpty() && m_sinceNotice.isValid()
                        && !m_sinceNotice.hasExpired(STATUS_MESSAGE_MS);
    if (!notice)
        return m_text;
    return m_text.isEmpty() ? m_notice : QStringLiteral("%1 · %2").arg(m_notice, m_text);
}

void StateMessage::handleExpiry()
{
    const QString current = m_bar.currentMessage();
    // Ours, with or without the notice; another part's message is left alone.
    const bool ours = current == m_text || (!m_notice.isEmpty() && current.startsWith(m_notice));
    const qint64 left = STATUS_MESSAGE_MS - m_sinceState.elapsed();
    if (left > 0) {
        m_expiry->start(int(left));
        // The notice may have ended meanwhile: the state's text alone then.
        if (ours && current != shownText())
            m_bar.showMessage(shownText());
        return;
    }
    if (ours)
        m_bar.clearMessage();
}
} // namespace gui
