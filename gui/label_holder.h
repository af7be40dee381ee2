#pragma once
#include <QSize>
#include <QWidget>

class QLabel;

namespace gui {

// Takes a label's place in its layout and keeps the label, inside, at its own size. A label of
// fixed size only repaints itself for a new text, where any other would make Qt lay the whole
// window out again; the layout still sizes the place as it sized the label, from the label's
// hints when it was taken in.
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
    void resizeEvent(QResizeEvent *event) override;

private:
    explicit LabelHolder(QLabel &label);

    QLabel &m_label;
    QSize m_sizeHint;
    QSize m_minimumSizeHint;
};

} // namespace gui
