/*
 * Checks the main window by comparing its labels, lamps, boxes and status bar with what a
 * simulated Modbus device sends. In the tests with a simulator, registers are fixed by
 * command-line arguments, the client connects, and the widgets are read once the shared main data
 * signals that a block was stored. Other tests need no device: they emit the client's signals
 * directly or work on dialogs, tool tips and stored geometry. The application fixture owns the
 * client and the device that the window refers to, so it is made before the window and released
 * after it. Widgets are found by object name, which ties these tests to the names in the form.
 */
#include "app/build_commit.h"
#include "app/core.h"
#include "common/app_fixture.h"
#include "common/client_states.h"
#include "common/message_box_answerer.h"
#include "common/modbus_settings.h"
#include "common/register_poller.h"
#include "common/simulator.h"
#include "common/unzip.h"
#include "device/core.h"
#include "device/eeprom_widget.h"
#include "device/main_data.h"
#include "gui/link_health_field.h"
#include "gui/mainwindow.h"
#include "gui/traffic_monitor.h"
#include "i18n/core.h"
#include "modbus/async_modbus.h"
#include "modbus/error_text.h"
#include "modbus/indicator.h"
#include "modbus/port_indicator.h"
#include "qindicator/label.h"
#include "settings/dialog.h"
#include "support/log_ring.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <modbus.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// Lets a button value travel through a QVariant, which is how Qt Test stores data columns. The
// `answer` column of closeAsks_data() needs it.
Q_DECLARE_METATYPE(QMessageBox::StandardButton)

namespace {
// Compared as text with what shownColor() cuts out of a style sheet, so the letter case and the
// "#rrggbb" form matter.
const QString GRAY = QStringLiteral("#e5e5e5");
const QString GREEN = QStringLiteral("#00b206");

// Object names, looked up by lamp() and by several findChild calls. They stand in the order of the
// bits of register 200: "j2LI" is bit 0 and "pADLI" is bit 6.
const QStringList LAMPS{"j2LI", "j3LI", "j4LI", "dI1LI", "dI2LI", "pADRLI", "pADLI"};
// Object names of the labels that show a device value. Tests that go over the whole window use
// this list, so a label missing here escapes the checks for placeholders, dimming, tool tips and
// cut text.
const QStringList VALUE_LABELS{"productL",     "sVersionL",  "cVersionL",   "voltageA", "voltageB",
                               "voltageC",     "currentA",   "currentB",    "currentC", "freqA",
                               "powerActiveL", "powerFullL", "powerReactL", "aC1L",     "aC2L",
                               "bCL",          "tCL"};

// Reads the lamp's colour from the first stop of the gradient in its style sheet. "stop:0 " is 7
// characters long and so is a colour such as "#00b206", hence both sevens. Without a gradient the
// result is a null string, which equals no colour and fails the comparison.
QString shownColor(const QWidget &widget)
{
    const QString sheet = widget.styleSheet();
    const int at = sheet.indexOf(QLatin1String("stop:0 "));
    return at < 0 ? QString() : sheet.mid(at + 7, 7);
}

// A second Modbus master beside the program, as a test bench would have: reads and writes the
// simulator's registers without going through the program.
class Probe
{
public:
    // A failed connection leaves no half-made context behind: the context is freed and the pointer
    // set to null. That one null check then serves isConnected(), the transfers and the
    // destructor.
    explicit Probe(quint16 port) : m_ctx(modbus_new_tcp("127.0.0.1", port))
    {
        if (m_ctx && modbus_connect(m_ctx) != 0) {
            modbus_free(m_ctx);
            m_ctx = nullptr;
        }
    }
    ~Probe()
    {
        if (m_ctx) {
            modbus_close(m_ctx);
            modbus_free(m_ctx);
        }
    }
    bool isConnected() const { return m_ctx != nullptr; }
    // -1 when the read failed.
    int read(int reg)
    {
        // A register holds 0 to 65535, so -1 cannot be mistaken for a value. The short-circuit
        // keeps libmodbus from being called with a null context.
        uint16_t value = 0;
        return m_ctx && modbus_read_registers(m_ctx, reg, 1, &value) == 1 ? value : -1;
    }
    bool write(int reg, uint16_t value)
    {
        return m_ctx && modbus_write_registers(m_ctx, reg, 1, &value) == 1;
    }

private:
    // Owned here and released in the destructor; null means there is no connection.
    modbus_t *m_ctx;
};
} // namespace

// Qt Test runs the private slots as tests and feeds a test from the slot of the same name ending
// in "_data". init() and cleanup() run around each data row, so a row starts with a new fixture
// and no window, whatever the row before it left.
class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // No window is made here: some tests have to start a simulator, store settings or attach a
        // log before the window is constructed.
        m_fixture = std::make_unique<AppFixture>();
        m_fixture->startWithSourceTexts();
    }
    void cleanup()
    {
        // The window holds references to the fixture's client and device, so it has to go first.
        m_window.reset();
        m_fixture.reset();
    }

    // Nothing is connected here, so the window must show its empty state: placeholders in the
    // labels, gray lamps and boxes without a tick.
    void beforeFirstBlock()
    {
        createWindow();
        QCOMPARE(m_window->windowTitle(), QStringLiteral("RVT-5-2"));
        for (const QString &name : VALUE_LABELS) {
            const QString text = label(name)->text();
            QVERIFY2(text.contains(QLatin1String("______")), qPrintable(name + ": " + text));
        }
        for (const QString &name : LAMPS) {
            QCOMPARE(lamp(name)->status(), 0);
            QCOMPARE(shownColor(*lamp(name)), GRAY);
        }
        QVERIFY(!checkBox("r1CB")->isChecked());
        QVERIFY(!checkBox("r2CB")->isChecked());
        // The lamp stands left of the port button at the right end of the status bar.
        auto *indicator = m_window->statusBar()->findChild<modbus::Indicator *>();
        auto *port = m_window->statusBar()->findChild<modbus::PortIndicator *>();
        QVERIFY(indicator && port);
        // The port button's colour without a connection; disconnectAndConnect() waits for the same
        // one after the port is released.
        QCOMPARE(shownColor(*port), QStringLiteral("#f03621"));
        QVERIFY(indicator->geometry().right() < port->geometry().left());
    }

    // Registers fixed in the simulator and what their labels show after the first block.
    void valuesAfterFirstBlock_data()
    {
        // `sets` holds "register=value" pairs, each passed to the simulator after its own "--set".
        // The registers are fixed, so the expected text can be worked out by hand.
        QTest::addColumn<QStringList>("sets");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("expected");
        QTest::newRow("product code") << QStringList{"197=1234"} << "productL"
                                      << "1234";
        // The high byte is the major number and the low byte the minor one, both shown in decimal:
        // 0x010A gives 1 and 10, hence "1.10".
        QTest::newRow("protocol version") << QStringList{"198=0x010A"} << "sVersionL"
                                          << "1.10";
        QTest::newRow("software version") << QStringList{"199=0x0203"} << "cVersionL"
                                          << "2.3";
        // Voltages, currents and powers come in tenths: 2305 becomes "230.5". The zero in the next
        // row must still show its decimal, "0.0", and not the placeholder.
        QTest::newRow("voltage A") << QStringList{"201=2305"} << "voltageA"
                                   << "230.5";
        QTest::newRow("voltage C") << QStringList{"203=0"} << "voltageC"
                                   << "0.0";
        QTest::newRow("current B") << QStringList{"205=57"} << "currentB"
                                   << "5.7";
        // Active power is signed: 0xFF9C is -100 in two's complement, in tenths "-10.0". Full
        // power in the next row is unsigned, so there 65535 stays positive and gives "6553.5".
        QTest::newRow("negative active power") << QStringList{"207=0xFF9C"} << "powerActiveL"
                                               << "-10.0";
        QTest::newRow("full power") << QStringList{"208=65535"} << "powerFullL"
                                    << "6553.5";
        QTest::newRow("reactive power") << QStringList{"209=12"} << "powerReactL"
                                        << "1.2";
        // Frequency comes in hundredths, unlike the other measured values: 5000 is "50.00".
        QTest::newRow("frequency") << QStringList{"210=5000"} << "freqA"
                                   << "50.00";
        // Channels and codes are shown as four hexadecimal digits, padded with zeros: 255 in the
        // next row becomes "00FF".
        QTest::newRow("additional channel 1") << QStringList{"211=0x1A2B"} << "aC1L"
                                              << "1A2B";
        QTest::newRow("additional channel 2") << QStringList{"212=255"} << "aC2L"
                                              << "00FF";
        QTest::newRow("key code") << QStringList{"213=0x00AB"} << "bCL"
                                  << "00AB";
        // The device echoes the code of the request it answers: the first one carries 1.
        QTest::newRow("transaction code") << QStringList{} << "tCL"
                                          << "0001";
    }
    void valuesAfterFirstBlock()
    {
        QFETCH(QStringList, sets);
        QFETCH(QString, label);
        QFETCH(QString, expected);
        QStringList arguments{"--static"};
        for (const QString &set : sets)
            arguments << "--set" << set;
        Simulator sim;
        QVERIFY2(sim.startTcp(arguments), qPrintable(sim.errorString()));
        createWindow();
        connectTo(sim);
        // The text is taken inside the callback, while the first block is on screen. Read after
        // the wait, it could belong to a later block, and the transaction code, expected to be
        // "0001", would already have moved on. `this->` is needed because the fetched column
        // `label` hides the method of that name.
        QString shown;
        QVERIFY(waitForDrawnBlock([&] { shown = this->label(label)->text(); }));
        QCOMPARE(shown, expected);
    }

    // Each row's word comes from one simulator; then the program moves to a second one whose
    // word is 0, and every lamp turns gray again.
    void lampsFollowSignals_data()
    {
        // `word` is the value of register 200, one bit to a lamp. For example 0x0021 has bits 0
        // and 5 set, which are "j2LI" and "pADRLI"; 0xFF80 has only bits 7 to 15 set, which belong
        // to no lamp and must light none.
        QTest::addColumn<int>("word");
        QTest::addColumn<QStringList>("green");
        QTest::newRow("phase sequence") << 0x0060 << QStringList{"pADRLI", "pADLI"};
        QTest::newRow("J2 and reliable") << 0x0021 << QStringList{"j2LI", "pADRLI"};
        QTest::newRow("inputs and outputs")
            << 0x001F << QStringList{"j2LI", "j3LI", "j4LI", "dI1LI", "dI2LI"};
        QTest::newRow("all") << 0x007F << LAMPS;
        QTest::newRow("unknown bits only") << 0xFF80 << QStringList{};
    }
    void lampsFollowSignals()
    {
        QFETCH(int, word);
        QFETCH(QStringList, green);
        Simulator first;
        QVERIFY2(first.startTcp({"--static", "--set", QStringLiteral("200=%1").arg(word)}),
                 qPrintable(first.errorString()));
        Simulator second;
        QVERIFY2(second.startTcp({"--static", "--set", "200=0"}), qPrintable(second.errorString()));
        createWindow();
        connectTo(first);
        QVERIFY(waitForDrawnBlock());
        // Colour and status are checked separately: the status is the number the lamp was given,
        // the colour is what its style sheet makes of it.
        for (const QString &name : LAMPS) {
            QCOMPARE(shownColor(*lamp(name)), green.contains(name) ? GREEN : GRAY);
            QCOMPARE(lamp(name)->status(), green.contains(name) ? 1 : 0);
        }

        // The same window now changes device with lamps possibly lit. The new connection is made
        // through the event loop, so the lamps are polled for instead of read at once.
        connectTo(second);
        for (const QString &name : LAMPS)
            QTRY_COMPARE_WITH_TIMEOUT(shownColor(*lamp(name)), GRAY, 10000);
    }

    // However fast the blocks come, the one on screen once they stop is the last one.
    void showsLastBlock()
    {
        Simulator sim;
        QVERIFY2(sim.startTcp(), qPrintable(sim.errorString())); // live, changing values
        createWindow();
        // The spy has to exist before the connection is made, or the first blocks would go
        // uncounted.
        QSignalSpy updates(device::main_data::mainData(), &device::main_data::MainData::updated);
        connectTo(sim);
        QTRY_VERIFY_WITH_TIMEOUT(updates.count() >= 200, 20000);
        // With the simulator gone and the client reporting no connection, no further block can
        // replace the stored one. Only then can labels and data be compared without one changing
        // between two checks.
        sim.stop();
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->client()->state().status, modbus::Status::NoConnection,
                                  10000);
        const device::main_data::MainData &data = *device::main_data::mainData();
        using device::main_data::Param;
        // The transaction code is waited for because it changes from block to block: once the
        // label shows the stored code, the window has drawn the last block, and the remaining
        // values can be compared without waiting.
        QTRY_COMPARE(label("tCL")->text(), data.paramStr(Param::TransactionCode, false));
        QCOMPARE(label("voltageA")->text(), data.paramStr(Param::VoltageA, false));
        QCOMPARE(label("currentC")->text(), data.paramStr(Param::CurrentC, false));
        QCOMPARE(label("powerActiveL")->text(), data.paramStr(Param::PowerActive, false));
        QCOMPARE(label("bCL")->text(), data.paramStr(Param::KeyCode, false));
        const device::main_data::DiscreteSginalsWord word = data.discreteSginalsWord();
        // A flag converts to 0 or 1, the same numbers the lamp uses as its status.
        QCOMPARE(lamp("j2LI")->status(), int(word.flag(device::main_data::DiscreteSginal::J2)));
        QCOMPARE(lamp("pADRLI")->status(),
                 int(word.flag(device::main_data::DiscreteSginal::PhaseSequenceReliable)));
    }

    // Every block reaches the screen, not only the last one, and each value fits its label.
    void drawsEveryBlock()
    {
        Simulator sim;
        QVERIFY2(sim.startTcp(), qPrintable(sim.errorString())); // live, changing values
        createWindow();
        const device::main_data::MainData &data = *device::main_data::mainData();
        using device::main_data::Param;
        int blocks = 0;
        QStringList notShown;
        QStringList cut;
        QObject checker; // goes before what the check writes to
        // Connected after the window's own call for the same block: runs right after it, before
        // the next block is stored.
        connect(&data, &device::main_data::MainData::updated, &checker, [&] {
            // Counted here and not by a spy, so that the number stands for blocks that were really
            // checked.
            ++blocks;
            const QString code = data.paramStr(Param::TransactionCode, false);
            // Misses are collected and judged after the loop, because a QVERIFY inside a lambda
            // would leave only the lambda and let the test run on.
            if (label("tCL")->text() != code
                || label("voltageB")->text() != data.paramStr(Param::VoltageB, false))
                notShown << code;
            for (const QString &name : VALUE_LABELS) {
                // A label narrower than its size hint cuts its text. The check is repeated for
                // each block because live values change in length.
                if (label(name)->sizeHint().width() > label(name)->width())
                    cut << name + ": " + label(name)->text();
            }
        });
        connectTo(sim);
        QTRY_VERIFY_WITH_TIMEOUT(blocks >= 300, 30000);
        QVERIFY2(notShown.isEmpty(), qPrintable(notShown.join(", ")));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(", ")));
    }

    // The boxes show what the device reports, and showing it sends no relay command.
    void relayBoxesFollowDevice_data()
    {
        // The value of register 214: bit 0 is relay 1 and bit 1 is relay 2. In the last row the
        // higher bits are set too and must not disturb the two boxes.
        QTest::addColumn<int>("relays");
        QTest::addColumn<bool>("relay1");
        QTest::addColumn<bool>("relay2");
        QTest::newRow("relay 2 on") << 0x0002 << false << true;
        QTest::newRow("relay 1 on") << 0x0001 << true << false;
        QTest::newRow("both, higher bits set") << 0xFFFF << true << true;
    }
    void relayBoxesFollowDevice()
    {
        QFETCH(int, relays);
        QFETCH(bool, relay1);
        QFETCH(bool, relay2);
        Simulator sim;
        // A fixed register keeps the device's word whatever the program writes.
        QVERIFY2(sim.startTcp({"--static", "--set", QStringLiteral("214=%1").arg(relays)}),
                 qPrintable(sim.errorString()));
        createWindow();
        // QCheckBox emits clicked() for a user's click but not for setChecked(). A count of zero
        // therefore shows that the window updated the boxes without going through the path that
        // commands a relay.
        QSignalSpy clicks1(checkBox("r1CB"), &QCheckBox::clicked);
        QSignalSpy clicks2(checkBox("r2CB"), &QCheckBox::clicked);
        connectTo(sim);
        QVERIFY(waitForDrawnBlock());
        QCOMPARE(checkBox("r1CB")->isChecked(), relay1);
        QCOMPARE(checkBox("r2CB")->isChecked(), relay2);
        QCOMPARE(clicks1.count(), 0);
        QCOMPARE(clicks2.count(), 0);
    }

    // A click is a command: it reaches the device's register 214 with the next exchange.
    void clickSwitchesRelay()
    {
        Simulator sim;
        QVERIFY2(sim.startTcp({"--static"}), qPrintable(sim.errorString()));
        // The probe has its own TCP connection, so what it reads is the simulator's register and
        // not the program's copy of it.
        Probe probe(sim.port());
        QVERIFY(probe.isConnected());
        createWindow();
        QSignalSpy updates(device::main_data::mainData(), &device::main_data::MainData::updated);
        connectTo(sim);
        // A box takes no click until the device has reported its relays, so the first block has to
        // arrive before the first click.
        QVERIFY(updates.wait(10000));
        QCOMPARE(probe.read(214), 0);

        QCheckBox *relay2 = checkBox("r2CB");
        QTest::mouseClick(relay2, Qt::LeftButton, {}, relay2->rect().center());
        // Register 214 carries both relays, and a command must change just its own bit. The values
        // go from 0 to 2 (relay 2 on), to 3 (relay 1 as well) and to 1 (relay 2 off again, relay 1
        // untouched).
        QTRY_COMPARE_WITH_TIMEOUT(probe.read(214), 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(relay2->isChecked(), 10000);
        QCheckBox *relay1 = checkBox("r1CB");
        QTest::mouseClick(relay1, Qt::LeftButton, {}, relay1->rect().center());
        QTRY_COMPARE_WITH_TIMEOUT(probe.read(214), 3, 10000);
        // A box waits for the block that confirms its command before it takes another click.
        QTRY_VERIFY_WITH_TIMEOUT(relay2->isEnabled(), 10000);
        QTest::mouseClick(relay2, Qt::LeftButton, {}, relay2->rect().center());
        QTRY_COMPARE_WITH_TIMEOUT(probe.read(214), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!relay2->isChecked(), 10000);
        QVERIFY(relay1->isChecked());
    }

    // A click commands a relay only on a live state the device reported on this connection.
    // While the state is not live the boxes say why and take no click; a command the link
    // failed before its confirmation is given up, and the device's register never changes.
    void relayBoxesNeedLiveState_data()
    {
        // Empty: no simulator, nothing to connect to; "--pty": the simulator on a serial line.
        QTest::addColumn<QStringList>("arguments");
        // Set for each row, because the time-out decides whether a slow answer counts as a
        // failure.
        QTest::addColumn<int>("responseTimeoutMs");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no connection") << QStringList{} << 250 << "нет связи с устройством";
        // The answer is 1500 ms late but the time-out is 5000 ms, so the link is up and nothing
        // has failed while the relay word is still unknown. A time-out below the delay would turn
        // this into a link error.
        QTest::newRow("relay word not read yet")
            << QStringList{"--delay-ms", "1500"} << 5000 << "ещё не прочитано";
        // On a serial line a silent device costs time-outs, not the connection.
        QTest::newRow("values stale")
            << QStringList{"--pty", "--silent-after", "6"} << 250 << "данные устарели";
    }
    void relayBoxesNeedLiveState()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, responseTimeoutMs);
        QFETCH(QString, reason);
        Simulator sim;
        // "--pty" is this test's own marker and is taken out before the rest goes to the
        // simulator; the number removed tells whether it was there. The rows that use a simulator
        // have other arguments left, so an empty list still means that none is started.
        const bool rtu = arguments.removeAll(QStringLiteral("--pty")) > 0;
        const QStringList common{"--static", "--relays", "0"};
        if (!arguments.isEmpty())
            QVERIFY2(rtu ? sim.startPty(common + arguments) : sim.startTcp(common + arguments),
                     qPrintable(sim.errorString()));
        createWindow();
        QCheckBox *relay2 = checkBox("r2CB");
        if (!arguments.isEmpty()) {
            modbus::Settings s = rtu ? rtuSettings(sim.serialPort()) : tcpSettings(sim.port());
            // Set before createConnection(), which is given the finished settings.
            modbus::setResponseTimeoutMs(s, responseTimeoutMs);
            m_fixture->client()->createConnection(s);
        }
        // The reason in the tool tip is what tells that the wanted state has been reached; the
        // checks below would hold too early without it.
        QTRY_VERIFY_WITH_TIMEOUT(relay2->toolTip().contains(reason), 15000);
        QVERIFY(!relay2->isEnabled());
        QTest::mouseClick(relay2, Qt::LeftButton, {}, relay2->rect().center());
        QVERIFY(!relay2->isChecked());
        // Relays are counted from 0 here, so 1 is relay 2, the box just clicked. Nothing may be
        // queued for it, or the command would go out once the link is back.
        QVERIFY(!device::main_data::mainData()->pendingRelay(1));
        QVERIFY2(relay2->toolTip().startsWith(QStringLiteral("Реле 2\nРегистр 214")),
                 qPrintable(relay2->toolTip()));
    }

    void relayCommandLostWithLink()
    {
        Simulator sim;
        // The connection closes after the relay read and three blocks: the fifth request fails.
        QVERIFY2(sim.startTcp({"--static", "--relays", "0", "--close-after", "4"}),
                 qPrintable(sim.errorString()));
        createWindow();
        QSignalSpy updates(device::main_data::mainData(), &device::main_data::MainData::updated);
        modbus::Settings s = tcpSettings(sim.port());
        s.pollPeriodMs = 50; // the click rides the next exchange, not one armed before it
        m_fixture->client()->createConnection(s);
        // Three blocks and the relay read use up the four answers, so the click that follows
        // travels with the request that fails.
        QTRY_VERIFY_WITH_TIMEOUT(updates.count() >= 3, 10000);
        QCheckBox *relay2 = checkBox("r2CB");
        QVERIFY(relay2->isEnabled());
        QTest::mouseClick(relay2, Qt::LeftButton, {}, relay2->rect().center());
        // The box shows the requested state at once, before the device has confirmed it, and is
        // locked meanwhile so that a second command cannot overtake the first.
        QVERIFY(relay2->isChecked());
        QVERIFY(!relay2->isEnabled());
        QVERIFY(relay2->toolTip().contains(QStringLiteral("ждёт подтверждения")));

        // Losing the link gives the command up: the tick goes back to the state the device last
        // reported, and the status bar says why.
        QTRY_VERIFY_WITH_TIMEOUT(!relay2->isChecked(), 10000);
        QVERIFY2(m_window->statusBar()->currentMessage().startsWith(
                     QStringLiteral("команда реле не выполнена: нет связи")),
                 qPrintable(m_window->statusBar()->currentMessage()));
        // Connected again, the box takes clicks once more; the device never got the command.
        const int before = updates.count();
        // The test does not connect again; the client does so by itself. Both conditions stand in
        // one check because the box has to be enabled at a moment when a new block has already
        // come.
        QTRY_VERIFY_WITH_TIMEOUT(updates.count() > before && relay2->isEnabled(), 10000);
        QVERIFY(!relay2->isChecked());
        // Asked directly, the device must still have 0: a command given up may not be sent late on
        // the new connection.
        Probe probe(sim.port());
        QCOMPARE(probe.read(214), 0);
    }

    void statusMessage_data()
    {
        // The state is given as a plain number and cast to modbus::Status in the test, which
        // spares the enumeration a metatype declaration.
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("errnum");
        QTest::addColumn<QString>("expected");
        QTest::newRow("connected") << 1 << 0 << QStringLiteral("Cоединение: подключено");
        QTest::newRow("ok") << 3 << 0 << QStringLiteral("Cоединение: ок");
        // Error numbers come from two sets, the system's errno values and libmodbus's own, and the
        // window has to put both into words. With 0 the line ends after the state, without a dash.
        QTest::newRow("error") << 2 << 112345690
                               << QStringLiteral("Cоединение: ошибка — ошибка CRC");
        QTest::newRow("no connection") << 0 << 0 << QStringLiteral("Cоединение: нет подключения");
        QTest::newRow("refused") << 0 << ECONNREFUSED
                                 << QStringLiteral(
                                        "Cоединение: нет подключения — соединение отклонено");
        QTest::newRow("time-out") << 2 << ETIMEDOUT
                                  << QStringLiteral("Cоединение: ошибка — нет ответа (тайм-аут)");
    }
    void statusMessage()
    {
        QFETCH(int, status);
        QFETCH(int, errnum);
        QFETCH(QString, expected);
        createWindow();
        modbus::State state;
        state.status = static_cast<modbus::Status>(status);
        state.error.errnum = errnum;
        // The client's signal is emitted by the test itself, so any state can be shown without
        // bringing a real link into it. The call is direct, and the message can be compared right
        // after it.
        emit m_fixture->client()->stateUpdate(state, std::nullopt);
        QCOMPARE(m_window->statusBar()->currentMessage(), expected);
        // Kept until the next state: a passing message, or a menu's tip, gives way back to it.
        m_window->statusBar()->showMessage(QStringLiteral("Отчёт сохранён"), 50);
        // The passing message ends by a timer after 50 ms, so the state is waited for. After
        // clearMessage() below it has to be back at once, without a turn of the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(m_window->statusBar()->currentMessage(), expected, 10000);
        m_window->statusBar()->clearMessage();
        QCOMPARE(m_window->statusBar()->currentMessage(), expected);
    }

    // A notice of the client (a port that refused RS-485 mode) stands before the state for a
    // while, the states that follow included.
    void noticeFollowsState()
    {
        createWindow();
        modbus::State state;
        state.status = modbus::Status::Connected;
        emit m_fixture->client()->stateUpdate(state, std::nullopt);
        const QString notice = modbus::rs485RefusedText(QStringLiteral("/dev/ttyS1"));
        emit m_fixture->client()->notice(notice);
        QCOMPARE(m_window->statusBar()->currentMessage(),
                 QStringLiteral("%1 · Cоединение: подключено").arg(notice));
        // Only the part after the dot may change: a new state must not wipe out the notice that
        // stands before it.
        state.status = modbus::Status::TransactionOk;
        emit m_fixture->client()->stateUpdate(state, std::nullopt);
        QCOMPARE(m_window->statusBar()->currentMessage(),
                 QStringLiteral("%1 · Cоединение: ок").arg(notice));
    }

    // What the live connection writes there.
    void statusMessageFromSimulator()
    {
        Simulator sim;
        QVERIFY2(sim.startTcp(), qPrintable(sim.errorString()));
        createWindow();
        connectTo(sim);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->statusBar()->currentMessage(),
                                  QStringLiteral("Cоединение: ок"), 10000);
    }

    void closeAsks_data()
    {
        QTest::addColumn<bool>("byAction");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<bool>("closed");
        QTest::newRow("close, yes") << false << QMessageBox::Yes << true;
        QTest::newRow("close, cancel") << false << QMessageBox::Cancel << false;
        QTest::newRow("exit action, yes") << true << QMessageBox::Yes << true;
        QTest::newRow("exit action, cancel") << true << QMessageBox::Cancel << false;
    }
    void closeAsks()
    {
        QFETCH(bool, byAction);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(bool, closed);
        createWindow();
        // The window has to be visible first, since the test tells a closed window from an open
        // one by isVisible().
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Made before the window is asked to close: the question runs its own modal loop, and the
        // call below does not return until it is answered.
        MessageBoxAnswerer answerer(answer);
        if (byAction)
            m_window->findChild<QAction *>("actionExit")->trigger();
        else
            m_window->close();
        // Exactly one question whichever way the window is closed; the exit action must not ask
        // once for itself and again for the close it causes.
        QCOMPARE(answerer.count(), 1);
        const MessageBoxAnswerer::Question &question = answerer.questions().first();
        QCOMPARE(question.title, QStringLiteral("Выход"));
        QCOMPARE(question.text, QStringLiteral("Закрыть программу?"));
        QCOMPARE(question.icon, QMessageBox::Warning);
        QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::Cancel);
        QCOMPARE(m_window->isVisible(), !closed);
    }

    void aboutBox()
    {
        createWindow();
        MessageBoxAnswerer answerer(QMessageBox::Ok);
        m_window->findChild<QAction *>("actionAbout")->trigger();
        QCOMPARE(answerer.count(), 1);
        // Titled as the menu item that opens it.
        QCOMPARE(answerer.questions().first().title, QStringLiteral("О программе"));
        QCOMPARE(answerer.questions().first().title,
                 m_window->findChild<QAction *>("actionAbout")->text());
        // The text of the box is rich text with its lines joined by "<br>", so it is split there
        // and compared line by line.
        const QStringList lines = answerer.questions().first().text.split(QStringLiteral("<br>"));
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines.at(0), QStringLiteral("<b>Версия</b>: 1.1.1"));
        // A build from a git checkout names its commit; any other build says it cannot.
        const QString commit = QString::fromLatin1(app::BUILD_COMMIT);
        QVERIFY(commit.isEmpty()
                || QRegularExpression(QStringLiteral("^[0-9a-f]{12}$")).match(commit).hasMatch());
        QCOMPARE(lines.at(1), QStringLiteral("<b>Сборка</b>: %1")
                                  .arg(commit.isEmpty() ? QStringLiteral(
                                           "неизвестна (собрано не из репозитория git)")
                                                        : commit));
        QCOMPARE(lines.at(2), QStringLiteral("<b>Qt</b>: %1").arg(qVersion()));
        // These libmodbus variables carry the version of the library loaded at run time, as
        // qVersion() does for Qt, not the version of the headers used for the build.
        QCOMPARE(lines.at(3), QStringLiteral("<b>libmodbus</b>: %1.%2.%3")
                                  .arg(libmodbus_version_major)
                                  .arg(libmodbus_version_minor)
                                  .arg(libmodbus_version_micro));
        // The path is escaped because it stands in rich text, where a "&" or "<" in a folder name
        // would be taken as markup.
        QCOMPARE(lines.at(4),
                 QStringLiteral("<b>Файл настроек</b>: %1")
                     .arg(QDir::toNativeSeparators(QSettings().fileName()).toHtmlEscaped()));
        QVERIFY(QSettings().fileName().endsWith(QLatin1String("RVT52.ini")));
    }

    // Every value, code, lamp and relay box says what it is, its register and its unit.
    void toolTipsNameRegisterAndUnit_data()
    {
        // The whole text is compared, line break included: the name on the first line, the
        // register and the unit or the form of the value on the second.
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("voltage") << "voltageB"
                                 << "Напряжение B\nРегистр 202, единица: В";
        QTest::newRow("current") << "currentC"
                                 << "Ток C\nРегистр 206, единица: А";
        QTest::newRow("frequency") << "freqA"
                                   << "Частота\nРегистр 210, единица: Гц";
        QTest::newRow("active power") << "powerActiveL"
                                      << "Мощность активная\nРегистр 207, единица: кВт";
        QTest::newRow("product code") << "productL"
                                      << "Код изделия\nРегистр 197, десятичное число";
        QTest::newRow("software version")
            << "cVersionL"
            << "Версия ПО\nРегистр 199: старший байт — основной номер версии, младший — "
               "дополнительный";
        QTest::newRow("key code") << "bCL"
                                  << "Код нажатой клавиши\nРегистр 213, шестнадцатеричный код";
        QTest::newRow("channel 1") << "aC1L"
                                   << "Дополнительный канал 1\nРегистр 211, шестнадцатеричный код";
        QTest::newRow("lamp J3") << "j3LI"
                                 << "J3\nРегистр 200, бит 1: зелёный — 1, серый — 0";
        QTest::newRow("lamp phase order")
            << "pADLI"
            << "Чередование фаз прямое\nРегистр 200, бит 6: зелёный — 1, серый — 0";
        // No connection is made in this test, so the relay's tool tip ends with a paragraph that
        // says why the box is not available.
        QTest::newRow("relay 2, no connection")
            << "r2CB"
            << "Реле 2\nРегистр 214, бит 1: отмечено — устройство сообщает, что реле включено. "
               "Щелчок посылает команду со следующим обменом.\n\nНедоступно: нет связи с "
               "устройством.";
    }
    void toolTipsNameRegisterAndUnit()
    {
        QFETCH(QString, widget);
        QFETCH(QString, toolTip);
        createWindow();
        // Looked up as a plain QWidget, so that labels, lamps and check boxes can share one table.
        auto *found = m_window->findChild<QWidget *>(widget);
        QVERIFY(found);
        QCOMPARE(found->toolTip(), toolTip);
    }

    void everyShownValueHasAToolTip()
    {
        createWindow();
        QStringList names = VALUE_LABELS + LAMPS;
        names << "r1CB"
              << "r2CB";
        for (const QString &name : names) {
            const QString toolTip = m_window->findChild<QWidget *>(name)->toolTip();
            // Looks for the start of the second line only, as the exact texts are compared in
            // toolTipsNameRegisterAndUnit(). A widget added to the lists above without a tool tip
            // is caught here.
            QVERIFY2(toolTip.contains(QStringLiteral("\nРегистр ")), qPrintable(name));
        }
        QVERIFY(!m_window->statusBar()->findChild<modbus::Indicator *>()->toolTip().isEmpty());
        QVERIFY(!m_window->statusBar()->findChild<modbus::PortIndicator *>()->toolTip().isEmpty());
    }

    // The menu opens the dialog on its language page; the port button switches the open one
    // to the communication page. Closing it ends it: the next opening makes a new one.
    void settingsDialogPages()
    {
        createWindow();
        m_window->show();
        m_window->findChild<QAction *>("actionSettings")->trigger();
        QList<settings::Dialog *> dialogs = m_window->findChildren<settings::Dialog *>();
        QCOMPARE(dialogs.size(), 1);
        // A QPointer turns null when the dialog is destroyed, which is how the test sees that
        // closing it deleted it.
        QPointer<settings::Dialog> dialog = dialogs.first();
        QVERIFY(dialog->isVisible());
        auto *pages = dialog->findChild<QStackedWidget *>("stackedWidget");
        QVERIFY(pages);
        QCOMPARE(pages->currentIndex(), int(settings::DialogMenu::I18n));

        auto *port = m_window->statusBar()->findChild<modbus::PortIndicator *>();
        QTest::mouseClick(port, Qt::LeftButton);
        // Still one dialog, and `pages` belongs to the one opened by the menu, so the port button
        // has turned its page and not opened another.
        QCOMPARE(m_window->findChildren<settings::Dialog *>().size(), 1);
        QCOMPARE(pages->currentIndex(), int(settings::DialogMenu::Network));

        dialog->reject();
        // Waited for, because the dialog may be destroyed only after the event loop has run, not
        // inside reject().
        QTRY_VERIFY(dialog.isNull());
        QTest::mouseClick(port, Qt::LeftButton);
        dialogs = m_window->findChildren<settings::Dialog *>();
        QCOMPARE(dialogs.size(), 1);
        QVERIFY(dialogs.first()->isVisible());
        QCOMPARE(dialogs.first()->findChild<QStackedWidget *>("stackedWidget")->currentIndex(),
                 int(settings::DialogMenu::Network));
    }

    void calibrationWindowOnce()
    {
        createWindow();
        m_window->show();
        QAction *action = m_window->findChild<QAction *>("actionEeprom");
        action->trigger();
        const QList<device::eeprom::EepromWidget *> first =
            m_window->findChildren<device::eeprom::EepromWidget *>();
        QCOMPARE(first.size(), 1);
        QVERIFY(first.first()->isVisible());
        // The widget is a child of the main window, which is why findChildren() finds it, yet it
        // must be a window of its own and not lie inside its parent.
        QVERIFY(first.first()->isWindow());
        first.first()->close();
        QVERIFY(!first.first()->isVisible());
        action->trigger();
        // The same pointer as before: closing only hides this window and the action shows it
        // again, unlike the settings dialog, which is made anew.
        QCOMPARE(m_window->findChildren<device::eeprom::EepromWidget *>(), first);
        QVERIFY(first.first()->isVisible());
    }

    // A second window takes the first one's place and size only when restoring is on; with it
    // off nothing is written either.
    void geometryRestored_data()
    {
        QTest::addColumn<bool>("restoring");
        QTest::newRow("restoring on") << true;
        QTest::newRow("restoring off") << false;
    }
    void geometryRestored()
    {
        QFETCH(bool, restoring);
        app::GuiSettings gui;
        gui.restoring_windows_geometry = restoring;
        // Stored before the window is made, so that the setting is already in place when the
        // window is constructed.
        app::saveGuiSettings(gui);

        createWindow();
        // The size the window takes by itself, used to derive a different one below and as the
        // expected size when restoring is off.
        const QSize natural = m_window->size();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        const QRect moved(QPoint(40, 30), natural + QSize(120, 90));
        m_window->setGeometry(moved);
        // The window system may apply a new geometry later, so it is waited for. Destroying the
        // window sooner could store the old one.
        QTRY_COMPARE(m_window->geometry(), moved);
        // The first window must be gone before the settings are read: the geometry has to be
        // stored by then. It also keeps two main windows from existing side by side.
        m_window.reset();

        QSettings settings;
        QCOMPARE(settings.contains("main_window/geometry"), restoring);
        QCOMPARE(settings.contains("main_window/state"), restoring);

        createWindow();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // With restoring off only the size is compared, because the window system is free to
        // choose the position.
        if (restoring)
            QCOMPARE(m_window->geometry(), moved);
        else
            QCOMPARE(m_window->size(), natural);
    }

    // Stored values stay as they were when restoring is switched off before the window goes.
    void geometryKeptWhenRestoringOff()
    {
        QSettings settings;
        // The bytes are no valid geometry and need not be: they are marks that would be lost if
        // the window wrote its own values over them.
        settings.setValue("main_window/geometry", QByteArray("kept"));
        settings.setValue("main_window/state", QByteArray("also kept"));
        settings.sync();
        app::GuiSettings gui;
        gui.restoring_windows_geometry = false;
        app::saveGuiSettings(gui);
        createWindow();
        m_window.reset();
        // sync() also takes in what others have written to the settings meanwhile, so the
        // comparison does not rest on an old copy.
        settings.sync();
        QCOMPARE(settings.value("main_window/geometry").toByteArray(), QByteArray("kept"));
        QCOMPARE(settings.value("main_window/state").toByteArray(), QByteArray("also kept"));
    }

    // Values no block has confirmed for a while are dimmed, never cleared; the next block
    // brings them back.
    void staleValuesAreMarked()
    {
        Simulator silent;
        // Both simulators give the same voltage, 2205, and differ in that this one stops answering
        // after a while. It answers long enough for a block to be drawn first.
        QVERIFY2(silent.startTcp({"--static", "--set", "201=2205", "--silent-after", "20"}),
                 qPrintable(silent.errorString()));
        Simulator live;
        QVERIFY2(live.startTcp({"--static", "--set", "201=2205"}), qPrintable(live.errorString()));
        createWindow();
        auto *field = m_window->statusBar()->findChild<gui::LinkHealthField *>();
        QVERIFY(field);
        connectTo(silent);
        QVERIFY(waitForDrawnBlock());
        const QString shown = label("voltageA")->text();
        QVERIFY(!field->isStale());
        // The dimming is a graphics effect set on the widget, so a null effect means that the
        // value is shown normally.
        QVERIFY(!label("voltageA")->graphicsEffect());

        QTRY_VERIFY_WITH_TIMEOUT(field->isStale(), 15000);
        QVERIFY2(field->text().contains(QStringLiteral("устарели")), qPrintable(field->text()));
        for (const QString &name : VALUE_LABELS)
            QVERIFY2(label(name)->graphicsEffect(), qPrintable(name));
        for (const QString &name : LAMPS)
            QVERIFY2(lamp(name)->graphicsEffect(), qPrintable(name));
        // The old text has to survive the dimming: the last known voltage stays readable.
        QCOMPARE(label("voltageA")->text(), shown);

        connectTo(live);
        QTRY_VERIFY_WITH_TIMEOUT(!field->isStale(), 15000);
        // Checked without waiting: the effects have to be gone from labels and lamps alike by the
        // time the field stops reporting stale data.
        for (const QString &name : VALUE_LABELS + LAMPS)
            QVERIFY2(!m_window->findChild<QWidget *>(name)->graphicsEffect(), qPrintable(name));
        QVERIFY(!field->text().contains(QStringLiteral("устарели")));
    }

    // At a change of connection or slave address nothing of the first device stays on screen
    // until the next one answers; a reconnect to the same settings keeps the values, as old
    // ones.
    void valuesGoWithTheirDevice_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("kept");
        QTest::newRow("another simulator") << "simulator" << false;
        QTest::newRow("another slave address") << "slave" << false;
        QTest::newRow("the same settings again") << "same" << true;
    }
    void valuesGoWithTheirDevice()
    {
        QFETCH(QString, change);
        QFETCH(bool, kept);
        Simulator first;
        // The lamps, both relays, the product code and the voltage get values that differ from the
        // empty state, so a widget that is not cleared shows up. The simulator falls silent after
        // a few answers, so that it does not go on refreshing what the test looks at.
        QVERIFY2(first.startTcp({"--static", "--set", "197=1111", "--set", "201=2222", "--set",
                                 "200=0x7F", "--relays", "3", "--silent-after", "8"}),
                 qPrintable(first.errorString()));
        Simulator second; // answers nothing
        QVERIFY2(second.startTcp({"--static", "--silent-after", "0"}),
                 qPrintable(second.errorString()));
        createWindow();
        // Attached before the first connection, because the test counts how often the client
        // reported Connected.
        QSignalSpy states(m_fixture->client(), &modbus::AsyncModbus::stateUpdate);
        connectTo(first);
        QVERIFY(waitForDrawnBlock());
        QCOMPARE(label("productL")->text(), QStringLiteral("1111"));
        QVERIFY(checkBox("r1CB")->isChecked());

        QCOMPARE(statesWith(states, modbus::Status::Connected), 1);
        if (change == QLatin1String("simulator")) {
            connectTo(second);
        } else {
            // As the settings dialog applies it.
            if (change == QLatin1String("slave"))
                m_fixture->device()->setSlaveId(7);
            // Connects again with the client's own current settings. In the "slave" row the
            // address was changed just before, so the device counts as another one although the
            // port is the same.
            m_fixture->client()->createConnection(m_fixture->client()->settings());
        }
        // The second Connected marks the moment the new link is up. The old values have to be
        // gone, or kept, by then, before any answer has come.
        QTRY_COMPARE_WITH_TIMEOUT(statesWith(states, modbus::Status::Connected), 2, 10000);
        if (kept) {
            QCOMPARE(label("productL")->text(), QStringLiteral("1111"));
            QCOMPARE(label("voltageA")->text(), QStringLiteral("222.2"));
            QCOMPARE(lamp("j2LI")->status(), 1);
            return;
        }
        for (const QString &name : VALUE_LABELS)
            QVERIFY2(label(name)->text().contains(QLatin1String("______")),
                     qPrintable(name + ": " + label(name)->text()));
        for (const QString &name : LAMPS)
            QCOMPARE(lamp(name)->status(), 0);
        QVERIFY(!checkBox("r1CB")->isChecked());
        QVERIFY(!checkBox("r2CB")->isChecked());
        // The stored block is emptied as well as the widgets, or a later redraw could bring the
        // first device's values back.
        QVERIFY(device::main_data::mainData()->block().empty());
    }

    // "Отключиться" frees the serial port, so that another program can open it, and nothing
    // takes it back by itself; "Подключиться" takes it again with the same settings. The values
    // stay meanwhile: it is the same device.
    void disconnectAndConnect()
    {
        Simulator sim;
        QVERIFY2(sim.startPty({"--static", "--set", "197=1111"}), qPrintable(sim.errorString()));
        createWindow();
        modbus::AsyncModbus *client = m_fixture->client();
        client->createConnection(rtuSettings(sim.serialPort()));
        QVERIFY(waitForDrawnBlock());
        auto *port = m_window->statusBar()->findChild<modbus::PortIndicator *>();
        QCOMPARE(port->text(), QStringLiteral("RTU %1 · адрес 1").arg(sim.serialPort()));
        // The two local names hide QObject's own functions of the same name, so a signal
        // connection made in this method would have to be qualified.
        auto *disconnect = m_window->findChild<QAction *>(QStringLiteral("actionDisconnect"));
        auto *connect = m_window->findChild<QAction *>(QStringLiteral("actionConnect"));
        QVERIFY(disconnect && connect);
        QVERIFY(disconnect->isEnabled());
        // The two actions exclude each other: one of them is enabled and the other is not, and
        // they change places with the connection.
        QVERIFY(!connect->isEnabled());

        disconnect->trigger();
        // Disconnecting is asked for and takes effect later, so the client's state is waited for
        // before the actions are looked at.
        QTRY_COMPARE_WITH_TIMEOUT(client->state().status, modbus::Status::NoConnection, 10000);
        QVERIFY(!disconnect->isEnabled());
        QVERIFY(connect->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(shownColor(*port), QStringLiteral("#f03621"), 10000);
        // Another master on the same line, which the program would hold exclusively.
        {
            // The poller lives in this block only, so its connection ends before the program takes
            // the port back below.
            RegisterPoller poller;
            poller.client().createConnection(rtuSettings(sim.serialPort()));
            // Several good exchanges and no failed one show that the program neither holds the
            // port nor talks on the line.
            QTRY_VERIFY_WITH_TIMEOUT(poller.good() >= 5, 10000);
            QCOMPARE(poller.failed(), 0);
        }
        // The client must not have connected again on its own while the other master was at work.
        QCOMPARE(client->state().status, modbus::Status::NoConnection);
        QCOMPARE(label("productL")->text(), QStringLiteral("1111"));

        connect->trigger();
        QVERIFY(waitForDrawnBlock());
        // The port name was not given a second time: the client has kept the settings of the
        // connection that was closed.
        QCOMPARE(client->settings().serialPort, sim.serialPort().toStdString());
        QCOMPARE(label("productL")->text(), QStringLiteral("1111"));
        QVERIFY(disconnect->isEnabled());
        QVERIFY(!connect->isEnabled());
    }

    // The link-health field counts the failures, and a click on it opens the traffic monitor.
    void healthFieldCountsAndOpensMonitor()
    {
        Simulator sim;
        QVERIFY2(sim.startTcp({"--static", "--exception", "23:4"}), qPrintable(sim.errorString()));
        createWindow();
        auto *field = m_window->statusBar()->findChild<gui::LinkHealthField *>();
        QVERIFY(field);
        connectTo(sim);
        // The refusals are told apart in the tool tip by their kind, so the words for a device's
        // refusal are looked for and not just a number.
        QTRY_VERIFY_WITH_TIMEOUT(field->toolTip().contains(QStringLiteral("отказ устройства")),
                                 10000);
        // The monitor does not exist until it is first asked for, so finding it afterwards shows
        // that the click made it.
        QVERIFY(!m_window->findChild<gui::TrafficMonitor *>());
        QTest::mouseClick(field, Qt::LeftButton);
        auto *monitor = m_window->findChild<gui::TrafficMonitor *>();
        QVERIFY(monitor && monitor->isVisible());
        QCOMPARE(monitor->windowTitle(), QStringLiteral("Монитор обмена"));
    }

    // In a narrow window the link-health field gives way, so that the status bar's message
    // (an error in words) shows whole; the field keeps its whole text, and takes its room back
    // when the message shortens.
    void healthFieldLeavesRoomForMessage()
    {
        createWindow();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // The narrowest width the window allows, where the message and the field have to compete
        // for room.
        m_window->resize(m_window->minimumSizeHint().width(), m_window->height());
        auto *field = m_window->statusBar()->findChild<gui::LinkHealthField *>();
        QVERIFY(field);
        modbus::State state;
        state.status = modbus::Status::NoConnection;
        state.error.errnum = ECONNREFUSED;
        emit m_fixture->client()->stateUpdate(state, std::nullopt);
        QStatusBar *bar = m_window->statusBar();
        // The width the message needs in the bar's own font. With a message of 300 px the field
        // has to begin at 308 px or further right, 6 px before the text and 2 px after it.
        const int needed = bar->fontMetrics().horizontalAdvance(bar->currentMessage());
        // The bar draws its message from 6 px in to 2 px before its first permanent widget.
        QTRY_VERIFY2(
            field->x() - 2 - 6 >= needed,
            qPrintable(
                QStringLiteral("%1 px for a message of %2 px").arg(field->x() - 8).arg(needed)));
        // The field is cut by its width alone; its text must not have been replaced by one
        // shortened with an ellipsis.
        QVERIFY2(!field->text().contains(QChar(0x2026)), qPrintable(field->text()));
        // The state line is never empty; a shorter one gives the field its room back.
        const int narrow = field->maximumWidth();
        state.status = modbus::Status::TransactionOk;
        state.error.errnum = 0;
        emit m_fixture->client()->stateUpdate(state, std::nullopt);
        // The field gives way through its maximum width, so a larger maximum after the shorter
        // message is the sign that it got its room back.
        QTRY_VERIFY(field->maximumWidth() > narrow);
    }

    // "Сохранить диагностику...": the window's link, its log lines, and the traffic once the
    // monitor has captured some. What else a bundle holds is tested with the bundle itself.
    void diagnosticsBundle()
    {
        Simulator sim;
        QVERIFY2(sim.startTcp({"--static"}), qPrintable(sim.errorString()));
        support::LogRing log;
        // Takes the log ring out again however the test ends, as a failed QVERIFY returns from the
        // middle of the method. It is declared after `log` and so is destroyed before it, and
        // messages never go to a ring that no longer exists.
        struct Installed
        {
            explicit Installed(support::LogRing &ring) { support::LogRing::install(ring); }
            ~Installed() { support::LogRing::uninstall(); }
        } installed(log);
        // Made here and not by createWindow(), which passes no log to the window.
        m_window = std::make_unique<MainWindow>(*m_fixture->client(), *m_fixture->device(), &log);
        QVERIFY(m_window->findChild<QAction *>(QStringLiteral("actionSaveDiagnostics")));
        connectTo(sim);
        QVERIFY(waitForDrawnBlock());
        qInfo("a line for support");
        QTemporaryDir dir;
        const QString before = dir.filePath(QStringLiteral("before.zip"));
        QVERIFY(m_window->saveDiagnostics(before));
        QVERIFY(unzip::intact(before));
        QVERIFY(!unzip::names(before).join(' ').contains(QLatin1String("traffic.tsv")));
        // The pattern skips the folder at the top of the archive. A missing entry becomes an empty
        // text, so the check below fails with a message and nothing is read from an empty
        // optional.
        const QByteArray link = unzip::content(before, QStringLiteral("*/link.txt")).value_or("");
        QVERIFY2(
            link.contains(
                QStringLiteral("connection: TCP 127.0.0.1:%1, адрес 1").arg(sim.port()).toUtf8()),
            link.constData());
        QVERIFY2(QRegularExpression(QStringLiteral("good exchanges: [1-9]"))
                     .match(QString::fromUtf8(link))
                     .hasMatch(),
                 link.constData());
        QVERIFY(link.contains("traffic: not captured"));
        QVERIFY(unzip::content(before, QStringLiteral("*/log.txt"))
                    .value_or("")
                    .contains("info default: a line for support"));

        m_window->showTrafficMonitor();
        auto *monitor = m_window->findChild<gui::TrafficMonitor *>();
        // Five rows and a line before them make six line ends, so the wait lasts until the monitor
        // has captured at least five.
        QTRY_VERIFY_WITH_TIMEOUT(monitor->lastRows(5).count('\n') == 6, 10000);
        const QString after = dir.filePath(QStringLiteral("after.zip"));
        QVERIFY(m_window->saveDiagnostics(after));
        const QByteArray traffic =
            unzip::content(after, QStringLiteral("*/traffic.tsv")).value_or("");
        // More than one line end means at least one row besides the first line, and 23 has to
        // stand in a column of its own.
        QVERIFY2(traffic.count('\n') > 1 && traffic.contains("\t23\t"), traffic.constData());
        QVERIFY(m_window->statusBar()->currentMessage().contains(QDir::toNativeSeparators(after)));
    }

private:
    // The window is made but not shown; tests that depend on visibility or geometry show it
    // themselves. The assignment builds the new window before it releases an old one, so a test
    // that needs the first one gone resets m_window beforehand.
    void createWindow()
    {
        m_window = std::make_unique<MainWindow>(*m_fixture->client(), *m_fixture->device());
    }
    // Runs the event loop until the window has drawn the next block. The window draws in the
    // poller's signal; connected after the window's, `whenDrawn` runs right after it, while the
    // window shows that block. Blocks that were on the line meanwhile may be drawn before this
    // returns.
    bool waitForDrawnBlock(const std::function<void()> &whenDrawn = {})
    {
        QEventLoop loop;
        bool drawn = false;
        // Stands for the connection's lifetime: it is destroyed on return, before `drawn` and
        // `loop`, which cuts the connection before the lambda's references become invalid.
        QObject receiver;
        connect(device::main_data::mainData(), &device::main_data::MainData::updated, &receiver,
                [&] {
                    // Lets only the first block through. Another one may arrive before the loop
                    // has ended, and it must not run `whenDrawn` again over what the first call
                    // recorded.
                    if (std::exchange(drawn, true))
                        return;
                    if (whenDrawn)
                        whenDrawn();
                    loop.quit();
                });
        // Ends the wait after ten seconds without a block, and the result is then false. With the
        // loop as its context, the timer does nothing once the loop is gone.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        return drawn;
    }
    void connectTo(const Simulator &sim)
    {
        // Only asks for the connection; the outcome comes through the event loop, so callers wait
        // for a block, a state or a widget afterwards.
        m_fixture->client()->createConnection(tcpSettings(sim.port()));
    }
    QLabel *label(const QString &name) const
    {
        auto *found = m_window->findChild<QLabel *>(name);
        // A missing name means that the form and the test have drifted apart. Stopping with the
        // name in the message is clearer than a crash on a null pointer in the caller.
        if (!found)
            qFatal("no label %s", qPrintable(name));
        return found;
    }
    qindicator::Label *lamp(const QString &name) const
    {
        // Searched by the lamp's own class, so a plain label of the same name is not taken for a
        // lamp.
        auto *found = m_window->findChild<qindicator::Label *>(name);
        if (!found)
            qFatal("no lamp %s", qPrintable(name));
        return found;
    }
    QCheckBox *checkBox(const QString &name) const
    {
        auto *found = m_window->findChild<QCheckBox *>(name);
        if (!found)
            qFatal("no check box %s", qPrintable(name));
        return found;
    }

    // Declared before the window, so that if both are still there when the test object goes, the
    // window is destroyed first, as in cleanup().
    std::unique_ptr<AppFixture> m_fixture;
    std::unique_ptr<MainWindow> m_window;
};

// This macro makes no application object, so the one that widgets need has to come from the
// fixture that init() starts.
QTEST_APPLESS_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
