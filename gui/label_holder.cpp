#include "gui/label_holder.h"

#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QResizeEvent>

namespace gui {

LabelHolder::LabelHolder(QLabel &label)
    : QWidget(label.parentWidget()), m_label(label), m_sizeHint(label.sizeHint()),
      m_minimumSizeHint(label.minimumSizeHint())
{
    setSizePolicy(label.sizePolicy());
    // Covers its whole area: what lies behind it need not be painted when the label changes.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

LabelHolder *LabelHolder::hold(QLabel &label)
{
    label.ensurePolished(); // a style sheet may change its font and margins, and so its hints
    auto *holder = new LabelHolder(label);
    if (QLayout *layout = label.parentWidget() ? label.parentWidget()->layout() : nullptr)
        delete layout->replaceWidget(&label, holder);
    const bool shown = !label.isHidden();
    label.setParent(holder);
    label.move(0, 0);
    label.setFixedSize(label.size());
    label.setVisible(shown);
    return holder;
}

QSize LabelHolder::sizeHint() const
{
    return m_sizeHint;
}

QSize LabelHolder::minimumSizeHint() const
{
    return m_minimumSizeHint;
}

void LabelHolder::resizeEvent(QResizeEvent *event)
{
    m_label.setFixedSize(event->size());
    m_background = QPixmap();
}

void LabelHolder::moveEvent(QMoveEvent *)
{
    m_background = QPixmap();
}

void LabelHolder::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::EnabledChange:
        m_background = QPixmap();
        update();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

bool LabelHolder::event(QEvent *event)
{
    // The parent paints with its palette's active or inactive colours as the window gains or
    // loses the focus: a copy from before would show as a patch of the other shade.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        m_background = QPixmap();
    return QWidget::event(event);
}

void LabelHolder::paintEvent(QPaintEvent *)
{
    if (m_background.isNull() && parentWidget()) {
        // The parent alone, without its children (this holder among them).
        const qreal ratio = devicePixelRatioF();
        m_background = QPixmap(size() * ratio);
        m_background.setDevicePixelRatio(ratio);
        m_background.fill(Qt::transparent);
        parentWidget()->render(&m_background, QPoint(), QRegion(geometry()),
                               QWidget::DrawWindowBackground);
    }
    QPainter(this).drawPixmap(0, 0, m_background);
}

} // namespace gui
