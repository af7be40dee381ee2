/*
 * Builds diagnostics bundles from a prepared temporary folder and checks which texts, files and
 * table rows end up in them. The folder gets a settings file, a stable-name link to a
 * pseudo-terminal and two backups of different age, and has to be ready before the first bundle is
 * made. Two variants are packed, one with captured traffic and one without, and each zip stays in
 * that folder for the later checks. The expected texts in the data rows mirror the values put into
 * the input, so a change to one side needs the same change on the other.
 */
#include "app/version.h"
#include "common/pty.h"
#include "common/unzip.h"
#include "support/bundle.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The calibration backups hold the device's parameters: the bundle names the newest one only.
const QByteArray BACKUP_CONTENT = "\"raw\": \"E803\", \"only-in-the-backup\"";

// Returns false when opening, writing in full or setting the time fails. An invalid modified, the
// default, leaves the file with the time the system gave it.
bool writeFile(const QString &path, const QByteArray &content, const QDateTime &modified = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    if (modified.isValid() && !file.setFileTime(modified, QFileDevice::FileModificationTime))
        return false;
    return true;
}

} // namespace

// QtTest runs the private slots in the order declared, initTestCase before the rest, and calls a
// test once for each row of the function with its name plus _data.
class TestBundle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void holds_data();
    void holds();
    void filesInOneFolder();
    void lastRows_data();
    void lastRows();

private:
    // The bundle of a window that captured traffic, or of rvt52-cli, which connects nowhere.
    support::BundleInput input(bool captured) const;
    QString archive(bool captured) const;

    // Holds the inputs and the finished zips alike, and is removed along with the test object.
    QTemporaryDir m_dir;
    // Kept open for the whole run: its slave path is both the link's target and the text expected
    // in serial-ports.txt.
    Pty m_pty;
};

// A failed check here makes QtTest skip the remaining tests, so they can rely on the folder being
// complete.
void TestBundle::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(!m_pty.slave.isEmpty());
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("by-id"))));
    QVERIFY(
        QFile::link(m_pty.slave, m_dir.filePath(QStringLiteral("by-id/usb-FTDI_RS485_A50285BI"))));
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("RVT52.ini")),
                      "[communication]\nconnection_type=1\ntcp_address=192.168.7.77\n"));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("backups"))));
    // Both files are written within moments of each other, so their times are set apart by hand,
    // an hour and a minute back. By name the older one sorts last, so taking the last name would
    // pick the wrong backup.
    const QDateTime now = QDateTime::currentDateTime();
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("backups/calibration-52-slave1-older.json")),
                      BACKUP_CONTENT, now.addSecs(-3600)));
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("backups/calibration-52-slave1-newest.json")),
                      BACKUP_CONTENT, now.addSecs(-60)));
}

// The fixed time makes the folder name predictable: 2026-05-06 07:08:09 becomes 20260506-070809.
// Without capture the function returns early, leaving state, health and traffic at their defaults.
support::BundleInput TestBundle::input(bool captured) const
{
    support::BundleInput in;
    in.now = QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9));
    in.settingsFile = m_dir.filePath(QStringLiteral("RVT52.ini"));
    in.backupFolder = m_dir.filePath(QStringLiteral("backups"));
    in.byIdDir = m_dir.filePath(QStringLiteral("by-id"));
    in.serialPort = m_dir.filePath(QStringLiteral("by-id/usb-FTDI_RS485_A50285BI"));
    in.connection = QStringLiteral("RTU ") + in.serialPort;
    in.logLines = {QStringLiteral("2026-05-06T07:08:00.000 info default: Installed locale ru_RU")};
    if (!captured)
        return in;
    in.state = QStringLiteral("соединение установлено");
    modbus::LinkHealth health;
    health.counts[std::size_t(modbus::ExchangeClass::Good)] = 12;
    health.counts[std::size_t(modbus::ExchangeClass::Timeout)] = 3;
    health.lastError = 110;
    health.lineModes.serial = true;
    health.lineModes.lowLatency = modbus::ModeState::Refused;
    health.lineModes.rs485 = modbus::ModeState::Refused;
    // Comes back in the expected text as the number in brackets, "RS-485 mode refused (25)".
    health.lineModes.rs485Errnum = 25;
    in.health = health;
    // Rows 0 to 2099 are 100 more than the 2000 the bundle is expected to keep, so rows 100 to
    // 2099 stay and row 99 is the newest one dropped.
    QByteArray traffic = "time\tfunction\trequest\n";
    for (int row = 0; row < 2100; ++row)
        traffic += QByteArray("07:08:09\t23\trow ") + QByteArray::number(row) + '\n';
    in.traffic = traffic;
    return in;
}

// Packs each variant on first use and hands out the same file afterwards, so the many data rows
// don't each build a zip.
QString TestBundle::archive(bool captured) const
{
    const QString path =
        m_dir.filePath(captured ? QStringLiteral("captured.zip") : QStringLiteral("cli.zip"));
    if (!QFileInfo::exists(path))
        writeFile(path, support::Bundle::archive(input(captured)));
    return path;
}

void TestBundle::holds_data()
{
    QTest::addColumn<bool>("captured");
    QTest::addColumn<QString>("file"); // "*": any file of the bundle
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("inside");
    const QString version = QString::fromLatin1(app::VERSION);
    const QString pty = m_pty.slave;
    for (const bool captured : {true, false}) {
        const char *run = captured ? "window: " : "cli: ";
        // The prefix keeps the row names of the two passes apart.
        const auto row = [run](const char *name) { return QByteArray(run) + name; };
        QTest::newRow(row("program version")) << captured << "versions.txt"
                                              << "program: RVT52 " + version << true;
        // Only the label is looked for, as the commit differs from build to build.
        QTest::newRow(row("commit")) << captured << "versions.txt"
                                     << "commit: " << true;
        QTest::newRow(row("Qt version"))
            << captured << "versions.txt" << QStringLiteral("Qt: ") + qVersion() << true;
        // Matches any version text that starts with 3, so a minor update of the library does not
        // break the row.
        QTest::newRow(row("libmodbus version"))
            << captured << "versions.txt" << QStringLiteral("libmodbus: %1").arg(3) << true;
        QTest::newRow(row("operating system")) << captured << "versions.txt"
                                               << "OS: " + QSysInfo::prettyProductName() << true;
        QTest::newRow(row("settings file whole, address kept"))
            << captured << "settings.ini"
            << "tcp_address=192.168.7.77" << true;
        QTest::newRow(row("log line")) << captured << "log.txt"
                                       << "info default: Installed locale ru_RU" << true;
        QTest::newRow(row("port's stable name")) << captured << "serial-ports.txt"
                                                 << "usb-FTDI_RS485_A50285BI -> " + pty << true;
        QTest::newRow(row("configured port's node, owner and group"))
            << captured << "serial-ports.txt"
            << "usb-FTDI_RS485_A50285BI -> " + pty + ", " << true;
        QTest::newRow(row("newest backup's name")) << captured << "calibration-backup.txt"
                                                   << "calibration-52-slave1-newest.json" << true;
        // Searched in every file of the bundle, since a text that must be absent could turn up
        // anywhere.
        QTest::newRow(row("older backup's name")) << captured << "*"
                                                  << "calibration-52-slave1-older.json" << false;
        QTest::newRow(row("a backup's content"))
            << captured << "*" << QString::fromUtf8(BACKUP_CONTENT) << false;
    }
    QTest::newRow("window: link statistics") << true << "link.txt"
                                             << "good exchanges: 12" << true;
    QTest::newRow("window: last error") << true << "link.txt"
                                        << "last error: " << true;
    QTest::newRow("window: serial port's modes")
        << true << "link.txt"
        << "serial port: low latency refused, RS-485 mode refused (25)" << true;
    QTest::newRow("window: connection state") << true << "link.txt"
                                              << "state: соединение установлено" << true;
    QTest::newRow("window: newest exchange") << true << "traffic.tsv"
                                             << "\trow 2099\n"
                                             << true;
    QTest::newRow("window: 2000th newest exchange") << true << "traffic.tsv"
                                                    << "\trow 100\n"
                                                    << true;
    // The closing newline matters: "row 99" alone would also match the kept rows 990 to 999.
    QTest::newRow("window: older exchanges") << true << "traffic.tsv"
                                             << "\trow 99\n"
                                             << false;
    QTest::newRow("window: traffic header") << true << "traffic.tsv"
                                            << "time\tfunction\trequest\n"
                                            << true;
    QTest::newRow("cli: no statistics without a connection") << false << "link.txt"
                                                             << "link statistics: none" << true;
    QTest::newRow("cli: traffic not captured, said so") << false << "link.txt"
                                                        << "traffic: not captured" << true;
    QTest::newRow("cli: no exchanges") << false << "*"
                                       << "\trow " << false;
}

// Joins the content of the matching entries and searches it as UTF-8, which the Cyrillic state
// text needs. A named file that is absent leaves the content empty, so a row expecting text in it
// fails.
void TestBundle::holds()
{
    QFETCH(bool, captured);
    QFETCH(QString, file);
    QFETCH(QString, text);
    QFETCH(bool, inside);
    const QString path = archive(captured);
    QVERIFY(unzip::intact(path));
    const QString folder = QStringLiteral("rvt52-diagnostics-20260506-070809/");
    QByteArray content;
    for (const QString &name : unzip::names(path)) {
        if (file == QLatin1String("*") || name == folder + file)
            content += unzip::content(path, name).value_or(QByteArray());
    }
    QCOMPARE(content.contains(text.toUtf8()), inside);
}

// The lists are compared in order, so the sequence of entries in the zip is checked too. The
// variant without capture differs only by lacking traffic.tsv.
void TestBundle::filesInOneFolder()
{
    const QString folder = QStringLiteral("rvt52-diagnostics-20260506-070809/");
    QStringList window;
    for (const char *name : {"versions.txt", "settings.ini", "link.txt", "traffic.tsv", "log.txt",
                             "serial-ports.txt", "calibration-backup.txt"})
        window << folder + QLatin1String(name);
    QCOMPARE(unzip::names(archive(true)), window);
    QStringList cli = window;
    cli.removeAll(folder + QStringLiteral("traffic.tsv"));
    QCOMPARE(unzip::names(archive(false)), cli);
    QCOMPARE(support::Bundle::fileName(input(true).now),
             QStringLiteral("rvt52-diagnostics-20260506-070809.zip"));
}

// The header is kept in every case and does not count as a row: asking for 2 of the rows 1, 2, 3
// gives the header, 2 and 3.
void TestBundle::lastRows_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("fewer rows than asked")
        << QByteArray("h\n1\n2\n") << 5 << QByteArray("h\n1\n2\n");
    QTest::newRow("the newest kept") << QByteArray("h\n1\n2\n3\n") << 2 << QByteArray("h\n2\n3\n");
    // A final row without a newline counts as a full row and is returned without one.
    QTest::newRow("last row without its end")
        << QByteArray("h\n1\n2\n3") << 2 << QByteArray("h\n2\n3");
    QTest::newRow("none asked") << QByteArray("h\n1\n") << 0 << QByteArray("h\n");
    QTest::newRow("header alone") << QByteArray("h\n") << 3 << QByteArray("h\n");
}

void TestBundle::lastRows()
{
    QFETCH(QByteArray, table);
    QFETCH(int, count);
    QFETCH(QByteArray, expected);
    QCOMPARE(support::Bundle::lastRows(table, count), expected);
}

// Runs the tests without creating an application object. The moc output is included below because
// the Q_OBJECT class is defined in this source file, not in a header.
QTEST_APPLESS_MAIN(TestBundle)
#include "tst_bundle.moc"
