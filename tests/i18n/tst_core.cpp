/*
 * Checks how the program finds, loads, remembers and chooses its translations, first through the
 * i18n functions one at a time and then through a complete start of app::Application. Many checks
 * are table driven: a function ending in _data supplies rows, and its partner runs once for each
 * of them. A row starts with a fresh settings store and the C locale as default, so it sees
 * neither the machine's language nor an earlier row's choice. The start-up tests store a choice,
 * set the default locale that serves as the system's, and then construct the application, because
 * the language is chosen during construction.
 */
#include "app/application.h"
#include "common/isolated_settings.h"
#include "common/program_arguments.h"
#include "extra_translations.h"
#include "i18n/core.h"
#include "resources/resources.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// The %1 takes the locale name, so "ru_RU" gives "RVT52.ru_RU". The .qm ending is not part of the
// pattern.
const QString PATTERN = QStringLiteral("RVT52.%1");

// Our start-up lines logged while a handler of ours is installed; Qt may add its own.
QStringList g_messages;
// Qt takes a plain function as its message handler, so the lines go to a global list rather than
// into the test object. Whatever is not recognised here is dropped, not passed on to the earlier
// handler.
void collect(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // These texts have to match the program's log letter for letter. A start-up line reworded
    // there would be dropped here and then be missing from the list a row compares.
    const bool ours = text.startsWith("Preferred language: ")
                      || text.startsWith("Intalled locale: ")
                      || text == QLatin1String("Translation installation error.");
    // The category pointer is checked before use, and wrapping it in a QByteArray compares the
    // characters instead of two addresses.
    if ((type == QtInfoMsg || type == QtWarningMsg) && context.category
        && QByteArray(context.category) == "default" && ours)
        g_messages << text;
}

// An empty name stands for a user who has not chosen yet, so nothing is written and the key stays
// absent. QLocale("") would be the C locale, which is not the same as no choice.
void storeLocale(const QString &name)
{
    if (!name.isEmpty())
        i18n::saveSettings(i18n::Settings{QLocale(name)});
}
} // namespace

// Qt Test calls initTestCase() once and then wraps each test row in init() and cleanup(). What
// could leak from row to row is the settings store and the process-wide default locale, and both
// are reset there. g_messages is cleared by the one test that reads it.
class TestCore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        resources::init();
        // A default-constructed QSettings derives its location from the application name, so the
        // name is set before the first test touches the settings.
        QCoreApplication::setApplicationName(QStringLiteral("RVT52"));
    }
    void init()
    {
        m_settings = std::make_unique<IsolatedSettings>();
        QLocale::setDefault(QLocale::c());
    }
    void cleanup()
    {
        m_settings.reset();
        // Starting app::Application changes the default locale, for instance from de_DE to ru_RU.
        // It is put back here because cleanup() also runs after a test that stopped at a failed
        // check.
        QLocale::setDefault(QLocale::c());
    }

    void qmName_data()
    {
        QTest::addColumn<QString>("localeName");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        QTest::newRow("program") << "ru_RU" << PATTERN << "RVT52.ru_RU";
        QTest::newRow("qt base") << "de"
                                 << "qtbase_%1"
                                 << "qtbase_de";
        // An empty name is filled in like any other: the dot of the pattern stays, and the result
        // is "RVT52." rather than an empty text.
        QTest::newRow("empty name") << "" << PATTERN << "RVT52.";
    }
    void qmName()
    {
        QFETCH(QString, localeName);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(i18n::qmName(localeName, pattern), expected);
    }

    // Asks twice with the same arguments. Registering the extra translations in between must add
    // et_EE and fr_FR to the second answer, so a list remembered from the first call would fail.
    // The names come out sorted, which puts the new ones between en_US and ru_RU.
    void findTranslatableLocalesEmbedded()
    {
        QCOMPARE(i18n::findTranslatableLocales(":/i18n", PATTERN), (QStringList{"en_US", "ru_RU"}));
        ExtraTranslations extra;
        QVERIFY(extra.registered());
        QCOMPARE(i18n::findTranslatableLocales(":/i18n", PATTERN),
                 (QStringList{"en_US", "et_EE", "fr_FR", "ru_RU"}));
    }

    void findTranslatableLocalesInDirectory_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("expected");
        // The files are given in an order that differs from the expected one, so the sorting has
        // to come from the function under test.
        QTest::newRow("sorted by file name")
            << QStringList{"RVT52.ru_RU.qm", "RVT52.de_DE.qm", "RVT52.ab.qm"} << QStringList()
            << QStringList{"ab", "de_DE", "ru_RU"};
        // Three names miss in different ways: a wrong ending, a wrong prefix, and .qm in the
        // middle instead of at the end. The fourth fits and leaves "en_US".
        QTest::newRow("other files ignored")
            << QStringList{"RVT52.en_US.ts", "qtbase_ru.qm", "RVT52.qm.bak", "RVT52.en_US.qm"}
            << QStringList() << QStringList{"en_US"};
        // The folder's name fits the pattern completely, so the kind of entry has to be looked at
        // and not just its name.
        QTest::newRow("folders ignored") << QStringList{"RVT52.fr_FR.qm"}
                                         << QStringList{"RVT52.de_DE.qm"} << QStringList{"fr_FR"};
        // "RVT52.x.y.qm" has the right beginning and ending, but the locale name is what stands
        // between the first and the second dot: "x" is kept and "y" is not.
        QTest::newRow("only the second dot ends the name")
            << QStringList{"RVT52.x.y.qm"} << QStringList() << QStringList{"x"};
        QTest::newRow("empty folder") << QStringList() << QStringList() << QStringList();
    }
    // The files are created empty, so a fitting name is enough to be listed; the contents are not
    // needed for it.
    void findTranslatableLocalesInDirectory()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, folders);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const QString &name : files) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        for (const QString &name : folders)
            QVERIFY(QDir(dir.path()).mkdir(name));
        QCOMPARE(i18n::findTranslatableLocales(dir.path(), PATTERN), expected);
    }

    // The temporary folder exists, but its entry "absent" was not created. The answer is an empty
    // list, the same as for an empty folder, and not an error.
    void findTranslatableLocalesMissingDirectory()
    {
        QTemporaryDir dir;
        QCOMPARE(i18n::findTranslatableLocales(dir.filePath("absent"), PATTERN), QStringList());
    }

    // A translation is found when the locale, the context and the exact source text all agree.
    // Where one of them has no match the source text itself comes back, as the last four rows
    // show. The sources are byte arrays because they are handed over as plain character pointers.
    void translate_data()
    {
        QTest::addColumn<QString>("localeName");
        QTest::addColumn<QByteArray>("context");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("expected");
        QTest::newRow("russian name")
            << "ru_RU" << QByteArray("LocaleName") << QByteArray("Russian (RU)") << "Русский (RU)";
        QTest::newRow("english restart question")
            << "en_US" << QByteArray("i18n") << QByteArray("Требуется перезагрузка")
            << "Restart required";
        QTest::newRow("english state")
            << "en_US" << QByteArray("Communication") << QByteArray("подключено") << "connected";
        // The source texts stay as written; the Russian file corrects what they get wrong.
        QTest::newRow("russian restart title")
            << "ru_RU" << QByteArray("i18n") << QByteArray("Требуется перезагрузка")
            << "Требуется перезапуск";
        QTest::newRow("russian restart question")
            << "ru_RU" << QByteArray("i18n")
            << QByteArray("Требуется перезапуск приложени. Перезапустить сейчас?")
            << "Требуется перезапуск приложения. Перезапустить сейчас?";
        QTest::newRow("russian settings title")
            << "ru_RU" << QByteArray("settings::Dialog") << QByteArray("Settings") << "Настройки";
        // The source text is already Russian and the Russian file has no entry for it, so falling
        // back to the source still gives the right words.
        QTest::newRow("text not in the file")
            << "ru_RU" << QByteArray("Communication") << QByteArray("подключено") << "подключено";
        QTest::newRow("wrong context")
            << "en_US" << QByteArray("MainWindow") << QByteArray("подключено") << "подключено";
        QTest::newRow("no file") << "de_DE" << QByteArray("Communication")
                                 << QByteArray("подключено") << "подключено";
        QTest::newRow("empty name")
            << "" << QByteArray("LocaleName") << QByteArray("Russian (RU)") << "Russian (RU)";
    }
    void translate()
    {
        QFETCH(QString, localeName);
        QFETCH(QByteArray, context);
        QFETCH(QByteArray, source);
        QFETCH(QString, expected);
        QCOMPARE(i18n::translate(localeName, context.constData(), source.constData(), nullptr, -1,
                                 PATTERN),
                 expected);
        // Nothing may have been installed on the way.
        QCOMPARE(QCoreApplication::translate(context.constData(), source.constData()),
                 QString::fromUtf8(source));
    }

    // These texts come from Qt's own translation files, under the context QPlatformTheme, and keep
    // the & that marks the shortcut letter. Without a file or a name the English source comes
    // back, which is also the right answer for en_US.
    void translateQt_data()
    {
        QTest::addColumn<QString>("localeName");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("expected");
        QTest::newRow("russian yes") << "ru_RU" << QByteArray("&Yes") << "&Да";
        QTest::newRow("russian no") << "ru_RU" << QByteArray("&No") << "&Нет";
        QTest::newRow("english, Qt's own") << "en_US" << QByteArray("&Yes") << "&Yes";
        QTest::newRow("no file") << "xx_YY" << QByteArray("&Yes") << "&Yes";
        QTest::newRow("empty name") << "" << QByteArray("&No") << "&No";
    }
    void translateQt()
    {
        QFETCH(QString, localeName);
        QFETCH(QByteArray, source);
        QFETCH(QString, expected);
        // The Russian rows alone need a file from the Qt installation, so they alone are skipped
        // when it is missing. The other rows expect the source text and run in any case.
        if (localeName == QLatin1String("ru_RU")
            && !QFile::exists(QLibraryInfo::location(QLibraryInfo::TranslationsPath)
                              + "/qtbase_ru.qm"))
            QSKIP("Qt's Russian translation (qtbase_ru.qm) is not installed");
        QCOMPARE(i18n::translateQt(localeName, "QPlatformTheme", source.constData()), expected);
        // Nothing may have been installed on the way.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", source.constData()),
                 QString::fromUtf8(source));
    }

    // The text looked up is "Russian (RU)", which a translation file replaces with the name of its
    // own language: the English file turns it into "English (US)". A result of "Russian (RU)"
    // therefore means that nothing was found, be it for want of a name, a file, a fitting pattern
    // or an entry.
    void translateLocaleName_data()
    {
        QTest::addColumn<QString>("localeName");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        QTest::newRow("russian") << "ru_RU" << PATTERN << "Русский (RU)";
        QTest::newRow("english") << "en_US" << PATTERN << "English (US)";
        QTest::newRow("empty name") << "" << PATTERN << "Russian (RU)";
        QTest::newRow("no file") << "de_DE" << PATTERN << "Russian (RU)";
        QTest::newRow("other pattern") << "ru_RU"
                                       << "other.%1"
                                       << "Russian (RU)";
        QTest::newRow("extra language") << "et_EE" << PATTERN << "Eesti (EE)";
        QTest::newRow("file without the entry") << "fr_FR" << PATTERN << "Russian (RU)";
    }
    void translateLocaleName()
    {
        QFETCH(QString, localeName);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        // Registered for all rows, since the last two ask for et_EE and fr_FR. The de_DE row still
        // finds no file, as German is not among the extra languages.
        ExtraTranslations extra;
        QVERIFY(extra.registered());
        QCOMPARE(i18n::translateLocaleName(localeName, pattern), expected);
    }

    // init() has just made a new store, so the optional must come back without a value instead of
    // holding some default locale.
    void settingsAbsent() { QVERIFY(!i18n::loadSettings().locale); }

    void settingsRoundTrip_data()
    {
        QTest::addColumn<QString>("localeName");
        QTest::newRow("russian") << "ru_RU";
        QTest::newRow("english") << "en_US";
    }
    void settingsRoundTrip()
    {
        QFETCH(QString, localeName);
        i18n::saveSettings(i18n::Settings{QLocale(localeName)});
        const i18n::Settings loaded = i18n::loadSettings();
        QVERIFY(loaded.locale);
        QCOMPARE(loaded.locale->name(), localeName);
        // Reads the key past loadSettings(), which fixes both its name and its stored type. Saving
        // and loading could agree with each other on a different key and still lose the choices
        // already on users' disks.
        QCOMPARE(QSettings().value("i18n/locale").value<QLocale>(), QLocale(localeName));
    }

    // Settings without a locale are not a request to forget it: the second save leaves the stored
    // en_US in place.
    void savingNoLocaleKeepsEarlierChoice()
    {
        i18n::saveSettings(i18n::Settings{QLocale("en_US")});
        i18n::saveSettings(i18n::Settings{});
        const i18n::Settings loaded = i18n::loadSettings();
        QVERIFY(loaded.locale);
        QCOMPARE(loaded.locale->name(), QStringLiteral("en_US"));
    }

    // QLocale turns a name it does not know into the C locale, so "xx" and "C" end up alike.
    // Neither counts as a choice, which leaves the decision to the system's languages.
    void unreadableLocaleIsNoChoice_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("text naming no language") << QVariant(QStringLiteral("xx"));
        QTest::newRow("c locale as text") << QVariant(QStringLiteral("C"));
        QTest::newRow("number") << QVariant(42);
    }
    void unreadableLocaleIsNoChoice()
    {
        QFETCH(QVariant, stored);
        // Written straight into the store, because saveSettings() takes a QLocale and so offers no
        // way to store a number or an arbitrary text.
        QSettings().setValue("i18n/locale", stored);
        QVERIFY(!i18n::loadSettings().locale);
    }

    // A user who edits the settings file writes the language's name, not Qt's serialised form.
    void handWrittenLocale_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected"); // empty: no choice
        QTest::newRow("english") << "locale=en_US"
                                 << "en_US";
        QTest::newRow("russian") << "locale=ru_RU"
                                 << "ru_RU";
        // A language without a country gets the one QLocale assumes for it, so "en" is loaded as
        // en_US.
        QTest::newRow("language alone") << "locale=en"
                                        << "en_US";
        QTest::newRow("bcp 47 form") << "locale=en-US"
                                     << "en_US";
        QTest::newRow("spaces") << "locale = en_US "
                                << "en_US";
        QTest::newRow("no language") << "locale=xx"
                                     << "";
        QTest::newRow("empty") << "locale="
                               << "";
        QTest::newRow("number") << "locale=42"
                                << "";
    }
    void handWrittenLocale()
    {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        QFile file(QSettings().fileName());
        // A new store may not have its folder yet, and opening a QFile for writing does not create
        // one.
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The group heading and the key together form i18n/locale, the key the other tests write
        // through QSettings.
        file.write(QStringLiteral("[i18n]\n%1\n").arg(line).toUtf8());
        // Closing flushes the text to disk. Before that, loadSettings() could still find the file
        // empty.
        file.close();
        const std::optional<QLocale> loaded = i18n::loadSettings().locale;
        QCOMPARE(loaded ? loaded->name() : QString(), expected);
    }

    // A locale contributes its names from the bare language to the full form, as in ru, ru-RU,
    // ru-Cyrl-RU. The stored locale's names come before the system's, and a name already listed is
    // not added again, so ru_RU in both places gives three names and not six.
    void preferredLanguages_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("system");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("system only") << ""
                                     << "ru_RU" << QStringList{"ru", "ru-RU", "ru-Cyrl-RU"};
        QTest::newRow("stored first")
            << "en_US"
            << "ru_RU" << QStringList{"en", "en-US", "en-Latn-US", "ru", "ru-RU", "ru-Cyrl-RU"};
        QTest::newRow("no repeats") << "ru_RU"
                                    << "ru_RU" << QStringList{"ru", "ru-RU", "ru-Cyrl-RU"};
        QTest::newRow("c locale") << ""
                                  << "C" << QStringList{"C"};
    }
    void preferredLanguages()
    {
        QFETCH(QString, stored);
        QFETCH(QString, system);
        QFETCH(QStringList, expected);
        storeLocale(stored);
        // The system's language is read from the default locale, which lets a row choose it
        // without touching the machine.
        QLocale::setDefault(QLocale(system));
        QCOMPARE(i18n::preferredLanguages(), expected);
    }

    // The log column holds the start-up lines in order: the preferred languages, any refused
    // installations, then two lines naming the installed locale. A language counts as a whole: if
    // our translation or Qt's cannot be used, the next candidate is tried, and Russian remains
    // when none fits.
    void startUpChoice_data()
    {
        QTest::addColumn<bool>("extra");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("expectedLocale");
        QTest::addColumn<QString>("languageName"); // as the installed translation says it
        QTest::addColumn<QString>("qtCancel");     // as Qt's installed translation says it
        QTest::addColumn<QStringList>("log");

        // The quotes around the name belong to the logged line and have to be escaped here.
        const QString ru = "Intalled locale: \"ru_RU\"";
        const QString en = "Intalled locale: \"en_US\"";
        QTest::newRow("russian system")
            << false << ""
            << "ru_RU"
            << "ru_RU"
            << "Русский (RU)"
            << "Отмена"
            << QStringList{"Preferred language: (\"ru\", \"ru-RU\", \"ru-Cyrl-RU\")", ru, ru};
        QTest::newRow("english system")
            << false << ""
            << "en_US"
            << "en_US"
            << "English (US)"
            << "Cancel"
            << QStringList{"Preferred language: (\"en\", \"en-US\", \"en-Latn-US\")", en, en};
        QTest::newRow("stored choice before the system")
            << false << "en_US"
            << "ru_RU"
            << "en_US"
            << "English (US)"
            << "Cancel"
            << QStringList{"Preferred language: (\"en\", \"en-US\", \"en-Latn-US\", \"ru\", "
                           "\"ru-RU\", \"ru-Cyrl-RU\")",
                           en, en};
        QTest::newRow("stored russian before english system")
            << false << "ru_RU"
            << "en_US"
            << "ru_RU"
            << "Русский (RU)"
            << "Отмена"
            << QStringList{"Preferred language: (\"ru\", \"ru-RU\", \"ru-Cyrl-RU\", \"en\", "
                           "\"en-US\", \"en-Latn-US\")",
                           ru, ru};
        // Qt has a German base translation, the program has none: Russian, Qt's included.
        QTest::newRow("no translation of ours")
            << false << ""
            << "de_DE"
            << "ru_RU"
            << "Русский (RU)"
            << "Отмена"
            << QStringList{"Preferred language: (\"de\", \"de-DE\", \"de-Latn-DE\")", ru, ru};
        QTest::newRow("c locale") << false << ""
                                  << "C"
                                  << "ru_RU"
                                  << "Русский (RU)"
                                  << "Отмена" << QStringList{"Preferred language: (\"C\")", ru, ru};
        // Estonian has a file of ours but none from Qt, so it is passed over without an error line
        // and the system's English is taken.
        QTest::newRow("ours without qt base, next candidate")
            << true << "et_EE"
            << "en_US"
            << "en_US"
            << "English (US)"
            << "Cancel"
            << QStringList{"Preferred language: (\"et\", \"et-EE\", \"et-Latn-EE\", \"en\", "
                           "\"en-US\", \"en-Latn-US\")",
                           en, en};
        QTest::newRow("ours without qt base, fallback")
            << true << "et_EE"
            << "C"
            << "ru_RU"
            << "Русский (RU)"
            << "Отмена"
            << QStringList{"Preferred language: (\"et\", \"et-EE\", \"et-Latn-EE\", \"C\")", ru,
                           ru};
        // The three error lines correspond to the three French names in the list, fr, fr-FR and
        // fr-Latn-FR, which come before ru.
        QTest::newRow("installation refused, next candidate")
            << true << "fr_FR"
            << "ru_RU"
            << "ru_RU"
            << "Русский (RU)"
            << "Отмена"
            << QStringList{"Preferred language: (\"fr\", \"fr-FR\", \"fr-Latn-FR\", \"ru\", "
                           "\"ru-RU\", \"ru-Cyrl-RU\")",
                           "Translation installation error.",
                           "Translation installation error.",
                           "Translation installation error.",
                           ru,
                           ru};
        // Qt's French goes out again, although it loaded and installed before ours was refused.
        QTest::newRow("installation refused, fallback")
            << true << "fr_FR"
            << "C"
            << "ru_RU"
            << "Русский (RU)"
            << "Отмена"
            << QStringList{"Preferred language: (\"fr\", \"fr-FR\", \"fr-Latn-FR\", \"C\")",
                           "Translation installation error.",
                           "Translation installation error.",
                           "Translation installation error.",
                           ru,
                           ru};
    }
    void startUpChoice()
    {
        QFETCH(bool, extra);
        QFETCH(QString, stored);
        QFETCH(QString, system);
        QFETCH(QString, expectedLocale);
        QFETCH(QString, languageName);
        QFETCH(QString, qtCancel);
        QFETCH(QStringList, log);

        const QString qtTranslations = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
        // A missing Russian base file fails the row instead of skipping it, because most outcomes
        // here end in Russian. The Estonian file is the reverse case: the et_EE rows rely on its
        // absence.
        QVERIFY(QFile::exists(qtTranslations + "/qtbase_ru.qm"));
        if (QFile::exists(qtTranslations + "/qtbase_et.qm"))
            QSKIP("Qt has an Estonian base translation here");

        // Declared before the application and therefore destroyed after it, so the extra
        // translations are there for as long as the application may use them.
        std::unique_ptr<ExtraTranslations> extraTranslations;
        if (extra) {
            extraTranslations = std::make_unique<ExtraTranslations>();
            QVERIFY(extraTranslations->registered());
        }
        storeLocale(stored);
        QLocale::setDefault(QLocale(system));

        // Qt's application classes hold on to argc and argv, so args has to outlive the
        // application object.
        ProgramArguments args;
        g_messages.clear();
        // The handler is in place just for the constructor, so the record ends with the start-up
        // lines. The earlier one is put back before the checks, and warnings raised there take
        // their usual way.
        const QtMessageHandler previous = qInstallMessageHandler(collect);
        auto application = std::make_unique<app::Application>(args.argc, args.argv);
        qInstallMessageHandler(previous);

        // Three traces of one decision: the default locale, a text from our translation and one
        // from Qt's. They would disagree if just one of the two translators had been installed.
        QCOMPARE(QLocale().name(), expectedLocale);
        QCOMPARE(QCoreApplication::translate("LocaleName", "Russian (RU)"), languageName);
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), qtCancel);
        QCOMPARE(g_messages, log);

        // The translators belong to this pass: they go with the application object.
        application.reset();
        QCOMPARE(QCoreApplication::translate("LocaleName", "Russian (RU)"),
                 QStringLiteral("Russian (RU)"));
    }

    // Russian by the fall-back rule: Qt's own buttons speak it too, not only our texts.
    void fallbackLanguageTranslatesQtButtons()
    {
        const QString qtTranslations = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
        if (!QFile::exists(qtTranslations + "/qtbase_ru.qm"))
            QSKIP("Qt's Russian translation (qtbase_ru.qm) is not installed");
        QLocale::setDefault(QLocale(QStringLiteral("de_DE"))); // the program has no German
        ProgramArguments args;
        app::Application application(args.argc, args.argv);
        QCOMPARE(QLocale().name(), QStringLiteral("ru_RU"));

        // Standard buttons get their texts when they are created, so the application and its
        // translators have to exist first.
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
        QMessageBox question(QMessageBox::Question, QString(), QString(),
                             QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(question.button(QMessageBox::Yes)->text(), QStringLiteral("&Да"));
        QCOMPARE(question.button(QMessageBox::No)->text(), QStringLiteral("&Нет"));
        // Our own corrections come with it.
        QCOMPARE(QCoreApplication::translate("i18n", "Требуется перезагрузка"),
                 QStringLiteral("Требуется перезапуск"));
    }

private:
    // Made in init() and dropped in cleanup(), so a store lasts for one row.
    std::unique_ptr<IsolatedSettings> m_settings;
};

// Supplies a main() without an application object. Qt allows one at a time, and the start-up tests
// construct their own app::Application.
QTEST_APPLESS_MAIN(TestCore)
#include "tst_core.moc"
