#pragma once
#include <QSettings>
#include <QTemporaryDir>

// Points every default-constructed QSettings of the process at a fresh, empty folder for the
// lifetime of this object, so a test starts from "no settings file" and never touches the
// user's own.
class IsolatedSettings
{
public:
    IsolatedSettings()
    {
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};
