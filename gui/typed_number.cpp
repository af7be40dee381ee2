/*
 * Tests typed text in a fixed order: empty, not a number, too many decimals, out of range. The
 * first failed test gives the refusal, and value is set only when all pass. The refusal then goes
 * to mark, whose memory is the line edit's "refused" property and the caller's kept string.
 */
#include "gui/typed_number.h"

#include "units/unit.h"

#include <QLineEdit>
#include <QPalette>

namespace gui {

TypedNumber TypedNumber::check(const QString &text, double minimum, double maximum, int decimals)
{
    TypedNumber typed;
    const QString shown = text.trimmed();
    if (shown.isEmpty()) {
        typed.refusal = tr("Введите число.");
        return typed;
    }
    int digits = 0;
    const std::optional<double> number = units::parseDecimal(shown, &digits);
    if (!number) {
        typed.refusal = tr("«%1» — не число. Введите цифры; десятичный разделитель — точка или "
                           "запятая.")
                            .arg(shown);
        return typed;
    }
    // No digit beyond the field's decimals, not even a zero: "1,000" in a field of whole
    // numbers, or of tenths, may mean a thousand to the one who typed it, and is no number here.
    if (digits > decimals) {
        typed.refusal =
            decimals == 0
                ? tr("«%1» — нужно целое число.").arg(shown)
                : tr("«%1» — не больше %2 знаков после запятой.").arg(shown).arg(decimals);
        return typed;
    }
    // Both bounds count as inside: with 0 to 10, "10" passes and "11" is refused.
    if (*number < minimum || *number > maximum) {
        typed.refusal = tr("«%1» — вне диапазона: допустимо от %2 до %3.")
                            .arg(shown, QString::number(minimum, 'f', decimals),
                                 QString::number(maximum, 'f', decimals));
        return typed;
    }
    typed.state = QValidator::Acceptable;
    typed.value = *number;
    return typed;
}

void TypedNumber::mark(QLineEdit &edit, QWidget &field, const QString &refusal, QString &kept)
{
    const bool refused = !refusal.isEmpty();
    // An unset property reads as false, so a fresh field counts as accepted. Saving kept again on
    // a second refusal would lose the field's own tool tip.
    if (refused == edit.property("refused").toBool()) {
        if (refused)
            field.setToolTip(refusal);
        return;
    }
    edit.setProperty("refused", refused);
    // Only the line edit turns red, so the field's palette still holds the normal colour.
    QPalette palette = edit.palette();
    palette.setColor(QPalette::Text,
                     refused ? QColor(Qt::red) : field.palette().color(QPalette::Text));
    edit.setPalette(palette);
    if (refused)
        kept = field.toolTip();
    field.setToolTip(refused ? refusal : kept);
}

} // namespace gui
