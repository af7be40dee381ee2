#include "qindicator/push_button.h"

namespace qindicator {
namespace {
const QString STYLE_SHEET = QStringLiteral(
    "QPushButton {border: 2px solid black;border-radius: 3px;padding: 3px 6px 3px "
    "6px;background-color: qradialgradient(cx:0.45, cy:0.45, radius: 1.5, fx:.55, fy:.55, stop:0 "
    "%1, stop:1 gray)}QPushButton:hover {background-color: qradialgradient(cx:0.45, cy:0.45, "
    "radius: 1.8, fx:.55, fy:.55, stop:0 %1, stop:1 black)}QPushButton:pressed {border: 2px inset "
    "black;border-radius: 5px;background-color: qradialgradient(cx:0.45, cy:0.45, radius: 1, "
    "fx:0.55, fy:0.55, stop:0 %1, stop:1 black)}");
} // namespace

PushButton::PushButton(QWidget *parent) : QPushButton(parent)
{
    // A new indicator shows the colour of status 0 at once, without announcing a change.
    PushButton::updateGui();
}

PushButton::~PushButton() = default;

void PushButton::setStatus(int status)
{
    if (status == this->status())
        return;
    AIndicator::setStatus(status);
    // Also when clamping kept the stored value: the caller asked for a different status.
    emit statusChanged();
}

void PushButton::updateGui()
{
    // QColor::name() drops alpha on purpose: the templates take an opaque #rrggbb.
    setStyleSheet(STYLE_SHEET.arg(statusColors().at(status()).name(), 0, QLatin1Char(' ')));
}
} // namespace qindicator
