#pragma once
#include "modbus/core.h"

#include <QObject>
#include <QString>

#include <optional>
#include <tuple>

class QStatusBar;
class QTimer;

namespace gui {

// The status bar's message about the connection: "Cоединение: <state>" after every state the
// client reports, kept until the next one, so that the line is never empty, also once the
// client has stopped trying (settings it cannot use, with what to do). A message shown in
// between (a file saved, a menu's tip) gives way back to it when it ends. The texts are the
// main window's.
class StateMessage : public QObject
{
    Q_OBJECT
public:
    // How long a notice, and the window's passing messages, stay.
    static constexpr int STATUS_MESSAGE_MS = 5000;

    explicit StateMessage(QStatusBar &bar, QObject *parent = nullptr);

    void show(const modbus::State &state);
    // What became of something the user asked for ("команда реле не выполнена: нет связи"), or
    // what the client tells once that is no failure (a port that refused RS-485 mode): shown
    // before the connection's state for STATUS_MESSAGE_MS, through the states that follow.
    void showNotice(const QString &text);

private:
    void showText();
    // The notice while it lasts, then the state's text.
    QString shownText() const;
    void handleMessageChanged(const QString &message);

    QStatusBar &m_bar;
    QString m_text;
    // What m_text says: the loop reports the same state after every exchange, and its text is
    // made again only when the state differs.
    std::optional<std::tuple<modbus::Status, modbus::ErrNum, QString>> m_textOf;
    QString m_notice;
    QTimer *m_noticeEnd = nullptr;
};

} // namespace gui
