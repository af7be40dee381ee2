/*
 * Runs the scan window, and the main window's offer of it, against a simulator on a
 * pseudo-terminal. The tests of the scan window begin with connectToLine(), which starts the
 * simulator, connects the client and then builds the window, so that its fields can start from the
 * connection in use. scan() needs that window: it narrows the fields to one line setting, starts
 * the scan and waits for its end. The table, the status line or the saved file is then compared
 * with the addresses the simulator was told to answer at.
 */
#include "common/app_fixture.h"
#include "common/modbus_settings.h"
#include "common/simulator.h"
#include "device/main_data.h"
#include "device/scan_session.h"
#include "gui/device_search.h"
#include "gui/mainwindow.h"
#include "gui/scan_window.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
constexpr int WAIT_MS = 60000; // generous: a loaded machine is slow, never wrong
} // namespace

class TestScanWindow : public QObject
{
    Q_OBJECT
private slots:
    // Runs before the first init(), so no fixture exists yet. A failure here keeps Qt Test from
    // running the test functions, which need the simulator.
    void initTestCase() { QVERIFY2(!Simulator::program().isEmpty(), "RVT52_SIM is not set"); }
    // Runs before each test function and each data row, so no connection or slave address carries
    // over from one to the next.
    void init()
    {
        m_fixture = std::make_unique<AppFixture>();
        m_fixture->startWithSourceTexts();
    }
    void cleanup()
    {
        // The window was built on the client and device of the fixture, so it goes first and the
        // fixture last. Qt Test calls cleanup() after a failed test too.
        m_window.reset();
        m_sim.reset();
        m_fixture.reset();
    }

    void fieldsStartFromTheConnectionInUse();
    void numbersTakenAsTyped_data();
    void numbersTakenAsTyped();
    void scanFillsTheTableAndConnectsToTheRowChosen();
    void tableSavedAsCsv();
    void mainWindowOffersTheScan();

private:
    // The client on a pseudo-terminal to the simulator, at its address 1.
    bool connectToLine(const QStringList &arguments);
    // Scans addresses 1..last at 115200 8E1 alone and waits for the end.
    bool scan(int last);
    // Looked up by object name at each call; m_window must exist, so connectToLine() has to come
    // first.
    QTableWidget *table() const { return m_window->findChild<QTableWidget *>("resultTW"); }
    QStringList column(int column) const;

    std::unique_ptr<AppFixture> m_fixture;
    std::unique_ptr<Simulator> m_sim;
    std::unique_ptr<gui::ScanWindow> m_window;
};

bool TestScanWindow::connectToLine(const QStringList &arguments)
{
    m_sim = std::make_unique<Simulator>();
    if (!m_sim->startPty(QStringList{"--static"} + arguments))
        return false;
    // The spy is in place before the connection is asked for. Any state update ends the wait: the
    // caller learns that the state was reported, not which one it is.
    QSignalSpy states(m_fixture->client(), &modbus::AsyncModbus::stateUpdate);
    m_fixture->client()->createConnection(rtuSettings(m_sim->serialPort()));
    if (!states.wait(WAIT_MS))
        return false;
    m_window = std::make_unique<gui::ScanWindow>(*m_fixture->client(), *m_fixture->device());
    m_window->show();
    return true;
}

bool TestScanWindow::scan(int last)
{
    // The boxes are told apart by their text. Unticked are those starting with "нет" or "нечёт"
    // and those starting with a digit, except "115200" and "1"; 9600, for example, goes. A box
    // with an empty text would break at(0).
    for (QCheckBox *box : m_window->findChildren<QCheckBox *>()) {
        const QString text = box->text();
        if (text.startsWith(QStringLiteral("нет")) || text.startsWith(QStringLiteral("нечёт"))
            || (text.at(0).isDigit() && text != QLatin1String("115200") && text != "1"))
            box->setChecked(false);
    }
    // Picks the field of the last address by its value: still 247, its maximum. Once it is set to
    // a smaller number, a second call on the same window would no longer find it.
    for (QSpinBox *spin : m_window->findChildren<QSpinBox *>())
        if (spin->maximum() == 247 && spin->value() == 247)
            spin->setValue(last);
    auto *session = m_window->findChild<device::ScanSession *>();
    // Made before the start, so that even a scan that ends quickly is recorded. If startScan()
    // refuses, the wait is skipped and the result is false at once.
    QSignalSpy ended(session, &device::ScanSession::finished);
    return m_window->startScan() && ended.wait(WAIT_MS);
}

QStringList TestScanWindow::column(int column) const
{
    QStringList texts;
    // Each row must have an item in the column asked for, since item() gives null for an empty
    // cell.
    for (int row = 0; row < table()->rowCount(); ++row)
        texts << table()->item(row, column)->text();
    return texts;
}

// The user sees the order the settings are tried in, the current one first.
void TestScanWindow::fieldsStartFromTheConnectionInUse()
{
    QVERIFY(connectToLine({}));
    const device::scan::Request request = m_window->request();
    QCOMPARE(request.link.connectionType, modbus::ConnectionType::Rtu);
    QCOMPARE(QString::fromStdString(request.link.serialPort), m_sim->serialPort());
    // 247 is the whole range of Modbus slave addresses, 1 to 247.
    QCOMPARE(int(request.addresses.size()), 247);
    QCOMPARE(int(request.lines.size()), 24);
    auto *order = m_window->findChild<QListWidget *>("orderLW");
    QCOMPARE(order->count(), 24);
    QCOMPARE(order->item(0)->text(), QStringLiteral("115200 8E1 (текущие)"));
    QCOMPARE(order->item(1)->text(), QStringLiteral("115200 8N1"));
    QCOMPARE(order->item(2)->text(), QStringLiteral("9600 8E1"));

    // Over TCP there is no line to set, and unit ids go up to 255.
    auto *transport = m_window->findChild<QComboBox *>("transportCB");
    // The items carry the connection type as an int, so the choice does not depend on their order
    // or wording.
    transport->setCurrentIndex(transport->findData(int(modbus::ConnectionType::Tcp)));
    QVERIFY(m_window->request().lines.empty());
    QCOMPARE(order->count(), 0);
}

// The fields take a whole number as typed, the language's decimal separator being no group
// separator; any other text stays in its field, and the scan does not start, the field named.
void TestScanWindow::numbersTakenAsTyped_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refusal"); // empty: taken
    QTest::newRow("the last address") << "lastSB"
                                      << "12"
                                      << "";
    QTest::newRow("a margin with its unit") << "turnaroundSB"
                                            << "35 мс"
                                            << "";
    QTest::newRow("a fraction") << "firstSB"
                                << "2,5"
                                << "Первый адрес: «2,5»";
    QTest::newRow("a group separator") << "extraLatencySB"
                                       << "1,000"
                                       << "Дополнительная задержка: «1,000»";
    QTest::newRow("letters") << "turnaroundSB"
                             << "abc"
                             << "Запас на ответ: «abc»";
    QTest::newRow("nothing") << "extraLatencySB"
                             << ""
                             << "Дополнительная задержка";
    QTest::newRow("above the range") << "lastSB"
                                     << "300"
                                     << "Последний адрес: «300»";
}

void TestScanWindow::numbersTakenAsTyped()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    QVERIFY(connectToLine({}));
    auto *spin = m_window->findChild<QSpinBox *>(field);
    QVERIFY(spin);
    auto *edit = spin->findChild<QLineEdit *>();
    // Set on the inner line edit, since QSpinBox::setValue() takes a number only and would clamp
    // it to the range, so "2,5" or "300" could not be tried through it.
    edit->setText(typed); // the field's whole text, as typed, Cyrillic included
    if (refusal.isEmpty()) {
        const device::scan::Request request = m_window->request();
        // Each row changes one field and the others keep their defaults: a last address of 12
        // gives 1 to 12, twelve addresses, while "35 мс" leaves all 247 and turns the margin from
        // 20 into 35.
        QCOMPARE(int(request.addresses.size()), field == "lastSB" ? 12 : 247);
        QCOMPARE(request.timing.turnaroundMs, field == "turnaroundSB" ? 35 : 20);
        return;
    }
    QVERIFY(!m_window->startScan());
    QVERIFY(!m_window->isScanning());
    const QString status = m_window->findChild<QLabel *>("statusL")->text();
    // Compared by its beginning, so the status may go on after the field's name and the text
    // refused.
    QVERIFY2(status.startsWith(refusal), qPrintable(status));
    QCOMPARE(spin->cleanText(), typed); // left as typed, not put back to the last value
    // The program's own connection was never paused.
    QVERIFY(m_fixture->client()->state().status != modbus::Status::NoConnection);
}

void TestScanWindow::scanFillsTheTableAndConnectsToTheRowChosen()
{
    QVERIFY(connectToLine({"--slaves", "1,3", "--other-device", "5"}));
    QVERIFY(scan(6));
    // Addresses 1 to 6 are tried; 2, 4 and 6 have nobody to answer and get no row.
    QCOMPARE(column(gui::ScanWindow::AddressColumn), (QStringList{"1", "3", "5"}));
    QCOMPARE(column(gui::ScanWindow::KindColumn),
             (QStringList{"RVT-5-2", "RVT-5-2", "другое устройство"}));
    QCOMPARE(column(gui::ScanWindow::LineColumn).first(), QStringLiteral("115200 8E1"));
    QVERIFY2(m_window->findChild<QLabel *>("statusL")->text().startsWith("Найдено устройств: 3"),
             qPrintable(m_window->findChild<QLabel *>("statusL")->text()));
    auto *connectButton = m_window->findChild<QPushButton *>("connectB");
    // Rows count from 0, so row 1 is the device at address 3, not the address the client started
    // with. That makes the slave id checked below proof of a change.
    table()->selectRow(1);
    QVERIFY(connectButton->isEnabled());

    QSignalSpy updates(m_fixture->device()->mainData(), &device::main_data::MainData::updated);
    connectButton->click();
    QVERIFY(updates.wait(WAIT_MS));
    QCOMPARE(int(m_fixture->device()->slaveId()), 3);
    QVERIFY(!m_window->isVisible());
}

void TestScanWindow::tableSavedAsCsv()
{
    QVERIFY(connectToLine({"--slaves", "2"}));
    QVERIFY(scan(3));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scan.csv"));
    QString error;
    QVERIFY2(m_window->saveTo(path, &error), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The newline that ends the last row would give an empty string, which SkipEmptyParts drops.
    // What remains is the header and the one device found at address 2.
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].startsWith(QStringLiteral("address,line,kind,")));
    // Compared up to the last version column; the columns after it are left open.
    QVERIFY2(lines[1].startsWith(QStringLiteral("2,115200 8E1,RVT-5-2,52,1.2,1.7,")),
             qPrintable(lines[1]));
}

// Address 1 says nothing, the device is at 7: after a while of nothing but time-outs the status
// bar offers the scan, which opens the same window as "Сервис" → "Поиск устройств...".
void TestScanWindow::mainWindowOffersTheScan()
{
    // Built before the simulator starts and before any connection, to show that the offer is
    // hidden at first. Being local, it is destroyed before cleanup() takes the fixture away.
    MainWindow window(*m_fixture->client(), *m_fixture->device());
    window.show();
    auto *search = window.findChild<gui::DeviceSearch *>();
    QVERIFY(search);
    QVERIFY(!search->offerButton()->isVisible());
    m_sim = std::make_unique<Simulator>();
    QVERIFY(m_sim->startPty({"--static", "--slave", "7"}));
    m_fixture->client()->createConnection(rtuSettings(m_sim->serialPort()));
    QTRY_VERIFY_WITH_TIMEOUT(search->offerButton()->isVisible(), WAIT_MS);
    QCOMPARE(search->offerButton()->text(), QStringLiteral("нет ответа — найти устройство?"));
    // The scan window does not exist until it is asked for; the button makes it, and after it is
    // closed the menu action shows it again.
    QVERIFY(!search->window());
    search->offerButton()->click();
    QVERIFY(search->window() && search->window()->isVisible());
    search->window()->close();
    search->action()->trigger();
    QVERIFY(search->window()->isVisible());
    search->window()->close();

    // The device answers at last: the offer goes.
    m_fixture->device()->setSlaveId(7);
    QTRY_VERIFY_WITH_TIMEOUT(!search->offerButton()->isVisible(), WAIT_MS);
}

// This main makes no application object, and widgets cannot live without one, so it has to come
// from the fixture that init() starts.
QTEST_APPLESS_MAIN(TestScanWindow)
#include "tst_scan_window.moc"
