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
    void handleFrameDue();

    QWidget &m_window;
    QElapsedTimer m_sinceLastPaint;
    QTimer m_frameDue;
};

} // namespace gui
