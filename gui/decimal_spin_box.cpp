/*
 * Checks the text again at every change, and emits refusalChanged() only when markRefusal()
 * returns true.
 */
#include "gui/decimal_spin_box.h"

#include <QLineEdit>

namespace gui {

DecimalSpinBox::DecimalSpinBox(QWidget *parent) : TypedSpinBox(parent)
{
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] {
        if (markRefusal())
            emit refusalChanged(refusal());
    });
}

} // namespace gui
