/*
 * Checks the language box: which languages it lists, which one it selects at the start, and when
 * it reports a change. The items come from the translation files found in the resources, so some
 * tests add files or take the program's own away before they build a box. The box picks its
 * selection while it is constructed, from the stored setting and the default locale, so both have
 * to be set before that. Each test starts with fresh settings and Russian as the default locale,
 * and several expectations rest on this.
 */
#include "common/isolated_settings.h"
#include "extra_translations.h"
#include "i18n/combobox.h"
#include "i18n/core.h"
#include "resources/resources.h"

#include <QAbstractItemView>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QtTest>

#include <memory>

// The collection macros declare functions at the scope they are used in: keep them global.
static void removeProgramTranslations()
{
    // The argument is the name of the resource collection and has to be the same in both
    // functions.
    Q_CLEANUP_RESOURCE(translations);
}
// Has to follow each removal, as the resources belong to the whole process and later tests need
// the translations.
static void restoreProgramTranslations()
{
    Q_INIT_RESOURCE(translations);
}

class TestComboBox : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        resources::init();
        QCoreApplication::setApplicationName(QStringLiteral("RVT52"));
    }
    // Runs before every test function and every data row, so a locale stored in one row can't
    // decide the selection in the next.
    void init()
    {
        m_settings = std::make_unique<IsolatedSettings>();
        QLocale::setDefault(QLocale("ru_RU"));
    }
    void cleanup()
    {
        // Ends the isolation here rather than in the next init(), where the new object would be
        // built before the old one is destroyed.
        m_settings.reset();
        QLocale::setDefault(QLocale::c());
    }

    void items_data()
    {
        QTest::addColumn<bool>("extra");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<bool>>("flags");
        QTest::newRow("program's translations")
            << false << QStringList{"en_US", "ru_RU"} << QStringList{"English (US)", "Русский (RU)"}
            << QList<bool>{true, true};
        // A language without a flag gets no icon; a file without its name shows the source text.
        QTest::newRow("more translations")
            << true << QStringList{"en_US", "et_EE", "fr_FR", "ru_RU"}
            << QStringList{"English (US)", "Eesti (EE)", "Russian (RU)", "Русский (RU)"}
            << QList<bool>{true, false, false, true};
    }
    void items()
    {
        QFETCH(bool, extra);
        QFETCH(QStringList, names);
        QFETCH(QStringList, texts);
        QFETCH(QList<bool>, flags);
        // Declared before the box, so the extra files stay registered for as long as the box
        // exists, and are removed even if a check fails.
        std::unique_ptr<ExtraTranslations> extraTranslations;
        if (extra) {
            extraTranslations = std::make_unique<ExtraTranslations>();
            QVERIFY(extraTranslations->registered());
        }
        i18n::ComboBox box(nullptr);
        // Comes before the loop, since at() must not be called with an index past the end of the
        // expected lists.
        QCOMPARE(box.count(), names.size());
        for (int i = 0; i < box.count(); ++i) {
            // The user data of an item is the locale's name, and the expected lists also fix the
            // order of the items.
            QCOMPARE(box.itemData(i, Qt::UserRole).toString(), names.at(i));
            QCOMPARE(box.itemText(i), texts.at(i));
            QCOMPARE(!box.itemIcon(i).isNull(), flags.at(i));
        }
    }

    void sourceLanguageAlwaysOffered()
    {
        removeProgramTranslations();
        QVERIFY(i18n::findTranslatableLocales(":/i18n", "RVT52.%1").isEmpty());
        // Built while the translations are gone, so the one item can't come from a file.
        auto box = std::make_unique<i18n::ComboBox>(nullptr);
        // Done before the comparisons, because a failing QCOMPARE leaves the function at once.
        restoreProgramTranslations();
        QCOMPARE(box->count(), 1);
        QCOMPARE(box->itemData(0, Qt::UserRole).toString(), QStringLiteral("ru_RU"));
        // Without a translation the name appears as its source text, in English, while the flag is
        // still there.
        QCOMPARE(box->itemText(0), QStringLiteral("Russian (RU)"));
        QVERIFY(!box->itemIcon(0).isNull());
        // The item matches the default locale set in init(), so it is selected.
        QCOMPARE(box->currentIndex(), 0);
    }

    void preselection_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("expected"); // empty: nothing selected
        QTest::newRow("running russian") << ""
                                         << "ru_RU"
                                         << "ru_RU";
        QTest::newRow("running english") << ""
                                         << "en_US"
                                         << "en_US";
        // The stored locale wins over the running one if the box has an item for it.
        QTest::newRow("stored before running") << "en_US"
                                               << "ru_RU"
                                               << "en_US";
        // There is no German item, so the choice falls back to the running locale.
        QTest::newRow("stored without item") << "de_DE"
                                             << "en_US"
                                             << "en_US";
        // French has an item only while the extra translations are registered, and this test
        // doesn't add them.
        QTest::newRow("neither has an item") << "de_DE"
                                             << "fr_FR"
                                             << "";
    }
    void preselection()
    {
        QFETCH(QString, stored);
        QFETCH(QString, running);
        QFETCH(QString, expected);
        // An empty name stands for a first start: nothing is written, and the box finds no stored
        // locale.
        if (!stored.isEmpty())
            i18n::saveSettings(i18n::Settings{QLocale(stored)});
        QLocale::setDefault(QLocale(running));
        i18n::ComboBox box(nullptr);
        QCOMPARE(box.currentData(Qt::UserRole).toString(), expected);
        // An index below zero is how a combo box says that nothing is selected.
        QCOMPARE(box.currentIndex() < 0, expected.isEmpty());
        // With no selection the locale is made from an empty name.
        QCOMPARE(box.currentLocale(), QLocale(expected));
        QCOMPARE(box.property("currentLocale").value<QLocale>(), QLocale(expected));
    }

    void setCurrentLocale_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("emissions");
        QTest::newRow("another item") << "en_US"
                                      << "en_US" << 1;
        // Choosing what is already selected is not a change, so no signal is due.
        QTest::newRow("the selected item") << "ru_RU"
                                           << "ru_RU" << 0;
        QTest::newRow("no item") << "de_DE"
                                 << "ru_RU" << 0;
        // The whole locale has to match: en_GB does not select the en_US item.
        QTest::newRow("same language, other country") << "en_GB"
                                                      << "ru_RU" << 0;
    }
    void setCurrentLocale()
    {
        QFETCH(QString, target);
        QFETCH(QString, expected);
        QFETCH(int, emissions);
        i18n::ComboBox box(nullptr);
        // The emission counts in the table hold only if the box starts on Russian.
        QCOMPARE(box.currentData(Qt::UserRole).toString(), QStringLiteral("ru_RU"));
        QSignalSpy spy(&box, &i18n::ComboBox::currentLocaleChanged);
        box.setCurrentLocale(QLocale(target));
        QCOMPARE(box.currentLocale(), QLocale(expected));
        QCOMPARE(spy.count(), emissions);
        // The spy has an entry to look at only if a signal was expected.
        if (emissions)
            QCOMPARE(spy.at(0).at(0).value<QLocale>(), QLocale(expected));
    }

    void propertyAndUserChoice()
    {
        i18n::ComboBox box(nullptr);
        // A missing property gives the index -1 and with it an invalid QMetaProperty, which the
        // first check below catches.
        const QMetaProperty property =
            box.metaObject()->property(box.metaObject()->indexOfProperty("currentLocale"));
        QVERIFY(property.isValid());
        QVERIFY(property.isWritable());
        QVERIFY(property.isDesignable());
        QVERIFY(property.isScriptable());
        QVERIFY(property.isStored());
        QCOMPARE(property.notifySignal().name(), QByteArray("currentLocaleChanged"));

        QSignalSpy spy(&box, &i18n::ComboBox::currentLocaleChanged);
        // setProperty() returns true only for a declared property that takes the value. For an
        // unknown name it would add a dynamic property and return false.
        QVERIFY(box.setProperty("currentLocale", QLocale("en_US")));
        QCOMPARE(box.currentText(), QStringLiteral("English (US)"));
        // A choice in the list, as the user makes it, reports the locale as well.
        box.setCurrentIndex(box.findData(QStringLiteral("ru_RU")));
        // One signal for the property and one for the index. Both are real changes, as the box
        // starts on Russian, goes to English and comes back.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).value<QLocale>(), QLocale("en_US"));
        QCOMPARE(spy.at(1).at(0).value<QLocale>(), QLocale("ru_RU"));
    }

    // Every language's name is shown whole in the open list, in the program's style and font.
    void namesShownWhole()
    {
        // The name is kept and not the pointer, because setStyle() deletes the style it replaces.
        const QString previousStyle = QApplication::style()->objectName();
        const QFont previousFont = QApplication::font();
        // A failing check returns early, so a guard puts font and style back for the tests that
        // follow.
        const auto restore = qScopeGuard([&] {
            QApplication::setFont(previousFont);
            QApplication::setStyle(QStyleFactory::create(previousStyle));
        });
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QFont font = previousFont;
        font.setPointSizeF(font.pointSizeF() + 1);
        QApplication::setFont(font);

        i18n::ComboBox box(nullptr);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        box.showPopup();
        QAbstractItemView *list = box.view();
        // The list may not be visible as soon as showPopup() returns.
        QTRY_VERIFY(list->isVisible());
        QStyleOptionViewItem option;
        // Takes the state and font metrics of the list, so that the delegate measures the text as
        // it does for this list.
        option.initFrom(list);
        // The icon takes up room beside the text and has to count in the needed width.
        option.decorationSize = box.iconSize();
        for (int row = 0; row < box.count(); ++row) {
            const QModelIndex index = box.model()->index(row, 0);
            // The width the delegate asks for, compared below with the part of the item that can
            // be seen. An item that needs 120 pixels in a viewport 100 wide fails, even if its own
            // rectangle is 120 wide.
            const int needed = list->itemDelegate()->sizeHint(option, index).width();
            // An item may reach past the list's edge: only what the viewport holds is seen.
            const int shown = list->visualRect(index).intersected(list->viewport()->rect()).width();
            QVERIFY2(needed <= shown, qPrintable(QStringLiteral("%1: %2 of %3 pixels")
                                                     .arg(box.itemText(row))
                                                     .arg(shown)
                                                     .arg(needed)));
        }
        box.hidePopup();
    }

private:
    // Set from init() to cleanup(), so it is there while a test runs and empty between tests.
    std::unique_ptr<IsolatedSettings> m_settings;
};

// Creates the QApplication that widgets, styles and fonts depend on.
QTEST_MAIN(TestComboBox)
#include "tst_combobox.moc"
