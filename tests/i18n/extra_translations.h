#pragma once
#include <QResource>
#include <QString>

// Adds test-only translation files to ":/i18n" for the lifetime of this object: "et_EE", a
// language Qt has no base translation of, naming itself "Eesti (EE)"; and "fr_FR", a valid file
// without any message.
class ExtraTranslations
{
public:
    ExtraTranslations() : m_registered(QResource::registerResource(path())) {}
    ~ExtraTranslations()
    {
        if (m_registered)
            QResource::unregisterResource(path());
    }
    ExtraTranslations(const ExtraTranslations &) = delete;
    ExtraTranslations &operator=(const ExtraTranslations &) = delete;

    bool registered() const { return m_registered; }

private:
    static QString path() { return QStringLiteral(EXTRA_TRANSLATIONS_RCC); }

    bool m_registered;
};
