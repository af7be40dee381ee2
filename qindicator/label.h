#pragma once
#include "qindicator/a_indicator.h"

#include <QLabel>

namespace qindicator {
// A QLabel with a status colour: AIndicator keeps the status and the colour list, and updateGui()
// paints the current colour as a gradient through the style sheet.
class Label : public QLabel, public AIndicator
{
    Q_OBJECT
    Q_INTERFACES(qindicator::AIndicator)
    Q_PROPERTY(int status READ status WRITE setStatus NOTIFY statusChanged
                   DESIGNABLE true SCRIPTABLE true STORED true)
public:
    explicit Label(QWidget *parent = nullptr);
    ~Label() override;
    void setStatus(int status) override;
    void updateGui() override;

signals:
    void statusChanged();
};
} // namespace qindicator
