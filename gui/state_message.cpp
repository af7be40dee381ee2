#include "gui/state_message.h"

#include "modbus/error_text.h"

#include <QCoreApplication>
#include <QStatusBar>
#include <QTimer>

namespace gui {

StateMessage::StateMessage(QStatusBar &bar, QObject *parent)
    : QObject(parent), m_bar(bar), m_noticeEnd(new QTimer(this))
{
    m_noticeEnd->setSingleShot(true);
    m_noticeEnd->setInterval(STATUS_MESSAGE_MS);
    connect(m_noticeEnd, &QTimer::timeout, this, [this] {
        m_notice.clear();
        showText();
    });
    connect(&m_bar, &QStatusBar::messageChanged, this, &StateMessage::handleMessageChanged);
}

void StateMessage::show(const modbus::State &state)
{
    // The window's texts, in its context, spelled out in each call: lupdate only extracts
    // literal arguments. The text follows from the status and the error alone.
    const std::tuple<modbus::Status, modbus::ErrNum, QString> of{state.status, state.error.errnum,
                                                                 state.error.detail};
    if (m_textOf == of)
        return showText();
    m_textOf = of;
    // The "C" of "Cоединение" is Latin, as the design fixes the text; kept on purpose.
    m_text = QStringLiteral("%1: %2").arg(QCoreApplication::translate("MainWindow", "Cоединение"),
                                          modbus::stateText(state));
    if (state.error.errnum != 0 && state.error.source == modbus::ErrorSource::Settings) {
        // Nothing is tried again until the settings change: the message says what to do.
        m_text = QStringLiteral("%1. %2").arg(
            m_text,
            QCoreApplication::translate("MainWindow", "Настройки связи не приняты: исправьте их."));
    }
    showText();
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
