#pragma once
#include "gui/typed_spin_box.h"

#include <QDoubleSpinBox>

namespace gui {

// A QDoubleSpinBox that takes a point or a comma as the decimal separator, whatever its locale,
// and nothing else: any other text may be typed, is shown in red with the reason as tool tip,
// and is never taken, neither on Enter nor when the field loses the focus. A text outside the
// range or with more decimals than the field has is refused the same way, never cut or clamped.
class DecimalSpinBox : public TypedSpinBox<QDoubleSpinBox>
{
    Q_OBJECT
public:
    explicit DecimalSpinBox(QWidget *parent = nullptr);

signals:
    // The text typed became one the field does not take, or one it takes again.
    void refusalChanged(const QString &refusal);
};

} // namespace gui
