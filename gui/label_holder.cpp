#include "gui/label_holder.h"

#include <QLabel>
#include <QLayout>
#include <QResizeEvent>

namespace gui {

LabelHolder::LabelHolder(QLabel &label)
    : QWidget(label.parentWidget()), m_label(label), m_sizeHint(label.sizeHint()),
      m_minimumSizeHint(label.minimumSizeHint())
{
    setSizePolicy(label.sizePolicy());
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
}

} // namespace gui
