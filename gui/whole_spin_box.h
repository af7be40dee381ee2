#pragma once
#include "gui/typed_number.h"

#include <QSpinBox>

namespace gui {

// A QSpinBox for whole numbers under the rule of DecimalSpinBox: a point or a comma as the
// decimal separator whatever the locale ("250,0" is 250), no group separators ("2,5" is no 25),
// and any other text, a fraction or a number outside the range shown in red with the reason and
// never taken, neither on Enter nor when the field loses the focus.
class WholeSpinBox : public QSpinBox
{
    Q_OBJECT
public:
    explicit WholeSpinBox(QWidget *parent = nullptr);

    // Why the text in the field is not taken; empty when it is.
    QString refusal() const;

    QValidator::State validate(QString &input, int &pos) const override;
    int valueFromText(const QString &text) const override;
    void fixup(QString &input) const override;
    // Without group separators, which could not be typed back.
    QString textFromValue(int value) const override;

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
