#include "gui/link_health_field.h"

#include "gui/status_bar.h"
#include "modbus/error_text.h"

#include <QEvent>
#include <QLayout>
#include <QLocale>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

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
const QString SEPARATOR = QStringLiteral(" · ");

// A missing value becomes a dash, not a zero, so that "no answer yet" cannot be read as 0 ms.
QString number(std::optional<double> value, int decimals)
{
    return value ? QLocale().toString(*value, 'f', decimals) : NONE;
}

} // namespace

// The statistics are kept by reference and must outlive the field. The tick run by hand at the end
// fills in the text before the first timeout, so the field is never laid out empty.
LinkHealthField::LinkHealthField(modbus::LinkStatistics &statistics, QWidget *parent)
    : QPushButton(parent), m_statistics(statistics), m_timer(new QTimer(this))
{
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
    // A push button's usual policy does not let a layout go below its size hint; Preferred allows
    // shrinking down to minimumSizeHint().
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
    // A stale age is shown in whole seconds: 12.4 s reads "12", while a fresh 0.1 s keeps its
    // decimal.
    const QString age = number(health.lastGoodBlockAgeS, stale ? 0 : 1);
    const QString block = stale ? tr("данные устарели: %1 с").arg(age) : tr("блок %1 с").arg(age);
    return QStringList{rate, roundTrip, counts, block}.join(QStringLiteral(" · "));
}

// "12 167/с · 0,2 мс · ошибки 31"; stale: "данные устарели: 12 с · ошибки 31". What the field
// shows when the status bar is short of room: the figures that tell whether the numbers are
// live, the rest in the tool tip.
QString LinkHealthField::compactText(const modbus::LinkHealth &health, bool stale)
{
    const QString errors = tr("ошибки %1").arg(QLocale().toString(qulonglong(health.failures())));
    if (stale)
        return QStringList{tr("данные устарели: %1 с").arg(number(health.lastGoodBlockAgeS, 0)),
                           errors}
            .join(SEPARATOR);
    const QString rate =
        tr("%1/с").arg(QLocale().toString(qlonglong(std::llround(health.exchangesPerSecond))));
    const std::optional<double> roundTrip =
        health.averageRoundTripMs ? health.averageRoundTripMs : health.lastRoundTripMs;
    return QStringList{rate, tr("%1 мс").arg(number(roundTrip, 1)), errors}.join(SEPARATOR);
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
        lines << tr("Последняя ошибка: %1").arg(modbus::errnumWithNumber(health.lastError));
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
    const QString compact = compactText(health, stale);
    if (compact != m_compact) {
        m_compact = compact;
        updateGeometry(); // a stale field's least width is its age
        update();
    }
    if (shown != QPushButton::text())
        setText(shown);
    setToolTip(healthToolTip(health));
    // Whatever else in the bar changed width meanwhile (a recording's count, a new port name).
    leaveRoomForMessage();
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
    // The connection's state matters more than the counts, which the tool tip has in full: the
    // field gives way down to an ellipsis. How old stale values are it always says.
    QSize hint = QPushButton::sizeHint();
    const QString least = m_stale ? m_compact.section(SEPARATOR, 0, 0) : QStringLiteral("…");
    hint.setWidth(textMargins() + fontMetrics().horizontalAdvance(least));
    return hint;
}

QString LinkHealthField::shownText() const
{
    const int room = std::max(0, width() - textMargins());
    const QFontMetrics metrics = fontMetrics();
    if (metrics.horizontalAdvance(text()) <= room)
        return text();
    if (metrics.horizontalAdvance(m_compact) <= room)
        return m_compact;
    return metrics.elidedText(m_compact, Qt::ElideRight, room);
}

// The style's own padding, found by subtraction: a hint of 330 pixels for a text 300 wide leaves
// 30. It follows the current style and font, so it is computed at each use.
int LinkHealthField::textMargins() const
{
    return QPushButton::sizeHint().width() - fontMetrics().horizontalAdvance(text());
}

// The field may be made without a parent and be adopted by the status bar later, so the hooking is
// done on the parent events and not in the constructor. The unique connection keeps a return to
// the same bar from calling the slot twice per message.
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
    // The resize is only watched; the bar must still handle it itself.
    return false;
}

void LinkHealthField::leaveRoomForMessage()
{
    // Laying the bar out moves the field, which would ask again in the middle of it.
    if (m_layingOut)
        return;
    const auto *bar = qobject_cast<const QStatusBar *>(parentWidget());
    if (!bar || bar->currentMessage().isEmpty()) {
        setMaximumWidth(QWIDGETSIZE_MAX);
        return;
    }
    // The field's right edge stays where it is: the bar's stretch before the first permanent
    // widget takes up whatever the field gives back, and the widgets between it and the field
    // move along with it. The message ends where the first of them begins.
    int first = x();
    for (const QObject *child : bar->children()) {
        const auto *widget = qobject_cast<const QWidget *>(child);
        if (widget && !widget->isWindow() && !widget->isHidden())
            first = std::min(first, widget->x());
    }
    const int right = x() + width();
    const int before = x() - first;
    const QString message = bar->currentMessage();
    const QFontMetrics metrics = bar->fontMetrics();
    // The widest the field may be with the message on one line.
    const int oneLine = right - before - MESSAGE_LEFT - metrics.horizontalAdvance(message)
                        - MESSAGE_GAP - MESSAGE_SLACK;
    const int least = minimumSizeHint().width();
    int allowed = oneLine;
    if (oneLine < least) {
        // Too long for one line however narrow the field: the bar wraps it (StatusBar), and the
        // field keeps its compact form unless that costs the message a line more.
        const auto lines = [&](int fieldWidth) {
            const int room = right - fieldWidth - before - MESSAGE_GAP - MESSAGE_LEFT;
            return StatusBar::wrappedLines(message, metrics, std::max(1, room)).size();
        };
        const int compact = textMargins() + fontMetrics().horizontalAdvance(m_compact);
        allowed = compact > least && lines(compact) <= lines(least) ? compact : least;
    }
    if (allowed == maximumWidth())
        return;
    setMaximumWidth(allowed);
    // Laid out at once: until then the field would keep its place and leave a gap, and the
    // next look would measure from there.
    QLayout *layout = bar->layout();
    if (!layout)
        return;
    m_layingOut = true;
    layout->activate();
    m_layingOut = false;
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
    option.text = shownText();
    painter.drawControl(QStyle::CE_PushButton, option);
}

} // namespace gui
