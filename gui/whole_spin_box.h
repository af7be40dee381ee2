#pragma once
#include "gui/typed_spin_box.h"

#include <QSpinBox>

namespace gui {

// A QSpinBox for whole numbers under the rule of DecimalSpinBox: a point or a comma as the
// decimal separator whatever the locale ("250,0" is 250), no group separators ("2,5" is no 25),
// and any other text, a fraction or a number outside the range shown in red with the reason and
// never taken, neither on Enter nor when the field loses the focus.
class WholeSpinBox : public TypedSpinBox<QSpinBox>
{
    Q_OBJECT
public:
    explicit WholeSpinBox(QWidget *parent = nullptr);

signals:
    // The text typed became one the field does not take, or one it takes again.
    void refusalChanged(const QString &refusal);
};

} // namespace gui
