#pragma once
#include <QFontMetrics>
#include <QStatusBar>
#include <QStringList>

namespace gui {

// The main window's status bar. Its message (the connection's state, a file saved, a menu's
// tip) is drawn whole: where one line is too short for it, it wraps at its spaces, and the bar
// grows to the lines it needs. The widgets beside it are laid out as in any status bar.
class StatusBar : public QStatusBar
{
    Q_OBJECT
public:
    explicit StatusBar(QWidget *parent = nullptr);

    // Where the message is drawn: from its left margin to the first permanent widget.
    QRect messageRect() const;
    // The message as drawn at the present width, line by line.
    QStringList messageLines() const;
    // A text wrapped at its spaces into lines of at most `width` pixels; a word wider than that
    // alone is cut where it must be.
    static QStringList wrappedLines(const QString &text, const QFontMetrics &metrics, int width);
    // More would take too much of the window: a message longer than this is cut.
    static constexpr int MAX_LINES = 3;

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    // Asks for the height the message's lines need; one line needs nothing beyond the usual.
    void fitHeight();
};

} // namespace gui
