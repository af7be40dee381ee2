/*
 * Gives a window different background colours for its active and inactive states, moves the
 * activation to another window and back, and checks by a pixel that the holder around a label
 * follows.
 */
#include "gui/label_holder.h"

#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

// The holder shows what its parent paints behind the label, in the parent's present colours.
class TestLabelHolder : public QObject
{
    Q_OBJECT
private slots:
    void followsTheWindowsActivation()
    {
        QWidget window;
        QPalette palette = window.palette();
        palette.setColor(QPalette::Active, QPalette::Window, Qt::red);
        palette.setColor(QPalette::Inactive, QPalette::Window, Qt::blue);
        window.setPalette(palette);
        // Without this the palette's background would not be filled in by the window itself.
        window.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&window);
        auto *label = new QLabel(QStringLiteral("230.0"), &window);
        layout->addWidget(label);
        gui::LabelHolder *holder = gui::LabelHolder::hold(*label);
        label->setText(QString()); // only the background is left to see
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(corner(*holder), QColor(Qt::red));

        // A second window takes the activation away, which switches the first one to its Inactive
        // colours.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!window.isActiveWindow());
        QCOMPARE(corner(*holder), QColor(Qt::blue));

        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(corner(*holder), QColor(Qt::red));
    }

private:
    // Renders the widget into an image and reads a pixel just inside its top left corner.
    static QColor corner(QWidget &widget) { return widget.grab().toImage().pixelColor(1, 1); }
};

QTEST_MAIN(TestLabelHolder)
#include "tst_label_holder.moc"
