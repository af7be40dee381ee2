#include "gui/link_health_field.h"

#include <QEvent>
#include <QLocale>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>

#include <algorithm>

namespace gui {

namespace {

constexpr int TICK_MS = 250;
// The status bar draws its message from this far in, and ends it this far before the first
// permanent widget.
constexpr int MESSAGE_LEFT = 6;
constexpr int MESSAGE_GAP = 2;
// Room kept after the message, so that it does not end against the field.
constexpr int MESSAGE_SLACK = 12;
const QString NONE = QStringLiteral("—");

QString number(std::optional<double> value, int decimals)
{
    return value ? QLocale().toString(*value, 'f', decimals) : NONE;
}

} // namespace

LinkHealthField::LinkHealthField(modbus::LinkStatistics &statistics, QWidget *parent)
    : QPushButton(parent), m_statistics(statistics), m_timer(new QTimer(this))
{
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
    connect(m_timer, &QTimer::timeout, this, &LinkHealthField::handleTick);
    m_timer->start(TICK_MS);
    handleTick();
}

// "12,0 обм/с · 8,1 мс (ср. 8,3) · ок 1520 · ошибки 0/3/0/0 · блок 0,1 с"
QString LinkHealthField::healthText(const modbus::LinkHealth &health, bool stale)
{
    using modbus::ExchangeClass;
    const QString rate = tr("%1 обм/с").arg(QLocale().toString(health.exchangesPerSecond, 'f', 1));
    const QString roundTrip =
        tr("%1 мс (ср. %2)")
            .arg(number(health.lastRoundTripMs, 1), number(health.averageRoundTripMs, 1));
    const QString counts = tr("ок %1 · ошибки %2/%3/%4/%5")
                               .arg(health.count(ExchangeClass::Good))
                               .arg(health.count(ExchangeClass::Timeout))
                               .arg(health.count(ExchangeClass::Frame))
                               .arg(health.count(ExchangeClass::Exception))
                               .arg(health.count(ExchangeClass::Connection));
    const QString age = number(health.lastGoodBlockAgeS, stale ? 0 : 1);
    const QString block = stale ? tr("данные устарели: %1 с").arg(age) : tr("блок %1 с").arg(age);
    return QStringList{rate, roundTrip, counts, block}.join(QStringLiteral(" · "));
}

QString LinkHealthField::healthToolTip(const modbus::LinkHealth &health)
{
    using modbus::ExchangeClass;
    using modbus::LinkStatistics;
    QStringList lines;
    lines << tr("Обменов в секунду: %1").arg(QLocale().toString(health.exchangesPerSecond, 'f', 1))
          << tr("Время ответа: последнее %1 мс, среднее за секунду %2 мс")
                 .arg(number(health.lastRoundTripMs, 1), number(health.averageRoundTripMs, 1))
          << tr("С момента подключения:");
    for (const ExchangeClass c : {ExchangeClass::Good, ExchangeClass::Timeout, ExchangeClass::Frame,
                                  ExchangeClass::Exception, ExchangeClass::Connection})
        lines
            << QStringLiteral("    %1: %2").arg(LinkStatistics::className(c)).arg(health.count(c));
    // Counted apart from the classes: each one is an exchange counted as unanswered already.
    lines << tr("    ответов позже тайм-аута: %1").arg(health.lateAnswers);
    lines << tr("Последний блок данных: %1 с назад").arg(number(health.lastGoodBlockAgeS, 1));
    if (health.lastError != 0)
        lines << tr("Последняя ошибка: %1").arg(LinkStatistics::errorText(health.lastError));
    lines << LinkStatistics::lineModeTexts(health.lineModes);
    lines << tr("Щелчок открывает монитор обмена.");
    return lines.join(QLatin1Char('\n'));
}

void LinkHealthField::handleTick()
{
    const modbus::LinkHealth health = m_statistics.health();
    const bool stale = health.lastGoodBlockAgeS
                       && *health.lastGoodBlockAgeS >= modbus::LinkStatistics::STALE_AFTER_S;
    const QString shown = healthText(health, stale);
    if (shown != QPushButton::text())
        setText(shown);
    setToolTip(healthToolTip(health));
    if (stale == m_stale)
        return;
    m_stale = stale;
    QFont bold = font();
    bold.setBold(stale);
    setFont(bold);
    emit staleChanged(stale);
}

QSize LinkHealthField::minimumSizeHint() const
{
    // Enough for the rate, the first count the eye looks for.
    QSize hint = QPushButton::sizeHint();
    hint.setWidth(textMargins() + fontMetrics().horizontalAdvance(QStringLiteral("0000,0 …")));
    return hint;
}

int LinkHealthField::textMargins() const
{
    return QPushButton::sizeHint().width() - fontMetrics().horizontalAdvance(text());
}

void LinkHealthField::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    if (event->type() != QEvent::ParentAboutToChange && event->type() != QEvent::ParentChange)
        return;
    auto *bar = qobject_cast<QStatusBar *>(parentWidget());
    if (event->type() == QEvent::ParentAboutToChange || !bar) {
        if (parentWidget())
            parentWidget()->removeEventFilter(this);
        return;
    }
    bar->installEventFilter(this);
    connect(bar, &QStatusBar::messageChanged, this, &LinkHealthField::leaveRoomForMessage,
            Qt::UniqueConnection);
}

bool LinkHealthField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        leaveRoomForMessage();
    return false;
}

void LinkHealthField::leaveRoomForMessage()
{
    const auto *bar = qobject_cast<const QStatusBar *>(parentWidget());
    if (!bar || bar->currentMessage().isEmpty()) {
        setMaximumWidth(QWIDGETSIZE_MAX);
        return;
    }
    // The field's right edge stays where it is: the bar's stretch before the field takes up
    // whatever the field gives back.
    const int right = x() + width();
    const int message = bar->fontMetrics().horizontalAdvance(bar->currentMessage());
    const int room = right - MESSAGE_LEFT - message - MESSAGE_GAP - MESSAGE_SLACK;
    setMaximumWidth(std::max(minimumSizeHint().width(), room));
}

void LinkHealthField::moveEvent(QMoveEvent *event)
{
    QPushButton::moveEvent(event);
    leaveRoomForMessage();
}

void LinkHealthField::paintEvent(QPaintEvent * /*event*/)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text =
        fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, width() - textMargins()));
    painter.drawControl(QStyle::CE_PushButton, option);
}

} // namespace gui
