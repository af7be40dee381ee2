#include "qindicator/label.h"

namespace qindicator {
namespace {
const QString STYLE_SHEET = QStringLiteral(
    "QLabel {border: 2px solid black;border-radius: 3px;padding: 3px 6px 3px 6px;background-color: "
    "qradialgradient(cx:0.45, cy:0.45, radius: 1.5, fx:.55, fy:.55, stop:0 %1, stop:1 gray)}");
} // namespace

Label::Label(QWidget *parent) : QLabel(parent, Qt::WindowFlags())
{
    // A new indicator shows the colour of status 0 at once, without announcing a change.
    Label::updateGui();
}

Label::~Label() = default;

void Label::setStatus(int status)
{
    if (status == this->status())
        return;
    AIndicator::setStatus(status);
    // Also when clamping kept the stored value: the caller asked for a different status.
    emit statusChanged();
}

void Label::updateGui()
{
    // QColor::name() drops alpha on purpose: the templates take an opaque #rrggbb.
    setStyleSheet(STYLE_SHEET.arg(statusColors().at(status()).name(), 0, QLatin1Char(' ')));
}
} // namespace qindicator
