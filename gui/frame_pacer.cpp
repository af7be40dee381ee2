#include "gui/frame_pacer.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace gui {

namespace {
constexpr qreal FALLBACK_HZ = 60;
} // namespace

FramePacer *FramePacer::pace(QWidget &window)
{
    return new FramePacer(window);
}

FramePacer::FramePacer(QWidget &window) : QObject(&window), m_window(window)
{
    m_quietFallback.setSingleShot(true);
    connect(&m_quietFallback, &QTimer::timeout, this, &FramePacer::paintHeldBack);
    window.installEventFilter(this);
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(thread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &FramePacer::paintIfDue);
}

int FramePacer::frameMs() const
{
    const QScreen *screen = m_window.screen();
    const qreal hz = screen && screen->refreshRate() > 1 ? screen->refreshRate() : FALLBACK_HZ;
    return std::max(1, int(1000 / hz));
}

bool FramePacer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &m_window || event->type() != QEvent::UpdateRequest)
        return false;
    const int frame = frameMs();
    if (!m_sinceLastPaint.isValid() || m_sinceLastPaint.elapsed() >= frame) {
        m_sinceLastPaint.start();
        m_heldBack = false;
        m_quietFallback.stop();
        return false;
    }
    // The dirty regions stay with the window, and Qt posts no further request for them until
    // this one has been served: the pacer owes the window that paint.
    m_heldBack = true;
    if (!m_quietFallback.isActive())
        m_quietFallback.start(int(frame - m_sinceLastPaint.elapsed()) + frame / 2);
    return true;
}

void FramePacer::paintIfDue()
{
    if (m_heldBack && m_sinceLastPaint.elapsed() >= frameMs())
        paintHeldBack();
}

void FramePacer::paintHeldBack()
{
    if (!m_heldBack)
        return;
    // Sent, not posted: the loop is between events, and a posted request would wake it again.
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(&m_window, &request);
}

} // namespace gui
