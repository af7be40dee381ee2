#include "qindicator/double_spin_box.h"

namespace qindicator {
namespace {
const QString STYLE_SHEET =
    QStringLiteral("QDoubleSpinBox {padding: 3px 6px 3px 6px;background-color : %1;}");
} // namespace

DoubleSpinBox::DoubleSpinBox(QWidget *parent) : QDoubleSpinBox(parent)
{
    // A new indicator shows the colour of status 0 at once, without announcing a change.
    DoubleSpinBox::updateGui();
}

DoubleSpinBox::~DoubleSpinBox() = default;

void DoubleSpinBox::setStatus(int status)
{
    if (status == this->status())
        return;
    AIndicator::setStatus(status);
    // Also when clamping kept the stored value: the caller asked for a different status.
    emit statusChanged();
}

void DoubleSpinBox::updateGui()
{
    // QColor::name() drops alpha on purpose: the templates take an opaque #rrggbb.
    setStyleSheet(STYLE_SHEET.arg(statusColors().at(status()).name(), 0, QLatin1Char(' ')));
}
} // namespace qindicator
