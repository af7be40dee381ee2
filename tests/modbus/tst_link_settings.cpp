#include "common/isolated_settings.h"
#include "common/modbus_settings.h"
#include "modbus/link_settings.h"

#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

#include <memory>

using modbus::LinkSettings;

namespace {
// The fields a settings file shows, for comparing two settings in one line.
QString describe(const LinkSettings &s)
{
    return QStringLiteral("%1 %2:%3 %4 %5%6%7%8 %9ms x%10 /%11ms slave %12")
        .arg(int(s.link.connectionType))
        .arg(QString::fromStdString(s.link.tcpAddress))
        .arg(s.link.tcpPort)
        .arg(QString::fromStdString(s.link.serialPort))
        .arg(s.link.baud)
        .arg(QLatin1Char(s.link.parity))
        .arg(s.link.dataBits)
        .arg(s.link.stopBits)
        .arg(modbus::responseTimeoutMs(s.link))
        .arg(s.link.attempts)
        .arg(s.link.pollPeriodMs)
        .arg(s.slaveId);
}

LinkSettings serialLink(std::uint8_t slaveId)
{
    LinkSettings s;
    s.link = rtuSettings(QStringLiteral("/dev/ttyRVT52"));
    s.link.baud = 9600;
    s.link.parity = 'O';
    s.link.attempts = 5;
    s.slaveId = slaveId;
    return s;
}
} // namespace

// The "communication" group has one owner: the link and the slave address are loaded and saved
// in one place, and saving one part leaves the other as it is.
class TestLinkSettings : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_settings = std::make_unique<IsolatedSettings>(); }
    void cleanup() { m_settings.reset(); }

    void nothingStoredGivesTheDefaults()
    {
        const LinkSettings loaded = LinkSettings::load();
        LinkSettings defaults;
        defaults.link = modbus::AsyncModbus::defaultSettings();
        QCOMPARE(describe(loaded), describe(defaults));
        QCOMPARE(int(loaded.slaveId), int(LinkSettings::DEFAULT_SLAVE_ID));
    }

    void savesRoundTrip_data()
    {
        QTest::addColumn<QString>("part"); // what is saved over the stored serial link, slave 3
        QTest::addColumn<int>("slaveId");
        QTest::addColumn<bool>("linkChanged");
        QTest::newRow("both") << "both" << 9 << true;
        QTest::newRow("the link alone keeps the slave address") << "link" << 3 << true;
        QTest::newRow("the slave address alone keeps the link") << "slave" << 9 << false;
    }
    void savesRoundTrip()
    {
        QFETCH(QString, part);
        QFETCH(int, slaveId);
        QFETCH(bool, linkChanged);
        QVERIFY(serialLink(3).save());
        LinkSettings changed;
        changed.link = tcpSettings(1502, QStringLiteral("10.0.0.7"));
        changed.slaveId = 9;
        if (part == QLatin1String("both"))
            QVERIFY(changed.save());
        else if (part == QLatin1String("link"))
            QVERIFY(LinkSettings::saveLink(changed.link));
        else
            QVERIFY(LinkSettings::saveSlaveId(changed.slaveId));

        LinkSettings expected = linkChanged ? changed : serialLink(3);
        expected.slaveId = std::uint8_t(slaveId);
        QCOMPARE(describe(LinkSettings::load()), describe(expected));
        // The client's and the device's own ways in read the same keys.
        QCOMPARE(describe(LinkSettings{modbus::AsyncModbus::loadSettings(), expected.slaveId}),
                 describe(expected));
    }

    // Any address a link can carry is taken, whatever the stored transport; one the stored
    // transport cannot use is refused when connecting, not replaced by an address of another
    // device.
    void storedSlaveAddress_data()
    {
        QTest::addColumn<int>("connectionType");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("expected");
        const int rtu = int(modbus::ConnectionType::Rtu);
        const int tcp = int(modbus::ConnectionType::Tcp);
        QTest::newRow("247 on RTU") << rtu << QVariant(247) << 247;
        QTest::newRow("250 on RTU, kept") << rtu << QVariant(250) << 250;
        QTest::newRow("255 on TCP") << tcp << QVariant(255) << 255;
        QTest::newRow("256 is no address") << tcp << QVariant(256) << 1;
        QTest::newRow("0 is the broadcast address") << rtu << QVariant(0) << 1;
        QTest::newRow("not a number") << tcp << QVariant(QStringLiteral("x")) << 1;
    }
    void storedSlaveAddress()
    {
        QFETCH(int, connectionType);
        QFETCH(QVariant, stored);
        QFETCH(int, expected);
        {
            QSettings settings;
            settings.setValue(QStringLiteral("communication/connection_type"), connectionType);
            settings.setValue(QStringLiteral("communication/slave_id"), stored);
        }
        const LinkSettings loaded = LinkSettings::load();
        QCOMPARE(int(loaded.link.connectionType), connectionType);
        QCOMPARE(int(loaded.slaveId), expected);
    }

    // A value no host name or port path can be long enough for is no setting: the default, and a
    // warning that names the key.
    void overlongTextsGiveTheDefault_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("kept");
        QTest::newRow("host of 253") << "tcp_address" << 253 << true;
        QTest::newRow("host of 254") << "tcp_address" << 254 << false;
        QTest::newRow("host of 5 MB") << "tcp_address" << 5 * 1000 * 1000 << false;
        QTest::newRow("port path of 4096") << "serial_port" << 4096 << true;
        QTest::newRow("port path of 100 kB") << "serial_port" << 100 * 1000 << false;
    }
    void overlongTextsGiveTheDefault()
    {
        QFETCH(QString, key);
        QFETCH(int, length);
        QFETCH(bool, kept);
        const QString value(length, QLatin1Char('a'));
        QSettings().setValue(QStringLiteral("communication/") + key, value);
        if (!kept)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("communication/%1 is %2 "
                                                                   "characters long")
                                                        .arg(key)
                                                        .arg(length)));
        const modbus::Settings loaded = LinkSettings::load().link;
        const modbus::Settings defaults = modbus::AsyncModbus::defaultSettings();
        const std::string text = key == "tcp_address" ? loaded.tcpAddress : loaded.serialPort;
        const std::string fallback =
            key == "tcp_address" ? defaults.tcpAddress : defaults.serialPort;
        QCOMPARE(QString::fromStdString(text), kept ? value : QString::fromStdString(fallback));
    }

private:
    std::unique_ptr<IsolatedSettings> m_settings;
};

QTEST_GUILESS_MAIN(TestLinkSettings)
#include "tst_link_settings.moc"
