#pragma once
#include "gui/typed_number.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

#include <type_traits>
#include <utility>

namespace gui {

// What a number field does with the text typed, for whole numbers (QSpinBox) and decimal ones
// (QDoubleSpinBox) alike: a point or a comma as the decimal separator whatever the locale, no
// group separators, and any other text, a number outside the range or with more decimals than
// the field has shown in red with the reason and never taken, neither on Enter nor when the
// field loses the focus. The field that derives from it tells of a change of refusal.
template <typename Base> class TypedSpinBox : public Base
{
public:
    using Value = decltype(std::declval<const Base &>().value());

    // Why the text in the field is not taken; empty when it is.
    QString refusal() const { return typed(this->lineEdit()->text()).refusal; }

    QValidator::State validate(QString &input, int & /*pos*/) const override
    {
        return typed(input).state;
    }
    Value valueFromText(const QString &text) const override
    {
        const TypedNumber number = typed(text);
        return number.state == QValidator::Acceptable ? static_cast<Value>(number.value)
                                                      : this->value();
    }
    void fixup(QString & /*input*/) const override
    {
        // Nothing is made of a text that is no number: it stays as typed, refused.
    }
    // Without group separators, which could not be typed back.
    QString textFromValue(Value value) const override
    {
        QLocale shown = this->locale();
        shown.setNumberOptions(shown.numberOptions() | QLocale::OmitGroupSeparator);
        if constexpr (std::is_floating_point_v<Value>)
            return shown.toString(value, 'f', this->decimals());
        else
            return shown.toString(value);
    }

protected:
    explicit TypedSpinBox(QWidget *parent) : Base(parent) {}

    // Shows whether the text in the field now is taken; true when its refusal changed.
    bool markRefusal()
    {
        const QString now = refusal();
        TypedNumber::mark(*this->lineEdit(), *this, now, m_toolTip);
        if (now == m_refusal)
            return false;
        m_refusal = now;
        return true;
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (enter && !this->hasAcceptableInput()) {
            // The spin box would put its last value back in place of the text; the dialog or
            // the view that gets the key refuses the text itself.
            event->ignore();
            return;
        }
        Base::keyPressEvent(event);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        if (this->hasAcceptableInput()) {
            Base::focusOutEvent(event);
            return;
        }
        // Without the spin box's own handling, which would put the last value back: the text
        // stays.
        QWidget::focusOutEvent(event);
    }
    // The spin box puts its last value back when its window is left and when the field is
    // hidden or shown again (a wizard does both to its page whenever its buttons change), as on
    // losing the focus: the text stays.
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::ActivationChange && !this->hasAcceptableInput()) {
            QWidget::changeEvent(event);
            return;
        }
        Base::changeEvent(event);
    }
    void hideEvent(QHideEvent *event) override
    {
        if (!this->hasAcceptableInput()) {
            QWidget::hideEvent(event);
            return;
        }
        Base::hideEvent(event);
    }
    void showEvent(QShowEvent *event) override
    {
        if (!this->hasAcceptableInput()) {
            QWidget::showEvent(event);
            return;
        }
        Base::showEvent(event);
    }

private:
    int decimalsTaken() const
    {
        if constexpr (std::is_floating_point_v<Value>)
            return this->decimals();
        else
            return 0;
    }

    TypedNumber typed(const QString &text) const
    {
        // The text a spin box shows at its minimum instead of a number ("каждый блок") stands
        // for that number.
        const QString special = this->specialValueText();
        if (!special.isEmpty() && text.trimmed() == special.trimmed()) {
            TypedNumber number;
            number.state = QValidator::Acceptable;
            number.value = this->minimum();
            return number;
        }
        return TypedNumber::check(stripped(text), this->minimum(), this->maximum(),
                                  decimalsTaken());
    }

    QString stripped(const QString &text) const
    {
        QString number = text;
        const QString prefix = this->prefix();
        const QString suffix = this->suffix();
        if (!prefix.isEmpty() && number.startsWith(prefix))
            number.remove(0, prefix.size());
        if (!suffix.isEmpty() && number.endsWith(suffix))
            number.chop(suffix.size());
        return number.trimmed();
    }

    QString m_toolTip; // the field's own, while a refusal takes its place
    QString m_refusal; // shown now
};

} // namespace gui
