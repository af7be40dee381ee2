#include "i18n/core.h"

#include "settings/sync.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>
#include <QVariant>

namespace i18n {

namespace {
const char *const GROUP = "i18n";
const char *const LOCALE_KEY = "locale";
const char *const TRANSLATIONS_DIRECTORY = ":/i18n";
const char *const PROGRAM_PATTERN = "RVT52.%1";
const char *const QT_PATTERN = "qtbase_%1";
// The program's source language; every translation file names its language under this text.
const char *const LOCALE_NAME_CONTEXT = "LocaleName";
const char *const LOCALE_NAME_SOURCE = QT_TRANSLATE_NOOP("LocaleName", "Russian (RU)");
const char *const SOURCE_LOCALE = "ru_RU";

QString qtDirectory()
{
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
}

// One text from a file loaded for this call only; the source text when the file or the entry
// is missing.
QString translateWithFile(const QString &file, const QString &directory, const char *context,
                          const char *sourceText, const char *disambiguation, int n)
{
    QTranslator translator;
    if (translator.load(file, directory)) {
        const QString text = translator.translate(context, sourceText, disambiguation, n);
        if (!text.isEmpty())
            return text;
    }
    return QString::fromUtf8(sourceText);
}

// Qt writes a locale in a serialised form nobody types; someone editing the file writes its
// name. Text that names no language is no choice.
std::optional<QLocale> localeOf(const QVariant &value)
{
    if (value.canConvert(qMetaTypeId<QLocale>()))
        return value.toLocale();
    const QString name = value.type() == QVariant::String ? value.toString().trimmed() : QString();
    if (!name.isEmpty()) {
        const QLocale locale(name);
        if (locale.language() != QLocale::C)
            return locale;
    }
    return std::nullopt;
}

// Qt's own texts are English: English needs no file of Qt's, so a missing one is no reason to
// pass the language over.
bool loadQtTranslation(QTranslator *qtTranslator, const QLocale &locale)
{
    const bool loaded =
        qtTranslator->load(qmName(locale.name(), QString::fromLatin1(QT_PATTERN)), qtDirectory());
    return loaded || locale.language() == QLocale::English;
}

// Qt's translator goes in first, so ours is asked first. Qt refuses to install an empty
// translator (its English file holds no message): there is nothing to install then, which is no
// failure.
bool installPair(QTranslator *qtTranslator, QTranslator *translator)
{
    const bool qtInstalled =
        qtTranslator->isEmpty() || QCoreApplication::installTranslator(qtTranslator);
    if (qtInstalled && QCoreApplication::installTranslator(translator))
        return true;
    // Qt's half alone would show its dialogs in a language the rest of the program is not in.
    QCoreApplication::removeTranslator(qtTranslator);
    return false;
}

// The source language needs no file of ours to be read, but ours corrects a few source texts
// that must stay as written; Qt's Russian, where Qt has one, puts its buttons and dialogs in the
// same language.
void installSourceLanguage(QTranslator *qtTranslator, QTranslator *translator)
{
    const QString name = QString::fromLatin1(SOURCE_LOCALE);
    if (qtTranslator->load(qmName(name, QString::fromLatin1(QT_PATTERN)), qtDirectory()))
        QCoreApplication::installTranslator(qtTranslator);
    if (translator->load(qmName(name, QString::fromLatin1(PROGRAM_PATTERN)),
                         QString::fromLatin1(TRANSLATIONS_DIRECTORY)))
        QCoreApplication::installTranslator(translator);
    QLocale::setDefault(QLocale(name));
}
} // namespace

QString qmName(const QString &localeName, const QString &pattern)
{
    return pattern.arg(localeName);
}

QStringList findTranslatableLocales(const QString &directory, const QString &pattern)
{
    const QString filter = pattern.arg(QStringLiteral("*.qm"));
    const QStringList files =
        QDir(directory).entryList(QStringList{filter}, QDir::Files, QDir::Name);
    QStringList locales;
    locales.reserve(files.size());
    // "RVT52.ru_RU.qm": the locale is what lies between the first and the second dot.
    for (const QString &file : files)
        locales << file.section(QLatin1Char('.'), 1, 1);
    return locales;
}

QString translate(const QString &localeName, const char *context, const char *sourceText,
                  const char *disambiguation, int n, const QString &pattern)
{
    return translateWithFile(qmName(localeName, pattern),
                             QString::fromLatin1(TRANSLATIONS_DIRECTORY), context, sourceText,
                             disambiguation, n);
}

QString translateQt(const QString &localeName, const char *context, const char *sourceText)
{
    return translateWithFile(qmName(localeName, QString::fromLatin1(QT_PATTERN)), qtDirectory(),
                             context, sourceText, nullptr, -1);
}

QString translateLocaleName(const QString &localeName, const QString &pattern)
{
    if (localeName.isEmpty())
        return QString::fromUtf8(LOCALE_NAME_SOURCE);
    return translate(localeName, LOCALE_NAME_CONTEXT, LOCALE_NAME_SOURCE, nullptr, -1, pattern);
}

Settings loadSettings()
{
    QSettings settings;
    settings.beginGroup(QString::fromLatin1(GROUP));
    const QVariant value = settings.value(QString::fromLatin1(LOCALE_KEY), QVariant());
    return Settings{localeOf(value)};
}

void saveSettings(const Settings &settings)
{
    if (!settings.locale)
        return;
    QSettings file;
    file.beginGroup(QString::fromLatin1(GROUP));
    file.setValue(QString::fromLatin1(LOCALE_KEY), QVariant(*settings.locale));
    ::settings::sync(file);
}

QStringList preferredLanguages()
{
    QStringList languages;
    if (const std::optional<QLocale> stored = loadSettings().locale)
        languages << stored->uiLanguages();
    for (const QString &language : QLocale().uiLanguages()) {
        if (!languages.contains(language, Qt::CaseSensitive))
            languages << language;
    }
    return languages;
}

void installPreferredTranslation(QObject *owner)
{
    const QStringList candidates = preferredLanguages();
    qInfo().nospace() << "Preferred language: " << candidates;
    installTranslation(owner, candidates);
}

void installTranslation(QObject *owner, const QStringList &candidates)
{
    auto *translator = new QTranslator(owner);
    auto *qtTranslator = new QTranslator(owner);

    for (const QString &candidate : candidates) {
        const QLocale locale(candidate);
        const QString name = locale.name();
        if (!translator->load(qmName(name, QString::fromLatin1(PROGRAM_PATTERN)),
                              QString::fromLatin1(TRANSLATIONS_DIRECTORY))) {
            // Russian is the source language: reaching it ends the search.
            if (name == QLatin1String(SOURCE_LOCALE))
                break;
            continue;
        }
        // Half a translation (our texts in one language, Qt's dialogs in another) is worse than
        // the next candidate.
        if (!loadQtTranslation(qtTranslator, locale))
            continue;
        if (installPair(qtTranslator, translator)) {
            QLocale::setDefault(locale);
            return;
        }
        qWarning() << "Translation installation error.";
    }
    installSourceLanguage(qtTranslator, translator);
}

} // namespace i18n
