#include "gui/decimal_spin_box.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

namespace gui {

DecimalSpinBox::DecimalSpinBox(QWidget *parent) : QDoubleSpinBox(parent)
{
    connect(lineEdit(), &QLineEdit::textChanged, this, &DecimalSpinBox::showRefusal);
}

QString DecimalSpinBox::refusal() const
{
    return typed(lineEdit()->text()).refusal;
}

QValidator::State DecimalSpinBox::validate(QString &input, int & /*pos*/) const
{
    return typed(input).state;
}

double DecimalSpinBox::valueFromText(const QString &text) const
{
    const TypedNumber number = typed(text);
    return number.state == QValidator::Acceptable ? number.value : value();
}

void DecimalSpinBox::fixup(QString & /*input*/) const
{
    // Nothing is made of a text that is no number: it stays as typed, refused.
}

QString DecimalSpinBox::textFromValue(double value) const
{
    QLocale shown = locale();
    shown.setNumberOptions(shown.numberOptions() | QLocale::OmitGroupSeparator);
    return shown.toString(value, 'f', decimals());
}

void DecimalSpinBox::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !hasAcceptableInput()) {
        // The spin box would put its last value back in place of the text; the dialog or the
        // view that gets the key refuses the text itself.
        event->ignore();
        return;
    }
    QDoubleSpinBox::keyPressEvent(event);
}

void DecimalSpinBox::focusOutEvent(QFocusEvent *event)
{
    if (hasAcceptableInput()) {
        QDoubleSpinBox::focusOutEvent(event);
        return;
    }
    // Without the spin box's own handling, which would put the last value back: the text stays.
    QWidget::focusOutEvent(event);
}

// The spin box puts its last value back when its window is left and when the field is hidden
// or shown again (a wizard does both to its page whenever its buttons change), as on losing the
// focus: the text stays.
void DecimalSpinBox::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && !hasAcceptableInput()) {
        QWidget::changeEvent(event);
        return;
    }
    QDoubleSpinBox::changeEvent(event);
}

void DecimalSpinBox::hideEvent(QHideEvent *event)
{
    if (!hasAcceptableInput()) {
        QWidget::hideEvent(event);
        return;
    }
    QDoubleSpinBox::hideEvent(event);
}

void DecimalSpinBox::showEvent(QShowEvent *event)
{
    if (!hasAcceptableInput()) {
        QWidget::showEvent(event);
        return;
    }
    QDoubleSpinBox::showEvent(event);
}

TypedNumber DecimalSpinBox::typed(const QString &text) const
{
    // The text a spin box shows at its minimum instead of a number ("каждый блок") stands for
    // that number.
    if (!specialValueText().isEmpty() && text.trimmed() == specialValueText().trimmed()) {
        TypedNumber special;
        special.state = QValidator::Acceptable;
        special.value = minimum();
        return special;
    }
    return TypedNumber::check(stripped(text), minimum(), maximum(), decimals());
}

QString DecimalSpinBox::stripped(const QString &text) const
{
    QString number = text;
    if (!prefix().isEmpty() && number.startsWith(prefix()))
        number.remove(0, prefix().size());
    if (!suffix().isEmpty() && number.endsWith(suffix()))
        number.chop(suffix().size());
    return number.trimmed();
}

void DecimalSpinBox::showRefusal()
{
    const QString now = refusal();
    TypedNumber::mark(*lineEdit(), *this, now, m_toolTip);
    if (now == m_refusal)
        return;
    m_refusal = now;
    emit refusalChanged(now);
}

} // namespace gui
