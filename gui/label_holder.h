#pragma once
#include <QPixmap>
#include <QSize>
#include <QWidget>

class QLabel;

namespace gui {

// Takes a label's place in its layout and keeps the label, inside, at its own size. A label of
// fixed size only repaints itself for a new text, where any other would make Qt lay the whole
// window out again; the layout still sizes the place as it sized the label, from the label's
// hints when it was taken in.
//
// The holder also paints, from a copy, what its parent shows behind it. A label has no
// background of its own, so each of its repaints would otherwise repaint the parent too, and a
// group box repaints its whole frame.
class LabelHolder : public QWidget
{
    Q_OBJECT
public:
    // Puts a holder in the label's place in the layout of the label's parent; the holder takes
    // the label's position, size policy and hints.
    static LabelHolder *hold(QLabel &label);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    explicit LabelHolder(QLabel &label);

    QLabel &m_label;
    QSize m_sizeHint;
    QSize m_minimumSizeHint;
    QPixmap m_background; // null until painted, and again when it may have changed
};

} // namespace gui
