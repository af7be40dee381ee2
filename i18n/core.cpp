#include "i18n/core.h"

#include "app/core.h"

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
// The program's source language; every translation file names its language under this text.
const char *const LOCALE_NAME_CONTEXT = "LocaleName";
const char *const LOCALE_NAME_SOURCE = QT_TRANSLATE_NOOP("LocaleName", "Russian (RU)");
const char *const SOURCE_LOCALE = "ru_RU";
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
    QTranslator translator;
    if (translator.load(qmName(localeName, pattern), QString::fromLatin1(TRANSLATIONS_DIRECTORY))) {
        const QString text = translator.translate(context, sourceText, disambiguation, n);
        if (!text.isEmpty())
            return text;
    }
    return QString::fromUtf8(sourceText);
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
    Settings result;
    if (value.canConvert(qMetaTypeId<QLocale>()))
        result.locale = value.toLocale();
    return result;
}

void saveSettings(const Settings &settings)
{
    if (!settings.locale)
        return;
    QSettings file;
    file.beginGroup(QString::fromLatin1(GROUP));
    file.setValue(QString::fromLatin1(LOCALE_KEY), QVariant(*settings.locale));
    app::syncSettings(file);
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
    auto *translator = new QTranslator(owner);
    auto *qtTranslator = new QTranslator(owner);

    const QStringList candidates = preferredLanguages();
    qInfo().nospace() << "Preferred language: " << candidates;

    const QString qtDirectory = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    bool installed = false;
    for (const QString &candidate : candidates) {
        const QLocale locale(candidate);
        const QString name = locale.name();
        if (!translator->load(qmName(name, QStringLiteral("RVT52.%1")), QStringLiteral(":/i18n"))) {
            // Russian is the source language: reaching it ends the search, untranslated.
            if (name == QLatin1String(SOURCE_LOCALE))
                break;
            continue;
        }
        // Half a translation (our texts in one language, Qt's dialogs in another) is worse than
        // the next candidate.
        if (!qtTranslator->load(QStringLiteral("qtbase_%1").arg(name), qtDirectory))
            continue;
        // Qt's own texts are English, so its English file holds no message, and Qt refuses to
        // install an empty translator: there is nothing to install then, which is no failure.
        const bool qtInstalled =
            qtTranslator->isEmpty() || QCoreApplication::installTranslator(qtTranslator);
        if (qtInstalled && QCoreApplication::installTranslator(translator)) {
            QLocale::setDefault(locale);
            installed = true;
            break;
        }
        qWarning() << "Translation installation error.";
        // Qt's half alone would show its dialogs in a language the rest of the program is not in.
        QCoreApplication::removeTranslator(qtTranslator);
    }
    if (!installed)
        QLocale::setDefault(QLocale(QString::fromLatin1(SOURCE_LOCALE)));
}

} // namespace i18n
