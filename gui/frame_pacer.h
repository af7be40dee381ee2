#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QWidget;

namespace gui {

// Lets a top-level window paint at most once per frame of its screen. On a serial line the
// device delivers a block every few milliseconds and each block would otherwise be painted on
// its own, more often than any screen can show it; the labels still take every block's text at
// once, and what is not painted now is painted with the next frame.
//
// A held-back paint is made when the thread's event loop next turns after the frame has passed,
// which a busy window does anyway for its next block: waking the thread just to paint would cost
// as much again as the block. Only a window that falls quiet is woken for it, half a frame late.
class FramePacer : public QObject
{
    Q_OBJECT
public:
    // Paces `window`'s repaints; the pacer belongs to the window.
    static FramePacer *pace(QWidget &window);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FramePacer(QWidget &window);
    int frameMs() const;
    // Paints what was held back once its frame has come.
    void paintIfDue();
    void paintHeldBack();

    QWidget &m_window;
    QElapsedTimer m_sinceLastPaint;
    bool m_heldBack = false;
    QTimer m_quietFallback;
};

} // namespace gui
