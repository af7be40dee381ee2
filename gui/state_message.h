#pragma once
#include "modbus/core.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <optional>
#include <utility>

class QStatusBar;
class QTimer;

namespace gui {

// The status bar's message about the connection: "Cоединение: <state>" after every state the
// client reports, kept STATUS_MESSAGE_MS after the last one; settings the library refused keep
// theirs, with what to do, until other settings come. The texts are the main window's.
class StateMessage : public QObject
{
    Q_OBJECT
public:
    static constexpr int STATUS_MESSAGE_MS = 5000;

    explicit StateMessage(QStatusBar &bar, QObject *parent = nullptr);

    void show(const modbus::State &state);
    // What became of something the user asked for ("команда реле не выполнена: нет связи"):
    // shown before the connection's state for STATUS_MESSAGE_MS, through the states that follow.
    void showNotice(const QString &text);

private:
    void handleExpiry();
    // The notice while it lasts, then the state's text.
    QString shownText() const;

    QStatusBar &m_bar;
    // The message stays until STATUS_MESSAGE_MS after the last state: one timer for the whole
    // run instead of a new one per exchange.
    QString m_text;
    // What m_text says: the loop reports the same state after every exchange, and its text is
    // made again only when the state differs.
    std::optional<std::pair<modbus::Status, modbus::ErrNum>> m_textOf;
    QElapsedTimer m_sinceState;
    QTimer *m_expiry = nullptr;
    QString m_notice;
    QElapsedTimer m_sinceNotice;
};

} // namespace gui
