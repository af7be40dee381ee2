/*
 * Rechecks the field whenever its text changes and emits refusalChanged only when the reason
 * differs.
 */
#include "gui/whole_spin_box.h"

#include <QLineEdit>

namespace gui {

WholeSpinBox::WholeSpinBox(QWidget *parent) : TypedSpinBox(parent)
{
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] {
        if (markRefusal())
            emit refusalChanged(refusal());
    });
}

} // namespace gui
