#include "gui/whole_spin_box.h"

#include "gui/typed_number.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

namespace gui {

WholeSpinBox::WholeSpinBox(QWidget *parent) : QSpinBox(parent)
{
    connect(lineEdit(), &QLineEdit::textChanged, this, &WholeSpinBox::showRefusal);
}

QString WholeSpinBox::refusal() const
{
    return TypedNumber::check(stripped(lineEdit()->text()), minimum(), maximum(), 0).refusal;
}

QValidator::State WholeSpinBox::validate(QString &input, int & /*pos*/) const
{
    return TypedNumber::check(stripped(input), minimum(), maximum(), 0).state;
}

int WholeSpinBox::valueFromText(const QString &text) const
{
    const TypedNumber typed = TypedNumber::check(stripped(text), minimum(), maximum(), 0);
    return typed.state == QValidator::Acceptable ? static_cast<int>(typed.value) : value();
}

void WholeSpinBox::fixup(QString & /*input*/) const
{
    // Nothing is made of a text that is no number: it stays as typed, refused.
}

QString WholeSpinBox::textFromValue(int value) const
{
    QLocale shown = locale();
    shown.setNumberOptions(shown.numberOptions() | QLocale::OmitGroupSeparator);
    return shown.toString(value);
}

void WholeSpinBox::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !hasAcceptableInput()) {
        // The spin box would put its last value back in place of the text; the dialog or the
        // view that gets the key refuses the text itself.
        event->ignore();
        return;
    }
    QSpinBox::keyPressEvent(event);
}

void WholeSpinBox::focusOutEvent(QFocusEvent *event)
{
    if (hasAcceptableInput()) {
        QSpinBox::focusOutEvent(event);
        return;
    }
    // Without the spin box's own handling, which would put the last value back: the text stays.
    QWidget::focusOutEvent(event);
}

QString WholeSpinBox::stripped(const QString &text) const
{
    QString number = text;
    if (!prefix().isEmpty() && number.startsWith(prefix()))
        number.remove(0, prefix().size());
    if (!suffix().isEmpty() && number.endsWith(suffix()))
        number.chop(suffix().size());
    return number.trimmed();
}

void WholeSpinBox::showRefusal()
{
    TypedNumber::mark(*lineEdit(), *this, refusal(), m_toolTip);
}

} // namespace gui
