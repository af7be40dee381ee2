#pragma once
#include "modbus/core.h"
#include "modbus/silence_watch.h"

#include <QObject>
#include <QString>

#include <optional>
#include <tuple>

class QStatusBar;
class QTimer;

namespace modbus {
class AsyncModbus;
} // namespace modbus

namespace gui {

// The status bar's message about the connection: "Cоединение: <state>" after every state the
// client reports, kept until the next one, so that the line is never empty, also once the
// client has stopped trying (settings it cannot use, with what to do). A message shown in
// between (a file saved, a menu's tip) gives way back to it when it ends. A time-out says what
// to do when it is known: the device answers too late, or its address has said nothing for a
// while. The texts are the main window's.
class StateMessage : public QObject
{
    Q_OBJECT
public:
    // How long a notice, and the window's passing messages, stay.
    static constexpr int STATUS_MESSAGE_MS = 5000;

    explicit StateMessage(QStatusBar &bar, modbus::AsyncModbus &client,
                          int silentAfterMs = modbus::SilenceWatch::SILENT_AFTER_MS,
                          QObject *parent = nullptr);

    void show(const modbus::State &state, std::optional<quint8> slaveId = std::nullopt);
    // What became of something the user asked for ("команда реле не выполнена: нет связи"), or
    // what the client tells once that is no failure (a port that refused RS-485 mode): shown
    // before the connection's state for STATUS_MESSAGE_MS, through the states that follow.
    void showNotice(const QString &text);

    // Whether the present address answers at all; for offers beside the message.
    modbus::SilenceWatch &silenceWatch() { return *m_silence; }

private:
    // What follows "Cоединение: ".
    QString stateWords(const modbus::State &state, std::optional<quint8> slaveId);
    void showText();
    // The notice while it lasts, then the state's text.
    QString shownText() const;
    void handleMessageChanged(const QString &message);

    QStatusBar &m_bar;
    modbus::AsyncModbus &m_client;
    modbus::SilenceWatch *m_silence = nullptr;
    QString m_text;
    // What m_text says: the loop reports the same state after every exchange, and its text is
    // made again only when the state differs. A time-out's words depend on more, and are made
    // every time: they come a few times a second at most.
    std::optional<std::tuple<modbus::Status, modbus::ErrNum, QString>> m_textOf;
    QString m_notice;
    QTimer *m_noticeEnd = nullptr;
};

} // namespace gui
