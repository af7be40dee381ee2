/*
 * Makes a QPushButton an indicator: updateGui() puts the colour of the status held by AIndicator
 * into the normal, hover and pressed gradients, and setStatus() announces changes through
 * statusChanged().
 */
#pragma once
#include "qindicator/a_indicator.h"

#include <QPushButton>

namespace qindicator {
class PushButton : public QPushButton, public AIndicator
{
    Q_OBJECT
    Q_INTERFACES(qindicator::AIndicator)
    Q_PROPERTY(int status READ status WRITE setStatus NOTIFY statusChanged
                   DESIGNABLE true SCRIPTABLE true STORED true)
public:
    explicit PushButton(QWidget *parent = nullptr);
    ~PushButton() override;
    void setStatus(int status) override;
    void updateGui() override;

signals:
    void statusChanged();
};
} // namespace qindicator
