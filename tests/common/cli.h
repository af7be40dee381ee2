#pragma once
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Runs the command-line tool (rvt52-cli, path in the environment variable RVT52_CLI) to its end
// with a home of its own: its settings file and its backups live in a fresh folder, never the
// user's.
//
//     Cli cli;
//     const CliRun r = cli.run({"--tcp", QStringLiteral("127.0.0.1:%1").arg(sim.port()), "info"});
//     QCOMPARE(r.exitCode, 0);
struct CliRun
{
    int exitCode = -1; // -1: did not end by itself in time
    QString out;
    QString err;
};

class Cli
{
public:
    static QString program() { return QString::fromLocal8Bit(qgetenv("RVT52_CLI")); }

    CliRun run(const QStringList &arguments, int timeoutMs = 60000) const
    {
        return runThrough(QStringList(), arguments, timeoutMs);
    }
    // Run by another program, which then runs the tool: ("setpriv", "--reuid", "nobody", ...,
    // "--") runs it as another user. That user may not read the tool's settings folder, and
    // then has the defaults.
    CliRun runThrough(const QStringList &launcher, const QStringList &arguments,
                      int timeoutMs = 60000) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir());
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataDir());
        // Messages in the source language, whatever the machine's locale, unless a test sets
        // another system language.
        env.insert(QStringLiteral("LC_ALL"), m_systemLocale + QStringLiteral(".UTF-8"));
        env.insert(QStringLiteral("LANGUAGE"), m_systemLocale);
        p.setProcessEnvironment(env);
        if (launcher.isEmpty())
            p.start(program(), arguments);
        else
            p.start(launcher.first(), launcher.mid(1) + QStringList{program()} + arguments);
        CliRun r;
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished(5000);
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // The settings file the tool reads its defaults from, as the window writes it.
    bool writeSettings(const QByteArray &ini) const
    {
        const QString folder = configDir() + QStringLiteral("/Unknown Organization");
        QFile f(folder + QStringLiteral("/RVT52.ini"));
        return QDir().mkpath(folder) && f.open(QIODevice::WriteOnly) && f.write(ini) == ini.size();
    }

    // The language of the system the tool runs on, as a locale name ("en_US").
    void setSystemLocale(const QString &name) { m_systemLocale = name; }

    QString configDir() const { return m_home.filePath(QStringLiteral("config")); }
    QString dataDir() const { return m_home.filePath(QStringLiteral("data")); }
    QString filePath(const QString &name) const { return m_home.filePath(name); }

private:
    QTemporaryDir m_home;
    QString m_systemLocale = QStringLiteral("ru_RU");
};
