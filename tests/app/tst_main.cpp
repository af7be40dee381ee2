/*
 * Starts the real program, whose path is taken from RVT52_PROGRAM, without a display against a TCP
 * simulator and counts the lines it writes to standard error. Each data row gives extra
 * environment settings and says whether exchanges should show up in that output. console() first
 * writes a settings file that names the simulator's port, then starts the program, waits until the
 * simulator has logged enough traffic, ends the program and reads the captured file.
 */
#include "common/simulator.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

// The program started as a user starts it from a shell, against the simulator: what it writes to
// the terminal while it polls. Quiet unless the client's debug lines are asked for.
class TestMain : public QObject
{
    Q_OBJECT
private slots:
    void console_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<bool>("exchangesLogged");
        QTest::newRow("as started") << QStringList() << false;
        QTest::newRow("RVT52_MODBUS_LOG=1") << QStringList{"RVT52_MODBUS_LOG=1"} << true;
        QTest::newRow("a logging rule")
            << QStringList{"QT_LOGGING_RULES=Modbus*.debug=true"} << true;
        // With both set, the logging rule decides: the variable asks for the lines and the rule
        // still silences them.
        QTest::newRow("a rule over the variable")
            << QStringList{"RVT52_MODBUS_LOG=1", "QT_LOGGING_RULES=Modbus*.debug=false"} << false;
    }
    void console()
    {
        QFETCH(QStringList, environment);
        QFETCH(bool, exchangesLogged);
        Simulator sim;
        QVERIFY2(sim.startTcp({"--static", "-v"}), qPrintable(sim.errorString()));
        QTemporaryDir home;
        QVERIFY(writeSettings(home, sim.port()));

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both switches may be set in the shell that runs the tests, which would make the "as
        // started" row log exchanges. They go before the row's own settings are inserted.
        env.remove(QStringLiteral("RVT52_MODBUS_LOG"));
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        // Split at the first '=' alone: "QT_LOGGING_RULES=Modbus*.debug=true" gives the name
        // QT_LOGGING_RULES and the value "Modbus*.debug=true".
        for (const QString &setting : environment)
            env.insert(setting.section(QLatin1Char('='), 0, 0),
                       setting.section(QLatin1Char('='), 1));
        program.setProcessEnvironment(env);
        // A file, not a pipe: a pipe nobody drains would stall a program that writes a lot.
        const QString console = home.filePath(QStringLiteral("stderr.txt"));
        program.setStandardErrorFile(console);
        program.setStandardOutputFile(home.filePath(QStringLiteral("stdout.txt")));
        program.start(QString::fromLocal8Bit(qgetenv("RVT52_PROGRAM")), QStringList());
        QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));
        // A few hundred exchanges, as the simulator counts them.
        QTRY_VERIFY_WITH_TIMEOUT(sim.stderrText().count(QLatin1Char('\n')) >= 300, 60000);
        program.terminate(); // by its PID
        if (!program.waitForFinished(10000)) {
            program.kill();
            program.waitForFinished(10000);
        }

        QFile file(console);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromLocal8Bit(file.readAll());
        const int lines = text.count(QLatin1Char('\n'));
        // The start-up lines stay, as they are.
        QVERIFY2(text.contains(QStringLiteral("Intalled locale: ")), qPrintable(text));
        // The wait above guarantees 300 simulator lines, so a quiet run had plenty to log; the gap
        // between 30 and 300 leaves room for start-up lines.
        if (exchangesLogged)
            QVERIFY2(lines >= 300, qPrintable(QString::number(lines)));
        else
            QVERIFY2(lines < 30, qPrintable(text));
    }

private:
    // The path must be the one the program derives from XDG_CONFIG_HOME, or it starts without this
    // connection. QFile creates no missing folders, hence mkpath() first; a short write counts as
    // failure.
    static bool writeSettings(const QTemporaryDir &home, quint16 port)
    {
        const QString folder = home.filePath(QStringLiteral("config/Unknown Organization"));
        QFile file(folder + QStringLiteral("/RVT52.ini"));
        const QByteArray ini = QStringLiteral("[communication]\ntcp_address=127.0.0.1\n"
                                              "tcp_port=%1\nconnection_type=0\n")
                                   .arg(port)
                                   .toLatin1();
        return QDir().mkpath(folder) && file.open(QIODevice::WriteOnly)
               && file.write(ini) == ini.size();
    }
};

QTEST_GUILESS_MAIN(TestMain)
#include "tst_main.moc"
