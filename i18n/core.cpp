#include "i18n/core.h"

#include <QCoreApplication>
#include <QDir>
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

} // namespace i18n
