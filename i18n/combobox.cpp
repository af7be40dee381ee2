#include "i18n/combobox.h"

#include "i18n/core.h"

#include <QFile>
#include <QIcon>
#include <QStyledItemDelegate>

namespace i18n {

namespace {
const char *const TRANSLATIONS_DIRECTORY = ":/i18n";
const char *const QM_PATTERN = "RVT52.%1";
const char *const FLAG_PATTERN = ":/icons/flags/%1.png";
const char *const SOURCE_LOCALE = "ru_RU";
} // namespace

ComboBox::ComboBox(QWidget *parent) : QComboBox(parent)
{
    const QString pattern = QString::fromLatin1(QM_PATTERN);
    QStringList locales =
        findTranslatableLocales(QString::fromLatin1(TRANSLATIONS_DIRECTORY), pattern);
    // The source language needs no file, so it is always offered.
    if (!locales.contains(QLatin1String(SOURCE_LOCALE)))
        locales.prepend(QString::fromLatin1(SOURCE_LOCALE));

    for (const QString &name : locales) {
        // QIcon of a missing file is not null, only blank; make it plainly empty.
        const QString flag = QString::fromLatin1(FLAG_PATTERN).arg(name);
        insertItem(count(), QFile::exists(flag) ? QIcon(flag) : QIcon(),
                   translateLocaleName(name, pattern), name);
    }

    // The style's own list draws each name as a menu entry, whose margins the box does not allow
    // for when it sizes itself: a longer name came out cut short. A plain item delegate draws
    // the icon and the name in the room the box measured.
    setItemDelegate(new QStyledItemDelegate(this));

    int index = -1;
    if (const std::optional<QLocale> stored = loadSettings().locale)
        index = findData(stored->name(), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0)
        index = findData(QLocale().name(), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    setCurrentIndex(index);

    // Connected only now: the preselection is not a change the user made. The int overload fires
    // exactly when the deprecated text overload does.
    connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int) { emit currentLocaleChanged(currentLocale()); });
}

QLocale ComboBox::currentLocale() const
{
    return QLocale(currentData(Qt::UserRole).toString());
}

void ComboBox::setCurrentLocale(const QLocale &locale)
{
    const int index =
        findData(locale.name(), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        setCurrentIndex(index);
}

} // namespace i18n
