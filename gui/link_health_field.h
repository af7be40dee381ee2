#pragma once
#include "modbus/link_statistics.h"

#include <QPushButton>

class QTimer;

namespace gui {

// The status-bar field that tells how the link is doing: exchanges per second, the round
// trip, the good and failed exchanges since the connection, and how old the shown values are.
// It looks a few times a second, so the exchange loop itself formats nothing. A click opens
// the traffic monitor. Narrower than its text, it shows a compact form of it, and narrower
// still the compact form's start and an ellipsis; text() stays whole.
class LinkHealthField : public QPushButton
{
    Q_OBJECT
public:
    explicit LinkHealthField(modbus::LinkStatistics &statistics, QWidget *parent = nullptr);

    bool isStale() const { return m_stale; }

    // The field's texts for one moment.
    static QString healthText(const modbus::LinkHealth &health, bool stale);
    static QString compactText(const modbus::LinkHealth &health, bool stale);
    static QString healthToolTip(const modbus::LinkHealth &health);

    // What the field draws at its present width: text(), else the compact form, whole or cut.
    QString shownText() const;

    QSize minimumSizeHint() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // The values on screen have become too old, or fresh again.
    void staleChanged(bool stale);

protected:
    void changeEvent(QEvent *event) override;
    // A neighbour that grew or shrank moved the field: its room for the message is measured
    // again.
    void moveEvent(QMoveEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void handleTick();
    // Narrows the field, when the status bar is short of room, so that the bar's message shows
    // whole beside it: an error's words matter more than the counts.
    void leaveRoomForMessage();
    int textMargins() const;

    modbus::LinkStatistics &m_statistics;
    QTimer *m_timer = nullptr;
    bool m_stale = false;
    QString m_compact;
    bool m_layingOut = false;
};

} // namespace gui
