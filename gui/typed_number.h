#pragma once
#include <QCoreApplication>
#include <QString>
#include <QValidator>

class QLineEdit;

namespace gui {

// What the text typed into a number field says: a number within the field's range and
// decimals, with a point or a comma as the decimal separator whatever the language, or why it
// is not one. Every text may be typed; only an acceptable one is ever taken, so a text that is
// not stays in sight, marked, until the user mends it.
struct TypedNumber
{
    Q_DECLARE_TR_FUNCTIONS(gui::TypedNumber)
public:
    QValidator::State state = QValidator::Intermediate; // Acceptable, or Intermediate
    double value = 0;
    QString refusal; // why the text is not taken; empty when it is

    static TypedNumber check(const QString &text, double minimum, double maximum, int decimals);

    // Shows in the field whether its text is taken: red text and the refusal as its tool tip,
    // or the field as it was. `kept` holds the field's own tool tip meanwhile.
    static void mark(QLineEdit &edit, QWidget &field, const QString &refusal, QString &kept);
};

} // namespace gui
