#include "common/modbus_settings.h"
#include "common/pty.h"
#include "common/register_poller.h"
#include "common/simulator.h"
#include "modbus/async_modbus.h"
#include "modbus/error_text.h"
#include "modbus/port_claim.h"
#include "modbus/serial_ports.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace modbus;

Q_DECLARE_METATYPE(modbus::ModeState)

namespace {

// A client of one port that tells what happens to it as lines: "state <status> <errno>
// <meaning>" after each connection attempt, "good" after the first good exchange of a
// connection. In this process, or in one of its own as another user (tests/modbus/port_client).
class LineClient
{
public:
    virtual ~LineClient() = default;
    // The next line that starts with `prefix`; the lines before it are passed over. Empty when
    // none comes in time.
    QString waitFor(const QString &prefix)
    {
        const QDeadlineTimer deadline(20000);
        for (;;) {
            while (m_next < m_lines.size()) {
                const QString line = m_lines.at(m_next++);
                if (line.startsWith(prefix))
                    return line;
            }
            if (deadline.hasExpired() || !waitForMore(deadline))
                return QString();
        }
    }

protected:
    virtual bool waitForMore(const QDeadlineTimer &deadline) = 0;
    QStringList m_lines;

private:
    int m_next = 0;
};

class LocalClient : public LineClient
{
public:
    explicit LocalClient(const QString &port)
    {
        AsyncModbus &client = m_poller.client();
        QObject::connect(&client, &AsyncModbus::stateUpdate, &client, [this](const State &s) {
            if (s.status == Status::Connected || s.status == Status::NoConnection) {
                m_lines << QStringLiteral("state %1 %2 %3")
                               .arg(int(s.status))
                               .arg(s.error.errnum)
                               .arg(s.error.meaning())
                               .trimmed();
                m_goodBefore = m_poller.good();
                m_told = false;
            } else if (!m_told && m_poller.good() > m_goodBefore) {
                m_lines << QStringLiteral("good");
                m_told = true;
            }
        });
        client.createConnection(rtuSettings(port));
    }

protected:
    bool waitForMore(const QDeadlineTimer &deadline) override
    {
        QTest::qWait(int(qMin<qint64>(50, qMax<qint64>(1, deadline.remainingTime()))));
        return true;
    }

private:
    RegisterPoller m_poller;
    int m_goodBefore = 0;
    bool m_told = false;
};

class ForeignClient : public LineClient
{
public:
    static QString program() { return QString::fromLocal8Bit(qgetenv("RVT52_PORT_CLIENT")); }
    // Why a client cannot be run as another user here; empty when it can.
    static QString unavailable()
    {
        if (geteuid() != 0)
            return QStringLiteral("only root can run a client as another user");
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            return QStringLiteral("setpriv is missing");
        if (!getpwnam("nobody") || !getgrnam("nogroup"))
            return QStringLiteral("no user nobody or group nogroup");
        if (program().isEmpty())
            return QStringLiteral("RVT52_PORT_CLIENT is not set");
        return QString();
    }

    explicit ForeignClient(const QString &port)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("setpriv"), {"--reuid", "nobody", "--regid", "nogroup",
                                                    "--clear-groups", "--", program(), port});
        m_process.waitForStarted(5000);
    }
    ~ForeignClient() override
    {
        // Closing its input ends it; its PID is the last resort.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

protected:
    bool waitForMore(const QDeadlineTimer &deadline) override
    {
        if (m_process.state() != QProcess::Running && m_process.bytesAvailable() == 0)
            return false;
        m_process.waitForReadyRead(
            int(qMin<qint64>(200, qMax<qint64>(1, deadline.remainingTime()))));
        while (m_process.canReadLine())
            m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
        return true;
    }

private:
    QProcess m_process;
};

// Whether a program that asks for no lock is kept out of the node, run as another user: the
// terminal's exclusive mode refuses even those.
bool plainOpenRefused(const QString &node)
{
    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    shell.setProcessEnvironment(env);
    shell.start(QStringLiteral("setpriv"),
                {"--reuid", "nobody", "--regid", "nogroup", "--clear-groups", "--", "sh", "-c",
                 "exec 3<>\"$0\"", node});
    if (!shell.waitForFinished(10000)) {
        shell.kill();
        shell.waitForFinished(5000);
        return false;
    }
    return shell.exitCode() != 0 && shell.readAllStandardError().contains("busy");
}

std::unique_ptr<LineClient> makeClient(bool foreign, const QString &port)
{
    if (foreign)
        return std::make_unique<ForeignClient>(port);
    return std::make_unique<LocalClient>(port);
}

bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace

class TestPortClaim : public QObject
{
    Q_OBJECT
private slots:
    void holderFromProc_data();
    void holderFromProc();
    void holderOfLockedPort();
    void secondClientIsRefusedUntilFree_data();
    void secondClientIsRefusedUntilFree();
    void noAccessNamesGroupUntilGranted();
    void lowLatencyIsBestEffort_data();
    void lowLatencyIsBestEffort();
    void refusedRs485IsToldOnce();
    void stableNameFindsAdapterUnderNewName();
};

// What /proc says, in a made-up /proc: the lock on the node first, else an open descriptor.
void TestPortClaim::holderFromProc_data()
{
    QTest::addColumn<QString>("locks"); // "<node>" stands for the node's file
    QTest::addColumn<qint64>("opener"); // a process with the node open; 0 for none
    QTest::addColumn<QByteArray>("cmdline");
    QTest::addColumn<qint64>("pid"); // 0: no holder found
    QTest::addColumn<QString>("program");
    const QByteArray rvt52("/usr/bin/rvt52\0--lang\0ru\0", 25);
    QTest::newRow("locked") << "1: FLOCK  ADVISORY  WRITE 4242 <node> 0 EOF\n"
                            << qint64(0) << rvt52 << qint64(4242) << "rvt52";
    QTest::newRow("a waiter is no holder") << "1: FLOCK  ADVISORY  WRITE 4242 <node> 0 EOF\n"
                                              "1: -> FLOCK  ADVISORY  WRITE 4343 <node> 0 EOF\n"
                                           << qint64(0) << rvt52 << qint64(4242) << "rvt52";
    QTest::newRow("another file locked, the node open")
        << "1: FLOCK  ADVISORY  WRITE 4242 00:05:999999 0 EOF\n"
           "2: POSIX  ADVISORY  WRITE 4343 <node> 0 EOF\n"
        << qint64(4545) << rvt52 << qint64(4545) << "rvt52";
    QTest::newRow("kernel's name without a command line")
        << "1: FLOCK  ADVISORY  WRITE 4242 <node> 0 EOF\n"
        << qint64(0) << QByteArray() << qint64(4242) << "picocom";
    QTest::newRow("nobody") << "" << qint64(0) << rvt52 << qint64(0) << "";
}

void TestPortClaim::holderFromProc()
{
    QFETCH(QString, locks);
    QFETCH(qint64, opener);
    QFETCH(QByteArray, cmdline);
    QFETCH(qint64, pid);
    QFETCH(QString, program);
    Pty pty;
    QVERIFY(!pty.slave.isEmpty());
    struct stat node
    {
    };
    QCOMPARE(::stat(QFile::encodeName(pty.slave).constData(), &node), 0);
    QTemporaryDir proc;
    const auto write = [&proc](const QString &name, const QByteArray &content) {
        QFile f(proc.filePath(name));
        return QDir().mkpath(QFileInfo(f).path()) && f.open(QIODevice::WriteOnly)
               && f.write(content) == content.size();
    };
    const QString file = QString::asprintf("%02x:%02x:%llu", major(node.st_dev), minor(node.st_dev),
                                           qulonglong(node.st_ino));
    QVERIFY(write("locks", locks.replace("<node>", file).toLatin1()));
    for (const qint64 process : {qint64(4242), qint64(4545)}) {
        QVERIFY(write(QStringLiteral("%1/cmdline").arg(process), cmdline));
        QVERIFY(write(QStringLiteral("%1/comm").arg(process), "picocom\n"));
        QVERIFY(QDir().mkpath(proc.filePath(QStringLiteral("%1/fd").arg(process))));
    }
    if (opener != 0)
        QVERIFY(QFile::link(pty.slave, proc.filePath(QStringLiteral("%1/fd/3").arg(opener))));

    const std::optional<PortHolder> holder = portHolder(pty.slave, proc.path());
    QCOMPARE(holder.has_value(), pid != 0);
    if (holder) {
        QCOMPARE(holder->pid, pid);
        QCOMPARE(holder->program, program);
    }
}

// The system's own /proc: a lock taken here is found, with this program's name.
void TestPortClaim::holderOfLockedPort()
{
    Pty pty;
    QVERIFY(!pty.slave.isEmpty());
    const int fd = ::open(QFile::encodeName(pty.slave).constData(), O_RDWR | O_NOCTTY);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const std::optional<PortHolder> holder = portHolder(pty.slave);
    ::close(fd);
    QVERIFY(holder);
    QCOMPARE(holder->pid, QCoreApplication::applicationPid());
    QCOMPARE(holder->program, QStringLiteral("tst_modbus_port_claim"));
}

// Two clients on one line: the second is told who holds it, tries again about every second,
// and takes the line as soon as the first lets go; the first polls on untouched meanwhile. In
// this process the lock refuses it (root passes the exclusive mode); as another user, the
// exclusive mode does.
void TestPortClaim::secondClientIsRefusedUntilFree_data()
{
    QTest::addColumn<bool>("foreign");
    QTest::newRow("second client in this process") << false;
    QTest::newRow("second client as another user") << true;
}

void TestPortClaim::secondClientIsRefusedUntilFree()
{
    QFETCH(bool, foreign);
    if (foreign && !ForeignClient::unavailable().isEmpty())
        QSKIP(qPrintable(ForeignClient::unavailable()));
    Simulator sim;
    QVERIFY2(sim.startPty({"--static"}), qPrintable(sim.errorString()));
    const QString node = portDevice(sim.serialPort());
    QVERIFY(setMode(node, 0666)); // only the first client may keep the other out
    if (foreign)
        QVERIFY(!plainOpenRefused(node));

    auto firstPoller = std::make_unique<RegisterPoller>();
    AsyncModbus &first = firstPoller->client();
    first.createConnection(rtuSettings(sim.serialPort()));
    QTRY_VERIFY_WITH_TIMEOUT(firstPoller->good() > 0, 10000);
    if (foreign)
        QVERIFY(plainOpenRefused(node));

    const std::unique_ptr<LineClient> second = makeClient(foreign, node);
    const QString refused = second->waitFor(QStringLiteral("state 0 "));
    QVERIFY2(refused.startsWith(QStringLiteral("state 0 %1 ").arg(EBUSY)), qPrintable(refused));
    QVERIFY2(refused.contains(QStringLiteral("порт занят другой программой (%1): "
                                             "tst_modbus_port_claim, PID %2")
                                  .arg(node)
                                  .arg(QCoreApplication::applicationPid())),
             qPrintable(refused));
    QVERIFY(!refused.contains(QStringLiteral("нет доступа")));
    QVERIFY(second->waitFor(QStringLiteral("state 0 %1 ").arg(EBUSY)).size() > 0); // retried

    // The first line went on as if nothing had happened.
    const int good = firstPoller->good();
    QTRY_VERIFY_WITH_TIMEOUT(firstPoller->good() > good + 10, 10000);
    QCOMPARE(firstPoller->failed(), 0);
    QCOMPARE(first.linkStatistics()->health().failures(), std::uint64_t(0));

    firstPoller.reset(); // lets the port go
    QCOMPARE(second->waitFor(QStringLiteral("state 1 ")), QStringLiteral("state 1 0"));
    QCOMPARE(second->waitFor(QStringLiteral("good")), QStringLiteral("good"));
}

// A port whose group the user is not in: the message names the node's own group and what to do,
// the client tries again, and goes on by itself once the permission comes.
void TestPortClaim::noAccessNamesGroupUntilGranted()
{
    // As root, the client runs as another user; as a user, the port's owner bits shut its own
    // owner out, and only its group's may let anyone in.
    const bool foreign = geteuid() == 0;
    if (foreign && !ForeignClient::unavailable().isEmpty())
        QSKIP(qPrintable(ForeignClient::unavailable()));
    Simulator sim;
    QVERIFY2(sim.startPty({"--static"}), qPrintable(sim.errorString()));
    const QString node = portDevice(sim.serialPort());
    QVERIFY(setMode(node, foreign ? 0660 : 0060));
    const NodeAccess access = nodeAccess(node);
    QVERIFY(!access.group.isEmpty());

    const std::unique_ptr<LineClient> client = makeClient(foreign, node);
    const QString refused = client->waitFor(QStringLiteral("state 0 "));
    QCOMPARE(refused, QStringLiteral("state 0 %1 нет доступа к %2: порт принадлежит группе %3 — "
                                     "выполните sudo usermod -aG %3 $USER и войдите заново")
                          .arg(EACCES)
                          .arg(node, access.group));
    QCOMPARE(client->waitFor(QStringLiteral("state ")), refused); // retried, the same words

    QVERIFY(setMode(node, foreign ? 0666 : 0660));
    QCOMPARE(client->waitFor(QStringLiteral("state 1 ")), QStringLiteral("state 1 0"));
    QCOMPARE(client->waitFor(QStringLiteral("good")), QStringLiteral("good"));
}

// Low latency is asked for, not required: a pseudo-terminal has no such mode, and the line works
// without a word in the status; the link-health tool tip tells.
void TestPortClaim::lowLatencyIsBestEffort_data()
{
    QTest::addColumn<bool>("asked");
    QTest::addColumn<ModeState>("expected");
    QTest::addColumn<QString>("line");
    QTest::newRow("asked, refused by the pty")
        << true << ModeState::Refused << "Низкая задержка USB: порт её не поддерживает";
    QTest::newRow("not asked") << false << ModeState::NotAsked
                               << "Низкая задержка USB: выключена в настройках (low_latency)";
}

void TestPortClaim::lowLatencyIsBestEffort()
{
    QFETCH(bool, asked);
    QFETCH(ModeState, expected);
    QFETCH(QString, line);
    Simulator sim;
    QVERIFY2(sim.startPty({"--static"}), qPrintable(sim.errorString()));
    RegisterPoller poller;
    AsyncModbus &client = poller.client();
    QSignalSpy states(&client, &AsyncModbus::stateUpdate);
    QSignalSpy notices(&client, &AsyncModbus::notice);
    Settings s = rtuSettings(sim.serialPort());
    s.lowLatency = asked;
    client.createConnection(s);
    QTRY_VERIFY_WITH_TIMEOUT(poller.good() > 3, 10000);
    QCOMPARE(poller.failed(), 0);
    for (const QList<QVariant> &state : states)
        QCOMPARE(state.at(0).value<State>().error.errnum, 0);
    QCOMPARE(notices.count(), 0);
    const LineModes modes = client.linkStatistics()->health().lineModes;
    QVERIFY(modes.serial);
    QCOMPARE(modes.lowLatency, expected);
    QVERIFY(LinkStatistics::lineModeTexts(modes).contains(line));
}

// RS-485 mode on a port that has none: the line works, and the user is told once per connection
// asked for, not at every reconnect.
void TestPortClaim::refusedRs485IsToldOnce()
{
    Simulator sim;
    QVERIFY2(sim.startPty({"--static"}), qPrintable(sim.errorString()));
    RegisterPoller poller;
    AsyncModbus &client = poller.client();
    QSignalSpy notices(&client, &AsyncModbus::notice);
    QSignalSpy states(&client, &AsyncModbus::stateUpdate);
    Settings s = rtuSettings(sim.serialPort());
    s.rs485Mode = true;
    client.createConnection(s);
    QTRY_VERIFY_WITH_TIMEOUT(poller.good() > 3, 10000);
    QCOMPARE(notices.count(), 1);
    QCOMPARE(notices.at(0).at(0).toString(), rs485RefusedText(sim.serialPort()));
    const LineModes modes = client.linkStatistics()->health().lineModes;
    QCOMPARE(modes.rs485, ModeState::Refused);
    QCOMPARE(modes.rs485Errnum, ENOTTY);
    for (const QList<QVariant> &state : states)
        QVERIFY(state.at(0).value<State>().status != Status::NoConnection);

    // The line is lost and comes back: the client's own reconnect says nothing again.
    const auto connections = [&states] {
        int n = 0;
        for (const QList<QVariant> &state : states)
            n += state.at(0).value<State>().status == Status::Connected;
        return n;
    };
    QVERIFY2(sim.startPty({"--static"}), qPrintable(sim.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(connections() == 2, 20000);
    const int good = poller.good();
    QTRY_VERIFY_WITH_TIMEOUT(poller.good() > good, 10000);
    QCOMPARE(notices.count(), 1);

    // Asked for again: told again.
    client.createConnection(s);
    QTRY_COMPARE_WITH_TIMEOUT(notices.count(), 2, 10000);
}

// The settings hold a stable name: when the adapter comes back as another node, the link
// follows it, and the client finds it by itself.
void TestPortClaim::stableNameFindsAdapterUnderNewName()
{
    Simulator sim;
    QVERIFY2(sim.startPty({"--static"}), qPrintable(sim.errorString()));
    QTemporaryDir byId;
    const QString stable = byId.filePath(QStringLiteral("usb-FTDI_FT232R_USB_UART_A50285BI-if00"));
    const QString before = portDevice(sim.serialPort());
    QVERIFY(QFile::link(before, stable));
    RegisterPoller poller;
    AsyncModbus &client = poller.client();
    client.createConnection(rtuSettings(stable));
    QTRY_VERIFY_WITH_TIMEOUT(poller.good() > 0, 10000);

    // Unplugged and plugged in again: another node, and udev moves the name to it.
    Simulator again;
    QVERIFY2(again.startPty({"--static"}), qPrintable(again.errorString()));
    sim.stop();
    const QString after = portDevice(again.serialPort());
    QVERIFY(after != before);
    QVERIFY(QFile::remove(stable));
    QVERIFY(QFile::link(after, stable));
    const int good = poller.good();
    QTRY_VERIFY_WITH_TIMEOUT(poller.good() > good + 3, 20000);
    QCOMPARE(QString::fromStdString(client.settings().serialPort), stable);
}

QTEST_GUILESS_MAIN(TestPortClaim)
#include "tst_port_claim.moc"
