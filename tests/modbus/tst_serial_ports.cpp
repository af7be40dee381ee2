/*
 * Checks how a serial port setting is matched to a device node, with a pseudo-terminal standing in
 * for the adapter's node and a temporary directory holding links and plain files. QtTest calls
 * init before every row, so a test can create the same link name again without meeting the one of
 * the row before. The data functions run before init has made the row's directory and pty, so
 * their rows carry placeholders in angle brackets. The test bodies put the actual paths in once
 * the link exists.
 */
#include "common/pty.h"
#include "modbus/serial_ports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

class TestSerialPorts : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void stableNamesFollowLinksToNodes();
    void portDevice_data();
    void portDevice();
    void nodeAccess_data();
    void nodeAccess();
    void portChoice_data();
    void portChoice();
    void namesPort_data();
    void namesPort();

private:
    // Replacing the pointer deletes the previous directory together with the links in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Pty> m_pty;
};

void TestSerialPorts::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_pty = std::make_unique<Pty>();
    // A failed check here makes QtTest skip the test function for this row, so the bodies can use
    // both members without checking them again.
    QVERIFY(m_dir->isValid());
    QVERIFY(!m_pty->slave.isEmpty());
}

// Only links that lead to a node count: a dangling link (an adapter unplugged while udev has
// not yet removed its name) and a plain file are no ports.
void TestSerialPorts::stableNamesFollowLinksToNodes()
{
    const QString byId = m_dir->filePath(QStringLiteral("by-id"));
    QVERIFY(QDir().mkpath(byId));
    const QString adapter = byId + QStringLiteral("/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    QVERIFY(QFile::link(m_pty->slave, adapter));
    // Creating a symbolic link does not look at its target, so this succeeds although the target
    // is absent.
    QVERIFY(QFile::link(QStringLiteral("/nonexistent/ttyUSB9"), byId + QStringLiteral("/gone")));
    QFile plain(byId + QStringLiteral("/plain"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();

    // The directory now holds three entries, of which one leads to a node. The pair keeps the link
    // as its first part, unresolved, and the node as its second.
    const auto names = modbus::stableNames(byId);
    QCOMPARE(names.size(), std::size_t(1));
    QCOMPARE(names[0].first, adapter);
    QCOMPARE(names[0].second, m_pty->slave);
    // A directory that does not exist gives an empty list, the same as one without ports.
    QVERIFY(modbus::stableNames(m_dir->filePath(QStringLiteral("absent"))).empty());
}

void TestSerialPorts::portDevice_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("expected"); // "<pty>" stands for the pty's slave
    QTest::newRow("stable name") << QStringLiteral("<link>") << QStringLiteral("<pty>");
    QTest::newRow("node itself") << QStringLiteral("<pty>") << QStringLiteral("<pty>");
    // A bare name is looked up under /dev; null is a node that can be counted on to exist there.
    QTest::newRow("short name") << QStringLiteral("null") << QStringLiteral("/dev/null");
    // A path that leads nowhere comes back unchanged, so the caller still has the name that was
    // set.
    QTest::newRow("absent") << QStringLiteral("/dev/ttyUSB-absent")
                            << QStringLiteral("/dev/ttyUSB-absent");
    QTest::newRow("empty") << QString() << QString();
}

void TestSerialPorts::portDevice()
{
    QFETCH(QString, setting);
    QFETCH(QString, expected);
    const QString link = m_dir->filePath(QStringLiteral("usb-adapter"));
    QVERIFY(QFile::link(m_pty->slave, link));
    setting.replace(QStringLiteral("<link>"), link).replace(QStringLiteral("<pty>"), m_pty->slave);
    expected.replace(QStringLiteral("<pty>"), m_pty->slave);
    QCOMPARE(modbus::portDevice(setting), expected);
}

void TestSerialPorts::nodeAccess_data()
{
    // Written in octal, as for chmod: 0640 lets the group read but not write, which is not enough
    // to use a port.
    QTest::addColumn<int>("mode"); // -1: no such file
    QTest::addColumn<bool>("groupMayUse");
    QTest::newRow("group reads and writes") << 0660 << true;
    QTest::newRow("group reads only") << 0640 << false;
    QTest::newRow("owner alone") << 0600 << false;
    QTest::newRow("absent") << -1 << false;
}

void TestSerialPorts::nodeAccess()
{
    QFETCH(int, mode);
    QFETCH(bool, groupMayUse);
    const QString path = m_dir->filePath(QStringLiteral("node"));
    if (mode >= 0) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The mode given when a file is created is cut by the umask; chmod sets exactly the bits
        // of the row.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
    }
    const modbus::NodeAccess access = modbus::nodeAccess(path);
    QCOMPARE(access.exists, mode >= 0);
    QCOMPARE(access.groupMayUse(), groupMayUse);
    if (mode < 0)
        return;
    // Only the permission bits are expected: for 0640 the raw mode of a regular file would be
    // 0100640, with the file type in it.
    QCOMPARE(int(access.mode), mode);
    // Named as the system names them: the file is ours, in our group.
    QCOMPARE(access.owner, QString::fromLocal8Bit(getpwuid(geteuid())->pw_name));
    QCOMPARE(access.group, QString::fromLocal8Bit(getgrgid(getegid())->gr_name));
}

// The list shows the stable name beside the node and stores it, so that the setting still finds
// the adapter when it comes back as another node.
void TestSerialPorts::portChoice_data()
{
    QTest::addColumn<QString>("stableName");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("setting");
    // The same string has to appear at the end of the text and as the whole setting.
    const QString stable =
        QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A5-if00-port0");
    QTest::newRow("adapter with a stable name")
        << stable << "USB-RS485 (FTDI)"
        << QStringLiteral("/dev/ttyUSB0 — USB-RS485 (FTDI) — %1").arg(stable) << stable;
    // Empty parts leave no separator behind, and without a stable name the node itself becomes the
    // setting.
    QTest::newRow("built-in port") << ""
                                   << ""
                                   << "/dev/ttyUSB0"
                                   << "/dev/ttyUSB0";
    QTest::newRow("no description")
        << stable << "" << QStringLiteral("/dev/ttyUSB0 — %1").arg(stable) << stable;
}

void TestSerialPorts::portChoice()
{
    QFETCH(QString, stableName);
    QFETCH(QString, description);
    QFETCH(QString, text);
    QFETCH(QString, setting);
    const modbus::PortChoice choice = modbus::portChoice(
        {QStringLiteral("/dev/ttyUSB0"), stableName, description, QStringLiteral("ttyUSB0")});
    QCOMPARE(choice.text, text);
    QCOMPARE(choice.setting, setting);
}

void TestSerialPorts::namesPort_data()
{
    QTest::addColumn<QString>("setting"); // "<link>" another link to the pty, "<pty>" its node
    QTest::addColumn<bool>("names");
    QTest::newRow("node") << "<pty>" << true;
    QTest::newRow("short name") << "<short>" << true;
    // The test creates no link of this name; it matches because the port built there has it as its
    // stable name.
    QTest::newRow("stable name") << "/dev/serial/by-id/usb-adapter" << true;
    // This path is none of the port's own names, so it matches only if the link is followed to the
    // node.
    QTest::newRow("another link to the node") << "<link>" << true;
    QTest::newRow("another port") << "/dev/ttyS0" << false;
    QTest::newRow("empty") << "" << false;
}

void TestSerialPorts::namesPort()
{
    QFETCH(QString, setting);
    QFETCH(bool, names);
    const QString link = m_dir->filePath(QStringLiteral("usb-adapter"));
    QVERIFY(QFile::link(m_pty->slave, link));
    // For a slave at /dev/pts/3 this is 3, and /dev/3 would not lead back to it, so the match has
    // to come from the port's own short name.
    const QString shortName = QFileInfo(m_pty->slave).fileName();
    const modbus::SerialPort port{m_pty->slave, QStringLiteral("/dev/serial/by-id/usb-adapter"),
                                  QString(), shortName};
    setting.replace(QStringLiteral("<link>"), link)
        .replace(QStringLiteral("<pty>"), m_pty->slave)
        .replace(QStringLiteral("<short>"), shortName);
    QCOMPARE(modbus::namesPort(setting, port), names);
}

QTEST_APPLESS_MAIN(TestSerialPorts)
#include "tst_serial_ports.moc"
