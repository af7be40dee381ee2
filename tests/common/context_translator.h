#pragma once
#include <QHash>
#include <QString>
#include <QTranslator>

#include <utility>

// Answers only in one context, from a table of source texts, as a translation file for another
// language would.
class ContextTranslator : public QTranslator
{
public:
    ContextTranslator(const char *context, QHash<QString, QString> translations)
        : m_context(context), m_translations(std::move(translations))
    {}

    bool isEmpty() const override { return false; } // installTranslator reports empty ones
    QString translate(const char *context, const char *sourceText, const char * = nullptr,
                      int = -1) const override
    {
        if (qstrcmp(context, m_context) != 0)
            return QString();
        return m_translations.value(QString::fromUtf8(sourceText));
    }

private:
    const char *m_context;
    QHash<QString, QString> m_translations;
};
