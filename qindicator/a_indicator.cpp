#include "qindicator/a_indicator.h"

namespace qindicator {
AIndicator::AIndicator() : m_statusColors{QColor(Qt::red), QColor(Qt::yellow), QColor(Qt::green)} {}

AIndicator::~AIndicator() = default;

void AIndicator::setStatusColors(const QList<QColor> &colors)
{
    // An empty list would leave no valid status at all, so the old list stays.
    if (colors.isEmpty() || colors == m_statusColors)
        return;
    m_statusColors = colors;
    if (m_status >= m_statusColors.size())
        setStatus(m_statusColors.size() - 1); // the widget's override also announces the change
    else
        updateGui();
}

const QList<QColor> &AIndicator::statusColors() const
{
    return m_statusColors;
}

void AIndicator::setStatus(int status)
{
    if (status == m_status)
        return;
    if (status < 0)
        m_status = 0;
    else if (status >= m_statusColors.size())
        m_status = m_statusColors.size() - 1;
    else
        m_status = status;
    updateGui();
}

int AIndicator::status() const
{
    return m_status;
}
} // namespace qindicator
