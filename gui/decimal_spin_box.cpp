#include "gui/decimal_spin_box.h"

#include "gui/typed_number.h"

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
    return TypedNumber::check(stripped(lineEdit()->text()), minimum(), maximum(), decimals())
        .refusal;
}

QValidator::State DecimalSpinBox::validate(QString &input, int & /*pos*/) const
{
    return TypedNumber::check(stripped(input), minimum(), maximum(), decimals()).state;
}

double DecimalSpinBox::valueFromText(const QString &text) const
{
    const TypedNumber typed = TypedNumber::check(stripped(text), minimum(), maximum(), decimals());
    return typed.state == QValidator::Acceptable ? typed.value : value();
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
    TypedNumber::mark(*lineEdit(), *this, refusal(), m_toolTip);
}

} // namespace gui
