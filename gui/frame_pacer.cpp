#include "gui/frame_pacer.h"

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
    m_frameDue.setSingleShot(true);
    // A coarse timer may fire a little early, and the frame would then wait for one more turn.
    m_frameDue.setTimerType(Qt::PreciseTimer);
    connect(&m_frameDue, &QTimer::timeout, this, &FramePacer::handleFrameDue);
    window.installEventFilter(this);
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
        return false;
    }
    // The dirty regions stay with the window; the request that is posted when the frame falls
    // due paints them all at once.
    if (!m_frameDue.isActive())
        m_frameDue.start(int(frame - m_sinceLastPaint.elapsed()));
    return true;
}

void FramePacer::handleFrameDue()
{
    QCoreApplication::postEvent(&m_window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

} // namespace gui
