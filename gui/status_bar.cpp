#include "gui/status_bar.h"

#include <QChildEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace gui {

namespace {

// As QStatusBar draws its message: from this far in, and this far before the first permanent
// widget.
constexpr int MESSAGE_LEFT = 6;
constexpr int MESSAGE_GAP = 2;
constexpr int MESSAGE_RIGHT = 12; // with no permanent widget
// Above and below the lines, as the bar keeps around its widgets.
constexpr int VERTICAL_MARGIN = 3;
// Narrower than this, the room is taken as not laid out yet.
constexpr int LEAST_LINE_CHARACTERS = 8;

} // namespace

// Greedy: as many words on a line as fit.
QStringList StatusBar::wrappedLines(const QString &text, const QFontMetrics &metrics, int width)
{
    QStringList lines;
    QString line;
    for (const QString &word : text.split(QLatin1Char(' '))) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (line.isEmpty() || metrics.horizontalAdvance(longer) <= width) {
            line = longer;
            continue;
        }
        lines << line;
        line = word;
    }
    lines << line;
    QStringList cut;
    for (QString &l : lines) {
        while (l.size() > 1 && metrics.horizontalAdvance(l) > width) {
            int n = l.size() - 1;
            while (n > 1 && metrics.horizontalAdvance(l.left(n)) > width)
                --n;
            cut << l.left(n);
            l = l.mid(n);
        }
        cut << l;
    }
    return cut;
}

StatusBar::StatusBar(QWidget *parent) : QStatusBar(parent)
{
    connect(this, &QStatusBar::messageChanged, this, &StatusBar::fitHeight);
}

QRect StatusBar::messageRect() const
{
    int right = width() - MESSAGE_RIGHT;
    for (const QObject *child : children()) {
        const auto *widget = qobject_cast<const QWidget *>(child);
        if (widget && !widget->isWindow() && !widget->isHidden())
            right = std::min(right, widget->x() - MESSAGE_GAP);
    }
    return QRect(MESSAGE_LEFT, 0, std::max(0, right - MESSAGE_LEFT), height());
}

QStringList StatusBar::messageLines() const
{
    const QString message = currentMessage();
    if (message.isEmpty())
        return {};
    const int width = messageRect().width();
    // Not laid out yet (the widgets beside it at 0): one line, until they have their places.
    if (width < LEAST_LINE_CHARACTERS * fontMetrics().averageCharWidth())
        return {message};
    return wrappedLines(message, fontMetrics(), width);
}

bool StatusBar::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        // A widget beside the message moved: its room, and perhaps its lines, changed.
        fitHeight();
        update();
        break;
    default:
        break;
    }
    return QStatusBar::eventFilter(watched, event);
}

void StatusBar::paintEvent(QPaintEvent *event)
{
    // QStatusBar's own painting, but for its message, which it draws on one line, cut.
    QPainter painter(this);
    QStyleOption panel;
    panel.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelStatusBar, &panel, &painter, this);
    for (const QObject *child : children()) {
        auto *widget = qobject_cast<QWidget *>(const_cast<QObject *>(child));
        if (!widget || widget->isWindow() || !widget->isVisible())
            continue;
        const QRect frame = widget->geometry().adjusted(-2, -1, 2, 1);
        if (!event->rect().intersects(frame))
            continue;
        QStyleOption item(0);
        item.rect = frame;
        item.palette = palette();
        item.state = QStyle::State_None;
        style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &item, &painter, widget);
    }
    const QStringList lines = messageLines().mid(0, MAX_LINES);
    if (lines.isEmpty())
        return;
    painter.setPen(palette().windowText().color());
    const QRect room = messageRect();
    const int lineHeight = fontMetrics().lineSpacing();
    const int top = room.top() + (room.height() - lineHeight * lines.size()) / 2;
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(QRect(room.left(), top + i * lineHeight, room.width(), lineHeight),
                         Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine, lines.at(i));
}

void StatusBar::resizeEvent(QResizeEvent *event)
{
    QStatusBar::resizeEvent(event);
    fitHeight();
}

void StatusBar::childEvent(QChildEvent *event)
{
    QStatusBar::childEvent(event);
    if (event->added() && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
}

void StatusBar::fitHeight()
{
    const int lines = std::min(int(messageLines().size()), MAX_LINES);
    const int needed = lines > 1 ? lines * fontMetrics().lineSpacing() + 2 * VERTICAL_MARGIN : 0;
    if (needed != minimumHeight())
        setMinimumHeight(needed);
}

} // namespace gui
