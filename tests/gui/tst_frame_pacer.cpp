#include "gui/frame_pacer.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Remembers the text it last painted and how often it painted.
class PaintedLabel : public QLabel
{
public:
    using QLabel::QLabel;
    QString painted;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QLabel::paintEvent(event);
        painted = text();
        ++paints;
    }
};

} // namespace

class TestFramePacer : public QObject
{
    Q_OBJECT
private slots:
    // However fast the texts change, the last one reaches the screen: a repaint held back for
    // the next frame is made then, not dropped.
    void lastTextIsPainted_data()
    {
        QTest::addColumn<int>("changes");
        QTest::newRow("one") << 1;
        QTest::newRow("a burst") << 200;
    }
    void lastTextIsPainted()
    {
        QFETCH(int, changes);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *label = new PaintedLabel(QStringLiteral("-"));
        auto *other = new PaintedLabel(QStringLiteral("-"));
        layout->addWidget(label);
        layout->addWidget(other);
        gui::FramePacer::pace(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(label->painted, QStringLiteral("-"));

        for (int i = 1; i <= changes; ++i) {
            label->setText(QString::number(i));
            other->setText(QString::number(-i));
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE(label->painted, QString::number(changes));
        QTRY_COMPARE(other->painted, QString::number(-changes));
        QVERIFY(label->paints <= changes + 1);
    }

    // A window that has nothing new to show is not painted again by the pacer.
    void idleWindowIsNotRepainted()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *label = new PaintedLabel(QStringLiteral("-"));
        layout->addWidget(label);
        gui::FramePacer::pace(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        label->setText(QStringLiteral("x"));
        QTRY_COMPARE(label->painted, QStringLiteral("x"));
        const int paints = label->paints;
        QTest::qWait(200);
        QCOMPARE(label->paints, paints);
    }
};

QTEST_MAIN(TestFramePacer)
#include "tst_frame_pacer.moc"
