#include "common/app_fixture.h"
#include "common/modbus_settings.h"
#include "common/simulator.h"
#include "device/core.h"
#include "device/main_data.h"
#include "modbus/async_modbus.h"
#include "modbus/indicator.h"
#include "modbus/port_indicator.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {
const QString GRAY = QStringLiteral("#e5e5e5");
const QString RED = QStringLiteral("#f03621");
const QString GREEN = QStringLiteral("#00b206");

// The colour a label or button template was filled with: the first stop of its gradient.
QString shownColor(const QWidget &widget)
{
    const QString sheet = widget.styleSheet();
    const int at = sheet.indexOf(QLatin1String("stop:0 "));
    return at < 0 ? QString() : sheet.mid(at + 7, 7);
}

// The port button's look-up through the system's port list, counted.
int g_portListReads = 0;
QString countedPortName(const QString &location)
{
    ++g_portListReads;
    return modbus::portName(location);
}

modbus::State stateWith(modbus::Status status)
{
    modbus::State state;
    state.status = status;
    return state;
}
} // namespace

class TestIndicators : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_fixture = std::make_unique<AppFixture>();
        m_fixture->startWithSourceTexts();
        m_lamp = std::make_unique<modbus::Indicator>(*m_fixture->client());
        m_port = std::make_unique<modbus::PortIndicator>(*m_fixture->client());
    }
    void cleanup()
    {
        m_port.reset();
        m_lamp.reset();
        m_fixture.reset();
    }

    void beforeAnyState()
    {
        QCOMPARE(m_lamp->text(), QStringLiteral("Modbus"));
        QCOMPARE(m_lamp->status(), 0);
        QCOMPARE(shownColor(*m_lamp), GRAY);
        QCOMPARE(m_port->text(), QStringLiteral("Порт"));
        QCOMPARE(m_port->status(), 0);
        QCOMPARE(shownColor(*m_port), RED);
    }

    // Each row feeds the client's states in order and looks at the colours after the last.
    void colorsFollowStatus_data()
    {
        QTest::addColumn<std::vector<int>>("statuses");
        QTest::addColumn<QString>("lamp");
        QTest::addColumn<QString>("button");
        QTest::newRow("connected") << std::vector<int>{1} << GRAY << GREEN;
        QTest::newRow("transaction ok") << std::vector<int>{1, 3} << GREEN << GREEN;
        QTest::newRow("transaction error") << std::vector<int>{1, 3, 2} << RED << GREEN;
        QTest::newRow("ok after error") << std::vector<int>{1, 2, 3} << GREEN << GREEN;
        QTest::newRow("connection lost") << std::vector<int>{1, 3, 0} << GRAY << RED;
        QTest::newRow("reconnected") << std::vector<int>{1, 2, 0, 1} << GRAY << GREEN;
        QTest::newRow("unknown status keeps ok") << std::vector<int>{1, 3, 4} << GREEN << GREEN;
        QTest::newRow("unknown status keeps red") << std::vector<int>{1, 2, 0, -1} << GRAY << RED;
        QTest::newRow("unknown status keeps error") << std::vector<int>{1, 2, 99} << RED << GREEN;
    }
    void colorsFollowStatus()
    {
        QFETCH(std::vector<int>, statuses);
        QFETCH(QString, lamp);
        QFETCH(QString, button);
        modbus::AsyncModbus *client = m_fixture->client();
        for (int status : statuses)
            emit client->stateUpdate(stateWith(static_cast<modbus::Status>(status)), std::nullopt);
        QCOMPARE(shownColor(*m_lamp), lamp);
        QCOMPARE(shownColor(*m_port), button);
        QCOMPARE(m_lamp->text(), QStringLiteral("Modbus"));
    }

    void sameStatusLeavesStyleAlone()
    {
        modbus::AsyncModbus *client = m_fixture->client();
        emit client->stateUpdate(stateWith(modbus::Status::TransactionOk), std::nullopt);
        const QString lampSheet = m_lamp->styleSheet();
        const QString portSheet = m_port->styleSheet();
        QSignalSpy lampChanges(m_lamp.get(), &modbus::Indicator::statusChanged);
        QSignalSpy portChanges(m_port.get(), &modbus::PortIndicator::statusChanged);
        for (int i = 0; i < 1000; ++i)
            emit client->stateUpdate(stateWith(modbus::Status::TransactionOk), quint8(1));
        QCOMPARE(lampChanges.count(), 0);
        QCOMPARE(portChanges.count(), 0);
        QCOMPARE(m_lamp->styleSheet(), lampSheet);
        QCOMPARE(m_port->styleSheet(), portSheet);
    }

    // The whole road over TCP: connected, answering, then gone.
    void tcpConnection()
    {
        Simulator sim;
        QVERIFY2(sim.startTcp(), qPrintable(sim.errorString()));
        m_fixture->client()->createConnection(tcpSettings(sim.port()));

        const QString text = QStringLiteral("TCP 127.0.0.1:%1").arg(sim.port());
        QTRY_COMPARE_WITH_TIMEOUT(m_port->text(), text, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(shownColor(*m_lamp), GREEN, 10000); // the main-data loop runs
        QCOMPARE(shownColor(*m_port), GREEN);

        sim.stop();
        QTRY_COMPARE_WITH_TIMEOUT(shownColor(*m_port), RED, 10000);
        QCOMPARE(shownColor(*m_lamp), GRAY);
        QCOMPARE(m_port->text(), text);
    }

    void rtuConnection()
    {
        Simulator sim;
        QVERIFY2(sim.startPty(), qPrintable(sim.errorString()));
        m_fixture->client()->createConnection(rtuSettings(sim.serialPort()));

        // A pseudo-terminal is no port the system lists, so its path is shown as stored.
        QTRY_COMPARE_WITH_TIMEOUT(m_port->text(), QStringLiteral("RTU ") + sim.serialPort(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(shownColor(*m_lamp), GREEN, 10000);
        QCOMPARE(shownColor(*m_port), GREEN);
    }

    // With the device's address given, the button names it after the link.
    void slaveAddressShown_data()
    {
        QTest::addColumn<bool>("rtu");
        QTest::newRow("tcp") << false;
        QTest::newRow("rtu") << true;
    }
    void slaveAddressShown()
    {
        QFETCH(bool, rtu);
        Simulator sim;
        QVERIFY2(rtu ? sim.startPty() : sim.startTcp(), qPrintable(sim.errorString()));
        m_port->setSlaveId(3);
        QCOMPARE(m_port->text(), QStringLiteral("Порт")); // nothing to name yet
        m_fixture->client()->createConnection(rtu ? rtuSettings(sim.serialPort())
                                                  : tcpSettings(sim.port()));
        const QString link = rtu ? QStringLiteral("RTU ") + sim.serialPort()
                                 : QStringLiteral("TCP 127.0.0.1:%1").arg(sim.port());
        QTRY_COMPARE_WITH_TIMEOUT(m_port->text(), link + QStringLiteral(" · адрес 3"), 10000);
        m_port->setSlaveId(247);
        QCOMPARE(m_port->text(), link + QStringLiteral(" · адрес 247"));
    }

    // A port set by its stable name is named by the node the name leads to, short enough for
    // the status bar, the name in the tool tip; a stable name that leads nowhere (the adapter
    // pulled out) is shown shortened.
    void portSetByItsStableName_data()
    {
        QTest::addColumn<QString>("name");  // in the stable names' folder
        QTest::addColumn<bool>("present");  // a link to the simulator's pseudo-terminal
        QTest::addColumn<QString>("shown"); // empty: the pseudo-terminal's node
        QTest::newRow("present") << QStringLiteral("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0")
                                 << true << QString();
        QTest::newRow("pulled out")
            << QStringLiteral("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0") << false
            << QStringLiteral("usb-FTDI_FT2\u20260285BI-if00-port0");
        QTest::newRow("pulled out, a short name")
            << QStringLiteral("usb-RVT-port0") << false << QStringLiteral("usb-RVT-port0");
    }
    void portSetByItsStableName()
    {
        QFETCH(QString, name);
        QFETCH(bool, present);
        QFETCH(QString, shown);
        Simulator sim;
        QTemporaryDir byId;
        const QString setting = byId.filePath(name);
        if (present) {
            QVERIFY2(sim.startPty(), qPrintable(sim.errorString()));
            QVERIFY(QFile::link(sim.serialPort(), setting));
            shown = QFileInfo(sim.serialPort()).canonicalFilePath();
        }
        modbus::PortIndicator port(*m_fixture->client(), nullptr, &modbus::portName, byId.path());
        port.setSlaveId(3);
        m_fixture->client()->createConnection(rtuSettings(setting));
        QTRY_COMPARE_WITH_TIMEOUT(port.text(), QStringLiteral("RTU %1 · адрес 3").arg(shown),
                                  10000);
        QVERIFY2(port.toolTip().contains(setting), qPrintable(port.toolTip()));
        if (present) // it answers through its stable name
            QTRY_COMPARE_WITH_TIMEOUT(shownColor(port), GREEN, 10000);
    }

    // A present port is named as the system names it, even when it cannot be opened.
    void rtuPresentPortName()
    {
        const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
        if (ports.isEmpty())
            QSKIP("this machine lists no serial port");
        const QSerialPortInfo &port = ports.first();
        if (port.systemLocation() == port.portName())
            QSKIP("the first port's location is its name; nothing to translate");
        QSignalSpy states(m_fixture->client(), &modbus::AsyncModbus::stateUpdate);
        m_fixture->client()->createConnection(rtuSettings(port.systemLocation()));
        QVERIFY(states.wait(10000));
        QCOMPARE(m_port->text(), QStringLiteral("RTU ") + port.portName());
    }

    // A state comes after every exchange; the port list is read for the first one only.
    void portListNotReadPerExchange()
    {
        Simulator sim;
        QVERIFY2(sim.startPty(QStringList{"--static"}), qPrintable(sim.errorString()));
        g_portListReads = 0;
        modbus::PortIndicator port(*m_fixture->client(), nullptr, &countedPortName);
        QSignalSpy blocks(device::main_data::mainData(), &device::main_data::MainData::updated);
        m_fixture->client()->createConnection(rtuSettings(sim.serialPort()));

        QTRY_VERIFY_WITH_TIMEOUT(blocks.count() >= 50, 20000);
        QCOMPARE(g_portListReads, 1);
        QCOMPARE(port.text(), QStringLiteral("RTU ") + sim.serialPort());
        QCOMPARE(port.status(), 1);
    }

    // While a serial connection is down the list is read again, once a second at most, for an
    // adapter that is plugged in; a change of settings is shown at once.
    void portListReadWhileSerialDown()
    {
        g_portListReads = 0;
        modbus::PortIndicator port(*m_fixture->client(), nullptr, &countedPortName);
        modbus::AsyncModbus *client = m_fixture->client();
        modbus::Settings settings = rtuSettings(QStringLiteral("/nonexistent/ttyRVT52"));
        QSignalSpy states(client, &modbus::AsyncModbus::stateUpdate);
        QElapsedTimer clock;
        clock.start();
        client->createConnection(settings); // cannot open: no connection
        QVERIFY(states.wait(10000));
        QCOMPARE(port.text(), QStringLiteral("RTU /nonexistent/ttyRVT52"));
        QCOMPARE(port.status(), 0);

        for (int i = 0; i < 1000; ++i)
            emit client->stateUpdate(stateWith(modbus::Status::NoConnection), std::nullopt);
        // One read per started second, and the first.
        QVERIFY2(g_portListReads <= 2 + clock.elapsed() / 1000,
                 qPrintable(QString::number(g_portListReads)));

        const int before = g_portListReads;
        QTest::qWait(1100);
        emit client->stateUpdate(stateWith(modbus::Status::NoConnection), std::nullopt);
        QCOMPARE(g_portListReads, before + 1);
        // A serial line that works again is not looked up again.
        for (int i = 0; i < 100; ++i)
            emit client->stateUpdate(stateWith(modbus::Status::TransactionError), quint8(1));
        QCOMPARE(g_portListReads, before + 1);

        client->createConnection(tcpSettings(1)); // nothing listens there
        QTRY_COMPARE_WITH_TIMEOUT(port.text(), QStringLiteral("TCP 127.0.0.1:1"), 10000);
        QCOMPARE(g_portListReads, before + 1);
    }

private:
    std::unique_ptr<AppFixture> m_fixture;
    std::unique_ptr<modbus::Indicator> m_lamp;
    std::unique_ptr<modbus::PortIndicator> m_port;
};

QTEST_APPLESS_MAIN(TestIndicators)
#include "tst_indicators.moc"
