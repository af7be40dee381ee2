#pragma once
#include "qindicator/iindicator.h"

#include <QObject>

namespace qindicator {
// Holds the status and its colours for a widget that paints itself; the widget supplies
// updateGui().
class AIndicator : public IIndicator
{
public:
    AIndicator();
    ~AIndicator() override;
    void setStatusColors(const QList<QColor> &colors) override;
    const QList<QColor> &statusColors() const override;
    void setStatus(int status) override;
    int status() const override;

private:
    QList<QColor> m_statusColors;
    int m_status = 0;
};
} // namespace qindicator

// Lets qobject_cast<qindicator::AIndicator *> reach the indicator part of any of the widgets.
Q_DECLARE_INTERFACE(qindicator::AIndicator, "AIndicator")
