/*
 * Puts four status widgets through one common set of tests: the status number, the colour list,
 * the style sheet painted from them and the statusChanged() signal. kinds() describes each widget
 * class, forEachKind() repeats a scenario for every entry, and create() builds the widget of the
 * current row and reaches its AIndicator part, which the tests drive. To see whether a call
 * repaints, a test replaces the style sheet with MARKER and looks whether it is still there. The
 * last two tests build their widgets directly and use kinds() only for the expected sheet.
 */
#include "qindicator/double_spin_box.h"
#include "qindicator/label.h"
#include "qindicator/line_edit.h"
#include "qindicator/push_button.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

namespace {
struct Kind
{
    const char *className;
    std::function<QWidget *()> make;
    QString styleSheet; // with %1 for the colour
    // How often %1 occurs in styleSheet. One arg() call replaces every occurrence, so a single
    // colour fills them all.
    int colourPlaces;
};

// The index into this list is the kind column of the test rows, and the last two tests rely on
// Label being 0 and PushButton 1, so new entries belong at the end.
const QList<Kind> &kinds()
{
    static const QList<Kind> all{
        {"qindicator::Label", [] { return new qindicator::Label; },
         QStringLiteral("QLabel {border: 2px solid black;border-radius: 3px;padding: 3px 6px 3px "
                        "6px;background-color: qradialgradient(cx:0.45, cy:0.45, radius: 1.5, "
                        "fx:.55, fy:.55, stop:0 %1, stop:1 gray)}"),
         1},
        {"qindicator::PushButton", [] { return new qindicator::PushButton; },
         QStringLiteral(
             "QPushButton {border: 2px solid black;border-radius: 3px;padding: 3px 6px 3px "
             "6px;background-color: qradialgradient(cx:0.45, cy:0.45, radius: 1.5, fx:.55, "
             "fy:.55, stop:0 %1, stop:1 gray)}QPushButton:hover {background-color: "
             "qradialgradient(cx:0.45, cy:0.45, radius: 1.8, fx:.55, fy:.55, stop:0 %1, stop:1 "
             "black)}QPushButton:pressed {border: 2px inset black;border-radius: "
             "5px;background-color: qradialgradient(cx:0.45, cy:0.45, radius: 1, fx:0.55, "
             "fy:0.55, stop:0 %1, stop:1 black)}"),
         3},
        {"qindicator::LineEdit", [] { return new qindicator::LineEdit; },
         QStringLiteral("QLineEdit {border: 2px solid black;border-radius: 3px;padding: 3px 6px "
                        "3px 6px;background-color: qradialgradient(cx:0.45, cy:0.45, radius: 1.5, "
                        "fx:.55, fy:.55, stop:0 %1, stop:1 gray)}QLineEdit:hover "
                        "{background-color: qradialgradient(cx:0.45, cy:0.45, radius: 1.8, "
                        "fx:.55, fy:.55, stop:0 %1, stop:1 black)}"),
         2},
        {"qindicator::DoubleSpinBox", [] { return new qindicator::DoubleSpinBox; },
         QStringLiteral("QDoubleSpinBox {padding: 3px 6px 3px 6px;background-color : %1;}"), 1},
    };
    return all;
}

// A style sheet no indicator would produce: it survives exactly when the widget did not repaint
// its style.
const QString MARKER = QStringLiteral("QWidget {color: blue}");

// The index is the status: 0 red, 1 yellow, 2 green.
const QList<QColor> DEFAULT_COLOURS{Qt::red, Qt::yellow, Qt::green};
} // namespace

class TestIndicators : public QObject
{
    Q_OBJECT
private:
    // One row per widget class for every row a test adds through this.
    template <typename Fill> static void forEachKind(const char *scenario, Fill fill)
    {
        // k is streamed first and fill() adds the rest, so each _data() function has to declare
        // kind as its first column and the others in the order fill() writes them. The 12 rows of
        // setStatus_data() become 48, named like "qindicator::Label: 0 to 2".
        for (int k = 0; k < kinds().size(); ++k)
            fill(QTest::addRow("%s: %s", kinds().at(k).className, scenario) << k);
    }

    std::unique_ptr<QWidget> m_widget;
    // Points into the object m_widget owns, so it is valid only until m_widget is reset.
    qindicator::AIndicator *m_indicator = nullptr;
    QString m_styleSheet;

    // Creates the widget of the row's kind; false when the indicator part cannot be reached.
    bool create(int kind)
    {
        m_widget.reset(kinds().at(kind).make());
        m_styleSheet = kinds().at(kind).styleSheet;
        // qobject_cast finds an interface only when the widget class declares it with
        // Q_INTERFACES; inheriting from AIndicator alone would give null.
        m_indicator = qobject_cast<qindicator::AIndicator *>(m_widget.get());
        return m_indicator != nullptr;
    }

private slots:
    // Qt Test runs this after each row, even one that failed, so the widget is gone before the
    // application object is.
    void cleanup()
    {
        m_widget.reset();
        m_indicator = nullptr;
    }

    void construction_data()
    {
        QTest::addColumn<int>("kind");
        forEachKind("new", [](QTestData &) {});
    }
    void construction()
    {
        QFETCH(int, kind);
        QVERIFY(create(kind));
        const Kind &k = kinds().at(kind);

        QCOMPARE(m_indicator->status(), 0);
        QCOMPARE(m_indicator->statusColors(), DEFAULT_COLOURS);
        QCOMPARE(m_widget->styleSheet(), m_styleSheet.arg(QStringLiteral("#ff0000")));
        QCOMPARE(m_widget->styleSheet().count(QStringLiteral("#ff0000")), k.colourPlaces);
        QVERIFY(!m_widget->styleSheet().contains(QLatin1Char('%')));

        QCOMPARE(m_widget->metaObject()->className(), k.className);
        QCOMPARE(m_widget->qt_metacast(k.className), static_cast<void *>(m_widget.get()));
        // The interface is asked for by its identifier. With two base classes its address can
        // differ from the widget's, so the expected value comes from dynamic_cast and not from
        // m_widget.get().
        QCOMPARE(m_widget->qt_metacast("AIndicator"),
                 static_cast<void *>(dynamic_cast<qindicator::AIndicator *>(m_widget.get())));
        QCOMPARE(m_indicator, dynamic_cast<qindicator::AIndicator *>(m_widget.get()));

        const QMetaObject *meta = m_widget->metaObject();
        const QMetaProperty status = meta->property(meta->indexOfProperty("status"));
        QVERIFY(status.isValid());
        QCOMPARE(status.userType(), int(QMetaType::Int));
        QVERIFY(status.isWritable());
        QVERIFY(status.isDesignable());
        QVERIFY(status.isScriptable());
        QVERIFY(status.isStored());
        QCOMPARE(status.notifySignal().methodSignature(), QByteArray("statusChanged()"));
        QCOMPARE(m_widget->property("status"), QVariant(0));
    }

    void setStatus_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<int>("request");
        QTest::addColumn<bool>("viaProperty");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("emissions");
        QTest::addColumn<bool>("restyled");

        struct Row
        {
            const char *name;
            QList<int> before;
            int request;
            bool viaProperty;
            int status;
            int signalCount;
            bool restyled;
        };
        // The rows expect a request to be compared before it is clamped. At status 2 a request of
        // 2 is silent, but 7 differs from 2, is clamped back to 2 and still emits once and
        // repaints. A request of -1 at status 0 behaves the same way.
        const Row rows[] = {
            {"0 to 2", {}, 2, false, 2, 1, true},
            {"2 again", {2}, 2, false, 2, 0, false},
            {"0 again", {}, 0, false, 0, 0, false},
            {"2 to 1", {2}, 1, false, 1, 1, true},
            {"-5 from 2 clamps to 0", {2}, -5, false, 0, 1, true},
            {"-1 from 0 stays 0 but announces", {}, -1, false, 0, 1, true},
            {"7 from 1 clamps to 2", {1}, 7, false, 2, 1, true},
            {"7 again at 2 announces again", {1, 7}, 7, false, 2, 1, true},
            {"property 0 to 2", {}, 2, true, 2, 1, true},
            {"property 2 again", {2}, 2, true, 2, 0, false},
            {"property 7 again at 2", {7}, 7, true, 2, 1, true},
            {"property -3 from 1", {1}, -3, true, 0, 1, true},
        };
        for (const Row &r : rows)
            forEachKind(r.name, [&r](QTestData &d) {
                d << r.before << r.request << r.viaProperty << r.status << r.signalCount
                  << r.restyled;
            });
    }
    void setStatus()
    {
        QFETCH(int, kind);
        QFETCH(QList<int>, before);
        QFETCH(int, request);
        QFETCH(bool, viaProperty);
        QFETCH(int, status);
        QFETCH(int, emissions);
        QFETCH(bool, restyled);
        QVERIFY(create(kind));
        // These calls come before the spy and MARKER, so their signals and repaints are not
        // counted.
        for (int s : before)
            m_indicator->setStatus(s);

        m_widget->setStyleSheet(MARKER); // as a form would have set one
        // The widget is known here only as QWidget, which has no statusChanged(), so the signal is
        // looked up by text. A wrong name gives an invalid spy instead of a compile error.
        QSignalSpy changed(m_widget.get(), SIGNAL(statusChanged()));
        QVERIFY(changed.isValid());
        // setProperty() returns false for a name that is not a declared property, so the first
        // branch also fails if the status property disappears.
        if (viaProperty)
            QVERIFY(m_widget->setProperty("status", request));
        else
            m_indicator->setStatus(request); // through the base: the widget's override must run

        QCOMPARE(m_indicator->status(), status);
        QCOMPARE(m_widget->property("status"), QVariant(status));
        QCOMPARE(changed.count(), emissions);
        // name() gives #rrggbb: status 1 is yellow, #ffff00. If no repaint is expected, the form's
        // sheet must survive unchanged.
        QCOMPARE(m_widget->styleSheet(),
                 restyled ? m_styleSheet.arg(DEFAULT_COLOURS.at(status).name()) : MARKER);
    }

    void greenAtTwo_data()
    {
        QTest::addColumn<int>("kind");
        forEachKind("status 2", [](QTestData &) {});
    }
    void greenAtTwo()
    {
        QFETCH(int, kind);
        QVERIFY(create(kind));
        m_indicator->setStatus(2);
        QCOMPARE(m_widget->styleSheet(), m_styleSheet.arg(QStringLiteral("#00ff00")));
        m_indicator->setStatus(1);
        QCOMPARE(m_widget->styleSheet(), m_styleSheet.arg(QStringLiteral("#ffff00")));
    }

    void setStatusColors_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("before");
        QTest::addColumn<QList<QColor>>("colours");
        QTest::addColumn<QList<QColor>>("expectedColours");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("emissions");
        QTest::addColumn<QString>("colourName"); // empty: style sheet left alone

        const QList<QColor> two{Qt::blue, Qt::magenta};
        const QList<QColor> four{Qt::black, Qt::cyan, Qt::white, Qt::gray};
        // Equal in value to Qt::red, Qt::yellow and Qt::green, so setting it counts as no change.
        const QList<QColor> equal{QColor(255, 0, 0), QColor(255, 255, 0), QColor(0, 255, 0)};
        const QList<QColor> one{Qt::blue};
        // The list keeps the alpha of 100, but the sheet is expected to hold the plain #rrggbb
        // name, which leaves it out.
        const QList<QColor> translucent{QColor(0, 0, 255, 100), Qt::white};
        struct Row
        {
            const char *name;
            int before;
            QList<QColor> colours;
            QList<QColor> expectedColours;
            int status;
            int signalCount;
            const char *colourName;
        };
        // A shorter list pulls the status down to its last index: two colours at status 2 give 1,
        // one signal and magenta, #ff00ff. With four colours status 1 stays, so there is no
        // signal, yet the sheet turns cyan.
        const Row rows[] = {
            {"empty list ignored", 2, {}, DEFAULT_COLOURS, 2, 0, ""},
            {"two colours at 2", 2, two, two, 1, 1, "#ff00ff"},
            {"four colours at 1", 1, four, four, 1, 0, "#00ffff"},
            {"equal colours", 1, equal, DEFAULT_COLOURS, 1, 0, ""},
            {"one colour at 2", 2, one, one, 0, 1, "#0000ff"},
            {"one colour at 0", 0, one, one, 0, 0, "#0000ff"},
            {"alpha dropped from name", 0, translucent, translucent, 0, 0, "#0000ff"},
        };
        for (const Row &r : rows)
            forEachKind(r.name, [&r](QTestData &d) {
                d << r.before << r.colours << r.expectedColours << r.status << r.signalCount
                  << QString::fromLatin1(r.colourName);
            });
    }
    void setStatusColors()
    {
        QFETCH(int, kind);
        QFETCH(int, before);
        QFETCH(QList<QColor>, colours);
        QFETCH(QList<QColor>, expectedColours);
        QFETCH(int, status);
        QFETCH(int, emissions);
        QFETCH(QString, colourName);
        QVERIFY(create(kind));
        m_indicator->setStatus(before);

        m_widget->setStyleSheet(MARKER);
        QSignalSpy changed(m_widget.get(), SIGNAL(statusChanged()));
        QVERIFY(changed.isValid());
        m_indicator->setStatusColors(colours);

        QCOMPARE(m_indicator->statusColors(), expectedColours);
        QCOMPARE(m_indicator->status(), status);
        QCOMPARE(changed.count(), emissions);
        QCOMPARE(m_widget->styleSheet(),
                 colourName.isEmpty() ? MARKER : m_styleSheet.arg(colourName));
    }

    // The clamp follows the list in force, not the default three colours.
    void clampFollowsColourList()
    {
        qindicator::Label label;
        label.setStatusColors({Qt::red, Qt::yellow, Qt::green, Qt::blue, Qt::black});
        // Five colours make 4 the highest status, so 100 becomes 4, black. The 3 set below would
        // be clamped to 2 with the default list.
        label.setStatus(100);
        QCOMPARE(label.status(), 4);
        QCOMPARE(label.styleSheet(), kinds().at(0).styleSheet.arg(QStringLiteral("#000000")));
        label.setStatus(3);
        QCOMPARE(label.status(), 3);
    }

    // Callers derive from the widgets (the status-bar indicators do); the look and the signal
    // must not depend on that.
    void subclassKeepsBehaviour()
    {
        // Without Q_OBJECT the class shares PushButton's meta-object. The sheet's QPushButton
        // selector also matches derived classes, so the look carries over.
        class Derived : public qindicator::PushButton
        {
        };
        Derived button;
        QCOMPARE(button.styleSheet(), kinds().at(1).styleSheet.arg(QStringLiteral("#ff0000")));
        QSignalSpy changed(&button, &qindicator::PushButton::statusChanged);
        button.setStatus(1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(button.styleSheet(), kinds().at(1).styleSheet.arg(QStringLiteral("#ffff00")));
    }
};

// QTEST_MAIN creates the application object that has to exist before a widget is built; kinds()
// keeps factories rather than widgets, so nothing is built earlier.
QTEST_MAIN(TestIndicators)
#include "tst_indicators.moc"
