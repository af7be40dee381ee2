#pragma once // four folders have a core.h: name-based guards would collide
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace i18n {

// The language the user chose; empty until a choice has been applied once.
struct Settings
{
    std::optional<QLocale> locale;
};

// "RVT52.%1" with "ru_RU" gives "RVT52.ru_RU".
QString qmName(const QString &localeName, const QString &pattern);

// Locale names of the translation files in directory, sorted by file name.
QStringList findTranslatableLocales(const QString &directory, const QString &pattern);

// Translates one text with the program's file for localeName without installing it; falls back
// to sourceText.
QString translate(const QString &localeName, const char *context, const char *sourceText,
                  const char *disambiguation, int n, const QString &pattern);

// Translates one of Qt's own texts (a standard button's, say) with Qt's base file for
// localeName, without installing it; falls back to sourceText, Qt's English.
QString translateQt(const QString &localeName, const char *context, const char *sourceText);

// The name of a language in that language, as its own translation file spells it.
QString translateLocaleName(const QString &localeName, const QString &pattern);

// A locale's name typed into the settings file ("en_US") counts as a choice too.
Settings loadSettings();
// An empty locale writes nothing, so an earlier choice stays.
void saveSettings(const Settings &settings);

// The stored choice first, then the default locale's languages, as BCP 47 names.
QStringList preferredLanguages();

// Installs the first candidate language for which both our translation and Qt's load, and
// makes it the default locale; Russian, the source language, otherwise, with Qt's Russian when
// there is one. The translators are children of `owner`, installed for as long as it lives.
void installPreferredTranslation(QObject *owner);
// The same over the candidates given (locale names such as "en_US"), for a language the user
// named for one run.
void installTranslation(QObject *owner, const QStringList &candidates);

} // namespace i18n
