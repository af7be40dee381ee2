#pragma once
#include <QByteArray>
#include <QSettings>
#include <QTemporaryDir>
#include <QtGlobal>

// Points every default-constructed QSettings of the process, and the application's data folder
// (where calibration backups go), at a fresh, empty folder for the lifetime of this object, so a
// test starts from "no settings file" and never touches the user's own files.
class IsolatedSettings
{
public:
    IsolatedSettings() : m_previousData(qgetenv("XDG_DATA_HOME"))
    {
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
        qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toLocal8Bit());
    }
    ~IsolatedSettings() { qputenv("XDG_DATA_HOME", m_previousData); }
    IsolatedSettings(const IsolatedSettings &) = delete;
    IsolatedSettings &operator=(const IsolatedSettings &) = delete;

    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previousData;
};
