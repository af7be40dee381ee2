#pragma once
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

// Runs the project's device simulator (rvt52-sim, path in the environment variable RVT52_SIM)
// as a child process for one test:
//
//     Simulator sim;
//     QVERIFY2(sim.startTcp({"--static"}), qPrintable(sim.errorString()));
//     modbus_t *ctx = modbus_new_tcp("127.0.0.1", sim.port());
//     ...
//     // or sim.startPty(); modbus_new_rtu(qPrintable(sim.serialPort()), 115200, 'E', 8, 1)
//
// start*() return once the simulator has printed its ready line, so the port or the pseudo-
// terminal is there. The destructor stops it by its PID (SIGTERM, then SIGKILL if it hangs).
// Its stderr (one line per request with "-v") goes to a file, read with stderrText(): a pipe
// that nobody drains while a test blocks in a Modbus call would stall the simulator.
class Simulator
{
public:
    Simulator() = default;
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;
    ~Simulator() { stop(); }

    static QString program() { return QString::fromLocal8Bit(qgetenv("RVT52_SIM")); }

    // Modbus TCP on 127.0.0.1 with a port the system picks.
    bool startTcp(const QStringList &extraArguments = {})
    {
        return start(QStringList{"--tcp", "127.0.0.1:0"} + extraArguments);
    }
    // Modbus RTU on a fresh pseudo-terminal: a pair that no earlier test has configured.
    bool startPty(const QStringList &extraArguments = {})
    {
        return start(QStringList{"--pty", linkPath()} + extraArguments);
    }
    // Any arguments; for a transport of your own.
    bool start(const QStringList &arguments)
    {
        stop();
        m_port = 0;
        m_error.clear();
        if (!m_dir.isValid()) {
            m_error = QStringLiteral("no temporary folder");
            return false;
        }
        if (program().isEmpty()) {
            m_error = QStringLiteral("RVT52_SIM is not set");
            return false;
        }
        m_process.setProgram(program());
        m_process.setArguments(arguments);
        m_process.setStandardErrorFile(stderrPath());
        m_process.start(QIODevice::ReadOnly);
        if (!m_process.waitForStarted(5000)) {
            m_error = m_process.errorString();
            return false;
        }
        // Bounded: the simulator prints its ready lines at once or fails.
        int readyLines = 0;
        const int wantedLines = (arguments.contains("--tcp") ? 1 : 0)
                                + (arguments.contains("--pty") || arguments.contains("--serial"));
        for (int round = 0; round < 100 && readyLines < wantedLines; ++round) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromLocal8Bit(m_process.readLine()).trimmed();
                if (!line.startsWith(QLatin1String("listening on ")))
                    continue;
                ++readyLines;
                const int colon = line.lastIndexOf(':');
                if (!line.startsWith(QLatin1String("listening on pty "))
                    && !line.startsWith(QLatin1String("listening on serial ")) && colon > 0)
                    m_port = line.mid(colon + 1).toUShort();
            }
            if (readyLines >= wantedLines)
                break;
            if (m_process.state() != QProcess::Running) {
                m_error = QStringLiteral("rvt52-sim ended: ") + stderrText();
                return false;
            }
            m_process.waitForReadyRead(100);
        }
        if (readyLines < wantedLines) {
            m_error = QStringLiteral("rvt52-sim did not get ready: ") + stderrText();
            stop();
            return false;
        }
        return true;
    }

    // SIGTERM by PID, a bounded wait, SIGKILL as a last resort. Returns the exit code, or -1
    // when it was not running or did not end normally.
    int stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return -1;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
            return -1;
        }
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    // For a simulator that ends by itself or by a signal the test sent: its exit code, or -1
    // when it did not end normally within the time.
    int waitForExit(int timeoutMs = 5000)
    {
        if (!m_process.waitForFinished(timeoutMs) && m_process.state() != QProcess::NotRunning)
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }
    quint16 port() const { return m_port; }
    // The link to the pseudo-terminal: the name to give a serial-port field or libmodbus.
    QString serialPort() const { return linkPath(); }
    QString errorString() const { return m_error; }
    QString folder() const { return m_dir.path(); }
    QString stderrText() const
    {
        QFile f(stderrPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }

private:
    QString linkPath() const { return m_dir.filePath(QStringLiteral("ttyRVT52")); }
    QString stderrPath() const { return m_dir.filePath(QStringLiteral("rvt52-sim.stderr")); }

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};
