#pragma once
#include <QColor>
#include <QList>

namespace qindicator {
// What every indicator offers: an integer status that picks one of its status colours. The
// status carries no meaning here; the caller decides what each index stands for.
class IIndicator
{
public:
    virtual ~IIndicator() = default;
    virtual void setStatusColors(const QList<QColor> &colors) = 0;
    virtual const QList<QColor> &statusColors() const = 0;
    virtual void setStatus(int status) = 0;
    virtual int status() const = 0;
    virtual void updateGui() = 0;
};
} // namespace qindicator
