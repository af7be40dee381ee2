/*
 * Turns a QDoubleSpinBox into an indicator: AIndicator stores and clamps the status, setStatus()
 * announces a change, and updateGui() writes the matching colour into the style sheet as the
 * background.
 */
#pragma once
#include "qindicator/a_indicator.h"

#include <QDoubleSpinBox>

namespace qindicator {
class DoubleSpinBox : public QDoubleSpinBox, public AIndicator
{
    Q_OBJECT
    Q_INTERFACES(qindicator::AIndicator)
    Q_PROPERTY(int status READ status WRITE setStatus NOTIFY statusChanged
                   DESIGNABLE true SCRIPTABLE true STORED true)
public:
    explicit DoubleSpinBox(QWidget *parent = nullptr);
    ~DoubleSpinBox() override;
    void setStatus(int status) override;
    void updateGui() override;

signals:
    void statusChanged();
};
} // namespace qindicator
