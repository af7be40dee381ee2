/*
 * Checks that connection profiles and recent connections work from the dialog and the menus
 * through to the client and the stored settings. Each test gets a new fixture from init(). Two of
 * the tests start a pair of TCP simulators and move the client between them, telling the links
 * apart by port; the third needs no link and spoils a stored profile to see what the dialog
 * reports. Profiles travel through the settings store, so a test can save them directly and let
 * the dialog or the menu read them back.
 */
#include "common/app_fixture.h"
#include "common/message_box_answerer.h"
#include "common/modbus_settings.h"
#include "common/simulator.h"
#include "gui/connection_menu.h"
#include "gui/mainwindow.h"
#include "gui/profiles_dialog.h"
#include "modbus/connection_profiles.h"
#include "modbus/link_settings.h"
#include "modbus/port_indicator.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
constexpr int WAIT_MS = 60000; // generous: a loaded machine is slow, never wrong

// Separators are left out, so the expected lists below need no empty entries for them.
QStringList texts(const QMenu &menu)
{
    QStringList out;
    for (const QAction *action : menu.actions())
        if (!action->isSeparator())
            out << action->text();
    return out;
}
} // namespace

class TestConnectionMenu : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(!Simulator::program().isEmpty(), "RVT52_SIM is not set"); }
    void init()
    {
        // QTEST_APPLESS_MAIN makes no application object, so the tests can create widgets only
        // after the fixture is up.
        m_fixture = std::make_unique<AppFixture>();
        m_fixture->startWithSourceTexts();
    }
    void cleanup()
    {
        // The simulators go before the fixture that holds the client. In a test that never started
        // them these pointers are null, and reset() does nothing.
        m_first.reset();
        m_second.reset();
        m_fixture.reset();
    }

    void profilesMadeRenamedRemovedAndUsed();
    void brokenProfileIsNamedInTheDialog();
    void menusListRecentConnectionsAndProfiles();

private:
    // Two simulators over TCP, the client connected to the first.
    bool startTwo();
    bool connectTo(const Simulator &sim);

    std::unique_ptr<AppFixture> m_fixture;
    std::unique_ptr<Simulator> m_first;
    std::unique_ptr<Simulator> m_second;
};

// Stops at the first failure, so the client connects only when both simulators run. The second
// gets slave address 9, which lets a test see whether a profile restores the address as well as
// the port.
bool TestConnectionMenu::startTwo()
{
    m_first = std::make_unique<Simulator>();
    m_second = std::make_unique<Simulator>();
    return m_first->startTcp({"--static"}) && m_second->startTcp({"--static", "--slave", "9"})
           && connectTo(*m_first);
}

bool TestConnectionMenu::connectTo(const Simulator &sim)
{
    // The spy exists before the connection is asked for, so an early state change is counted too.
    QSignalSpy states(m_fixture->client(), &modbus::AsyncModbus::stateUpdate);
    m_fixture->client()->createConnection(tcpSettings(sim.port()));
    for (int round = 0; round < 100; ++round) {
        // Status alone is not enough: while the client moves from one simulator to the other, it
        // can still report Connected for the old link. The port tells which link is meant.
        if (m_fixture->client()->state().status == modbus::Status::Connected
            && m_fixture->client()->settings().tcpPort == sim.port())
            return true;
        // Returns early on a state change, otherwise after 600 ms; 100 silent rounds add up to the
        // full 60 s.
        states.wait(WAIT_MS / 100);
    }
    return false;
}

void TestConnectionMenu::profilesMadeRenamedRemovedAndUsed()
{
    QVERIFY(startTwo());
    gui::ProfilesDialog dialog(*m_fixture->client(), *m_fixture->device());
    QVERIFY(dialog.createFromCurrent(QStringLiteral("Щит 3")));
    {
        MessageBoxAnswerer answerer(QMessageBox::Ok);
        QVERIFY(!dialog.createFromCurrent(QStringLiteral("Щит 3"))); // the name is taken
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(answerer.questions().at(0).text, QStringLiteral("Профиль «Щит 3» уже есть."));
    }
    QVERIFY(dialog.rename(0, QStringLiteral("Щит 4")));
    // What the file holds is what the dialog shows.
    const auto stored = modbus::ConnectionProfiles::load().profiles;
    QCOMPARE(int(stored.size()), 1);
    QCOMPARE(stored[0].name, QStringLiteral("Щит 4"));
    QCOMPARE(stored[0].link.link.tcpPort, int(m_first->port()));

    // Elsewhere now; the profile brings the connection back, and makes it the program's own.
    m_fixture->device()->setSlaveId(9);
    QVERIFY(connectTo(*m_second));
    dialog.connectTo(0);
    // The address and the stored settings are compared right after this wait, so they must be in
    // place once the client shows the profile's port.
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->client()->settings().tcpPort, int(m_first->port()),
                              WAIT_MS);
    QCOMPARE(int(m_fixture->device()->slaveId()), 1);
    QCOMPARE(modbus::LinkSettings::load().link.tcpPort, int(m_first->port()));

    dialog.remove(0);
    QVERIFY(modbus::ConnectionProfiles::load().profiles.empty());
}

void TestConnectionMenu::brokenProfileIsNamedInTheDialog()
{
    modbus::LinkSettings link;
    link.link = tcpSettings(502);
    QVERIFY(modbus::ConnectionProfiles::save({{QStringLiteral("Хороший"), link, QString()},
                                              {QStringLiteral("Плохой"), link, QString()}}));
    // The entries are numbered from 1, so this spoils the second profile and leaves the first
    // readable.
    QSettings().setValue(QStringLiteral("profiles/2/connection_type"), 9);
    // Must precede the dialog, whose constructor triggers the warning; the test also fails if the
    // warning never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("connection_type"));
    gui::ProfilesDialog dialog(*m_fixture->client(), *m_fixture->device());
    QCOMPARE(int(dialog.profiles().size()), 1);
    auto *warning = dialog.findChild<QLabel *>("warningL");
    // The dialog is never shown, so isVisible() would be false even for a label meant to be seen.
    QVERIFY(!warning->isHidden());
    QVERIFY2(warning->text().contains(QStringLiteral("«Плохой»")), qPrintable(warning->text()));
}

void TestConnectionMenu::menusListRecentConnectionsAndProfiles()
{
    MainWindow window(*m_fixture->client(), *m_fixture->device());
    QVERIFY(startTwo());
    QVERIFY(connectTo(*m_second));
    auto *menu = window.findChild<gui::ConnectionMenu *>();
    QVERIFY(menu);
    // "Подключение" stands before "Сервис".
    const QList<QAction *> bar = window.menuBar()->actions();
    QCOMPARE(bar.at(1)->text(), QStringLiteral("&Подключение"));

    // The menu is filled on this signal, so emitting it refreshes the entries without opening a
    // popup.
    emit menu->recentMenu()->aboutToShow();
    // Newest first. Both entries say address 1 because this test never changes the device's
    // address, although the second simulator was started with 9.
    QCOMPARE(texts(*menu->recentMenu()).mid(0, 2),
             (QStringList{QStringLiteral("TCP 127.0.0.1:%1, адрес 1").arg(m_second->port()),
                          QStringLiteral("TCP 127.0.0.1:%1, адрес 1").arg(m_first->port())}));

    modbus::LinkSettings first;
    first.link = tcpSettings(m_first->port());
    QVERIFY(modbus::ConnectionProfiles::save({{QStringLiteral("Щит 3"), first, QString()}}));
    emit menu->profilesMenu()->aboutToShow();
    QCOMPARE(texts(*menu->profilesMenu()),
             (QStringList{QStringLiteral("Щит 3"), QStringLiteral("Профили...")}));
    QVERIFY(!menu->profilesMenu()->actions().at(0)->isChecked()); // not the one in use
    QVERIFY(window.findChild<modbus::PortIndicator *>()->contextMenuPolicy()
            == Qt::CustomContextMenu);
    // The client is on the second simulator here, so reaching the first one's port can only come
    // from the chosen profile.
    menu->profilesMenu()->actions().at(0)->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->client()->settings().tcpPort, int(m_first->port()),
                              WAIT_MS);
}

QTEST_APPLESS_MAIN(TestConnectionMenu)
#include "tst_connection_menu.moc"
