#pragma once
#include "gui/typed_number.h"

#include <QDoubleSpinBox>

namespace gui {

// A QDoubleSpinBox that takes a point or a comma as the decimal separator, whatever its locale,
// and nothing else: any other text may be typed, is shown in red with the reason as tool tip,
// and is never taken, neither on Enter nor when the field loses the focus. A text outside the
// range or with more decimals than the field has is refused the same way, never cut or clamped.
class DecimalSpinBox : public QDoubleSpinBox
{
    Q_OBJECT
public:
    explicit DecimalSpinBox(QWidget *parent = nullptr);

    // Why the text in the field is not taken; empty when it is.
    QString refusal() const;

    QValidator::State validate(QString &input, int &pos) const override;
    double valueFromText(const QString &text) const override;
    void fixup(QString &input) const override;
    // Without group separators, which could not be typed back.
    QString textFromValue(double value) const override;

signals:
    // The text typed became one the field does not take, or one it takes again.
    void refusalChanged(const QString &refusal);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    TypedNumber typed(const QString &text) const;
    QString stripped(const QString &text) const;
    void showRefusal();

    QString m_toolTip; // the field's own, while a refusal takes its place
    QString m_refusal; // shown now
};

} // namespace gui
