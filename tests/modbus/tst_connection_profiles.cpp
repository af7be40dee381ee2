/*
 * Checks that connection profiles and the list of recent connections survive a trip through the
 * settings store. Tests write with save() or noteUsed() and read back with load(), find() or
 * recent(); some also open QSettings directly, to look at the stored groups or to damage one key
 * between the two steps. QtTest calls init() and cleanup() around each test function and each data
 * row, so every run gets its own IsolatedSettings object.
 */
#include "common/isolated_settings.h"
#include "modbus/async_modbus.h"
#include "modbus/connection_profiles.h"

#include <QFile>
#include <QSettings>
#include <QtTest>

#include <memory>

using modbus::ConnectionProfile;
using modbus::ConnectionProfiles;
using modbus::LinkSettings;

namespace {

// Starts from the library defaults, so a test names only the fields it cares about. The slave
// number is narrowed to eight bits: 255 still fits, 256 would become 0.
LinkSettings tcp(const std::string &host, int port, int slave)
{
    LinkSettings link;
    link.link = modbus::AsyncModbus::defaultSettings();
    link.link.connectionType = modbus::ConnectionType::Tcp;
    link.link.tcpAddress = host;
    link.link.tcpPort = port;
    link.slaveId = std::uint8_t(slave);
    return link;
}

LinkSettings rtu(const std::string &port, int baud, char parity, int stopBits, int slave)
{
    LinkSettings link;
    link.link = modbus::AsyncModbus::defaultSettings();
    link.link.connectionType = modbus::ConnectionType::Rtu;
    link.link.serialPort = port;
    link.link.baud = baud;
    link.link.parity = parity;
    link.link.stopBits = std::uint8_t(stopBits);
    link.slaveId = std::uint8_t(slave);
    return link;
}

// Keeps the order of the profiles, so comparing two such lists checks count and order as well as
// the names.
QStringList names(const std::vector<ConnectionProfile> &profiles)
{
    QStringList out;
    for (const ConnectionProfile &p : profiles)
        out << p.name;
    return out;
}

} // namespace

class TestConnectionProfiles : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_settings = std::make_unique<IsolatedSettings>(); }
    void cleanup() { m_settings.reset(); }

    void roundTripThroughTheSettingsFile();
    void unreadableProfileIsSkipped_data();
    void unreadableProfileIsSkipped();
    void findSaysWhyNot();
    void recentKeepsTheLastEight();

private:
    // Lives from init() to cleanup(), so it has to exist before a test touches QSettings or
    // ConnectionProfiles.
    std::unique_ptr<IsolatedSettings> m_settings;
};

void TestConnectionProfiles::roundTripThroughTheSettingsFile()
{
    LinkSettings odd = rtu("/dev/serial/by-id/usb-FTDI_RS485-if00-port0", 9600, 'O', 2, 17);
    modbus::setResponseTimeoutMs(odd.link, 700);
    odd.link.attempts = 5;
    const std::vector<ConnectionProfile> saved{
        {QStringLiteral("Подстанция 7, ячейка 3"), odd, QStringLiteral("за щитом, кабель синий")},
        {QStringLiteral("Шлюз"), tcp("10.0.0.7", 5020, 255), QString()},
    };
    QVERIFY(ConnectionProfiles::save(saved));
    // Looks at the stored groups themselves, which load() would not reveal.
    QSettings file;
    QVERIFY(file.childGroups().contains(QStringLiteral("profiles")));
    QVERIFY(!file.childGroups().contains(QStringLiteral("communication"))); // left alone

    const ConnectionProfiles::Loaded loaded = ConnectionProfiles::load();
    QVERIFY(loaded.warnings.isEmpty());
    // Must come before the indexing below: a failed QCOMPARE leaves the test, so a list that came
    // back short is never read past its end.
    QCOMPARE(names(loaded.profiles), names(saved));
    const ConnectionProfile &first = loaded.profiles[0];
    QCOMPARE(first.note, saved[0].note);
    QVERIFY(modbus::sameConnection(first.link, odd));
    // Timeout and attempts are compared on their own, so the test does not rely on
    // sameConnection() covering them.
    QCOMPARE(modbus::responseTimeoutMs(first.link.link), 700);
    QCOMPARE(first.link.link.attempts, 5);
    QVERIFY(modbus::sameConnection(loaded.profiles[1].link, saved[1].link));
    QCOMPARE(modbus::linkText(loaded.profiles[1].link),
             QStringLiteral("TCP 10.0.0.7:5020, адрес 255"));

    // Saving fewer leaves none of the old behind.
    QVERIFY(ConnectionProfiles::save({saved[1]}));
    QCOMPARE(names(ConnectionProfiles::load().profiles), QStringList{QStringLiteral("Шлюз")});
}

void TestConnectionProfiles::unreadableProfileIsSkipped_data()
{
    QTest::addColumn<QString>("key"); // of the second of three profiles
    QTest::addColumn<QVariant>("value");
    // Used both as a regular expression and as a plain substring, so the text must hold no
    // characters special to a regular expression.
    QTest::addColumn<QString>("warning");
    QTest::newRow("no name") << "name" << QVariant("  ") << "нет имени";
    QTest::newRow("a name taken") << "name" << QVariant("Первый") << "это имя уже есть";
    QTest::newRow("unknown transport") << "connection_type" << QVariant(7) << "connection_type";
    QTest::newRow("no serial port") << "serial_port" << QVariant("") << "serial_port";
    QTest::newRow("parity X") << "parity" << QVariant("X") << "parity";
    QTest::newRow("rate no number") << "baud_rate" << QVariant("fast") << "baud_rate";
    QTest::newRow("slave 0") << "slave_id" << QVariant(0) << "slave_id";
    // The limit depends on the transport: 250 is refused here for a serial line, while the round
    // trip above loads slave 255 over TCP.
    QTest::newRow("slave reserved on a line") << "slave_id" << QVariant(250) << "slave_id";
    // An invalid QVariant tells the test to remove the key instead of writing a value.
    QTest::newRow("slave missing") << "slave_id" << QVariant() << "slave_id";
}

// Saves three good profiles, spoils one key of the second and expects the other two in their old
// order with one warning. It then saves the third alone and loads again: the same single warning
// shows that the spoiled entry is still stored.
void TestConnectionProfiles::unreadableProfileIsSkipped()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, warning);
    const LinkSettings line = rtu("/dev/ttyUSB0", 115200, 'E', 1, 1);
    QVERIFY(ConnectionProfiles::save({{QStringLiteral("Первый"), line, QString()},
                                      {QStringLiteral("Второй"), line, QString()},
                                      {QStringLiteral("Третий"), line, QString()}}));
    {
        // The block ends the life of this object before load() runs, and its destructor writes out
        // pending changes.
        QSettings file;
        // Stored profiles are numbered from 1, so 2 is the second one.
        const QString at = QStringLiteral("profiles/2/") + key;
        if (value.isValid())
            file.setValue(at, value);
        else
            file.remove(at);
    }
    // Has to precede the call that logs. It swallows one matching message, and the test fails if
    // none arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    const ConnectionProfiles::Loaded loaded = ConnectionProfiles::load();
    QCOMPARE(names(loaded.profiles),
             (QStringList{QStringLiteral("Первый"), QStringLiteral("Третий")}));
    QCOMPARE(loaded.warnings.size(), 1);
    QVERIFY2(loaded.warnings[0].contains(warning), qPrintable(loaded.warnings[0]));

    // Saving what was read keeps the broken one, for the user to mend (a second "Первый" is one
    // no more once the first has gone).
    if (value == QVariant("Первый"))
        return;
    // One expectation for save() and another below for load(): both come across the spoiled entry
    // and warn about it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    QVERIFY(ConnectionProfiles::save({loaded.profiles[1]}));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    const ConnectionProfiles::Loaded again = ConnectionProfiles::load();
    QCOMPARE(names(again.profiles), QStringList{QStringLiteral("Третий")});
    QCOMPARE(again.warnings.size(), 1);
}

// Three outcomes of find(): a readable profile, one that is stored but unreadable, and a name that
// is not there. The last two must give different reasons.
void TestConnectionProfiles::findSaysWhyNot()
{
    LinkSettings broken = tcp("host", 502, 1);
    QVERIFY(ConnectionProfiles::save({{QStringLiteral("Шлюз"), tcp("10.0.0.7", 502, 1), QString()},
                                      {QStringLiteral("Сломанный"), broken, QString()}}));
    // The profile was valid when saved; only now does its port stop being a number. Leading digits
    // are not enough: "502a" must not be read as 502.
    QSettings().setValue(QStringLiteral("profiles/2/tcp_port"), QStringLiteral("502a"));
    QString problem;
    QVERIFY(ConnectionProfiles::find(QStringLiteral("Шлюз"), &problem));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("tcp_port"));
    QVERIFY(!ConnectionProfiles::find(QStringLiteral("Сломанный"), &problem));
    QVERIFY2(problem.contains(QStringLiteral("tcp_port")), qPrintable(problem));
    // The warning about the spoiled profile is expected even though another name is asked for, yet
    // the reason returned speaks of the missing name.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("tcp_port"));
    QVERIFY(!ConnectionProfiles::find(QStringLiteral("Нет такого"), &problem));
    QCOMPARE(problem, QStringLiteral("профиля «Нет такого» нет"));
}

void TestConnectionProfiles::recentKeepsTheLastEight()
{
    // The links differ only in the slave number, which is enough to make them separate entries.
    for (int slave = 1; slave <= 10; ++slave)
        QVERIFY(ConnectionProfiles::noteUsed(tcp("10.0.0.7", 502, slave)));
    QVERIFY(ConnectionProfiles::noteUsed(tcp("10.0.0.7", 502, 5))); // used again: first, once
    const std::vector<LinkSettings> recent = ConnectionProfiles::recent();
    QList<int> slaves;
    for (const LinkSettings &link : recent)
        slaves << link.slaveId;
    // Newest first. Ten uses leave 10 down to 3, since 1 and 2 fall off the end; using 5 again
    // moves it to the front without pushing out 3.
    QCOMPARE(slaves, (QList<int>{5, 10, 9, 8, 7, 6, 4, 3}));
}

QTEST_GUILESS_MAIN(TestConnectionProfiles)
#include "tst_connection_profiles.moc"
