/*
 * Checks a table delegate that edits numbers in double spin boxes, from its properties to a full
 * edit in a real view. The simpler tests call the delegate's methods by hand in the order a view
 * would: create the editor, fill it from the cell, write it back. The last two let a QTableView
 * drive the same steps with key presses. The model and the parent widget are shared members,
 * emptied or rebuilt before each test and each data row, while every test makes its own delegate,
 * so no setting carries over.
 */
#include "gui/double_spin_box_delegate.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

#include <memory>

class TestDoubleSpinBoxDelegate : public QObject
{
    Q_OBJECT
private:
    // Stays alive for the whole run; init() empties it, so a cell holds only what the current test
    // puts there.
    QStandardItemModel m_model{2, 2};
    // Owns the editors made by editorFor(), which are deleted with it in cleanup().
    std::unique_ptr<QWidget> m_parent;

    // Returns the editor as created, before any cell value is loaded; a test that needs the value
    // calls setEditorData() itself. The result is null if the delegate makes another kind of
    // widget, hence the QVERIFY after each call.
    QDoubleSpinBox *editorFor(const DoubleSpinBoxDelegate &delegate, const QModelIndex &index)
    {
        QWidget *w = delegate.createEditor(m_parent.get(), QStyleOptionViewItem(), index);
        return qobject_cast<QDoubleSpinBox *>(w);
    }

private slots:
    // Set before any widget exists, since widgets take the default locale when created. The
    // expected texts with a decimal point, such as "5.68", depend on it.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void init()
    {
        m_parent = std::make_unique<QWidget>();
        // clear() also drops the rows and columns, so the size has to be set again or every index
        // would be invalid.
        m_model.clear();
        m_model.setRowCount(2);
        m_model.setColumnCount(2);
    }
    void cleanup() { m_parent.reset(); }

    void defaults()
    {
        DoubleSpinBoxDelegate delegate;
        QCOMPARE(delegate.decimals(), 2);
        QCOMPARE(delegate.maximum(), 99.99);
        QCOMPARE(delegate.minimum(), 0.0);
        QCOMPARE(delegate.prefix(), QString());
        QCOMPARE(delegate.singleStep(), 1.0);
        QCOMPARE(delegate.stepType(), QAbstractSpinBox::DefaultStepType);
        QCOMPARE(delegate.suffix(), QString());
        QCOMPARE(delegate.accelerated(), true);
        QCOMPARE(delegate.alignment(), Qt::Alignment(Qt::AlignLeft));
        QCOMPARE(delegate.keyboardTracking(), true);
        QCOMPARE(delegate.showGroupSeparator(), true);
        QCOMPARE(delegate.specialValueText(), QString());
        QCOMPARE(delegate.wrapping(), false);
        QCOMPARE(delegate.colored(), true);

        // The second half checks that an untouched delegate passes its defaults on. Some differ
        // from those of a plain QDoubleSpinBox, which has a frame and neither group separators nor
        // acceleration, so these checks fail if the delegate forgets to set them.
        QDoubleSpinBox *editor = editorFor(delegate, m_model.index(0, 0));
        QVERIFY(editor);
        QCOMPARE(editor->parent(), m_parent.get());
        QVERIFY(!editor->hasFrame());
        QCOMPARE(editor->decimals(), 2);
        QCOMPARE(editor->minimum(), 0.0);
        QCOMPARE(editor->maximum(), 99.99);
        QCOMPARE(editor->singleStep(), 1.0);
        QVERIFY(editor->isGroupSeparatorShown());
        QVERIFY(editor->isAccelerated());
        QVERIFY(editor->keyboardTracking());
        QVERIFY(!editor->wrapping());
        QCOMPARE(editor->alignment(), Qt::Alignment(Qt::AlignLeft));
    }

    // Every property is written through the meta-object, so the property table, the setter and
    // the notify signal are checked together.
    void setters_data()
    {
        // Each row is one property with three values. "initial" must differ from the value checked
        // in defaults(), or the first write would send no signal and the count would be wrong.
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("initial");
        QTest::addColumn<QVariant>("same"); // counts as unchanged
        QTest::addColumn<QVariant>("changed");

        QTest::newRow("decimals") << QByteArray("decimals") << QVariant(3) << QVariant(3)
                                  << QVariant(4);
        // Near 100 neighbouring doubles lie about 1.4e-14 apart, so the two values differ in the
        // last bit only. They must count as equal, while 100.01 is a real change.
        QTest::newRow("maximum fuzzy") << QByteArray("maximum") << QVariant(100.0 + 1e-14)
                                       << QVariant(100.0) << QVariant(100.01);
        // The difference of 1e-13 is 2e-13 of the value, inside the one part in 10^12 that
        // qFuzzyCompare allows; -0.51 is 2% away.
        QTest::newRow("minimum fuzzy")
            << QByteArray("minimum") << QVariant(-0.5) << QVariant(-0.5 - 1e-13) << QVariant(-0.51);
        QTest::newRow("singleStep fuzzy") << QByteArray("singleStep") << QVariant(0.1)
                                          << QVariant(0.1 * (1 + 1e-13)) << QVariant(0.1001);
        QTest::newRow("prefix") << QByteArray("prefix") << QVariant(QStringLiteral("≈"))
                                << QVariant(QStringLiteral("≈")) << QVariant(QStringLiteral("~"));
        // fromValue() keeps the enum's own type in the variant, so that it can be written to the
        // property and compared with what is read back.
        QTest::newRow("stepType") << QByteArray("stepType")
                                  << QVariant::fromValue(QAbstractSpinBox::AdaptiveDecimalStepType)
                                  << QVariant::fromValue(QAbstractSpinBox::AdaptiveDecimalStepType)
                                  << QVariant::fromValue(QAbstractSpinBox::DefaultStepType);
        // The changed value differs in case only, so the comparison in the setter has to be
        // case-sensitive.
        QTest::newRow("suffix") << QByteArray("suffix") << QVariant(QStringLiteral(" V"))
                                << QVariant(QStringLiteral(" V")) << QVariant(QStringLiteral(" v"));
        QTest::newRow("accelerated")
            << QByteArray("accelerated") << QVariant(false) << QVariant(false) << QVariant(true);
        QTest::newRow("alignment")
            << QByteArray("alignment") << QVariant::fromValue(Qt::Alignment(Qt::AlignCenter))
            << QVariant::fromValue(Qt::Alignment(Qt::AlignCenter))
            << QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        QTest::newRow("keyboardTracking") << QByteArray("keyboardTracking") << QVariant(false)
                                          << QVariant(false) << QVariant(true);
        QTest::newRow("showGroupSeparator") << QByteArray("showGroupSeparator") << QVariant(false)
                                            << QVariant(false) << QVariant(true);
        // The last value is the empty default: clearing the text is a change and must be notified
        // like any other.
        QTest::newRow("specialValueText")
            << QByteArray("specialValueText") << QVariant(QStringLiteral("нет"))
            << QVariant(QStringLiteral("нет")) << QVariant(QString());
        QTest::newRow("wrapping") << QByteArray("wrapping") << QVariant(true) << QVariant(true)
                                  << QVariant(false);
        QTest::newRow("colored") << QByteArray("colored") << QVariant(false) << QVariant(false)
                                 << QVariant(true);
    }
    void setters()
    {
        QFETCH(QByteArray, property);
        QFETCH(QVariant, initial);
        QFETCH(QVariant, same);
        QFETCH(QVariant, changed);

        DoubleSpinBoxDelegate delegate;
        const QMetaObject *meta = delegate.metaObject();
        // An unknown name gives index -1 and an invalid property, which the next check reports
        // instead of a crash.
        const QMetaProperty prop = meta->property(meta->indexOfProperty(property));
        QVERIFY(prop.isValid());
        QVERIFY(prop.hasNotifySignal());
        // The signal carries no argument and is named after the property; a new property must
        // follow this pattern to pass.
        QCOMPARE(prop.notifySignal().methodSignature(), property + "Changed()");
        // The digit 2 is what the SIGNAL() macro puts before a signature; QSignalSpy does not
        // accept the bare text as a signal.
        QSignalSpy notified(&delegate, QByteArray('2' + prop.notifySignal().methodSignature()));
        QVERIFY(notified.isValid());

        QVERIFY(prop.write(&delegate, initial));
        QCOMPARE(notified.count(), 1); // every initial value differs from the default
        QCOMPARE(prop.read(&delegate), initial);

        QVERIFY(prop.write(&delegate, same));
        QCOMPARE(notified.count(), 1);
        QCOMPARE(prop.read(&delegate), initial); // an unchanged value is not even stored

        QVERIFY(prop.write(&delegate, changed));
        QCOMPARE(notified.count(), 2);
        QCOMPARE(prop.read(&delegate), changed);
        // Repeats the write with exactly the same value, where the earlier one could differ by a
        // rounding error. The count must stay at 2.
        QVERIFY(prop.write(&delegate, changed));
        QCOMPARE(notified.count(), 2);
    }

    void editorCopiesEveryProperty()
    {
        DoubleSpinBoxDelegate delegate;
        // Every value here differs from its default, so a property the delegate forgets to copy
        // shows up below. The numbers fit in three decimals, so the spin box's own rounding of the
        // range leaves them intact. The "colored" property is missing because it acts through the
        // cell's background, tested in background().
        delegate.setDecimals(3);
        delegate.setMaximum(500.5);
        delegate.setMinimum(-20.25);
        delegate.setPrefix(QStringLiteral("≈"));
        delegate.setSingleStep(0.125);
        delegate.setStepType(QAbstractSpinBox::AdaptiveDecimalStepType);
        delegate.setSuffix(QStringLiteral(" кВ"));
        delegate.setAccelerated(false);
        delegate.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        delegate.setKeyboardTracking(false);
        delegate.setShowGroupSeparator(false);
        delegate.setSpecialValueText(QStringLiteral("выкл"));
        delegate.setWrapping(true);

        QDoubleSpinBox *editor = editorFor(delegate, m_model.index(1, 1));
        QVERIFY(editor);
        QVERIFY(!editor->hasFrame());
        QCOMPARE(editor->decimals(), 3);
        QCOMPARE(editor->maximum(), 500.5);
        QCOMPARE(editor->minimum(), -20.25);
        QCOMPARE(editor->prefix(), QStringLiteral("≈"));
        QCOMPARE(editor->singleStep(), 0.125);
        QCOMPARE(editor->stepType(), QAbstractSpinBox::AdaptiveDecimalStepType);
        QCOMPARE(editor->suffix(), QStringLiteral(" кВ"));
        QVERIFY(!editor->isAccelerated());
        QCOMPARE(editor->alignment(), Qt::AlignRight | Qt::AlignVCenter);
        QVERIFY(!editor->keyboardTracking());
        QVERIFY(!editor->isGroupSeparatorShown());
        QCOMPARE(editor->specialValueText(), QStringLiteral("выкл"));
        QVERIFY(editor->wrapping());

        // An open editor keeps what it was created with; the next one takes the new setting.
        delegate.setDecimals(1);
        QCOMPARE(editor->decimals(), 3);
        QDoubleSpinBox *next = editorFor(delegate, m_model.index(1, 1));
        QVERIFY(next);
        QCOMPARE(next->decimals(), 1);
    }

    // A fresh spin box starts at 0..99.99; the delegate's range must win wherever it lies.
    void editorRange_data()
    {
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        // Both limits lie below the spin box's initial minimum of 0, so setting only one of them
        // would leave a wrong range.
        QTest::newRow("below zero") << -10.0 << -5.0;
        QTest::newRow("above default maximum") << 150.0 << 200.0;
        QTest::newRow("around both") << -1000.0 << 1000.0;
        QTest::newRow("inside") << 1.5 << 2.5;
    }
    void editorRange()
    {
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        DoubleSpinBoxDelegate delegate;
        // With the row 150 to 200 the delegate briefly has a minimum of 150 above its maximum of
        // 99.99. It must keep the 150 rather than pull it down, since only the next call raises
        // the maximum.
        delegate.setMinimum(minimum);
        delegate.setMaximum(maximum);
        QDoubleSpinBox *editor = editorFor(delegate, m_model.index(0, 0));
        QVERIFY(editor);
        QCOMPARE(editor->minimum(), minimum);
        QCOMPARE(editor->maximum(), maximum);
    }

    void background_data()
    {
        QTest::addColumn<bool>("colored");
        QTest::addColumn<QVariant>("background"); // invalid: the cell has none
        QTest::addColumn<QColor>("expected");     // invalid: the editor keeps its palette

        // The cell's background may be stored as a brush or as a plain colour, and the editor must
        // take both.
        QTest::newRow("brush, colored") << true << QVariant(QBrush(Qt::red)) << QColor(Qt::red);
        QTest::newRow("colour, colored")
            << true << QVariant(QColor(0x20, 0x40, 0x60)) << QColor(0x20, 0x40, 0x60);
        QTest::newRow("patterned brush gives its colour, solid")
            << true << QVariant(QBrush(Qt::green, Qt::Dense4Pattern)) << QColor(Qt::green);
        QTest::newRow("brush, not colored") << false << QVariant(QBrush(Qt::red)) << QColor();
        QTest::newRow("no background, colored") << true << QVariant() << QColor();
    }
    void background()
    {
        QFETCH(bool, colored);
        QFETCH(QVariant, background);
        QFETCH(QColor, expected);
        const QModelIndex index = m_model.index(0, 1);
        m_model.setData(index, 1.0, Qt::EditRole);
        // A row with an invalid background skips this, leaving the cell without any, as init()
        // made it.
        if (background.isValid())
            QVERIFY(m_model.setData(index, background, Qt::BackgroundRole));

        DoubleSpinBoxDelegate delegate;
        delegate.setColored(colored);
        QDoubleSpinBox *editor = editorFor(delegate, index);
        QVERIFY(editor);

        if (!expected.isValid()) {
            // The attribute is set once a widget is given a palette of its own, so this catches a
            // palette that was assigned even with unchanged colours. The next line compares with a
            // fresh spin box under the same parent, so inherited colours do not matter.
            QVERIFY(!editor->testAttribute(Qt::WA_SetPalette));
            QCOMPARE(editor->palette(), QDoubleSpinBox(m_parent.get()).palette());
            return;
        }
        // A colour set for one group only would vanish when the window loses focus or the editor
        // is disabled.
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            const QBrush brush = editor->palette().brush(group, editor->backgroundRole());
            QCOMPARE(brush.color(), expected);
            QCOMPARE(brush.style(), Qt::SolidPattern);
        }
    }

    void setEditorData_data()
    {
        // Value and text are separate columns because an empty editor also reports the minimum,
        // 0.0, as its value. Only the text tells it from a real zero, which reads "0.00".
        QTest::addColumn<QVariant>("cell");
        QTest::addColumn<double>("shown");
        QTest::addColumn<QString>("text");
        QTest::newRow("rounded to decimals") << QVariant(5.678) << 5.68 << QStringLiteral("5.68");
        QTest::newRow("numeric text")
            << QVariant(QStringLiteral("12.5")) << 12.5 << QStringLiteral("12.50");
        QTest::newRow("integer") << QVariant(7) << 7.0 << QStringLiteral("7.00");
        // No number in the cell: an empty editor whose arrows start at the minimum.
        QTest::newRow("non-numeric text opens empty")
            << QVariant(QStringLiteral("abc")) << 0.0 << QString();
        QTest::newRow("no data opens empty") << QVariant() << 0.0 << QString();
        // Cell values outside the range are moved to the nearer limit: 150 opens as 99.99 and -3
        // as 0. Unlike the empty cases, these show a number.
        QTest::newRow("clamped to maximum") << QVariant(150.0) << 99.99 << QStringLiteral("99.99");
        QTest::newRow("clamped to minimum") << QVariant(-3.0) << 0.0 << QStringLiteral("0.00");
    }
    void setEditorData()
    {
        QFETCH(QVariant, cell);
        QFETCH(double, shown);
        QFETCH(QString, text);
        const QModelIndex index = m_model.index(1, 0);
        m_model.setData(index, cell, Qt::EditRole);

        DoubleSpinBoxDelegate delegate;
        QDoubleSpinBox *editor = editorFor(delegate, index);
        QVERIFY(editor);
        editor->setValue(42.0); // so that "0" cannot pass by being left over
        delegate.setEditorData(editor, index);
        QCOMPARE(editor->value(), shown);
        QCOMPARE(editor->text(), text);
    }

    // Opening a cell and accepting it without typing still rounds the stored number: 5.678 is
    // shown with two decimals and comes back as 5.68. The type must be double, not the text of the
    // editor.
    void roundTrip()
    {
        const QModelIndex index = m_model.index(0, 0);
        m_model.setData(index, 5.678, Qt::EditRole);
        DoubleSpinBoxDelegate delegate;
        QDoubleSpinBox *editor = editorFor(delegate, index);
        QVERIFY(editor);
        delegate.setEditorData(editor, index);
        QCOMPARE(editor->text(), QStringLiteral("5.68"));

        delegate.setModelData(editor, &m_model, index);
        const QVariant written = m_model.data(index, Qt::EditRole);
        QCOMPARE(written.userType(), int(QMetaType::Double));
        QCOMPARE(written.toDouble(), 5.68);
    }

    // An editor opened on a cell without a number writes only what the user typed or stepped to.
    void emptyCellGetsOnlyWhatIsEntered_data()
    {
        // An empty "typed" or zero "steps" means that action is skipped; an invalid "written"
        // means the cell must stay without data.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("steps");
        QTest::addColumn<QVariant>("written");
        QTest::newRow("left untouched") << QString() << 0 << QVariant();
        QTest::newRow("typed zero") << QStringLiteral("0") << 0 << QVariant(0.0);
        QTest::newRow("typed a value") << QStringLiteral("12.5") << 0 << QVariant(12.5);
        // Qt's first step out of an empty editor shows the value the arrows start from.
        QTest::newRow("stepped") << QString() << 1 << QVariant(0.0);
    }
    void emptyCellGetsOnlyWhatIsEntered()
    {
        QFETCH(QString, typed);
        QFETCH(int, steps);
        QFETCH(QVariant, written);
        // Nothing was stored here since init(), so the editor opens empty.
        const QModelIndex index = m_model.index(0, 1);
        DoubleSpinBoxDelegate delegate;
        QDoubleSpinBox *editor = editorFor(delegate, index);
        QVERIFY(editor);
        delegate.setEditorData(editor, index);
        // Changes the inner line edit directly, since the spin box's setValue() would not be the
        // same as typing.
        if (!typed.isEmpty())
            editor->findChild<QLineEdit *>()->setText(typed);
        if (steps != 0)
            editor->stepBy(steps);

        delegate.setModelData(editor, &m_model, index);
        const QVariant cell = m_model.data(index, Qt::EditRole);
        // Validity is compared first because an invalid variant also converts to 0.0, so an
        // untouched cell would pass for a typed zero.
        QCOMPARE(cell.isValid(), written.isValid());
        if (written.isValid())
            QCOMPARE(cell.toDouble(), written.toDouble());
    }

    // Without keyboard tracking the value only follows the text once it is interpreted, which
    // accepting the edit must do.
    void typedTextIsWritten()
    {
        const QModelIndex index = m_model.index(1, 1);
        m_model.setData(index, 1.0, Qt::EditRole);
        DoubleSpinBoxDelegate delegate;
        delegate.setKeyboardTracking(false);
        QDoubleSpinBox *editor = editorFor(delegate, index);
        QVERIFY(editor);
        delegate.setEditorData(editor, index);
        auto *line = editor->findChild<QLineEdit *>();
        QVERIFY(line);
        line->setText(QStringLiteral("42.42"));
        // Shows that the new text has not become the value yet. Without this check the test could
        // pass even if setModelData() just read a value that was already up to date.
        QCOMPARE(editor->value(), 1.0);

        delegate.setModelData(editor, &m_model, index);
        QCOMPARE(m_model.data(index, Qt::EditRole).toDouble(), 42.42);
    }

    // A number reads as its editor would show it: the delegate's decimals, the view's locale.
    void displayText_data()
    {
        // The locale is handed to displayText() as an argument, so a row can ask for a decimal
        // comma although the default locale uses a point.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("shown");
        const QLocale russian(QLocale::Russian, QLocale::Russia);
        QTest::newRow("padded to the decimals") << QVariant(1.2) << 2 << QLocale::c() << "1.20";
        QTest::newRow("rounded to the decimals") << QVariant(5.678) << 2 << QLocale::c() << "5.68";
        QTest::newRow("no decimals") << QVariant(100.0) << 0 << QLocale::c() << "100";
        // An integer in the cell is shown with the delegate's decimals too: 7 with one decimal
        // reads "7.0".
        QTest::newRow("an integer") << QVariant(7) << 1 << QLocale::c() << "7.0";
        QTest::newRow("decimal comma") << QVariant(12.3) << 1 << russian << "12,3";
        QTest::newRow("text stays text")
            << QVariant(QStringLiteral("n/a")) << 2 << QLocale::c() << "n/a";
        // An empty text must stay empty and not turn into "0.00".
        QTest::newRow("empty cell") << QVariant(QString()) << 2 << QLocale::c() << "";
    }
    void displayText()
    {
        QFETCH(QVariant, value);
        QFETCH(int, decimals);
        QFETCH(QLocale, locale);
        QFETCH(QString, shown);
        DoubleSpinBoxDelegate delegate;
        delegate.setDecimals(decimals);
        QCOMPARE(delegate.displayText(value, locale), shown);
    }

    void geometryIsCellRect()
    {
        DoubleSpinBoxDelegate delegate;
        QDoubleSpinBox *editor = editorFor(delegate, m_model.index(0, 0));
        QVERIFY(editor);
        QStyleOptionViewItem option;
        // The corner is away from the origin, so a wrong position is noticed as well as a wrong
        // size.
        option.rect = QRect(13, 27, 80, 22);
        delegate.updateEditorGeometry(editor, option, m_model.index(0, 0));
        QCOMPARE(editor->geometry(), option.rect);
    }

    // The whole road through a real view: open the editor, type, press Return.
    void editInView()
    {
        QTableView view;
        view.setModel(&m_model);
        DoubleSpinBoxDelegate delegate;
        // The default maximum of 99.99 would not admit the 876.54 typed below.
        delegate.setMaximum(1000.0);
        // The view does not take ownership. The delegate is declared after the view and so is
        // destroyed first, when no more events are handled.
        view.setItemDelegate(&delegate);
        const QModelIndex index = m_model.index(1, 1);
        m_model.setData(index, 3.25, Qt::EditRole);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // The view asks the delegate for the editor, fills it and places it over the cell;
        // indexWidget() then returns it for as long as it is open.
        view.edit(index);
        auto *editor = qobject_cast<QDoubleSpinBox *>(view.indexWidget(index));
        QVERIFY(editor);
        QCOMPARE(editor->value(), 3.25);
        QCOMPARE(editor->geometry(), view.visualRect(index));

        // With all the text selected, the first key replaces the old 3.25 instead of adding to it.
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("876.54"));
        QTest::keyClick(editor, Qt::Key_Return);
        // The view commits and closes the editor by a queued call.
        QTRY_COMPARE(m_model.data(index, Qt::EditRole).toDouble(), 876.54);
        QTRY_VERIFY(!view.indexWidget(index));
    }

    // A number typed is the number meant: a point or a comma, whatever the language, and any
    // other text kept in the editor, refused with the reason, never taken into the cell.
    void typedTextTakenOnlyAsNumber_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        // Compared only for rows that are taken; the 0.0 in the others is a filler.
        QTest::addColumn<double>("value");
        // The expectations are the same for all three. The German locale is the hard one, because
        // there a point normally groups thousands, yet "15.5" must still mean fifteen and a half.
        for (const char *name : {"ru_RU", "C", "de_DE"}) {
            const QLocale locale(QString::fromLatin1(name));
            // Puts the locale name in front of each row's name so that failures can be told apart,
            // and returns the row so that its columns can be streamed in.
            const auto row = [name](const char *what) -> QTestData & {
                return QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(name, what)));
            };
            row("point") << locale << QStringLiteral("15.5") << true << 15.5;
            row("comma") << locale << QStringLiteral("15,5") << true << 15.5;
            row("whole") << locale << QStringLiteral("15") << true << 15.0;
            row("separator last") << locale << QStringLiteral("15,") << true << 15.0;
            // Decimals are counted as typed, not by value: "15,50" equals 15.5 but has two digits
            // after the separator where one is allowed.
            row("a zero beyond the decimals") << locale << QStringLiteral("15,50") << false << 0.0;
            // Not read as one thousand. The comma is a decimal separator here, which leaves three
            // decimals, more than the delegate's one.
            row("thousands with a comma") << locale << QStringLiteral("1,000") << false << 0.0;
            row("semicolon") << locale << QStringLiteral("15;5") << false << 0.0;
            row("letters") << locale << QStringLiteral("abc") << false << 0.0;
            row("two separators") << locale << QStringLiteral("1.500,5") << false << 0.0;
            row("above the range") << locale << QStringLiteral("250") << false << 0.0;
            row("below the range") << locale << QStringLiteral("-1") << false << 0.0;
            row("a decimal too many") << locale << QStringLiteral("15,55") << false << 0.0;
        }
    }
    void typedTextTakenOnlyAsNumber()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        QFETCH(double, value);
        QTableView view;
        // Set before the editor opens, because the editor inherits the view's locale as its child.
        view.setLocale(locale);
        view.setModel(&m_model);
        DoubleSpinBoxDelegate delegate;
        // One decimal and a range from 0 to 200 are what the rows above count on: "15,55" has a
        // digit too many, "250" is too high and "-1" too low.
        delegate.setDecimals(1);
        delegate.setMaximum(200.0);
        view.setItemDelegate(&delegate);
        QSignalSpy refused(&delegate, &DoubleSpinBoxDelegate::inputRefused);
        const QModelIndex index = m_model.index(0, 0);
        // None of the rows types 50, so finding it in the cell later proves that nothing was
        // written.
        m_model.setData(index, 50.0, Qt::EditRole);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        view.edit(index);
        auto *editor = qobject_cast<QDoubleSpinBox *>(view.indexWidget(index));
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, typed);
        QCOMPARE(editor->cleanText(), typed); // whatever was typed is there to see
        QTest::keyClick(editor, Qt::Key_Return);
        if (taken) {
            // The editor closes by a queued call, so this waits; once it is gone the value is
            // already in the model.
            QTRY_VERIFY(!view.indexWidget(index));
            QCOMPARE(m_model.data(index, Qt::EditRole).toDouble(), value);
            QCOMPARE(refused.count(), 0);
            return;
        }
        // Enter leaves the editor open on the text, marked, with the reason.
        QCOMPARE(refused.count(), 1);
        QVERIFY2(refused.at(0).at(0).toString().contains(typed),
                 qPrintable(refused.at(0).at(0).toString()));
        // It has to be the same widget, not a new editor opened on the old value, or the user's
        // text would be lost.
        QCOMPARE(view.indexWidget(index), editor);
        QCOMPARE(editor->cleanText(), typed);
        QCOMPARE(editor->toolTip(), refused.at(0).at(0).toString());
        QCOMPARE(m_model.data(index, Qt::EditRole).toDouble(), 50.0);
        // Leaving the editor takes nothing either.
        emit delegate.commitData(editor);
        // The view answers commitData by calling setModelData(), with no Return key involved. The
        // second refusal shows that this path checks the text by itself and does not rely on the
        // key handling.
        QCOMPARE(refused.count(), 2);
        QCOMPARE(m_model.data(index, Qt::EditRole).toDouble(), 50.0);
    }
};

// Makes the application object before any test runs, so unlike a main without one it needs no
// fixture for widgets.
QTEST_MAIN(TestDoubleSpinBoxDelegate)
#include "tst_double_spin_box_delegate.moc"
