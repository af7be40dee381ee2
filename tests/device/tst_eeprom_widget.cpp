#include "common/app_fixture.h"
#include "common/calibration_memory.h"
#include "common/client_states.h"
#include "common/context_translator.h"
#include "common/message_box_answerer.h"
#include "common/modbus_settings.h"
#include "common/simulator.h"
#include "device/calibration_file.h"
#include "device/core.h"
#include "device/device.h"
#include "device/eeprom.h"
#include "device/eeprom_widget.h"
#include "device/main_data.h"
#include "gui/double_spin_box_delegate.h"
#include "modbus/async_modbus.h"
#include "modbus/serial_ports.h"
#include "modbus/transaction.h"

#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTableWidget>
#include <QUrl>
#include <QtTest>

#include <modbus.h>

#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using device::eeprom::EepromWidget;

// QTest::addColumn() and QFETCH() carry values in a QVariant and need a registered type;
// readAsksBeforeDroppingEdits() has a column of this one.
Q_DECLARE_METATYPE(QMessageBox::StandardButton)

namespace {

// The value came from the device: it was read, or it was written and read back the same.
const QColor GREEN = QColor::fromRgba(0xFF00B206);
// The value is unknown or a request for it is pending. The cell may still show an older number, so
// colour and text are checked separately.
const QColor RED = QColor::fromRgba(0xFFF03621);
// The user or a loaded file put the value in, and it has not been written yet. All three colours
// carry alpha FF because comparing two QColor objects includes the alpha channel.
const QColor GREY = QColor::fromRgba(0xFFE5E5E5);

// The simulator's factory calibration: 64 64 64 64 64 64 7B 18 E8 03 at 257.
const std::vector<double> FACTORY = {100, 100, 100, 100, 100, 100, 12.3, 1.2, 100.0};
const QByteArray FACTORY_BYTES = QByteArray::fromHex("6464646464647B18E803");

// Tests tell the boxes apart by their title, compared as exact text. This one appears when
// write-all is asked for while at least one of the nine cells has no known value.
const QString MISSING_VALUES_TITLE = QStringLiteral("Запись невозможна");
// The question asked before a read replaces edits that were not written.
const QString READ_QUESTION_TITLE = QStringLiteral("Прочитать параметры");

QTableWidget *table(const EepromWidget &widget, const QString &name)
{
    // Null when no table has that object name. cells() and the tests use the result directly, so
    // the names "phaseTW" and "filterTW" must stay the same in the window.
    return widget.findChild<QTableWidget *>(name);
}

// The nine value cells in address order.
std::vector<QTableWidgetItem *> cells(const EepromWidget &widget)
{
    std::vector<QTableWidgetItem *> items;
    // The order matters: index i of the result is address 257 + i, which lets tests compare it
    // with FACTORY[i]. The phase table gives two rows of three (257 to 262) and the filter table
    // three rows of one (263 to 265). For example row 1, column 2 of "phaseTW" is index 5, address
    // 262.
    for (const char *name : {"phaseTW", "filterTW"}) {
        const QTableWidget *t = table(widget, QLatin1String(name));
        for (int row = 0; row < t->rowCount(); ++row) {
            for (int column = 0; column < t->columnCount(); ++column)
                items.push_back(t->item(row, column));
        }
    }
    return items;
}

// Looks at the background alone and stops at the first cell that differs.
bool allColored(const EepromWidget &widget, const QColor &color)
{
    for (const QTableWidgetItem *item : cells(widget)) {
        if (item->background().color() != color)
            return false;
    }
    return true;
}

// The store's live transactions. The store owns them and deletes them through the event loop, so a
// pointer from this list must not be used after waiting. Tests take an empty list as the sign that
// no answer, retry or warning can still follow.
QList<modbus::Transaction *> requests()
{
    // Direct children only, so that an object nested inside a transaction is not counted as a
    // request of its own.
    return device::eeprom::eeprom()->findChildren<modbus::Transaction *>(
        QString(), Qt::FindDirectChildrenOnly);
}

// Requests that the store issued since `before` was taken; finished ones go only through the
// event loop, so none disappears between the two looks.
QList<modbus::Transaction *> newRequests(const QList<modbus::Transaction *> &before)
{
    // Entries of `before` are compared as addresses and not dereferenced, so the list may name
    // requests that have been deleted since.
    QList<modbus::Transaction *> added;
    for (modbus::Transaction *t : requests()) {
        if (!before.contains(t))
            added << t;
    }
    return added;
}

// Types a value into the cell's editor and commits it, as the user does.
bool enterValue(QTableWidget &t, int row, int column, double value)
{
    // Editing opens the delegate's spin box as a child of the viewport. A cell that cannot be
    // edited gives no spin box, and the caller sees false.
    t.editItem(t.item(row, column));
    auto *editor = t.viewport()->findChild<QDoubleSpinBox *>();
    if (!editor)
        return false;
    // QDoubleSpinBox rounds to its decimals and limits to its range here, but does not cut to its
    // step: 1.27 stays 1.27 in a field with a step of 0.05.
    editor->setValue(value);
    QTest::keyClick(editor, Qt::Key_Return);
    // The view removes the editor through the event loop. Without this wait the next call could
    // find the old spin box and type into the wrong cell.
    return QTest::qWaitFor([&t] { return !t.viewport()->findChild<QDoubleSpinBox *>(); }, 5000);
}

// The context menu of a cell, opened as a right click does; null when none opened.
QMenu *openCellMenu(QTableWidget &t, int row, int column)
{
    // The event position is in viewport coordinates, which is also how the view maps a point to an
    // item; the global position is what a menu needs to place itself.
    const QPoint position = t.visualItemRect(t.item(row, column)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, position,
                            t.viewport()->mapToGlobal(position));
    // sendEvent() returns after the handler has run and the menu is searched for only then, so the
    // window has to show it without blocking.
    QApplication::sendEvent(t.viewport(), &event);
    // The window has other menus, such as the one of "fileB", so visibility decides. Callers close
    // the menu when done; otherwise the next call could return the earlier one.
    for (QMenu *menu : t.window()->findChildren<QMenu *>()) {
        if (menu->isVisible())
            return menu;
    }
    return nullptr;
}

// Matches the whole text exactly and gives null when no action has it, so renaming a menu entry
// shows up as a missing action.
QAction *menuAction(const QMenu &menu, const QString &text)
{
    for (QAction *action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Catches what the program asks the desktop to open, instead of opening it.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

// The activation key on the current cell.
void activate(QTableWidget &t, int row, int column)
{
    // The current cell must be set first, since the key acts on it. The key goes to the table with
    // no editor open, where it asks for a write; the same key inside an editor, as in
    // enterValue(), merely commits the edit.
    t.setCurrentCell(row, column);
    QTest::keyClick(&t, Qt::Key_Return);
}

} // namespace

class TestEepromWidget : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // A new fixture for each test and each data row, so no connection, undo state or slave
        // address carries over.
        m_fixture = std::make_unique<AppFixture>();
        m_fixture->start();
    }
    void cleanup()
    {
        // The window goes first because it uses the store and the device that the fixture
        // provides. The fixture is stopped while the simulator still runs, and destroyed last.
        // QtTest calls this after a failed test too, and reset() on a pointer that was not set
        // does nothing.
        m_widget.reset();
        m_fixture->stop();
        m_simulator.reset();
        m_fixture.reset();
    }

    void firstReadShowsDeviceValues()
    {
        QVERIFY(connectToSimulator({}));
        m_widget = std::make_unique<EepromWidget>(*m_fixture->client(), *m_fixture->device(),
                                                  nullptr, Qt::Dialog);
        QVERIFY(m_widget->isVisible());
        // Every cell is pending at once, before any answer.
        QVERIFY(allColored(*m_widget, RED));
        const std::vector<QTableWidgetItem *> items = cells(*m_widget);
        for (std::size_t i = 0; i < items.size(); ++i) {
            QCOMPARE(items[i]->data(device::eeprom::ADDRESS_ROLE).toInt(), 257 + int(i));
            QCOMPARE(items[i]->text(), QString());
            QCOMPARE(items[i]->textAlignment(), int(Qt::AlignCenter));
        }

        QTRY_VERIFY_WITH_TIMEOUT(allColored(*m_widget, GREEN), 10000);
        for (std::size_t i = 0; i < items.size(); ++i)
            QCOMPARE(items[i]->data(Qt::DisplayRole).toDouble(), FACTORY[i]);
        QCOMPARE(items[0]->text(), QStringLiteral("100")); // whole numbers for the phases
    }

    void editedCellIsWrittenOnTheUnitsGrid_data()
    {
        QTest::addColumn<QString>("tableName");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<double>("entered");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<double>("confirmed");
        QTest::newRow("current filter, cut to the 0.05 step") << "filterTW" << 1 << 0 << 1.27
                                                              << QByteArray::fromHex("0165010801"
                                                                                     "19")
                                                              << 1.25;
        QTest::newRow("voltage filter") << "filterTW" << 0 << 0 << 25.5
                                        << QByteArray::fromHex("01650107"
                                                               "01FF")
                                        << 25.5;
        QTest::newRow("transformer, two bytes") << "filterTW" << 2 << 0 << 250.5
                                                << QByteArray::fromHex("01650109"
                                                                       "02C909")
                                                << 250.5;
        QTest::newRow("phase C current") << "phaseTW" << 1 << 2 << 97.0
                                         << QByteArray::fromHex("01650106"
                                                                "0161")
                                         << 97.0;
    }
    void editedCellIsWrittenOnTheUnitsGrid()
    {
        QFETCH(QString, tableName);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(double, entered);
        QFETCH(QByteArray, request); // slave, function, address, count, data
        QFETCH(double, confirmed);
        QVERIFY(connectToSimulatorCountingWrites());
        m_widget = std::make_unique<EepromWidget>(*m_fixture->client(), *m_fixture->device(),
                                                  nullptr, Qt::Dialog);
        QTRY_VERIFY_WITH_TIMEOUT(allColored(*m_widget, GREEN), 10000);
        QTableWidget *t = table(*m_widget, tableName);
        QTableWidgetItem *item = t->item(row, column);

        QVERIFY(enterValue(*t, row, column, entered));
        QCOMPARE(item->background().color(), GREY);
        QCOMPARE(item->data(Qt::DisplayRole).toDouble(), entered);
        for (QTableWidgetItem *other : cells(*m_widget)) {
            if (other != item)
                QCOMPARE(other->background().color(), GREEN);
        }

        activate(*t, row, column);
        QCOMPARE(item->background().color(), RED);

        QTRY_COMPARE_WITH_TIMEOUT(item->background().color(), GREEN, 10000);
        QCOMPARE(item->data(Qt::DisplayRole).toDouble(), confirmed);
        // One write reached the device, with exactly the data of the request.
        const int address = (quint8(request[2]) << 8) | quint8(request[3]);
        QCOMPARE(memoryWrites(), QStringList{QStringLiteral("fc=101 addr=%1 count=%2")
                                                 .arg(address)
                                                 .arg(int(quint8(request[4])))});
        QCOMPARE(memory().mid(address - calibration_memory::FIRST, request.size() - 5).toHex(),
                 request.mid(5).toHex());

        // The device kept it: a fresh read reports the same value.
        child<QPushButton>("readB")->click();
        QVERIFY(allColored(*m_widget, RED));
        QTRY_VERIFY_WITH_TIMEOUT(allColored(*m_widget, GREEN), 10000);
        QCOMPARE(item->data(Qt::DisplayRole).toDouble(), confirmed);
    }

    void writeAllIsOneRequest()
    {
        QVERIFY(connectToSimulatorCountingWrites());
        m_widget = std::make_unique<EepromWidget>(*m_fixture->client(), *m_fixture->device(),
                                                  nullptr, Qt::Dialog);
        QTRY_VERIFY_WITH_TIMEOUT(allColored(*m_widget, GREEN), 10000);
        QVERIFY(enterValue(*table(*m_widget, QStringLiteral("phaseTW")), 0, 1, 101));
        QVERIFY(enterValue(*table(*m_widget, QStringLiteral("filterTW")), 2, 0, 6553.5));

        child<QPushButton>("writeB")->click();
        QVERIFY(allColored(*m_widget, RED));

        QTRY_VERIFY_WITH_TIMEOUT(allColored(*m_widget, GREEN), 10000);
        // One request of all ten bytes from address 257.
        QCOMPARE(memoryWrites(), QStringList{QStringLiteral("fc=101 addr=257 count=10")});
        QCOMPARE(memory().toHex(), QByteArray("6465646464647b18ffff"));
        std::vector<double> expected = FACTORY;
        expected[1] = 101;
        expected[8] = 6553.5;
        const std::vector<QTableWidgetItem *> items = cells(*m_widget);
        for (std::size_t i = 0; i < items.size(); ++i)
            QCOMPARE(items[i]->data(Qt::DisplayRole).toDouble(), expected[i]);
    }

    // A cell that never got a value is never written: the device would get a zero nobody chose.
    void unknownCellsAreNeverWritten()
    {
        // No connection: the first read stays queued and no value ever arrives.
        MessageBoxAnswerer answerer(QMessageBox::Ok);
        m_widget = std::make_unique<EepromWidget>(*m_fixture->client(), *m_fixture->device(),
                                                  nullptr, Qt::Dialog);
        QVERIFY(allColored(*m_widget, RED));
        QTableWidget *filters = table(*m_widget, QStringLiteral("filterTW"));
        const QList<modbus::Transaction *> before = requests();

        activate(*filters, 1, 0);
        QVERIFY(newRequests(before).isEmpty());
        QCOMPARE(answerer.count(), 0);

        child<QPushButton>("writeB")->click();
        QVERIFY(newRequests(before).isEmpty());
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(answerer.questions().first().title, MISSING_VALUES_TITLE);
        QCOMPARE(answerer.questions().first().icon, QMessageBox::Warning);
        QVERIFY(allColored(*m_widget, RED));

        // One value entered: that cell may go, all nine still may not.
        QVERIFY(enterValue(*filters, 1, 0, 1.27));
        child<QPushButton>("writeB")->click();
        QVERIFY(newRequests(before).isEmpty());
        QCOMPARE(answerer.count(), 2);
        activate(*filters, 1, 0);
        const QList<modbus::Transaction *> sent = newRequests(before);
        QCOMPARE(sent.size(), 1);
        // A write begins by reading the device, for its backup and for an undo.
        QCOMPARE(int(sent.first()->functionCode()), 3);
        QCOMPARE(filters->item(1, 0)->background().color(), RED);
    }

    // A cell's state is an item role: its colour, and whether its number may be written, follow
    // from the state alone, whatever was painted on the cell.
    void stateDecidesColourAndWrite_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<bool>("written");
        QTest::addColumn<bool>("struck"); // shown as the last value known, not the device's
        QTest::newRow("confirmed")
            << int(device::eeprom::CellState::Confirmed) << GREEN << true << false;
        QTest::newRow("edited") << int(device::eeprom::CellState::Edited) << GREY << true << false;
        QTest::newRow("unknown") << int(device::eeprom::CellState::Unknown) << RED << false << true;
    }
    void stateDecidesColourAndWrite()
    {
        QFETCH(int, state);
        QFETCH(QColor, color);
        QFETCH(bool, written);
        QFETCH(bool, struck);
        QVERIFY(connectToSimulator({}));
        m_widget = std::make_unique<EepromWidget>(*m_fixture->client(), *m_fixture->device(),
                                                  nullptr, Qt::Dialog);
        QTRY_VERIFY_WITH_TIMEOUT(allColored(*m_widget, GREEN), 10000);
        QTableWidget *filters = table(*m_widget, QStringLiteral("filterTW"));
        QTableWidgetItem *item = filters->item(1, 0);
        // A colour painted over the state's shows nothing and counts for nothing.
        item->setBackground(state == int(device::eeprom::CellState::Unknown) ? GREEN : RED);
        item->setData(device::eeprom::STATE_ROLE, state);
        QCOMPARE(item->background().color(), color);
        QCOMPARE(filters->model()->index(1, 0).data(Qt::BackgroundRole).value<QBrush>().color(),
                 color);
        QCOMPARE(item->font().strikeOut(), struck);
        QCOMPARE(item->foreground().color() == QColor(Qt::darkGray), struck);
        QCOMPARE(item->toolTip().startsWith(
                     QStringLiteral("последнее известное значение, не подтверждено\n\n")),
                 struck);
        QVERIFY(item->toolTip().contains(QStringLiteral("Фильтр измерения тока")));

        const QList<modbus::Transaction *> before = requests();
        activate(*filters, 1, 0);
        QCOMPARE(newRequests(before).size(), written ? 1 : 0);
    }

    // Opening the editor on a cell without a value and leaving it without typing must not turn
    // the cell into a number: the delegate would otherwise read the empty cell as its minimum.
    void untouchedEditorLeavesAnEmptyCellUnknown()
    {
        MessageBoxAnswerer answerer(QMessageBox::Ok);
        m_widget = std::make_unique<EepromWidget>(*m_fixture->client(), *m_fixture->device(),
                                                  nullptr, Qt::Dialog);
        QVERIFY(QTest::qWaitForWindowActive(m_widget.get()));
        QTableWidget *filters = table(*m_widget, QStringLiteral("filterTW"));
        const QList<modbus::Transaction *> before = requests();

        for (int row = 0; row < filters->rowCount(); ++row) {
            filters->setFocus();
            filters->setCurrentCell(row, 0);
            QTest::keyClick(filters, Qt::Key_F2);
            auto *editor = filters->viewport()->findChild<QDoubleSpinBox *>();
            QVERIFY(editor);
            QCOMPARE(editor->cleanText(), QString());
            child<QPushButton>("readB")->setFocus(); // a focus change ends the edit
            QTRY_VERIFY(!filters->viewport()->findChild<QDoubleSpinBox *>());
        }
        for (const QTableWidgetItem *item : cells(*m_widget)) {
            QCOMPARE(item->text(), QString());
            QCOMPARE(item->background().color(), RED);
        }
        child<QPushButton>("writeB")->click();
        activate(*filters, 2, 0);
        QVERIFY(newRequests(before).isEmpty());
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(answerer.questions().first().title, MISSING_VALUES_TITLE);
    }

    void mismatchWarnsOncePerFailedRequest()
    {
        MessageBoxAnswerer answerer(QMessageBox::Ok);
        QVERIFY(connectToSimulator({QStringLiteral("--mismatch")}));
        m_widget = std::make_unique<EepromWidget>(*m_fixture->client(), *m_fixture->device(),
                                                  nullptr, Qt::Dialog);
        QTRY_COMPARE_WITH_TIMEOUT(answerer.count(), 1, 10000);
        QTRY_VERIFY(requests().isEmpty());
        const MessageBoxAnswerer::Question q = answerer.questions().first();
        QCOMPARE(q.title, QStringLiteral("Несоответствие протокола"));
        QCOMPARE(q.text, QStringLiteral("Проверьте версию программного обеспечения"));
        QCOMPARE(q.icon, QMessageBox::Warning);
        QCOMPARE(q.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // Below them, what was asked, what came and what to do.
        const QStringList details = q.informativeText.split('\n');
        QCOMPARE(details.size(), 3);
        QCOMPARE(details.at(0), QStringLiteral("Запрошено чтение памяти с адреса 257, 10 байт."));
        QCOMPARE(details.at(1), QStringLiteral("Пришёл ответ про адрес 258, 10 байт."));
        QVERIFY2(details.at(2).contains(QStringLiteral("RVT-5-2")), qPrintable(details.at(2)));
        QVERIFY(allColored(*m_widget, RED));
        for (const QTableWidgetItem *item : cells(*m_widget))
            QCOMPARE(item->text(), QString());

        // A write that meets the same answer warns once more.
        QTableWidget *phases = table(*m_widget, QStringLiteral("phaseTW"));
        QVERIFY(enterValue(*phases, 0, 0, 99));
        activate(*phases, 0, 0);
        QTRY_COMPARE_WITH_TIMEOUT(answerer.count(), 2, 10000);
        QTRY_VERIFY(requests().isEmpty());
        QCOMPARE(answerer.count(), 2);
        // The write's stages read first: the read before the write is what met the answer.
        QVERIFY2(answerer.questions().last().informativeText.startsWith(
                     QStringLiteral("Запрошено чтение памяти с адреса 257, 10 байт.")),
                 qPrintable(answerer.questions().last().informativeText));
        QCOMPARE(phases->item(0, 0)->background().color(), RED);
    }

    // A device whose echo carries other data than was written has confirmed nothing: the cell
    // must not turn green, whatever the echo holds.
    void otherEchoedDataIsNoConfirmation()
    {
        MessageBoxAnswerer answerer(QMessageBox::Ok);
        QVERIFY(connectToSimulator({QStringLiteral("--echo-other-data")}));
        m_widget = std::make_unique<EepromWidget>(*m_fixture->client(), *m_fixture->device(),
                                                  nullptr, Qt::Dialog);
        QTRY_VERIFY_WITH_TIMEOUT(allColored(*m_widget, GREEN), 10000);
        QTableWidget *filters = table(*m_widget, QStringLiteral("filterTW"));
        QVERIFY(enterValue(*filters, 0, 0, 20.0));
        activate(*filters, 0, 0);
        QTRY_COMPARE_WITH_TIMEOUT(answerer.count(), 1, 10000);
        QTRY_VERIFY(requests().isEmpty());
        QCOMPARE(answerer.questions().first().title, QStringLiteral("Несоответствие протокола"));
        QCOMPARE(filters->item(0, 0)->background().color(), RED);

        // The device did store the value: a read shows it.
        child<QPushButton>("readB")->click();
        QTRY_VERIFY_WITH_TIMEOUT(allColored(*m_widget, GREEN), 10000);
        QCOMPARE(filters->item(0, 0)->data(Qt::DisplayRole).toDouble(), 20.0);
        QCOMPARE(answerer.count(), 1);
    }

    // A device that does not answer: the read fails or is dropped, silently.
    void transactionFailureShowsNothing()
    {
        MessageBoxAnswerer answerer(QMessageBox::Ok);
        QVERIFY(connectToSilentSimulator());
        m_widget = std::make_unique<EepromWidget>(*m_fixture->client(), *m_fixture->device(),
                                                  nullptr, Qt::Dialog);
        QCOMPARE(requests().size(), 1);
        // Over TCP the time-outs count as a lost connection: the reconnect drops the read, and
        // the window, still open, reads again after it.
        const QPointer<modbus::Transaction> read = requests().first();
        QTRY_VERIFY_WITH_TIMEOUT(read.isNull(), 20000);
        QCOMPARE(answerer.count(), 0);
        QVERIFY(allColored(*m_widget, RED));
    }

    // After anything that may have changed the device's values, the old numbers stay in sight
    // but are unknown: a write-all sends nothing and warns.
    void writeAllRefusedAfterDeviceChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("reconnect") << "reconnect";
        QTest::newRow("slave address") << "slave";
    }
    void writeAllRefusedAfterDeviceChange()
    {
        QFETCH(QString, change);
        MessageBoxAnswerer answerer(QMessageBox::Ok);
        QVERIFY(connectToSimulator({}));
        m_widget = std::make_unique<EepromWidget>(*m_fixture->client(), *m_fixture->device(),
                                                  nullptr, Qt::Dialog);
        QTRY_VERIFY_WITH_TIMEOUT(allColored(*m_widget, GREEN), 10000);
        // Hidden, the window does not read again by itself.
        m_widget->close();
        const QList<modbus::Transaction *> before = requests();
        if (change == QLatin1String("reconnect")) {
            modbus::AsyncModbus *client = m_fixture->client();
            QSignalSpy states(client, &modbus::AsyncModbus::stateUpdate);
            client->createConnection(client->settings());
            QTRY_VERIFY_WITH_TIMEOUT(connectedAmong(states), 10000);
        } else {
            m_fixture->device()->setSlaveId(2);
        }
        QVERIFY(allColored(*m_widget, RED));
        QCOMPARE(cells(*m_widget).front()->text(), QStringLiteral("100"));
        for (const QTableWidgetItem *old : cells(*m_widget))
            QVERIFY(old->font().strikeOut());
        m_widget->show();
        QVERIFY(newRequests(before).isEmpty());

        child<QPushButton>("writeB")->click();
        activate(*table(*m_widget, QStringLiteral("filterTW")), 1, 0);
        QVERIFY(newRequests(before).isEmpty());
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(answerer.questions().first().title, MISSING_VALUES_TITLE);
    }

    // Values the user typed in, then a read that fails: they are no longer known either.
    void writeAllRefusedAfterFailedRead()
    {
        // Yes to the question before the edits are dropped; the warning has only OK.
        MessageBoxAnswerer answerer(QMessageBox::Yes);
        QVERIFY(connectToSimulator({QStringLiteral("--exception"), QStringLiteral("100:4")}));
        m_widget = std::make_unique<EepromWidget>(*m_fixture->client(), *m_fixture->device(),
                                                  nullptr, Qt::Dialog);
        QTRY_VERIFY_WITH_TIMEOUT(requests().isEmpty(), 10000);
        for (const char *name : {"phaseTW", "filterTW"}) {
            QTableWidget *t = table(*m_widget, QLatin1String(name));
            for (int row = 0; row < t->rowCount(); ++row) {
                for (int column = 0; column < t->columnCount(); ++column)
                    QVERIFY(enterValue(*t, row, column, 1));
            }
        }
        QVERIFY(allColored(*m_widget, GREY));

        child<QPushButton>("readB")->click();
        QTRY_VERIFY_WITH_TIMEOUT(requests().isEmpty(), 10000);
        QVERIFY(allColored(*m_widget, RED));
        QCOMPARE(cells(*m_widget).front()->text(), QStringLiteral("1"));
        child<QPushButton>("writeB")->click();
        QVERIFY(requests().isEmpty());
        QCOMPARE(answerer.count(), 2);
        QCOMPARE(answerer.questions().at(0).title, READ_QUESTION_TITLE);
        QCOMPARE(answerer.questions().at(1).title, MISSING_VALUES_TITLE);
    }

    // At a new connection an open window reads everything again by itself; a hidden one waits.
    void newConnectionReadsAgainWhenVisible_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::newRow("visible") << true;
        QTest::newRow("hidden") << false;
    }
    void newConnectionReadsAgainWhenVisible()
    {
        QFETCH(bool, visible);
        QVERIFY(connectToSimulator({}));
        m_widget = std::make_unique<EepromWidget>(*m_fixture->client(), *m_fixture->device(),
                                                  nullptr, Qt::Dialog);
        QTRY_VERIFY_WITH_TIMEOUT(allColored(*m_widget, GREEN), 10000);
        if (!visible)
            m_widget->close();
        modbus::AsyncModbus *client = m_fixture->client();
        QSignalSpy states(client, &modbus::AsyncModbus::stateUpdate);
        const QList<modbus::Transaction *> before = requests();
        // Looked at right after the window has handled the change (it connected first).
        QList<quint8> sent;
        QObject context;
        connect(m_fixture->device(), &device::Device::deviceChanged, &context, [&sent, &before] {
            for (const modbus::Transaction *t : newRequests(before))
                sent << t->functionCode();
        });
        client->createConnection(client->settings());
        QTRY_VERIFY_WITH_TIMEOUT(connectedAmong(states), 10000);
        QCOMPARE(sent, visible ? QList<quint8>{0x64} : QList<quint8>{});
        if (visible) {
            QTRY_VERIFY_WITH_TIMEOUT(allColored(*m_widget, GREEN), 10000);
        } else {
            QVERIFY(allColored(*m_widget, RED));
        }
    }

    void contextMenuWritesOneCell()
    {
        QVERIFY(connectToSimulatorCountingWrites());
        m_widget = std::make_unique<EepromWidget>(*m_fixture->client(), *m_fixture->device(),
                                                  nullptr, Qt::Dialog);
        QTRY_VERIFY_WITH_TIMEOUT(allColored(*m_widget, GREEN), 10000);
        QTableWidget *filters = table(*m_widget, QStringLiteral("filterTW"));
        QVERIFY(filters->item(1, 0)->toolTip().contains(QLatin1String("Enter")));
        QVERIFY(enterValue(*filters, 1, 0, 1.27));

        QMenu *menu = openCellMenu(*filters, 1, 0);
        QVERIFY(menu);
        QAction *write = menuAction(*menu, QStringLiteral("Записать значение"));
        QVERIFY(write && menuAction(*menu, QStringLiteral("Прочитать все")));
        QVERIFY(write->isEnabled());
        write->trigger();
        menu->close();
        QTRY_COMPARE_WITH_TIMEOUT(filters->item(1, 0)->background().color(), GREEN, 10000);
        QCOMPARE(filters->item(1, 0)->data(Qt::DisplayRole).toDouble(), 1.25);
        QCOMPARE(memoryWrites(), QStringList{QStringLiteral("fc=101 addr=264 count=1")});
        QCOMPARE(memory().mid(264 - calibration_memory::FIRST, 1).toHex(), QByteArray("19"));

        // "Прочитать все" from another cell; while the read is pending no cell can be written.
        QTableWidget *phases = table(*m_widget, QStringLiteral("phaseTW"));
        menu = openCellMenu(*phases, 0, 2);
        QVERIFY(menu);
        menuAction(*menu, QStringLiteral("Прочитать все"))->trigger();
        menu->close();
        QVERIFY(allColored(*m_widget, RED));
        menu = openCellMenu(*phases, 0, 2);
        QVERIFY(menu);
        QVERIFY(!menuAction(*menu, QStringLiteral("Записать значение"))->isEnabled());
        menu->close();
        QTRY_VERIFY_WITH_TIMEOUT(allColored(*m_widget, GREEN), 10000);
    }

    // A device that stops answering: the client reconnects and drops the queued read. The window
    // says so and why; the cells stay red.
    void cancelledRequestSaysWhy()
    {
        MessageBoxAnswerer answerer(QMessageBox::Ok);
        QVERIFY(connectToSilentSimulator());
        m_widget = std::make_unique<EepromWidget>(*m_fixture->client(), *m_fixture->device(),
                                                  nullptr, Qt::Dialog);
        auto *status = child<QLabel>("statusL");
        QVERIFY(status);
        QVERIFY(status->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(!status->isHidden(), 20000);
        // In words, without the error's number.
        QVERIFY2(status->text().contains(QStringLiteral("нет ответа (тайм-аут)"))
                     && !status->text().contains(QString::number(ETIMEDOUT)),
                 qPrintable(status->text()));
        QVERIFY(allColored(*m_widget, RED));
        QCOMPARE(answerer.count(), 0);

        // The next request starts with a clean slate.
        child<QPushButton>("readB")->click();
        QVERIFY(status->isHidden());
    }

    // A port held by another program: the read waits for the client's next attempt, which is
    // refused too, and the line under the tables says who holds the port.
    void heldPortSaysWhoHoldsIt()
    {
        m_simulator = std::make_unique<Simulator>();
        QVERIFY2(m_simulator->startPty({"--static"}), qPrintable(m_simulator->errorString()));
        const QByteArray node = QFile::encodeName(modbus::portDevice(m_simulator->serialPort()));
        const int fd = ::open(node.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(fd >= 0);
        const auto closeIt = qScopeGuard([fd] { ::close(fd); });
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        m_fixture->client()->createConnection(rtuSettings(m_simulator->serialPort()));
        m_widget = std::make_unique<EepromWidget>(*m_fixture->client(), *m_fixture->device(),
                                                  nullptr, Qt::Dialog);
        auto *status = child<QLabel>("statusL");
        QVERIFY(status);
        const QString held = QStringLiteral("порт занят другой программой (%1): "
                                            "tst_device_eeprom_widget, PID %2")
                                 .arg(QFile::decodeName(node))
                                 .arg(QCoreApplication::applicationPid());
        QTRY_VERIFY2_WITH_TIMEOUT(status->text().contains(held), qPrintable(status->text()), 20000);
        QVERIFY(allColored(*m_widget, RED));
    }

    // The line about a dropped request goes with the next request's outcome, here the read that
    // a new connection starts by itself: green cells under an old "Запрос отменён" would say
    // two things at once.
    void cancelLineGoesWithTheNextOutcome()
    {
        MessageBoxAnswerer answerer(QMessageBox::Ok);
        QVERIFY(connectToSilentSimulator());
        m_widget = std::make_unique<EepromWidget>(*m_fixture->client(), *m_fixture->device(),
                                                  nullptr, Qt::Dialog);
        auto *status = child<QLabel>("statusL");
        QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith(QStringLiteral("Запрос отменён")),
                                 20000);
        Simulator answering;
        QVERIFY2(answering.startTcp({"--static"}), qPrintable(answering.errorString()));
        m_fixture->client()->createConnection(tcpSettings(answering.port()));
        QTRY_VERIFY_WITH_TIMEOUT(allColored(*m_widget, GREEN), 20000);
        QVERIFY2(status->isHidden() && status->text().isEmpty(), qPrintable(status->text()));
        QCOMPARE(answerer.count(), 0);
    }

    // The device confirms the write, then the user switches to another slave address before the
    // read-back: the write did happen, on the device switched away from, and the line says so
    // with that device's backup, after the new address's own read has ended.
    void writeConfirmedBeforeASwitchIsSaid()
    {
        MessageBoxAnswerer answerer(QMessageBox::Ok);
        // The address switched to has no device: its read ends in the usual time-outs.
        QVERIFY(connectToSimulator({}, calibration_memory::standard(), false, usualTimeoutMs()));
        m_widget = std::make_unique<EepromWidget>(*m_fixture->client(), *m_fixture->device(),
                                                  nullptr, Qt::Dialog);
        QTRY_VERIFY_WITH_TIMEOUT(allColored(*m_widget, GREEN), 10000);
        device::eeprom::Eeprom *store = device::eeprom::eeprom();
        QObject context;
        // The undo appears the moment the device confirms, before the read-back is sent.
        connect(store, &device::eeprom::Eeprom::undoAvailableChanged, &context,
                [this](bool available) {
                    if (available)
                        m_fixture->device()->setSlaveId(2);
                });
        QSignalSpy finished(store, &device::eeprom::Eeprom::writeFinished);
        QTableWidget *filters = table(*m_widget, QStringLiteral("filterTW"));
        QVERIFY(enterValue(*filters, 0, 0, 20.0));
        activate(*filters, 0, 0);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QCOMPARE(memory().mid(263 - calibration_memory::FIRST, 1).toHex(), QByteArray("c8"));
        const QStringList backups =
            QDir(device::eeprom::CalibrationFile::backupFolder()).entryList({"*.json"});
        QCOMPARE(backups.size(), 1);
        const QString said =
            QStringLiteral("запись в устройство с адресом 1 (TCP 127.0.0.1:%1) подтверждена до "
                           "переключения; резервная копия: %2")
                .arg(m_simulator->port())
                .arg(QDir::toNativeSeparators(device::eeprom::CalibrationFile::backupFolder()
                                              + QLatin1Char('/') + backups.first()));
        auto *status = child<QLabel>("statusL");
        QVERIFY2(!status->isHidden() && status->text().startsWith(said),
                 qPrintable(status->text()));
        // Address 2 does not answer: its read fails or is dropped, and says so below the write's
        // line, which stays. The line is rich text, for the backup's link.
        QTRY_VERIFY2_WITH_TIMEOUT(status->text().count(QLatin1String("<br>")) == 1,
                                  qPrintable(status->text()), 20000);
        QVERIFY2(status->text().startsWith(said), qPrintable(status->text()));
        QVERIFY(!child<QPushButton>("undoB")->isEnabled()); // it was another device's
        child<QPushButton>("readB")->click();
        QVERIFY(status->isHidden());
    }

    // A request that fails says why under the tables, in words; its cells stay red.
    void failedRequestSaysWhy_data()
    {
        QTest::addColumn<QStringList>("simulator");
        QTest::addColumn<bool>("write");
        QTest::addColumn<QString>("line");
        QTest::newRow("read, exception")
            << QStringList{"--exception", "100:2"} << false
            << QStringLiteral("Параметры не прочитаны: исключение 02: недопустимый адрес данных.");
        QTest::newRow("read, answer not fitting")
            << QStringList{"--mismatch"} << false
            << QStringLiteral("Параметры не прочитаны: ответ устройства не соответствует запросу.");
        QTest::newRow("write, exception")
            << QStringList{"--exception", "101:4"} << true
            << QStringLiteral("Запись не выполнена: исключение 04: отказ устройства.");
    }
    void failedRequestSaysWhy()
    {
        QFETCH(QStringList, simulator);
        QFETCH(bool, write);
        QFETCH(QString, line);
        MessageBoxAnswerer answerer(QMessageBox::Ok);
        QVERIFY(connectToSimulator(simulator));
        m_widget = std::make_unique<EepromWidget>(*m_fixture->client(), *m_fixture->device(),
                                                  nullptr, Qt::Dialog);
        auto *status = child<QLabel>("statusL");
        QTableWidget *filters = table(*m_widget, QStringLiteral("filterTW"));
        if (write) {
            QTRY_VERIFY_WITH_TIMEOUT(allColored(*m_widget, GREEN), 10000);
            QVERIFY(status->isHidden());
            QVERIFY(enterValue(*filters, 0, 0, 20.0));
            activate(*filters, 0, 0);
        }
        QTRY_VERIFY_WITH_TIMEOUT(requests().isEmpty(), 10000);
        QVERIFY(!status->isHidden());
        QCOMPARE(status->text(), line);
        QCOMPARE(filters->item(0, 0)->background().color(), RED);
        // The next request starts with a clean slate.
        child<QPushButton>("readB")->click();
        QVERIFY(status->isHidden());
    }

    // "Прочитать" would replace edits not yet written: it asks first, and No keeps them.
    void readAsksBeforeDroppingEdits_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::newRow("yes") << QMessageBox::Yes;
        QTest::newRow("no") << QMessageBox::No;
    }
    void readAsksBeforeDroppingEdits()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        QVERIFY(connectToSimulator({}));
        m_widget = std::make_unique<EepromWidget>(*m_fixture->client(), *m_fixture->device(),
                                                  nullptr, Qt::Dialog);
        QTRY_VERIFY_WITH_TIMEOUT(allColored(*m_widget, GREEN), 10000);
        MessageBoxAnswerer answerer(answer);
        // Without edits it reads at once.
        child<QPushButton>("readB")->click();
        QCOMPARE(answerer.count(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(allColored(*m_widget, GREEN), 10000);

        QTableWidget *filters = table(*m_widget, QStringLiteral("filterTW"));
        QVERIFY(enterValue(*filters, 2, 0, 250.5));
        const QList<modbus::Transaction *> before = requests();
        child<QPushButton>("readB")->click();
        QCOMPARE(answerer.count(), 1);
        const MessageBoxAnswerer::Question question = answerer.questions().first();
        QCOMPARE(question.title, READ_QUESTION_TITLE);
        QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::No) {
            QVERIFY(newRequests(before).isEmpty());
            QCOMPARE(filters->item(2, 0)->background().color(), GREY);
            QCOMPARE(filters->item(2, 0)->data(Qt::DisplayRole).toDouble(), 250.5);
            return;
        }
        QCOMPARE(newRequests(before).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(allColored(*m_widget, GREEN), 10000);
        QCOMPARE(filters->item(2, 0)->data(Qt::DisplayRole).toDouble(), FACTORY[8]);
    }

    // Each cell shows its unit's decimals with a point, as the main window does, and its editor
    // takes and shows the same form.
    void valuesShownWithUnitDecimals_data()
    {
        QTest::addColumn<QString>("tableName");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("phase calibration") << "phaseTW" << 1 << 1 << 100.0 << "100";
        QTest::newRow("voltage filter") << "filterTW" << 0 << 0 << 12.3 << "12.3";
        QTest::newRow("current filter") << "filterTW" << 1 << 0 << 1.2 << "1.20";
        QTest::newRow("transformer") << "filterTW" << 2 << 0 << 100.0 << "100.0";
        QTest::newRow("transformer, no grouping") << "filterTW" << 2 << 0 << 6553.5 << "6553.5";
    }
    void valuesShownWithUnitDecimals()
    {
        QFETCH(QString, tableName);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(double, value);
        QFETCH(QString, shown);
        // A language whose numbers have a decimal comma and grouped thousands; the next test's
        // start chooses the default again.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        m_widget = std::make_unique<EepromWidget>(*m_fixture->client(), *m_fixture->device(),
                                                  nullptr, Qt::Dialog);
        QTableWidget *t = table(*m_widget, tableName);
        QTableWidgetItem *item = t->item(row, column);
        item->setData(Qt::DisplayRole, value);
        // The view asks its delegate for the text with the view's own locale.
        const auto *delegate =
            qobject_cast<DoubleSpinBoxDelegate *>(t->itemDelegate(t->model()->index(row, column)));
        QVERIFY(delegate);
        QCOMPARE(delegate->displayText(item->data(Qt::DisplayRole), t->locale()), shown);

        t->editItem(item);
        auto *editor = t->viewport()->findChild<QDoubleSpinBox *>();
        QVERIFY(editor);
        QCOMPARE(editor->cleanText(), shown);
    }

    // Each row says what its parameter does and which values it takes.
    void rowsExplainTheirParameter_data()
    {
        QTest::addColumn<QString>("tableName");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("phase voltage")
            << "phaseTW" << 0
            << "Поправочный коэффициент измерения напряжения каждой фазы, в процентах.\n"
               "Диапазон: от 0 % до 255 %, шаг 1 %.";
        QTest::newRow("current filter") << "filterTW" << 1
                                        << "Фильтр измерения тока: сглаживает показания тока.\n"
                                           "Диапазон: от 0.00 % до 12.75 %, шаг 0.05 %.";
        QTest::newRow("transformer")
            << "filterTW" << 2
            << "Номинальный первичный ток трансформатора тока, по которому устройство "
               "пересчитывает измеренный ток.\nДиапазон: от 0.0 А до 6553.5 А, шаг 0.1 А.";
    }
    void rowsExplainTheirParameter()
    {
        QFETCH(QString, tableName);
        QFETCH(int, row);
        QFETCH(QString, toolTip);
        m_widget = std::make_unique<EepromWidget>(*m_fixture->client(), *m_fixture->device(),
                                                  nullptr, Qt::Dialog);
        QTableWidget *t = table(*m_widget, tableName);
        QCOMPARE(t->verticalHeaderItem(row)->toolTip(), toolTip);
        for (int column = 0; column < t->columnCount(); ++column) {
            const QString cell = t->item(row, column)->toolTip();
            QVERIFY2(cell.startsWith(toolTip + QLatin1Char('\n')), qPrintable(cell));
        }
    }

    // The legend names the three cell colours.
    void legendNamesTheColours()
    {
        m_widget = std::make_unique<EepromWidget>(*m_fixture->client(), *m_fixture->device(),
                                                  nullptr, Qt::Dialog);
        QStringList texts;
        QStringList colours;
        for (const QLabel *label : m_widget->findChildren<QLabel *>()) {
            if (label->isHidden())
                continue;
            const QString sheet = label->styleSheet();
            const int at = sheet.indexOf(QLatin1String("background-color: "));
            if (at >= 0) {
                colours << sheet.mid(at + 18, 7);
                QVERIFY(!label->toolTip().isEmpty());
            } else if (!label->text().isEmpty()) {
                texts << label->text();
            }
        }
        QCOMPARE(colours, (QStringList{"#00b206", "#e5e5e5", "#f03621"}));
        QCOMPARE(texts, (QStringList{"из устройства", "изменено, не записано", "неизвестно"}));
    }

    // A device that answers after the time-out on a serial line, where nothing tells an earlier
    // attempt's late echo from the answer to the next request: two quick writes of one cell (91,
    // then 81) must never leave it green with a value that the device does not hold.
    void lateRtuEchoConfirmsNothing_data()
    {
        QTest::addColumn<QString>("delayMs");
        QTest::newRow("400 ms") << QStringLiteral("400");
        QTest::newRow("600 ms") << QStringLiteral("600");
    }
    void lateRtuEchoConfirmsNothing()
    {
        QFETCH(QString, delayMs);
        MessageBoxAnswerer answerer(QMessageBox::Ok);
        QVERIFY(connectToSimulator({"--delay-ms", delayMs}, calibration_memory::standard(), true));
        m_widget = std::make_unique<EepromWidget>(*m_fixture->client(), *m_fixture->device(),
                                                  nullptr, Qt::Dialog);
        QTableWidget *phases = table(*m_widget, QStringLiteral("phaseTW"));
        QVERIFY(enterValue(*phases, 0, 0, 91));
        activate(*phases, 0, 0);
        QTest::qWait(250); // as a user would type the second value
        QVERIFY(enterValue(*phases, 0, 0, 81));
        activate(*phases, 0, 0);
        QTRY_VERIFY_WITH_TIMEOUT(requests().isEmpty(), 60000);

        const QTableWidgetItem *cell = phases->item(0, 0);
        const int held = std::uint8_t(memory().at(0));
        QVERIFY2(cell->background().color() != GREEN
                     || cell->data(Qt::DisplayRole).toDouble() == held,
                 qPrintable(QStringLiteral("green %1, device %2").arg(cell->text()).arg(held)));
    }

    void hidingKeepsTheValues()
    {
        QVERIFY(connectToSimulator({}));
        m_widget = std::make_unique<EepromWidget>(*m_fixture->client(), *m_fixture->device(),
                                                  nullptr, Qt::Dialog);
        QTRY_VERIFY_WITH_TIMEOUT(allColored(*m_widget, GREEN), 10000);
        m_widget->close();
        QVERIFY(!m_widget->isVisible());
        const QList<modbus::Transaction *> before = requests();
        m_widget->show();
        QVERIFY(newRequests(before).isEmpty());
        QVERIFY(allColored(*m_widget, GREEN));
        QCOMPARE(cells(*m_widget).back()->data(Qt::DisplayRole).toDouble(), 100.0);
    }

    void forgottenWriteStaysRedAndWarns()
    {
        MessageBoxAnswerer answerer(QMessageBox::Ok);
        QVERIFY(connectToSimulator({QStringLiteral("--forget-writes")}));
        m_widget = std::make_unique<EepromWidget>(*m_fixture->client(), *m_fixture->device(),
                                                  nullptr, Qt::Dialog);
        QTRY_VERIFY_WITH_TIMEOUT(allColored(*m_widget, GREEN), 10000);
        QTableWidget *filters = table(*m_widget, QStringLiteral("filterTW"));
        QVERIFY(enterValue(*filters, 1, 0, 2.0));
        activate(*filters, 1, 0);

        QTRY_COMPARE_WITH_TIMEOUT(answerer.count(), 1, 10000);
        const MessageBoxAnswerer::Question q = answerer.questions().first();
        QCOMPARE(q.title, QStringLiteral("Проверка записи не пройдена"));
        QCOMPARE(q.icon, QMessageBox::Warning);
        // The parameter, what was written and what the device holds.
        QVERIFY2(
            q.text.contains(QStringLiteral("Фильтр тока, %: записано 2.00 %, прочитано 1.20 %")),
            qPrintable(q.text));
        QTRY_VERIFY(requests().isEmpty());
        QCOMPARE(filters->item(1, 0)->background().color(), RED);
        QCOMPARE(memoryWrites().size(), 1);
        QCOMPARE(memory().toHex(), calibration_memory::standard().toHex());
    }

    void saveLoadWriteLeavesMemoryByteIdentical()
    {
        const QByteArray original = QByteArray::fromHex("5A5B5C010203FA13D204");
        QVERIFY(connectToSimulator({}, original));
        m_widget = std::make_unique<EepromWidget>(*m_fixture->client(), *m_fixture->device(),
                                                  nullptr, Qt::Dialog);
        QTRY_VERIFY_WITH_TIMEOUT(allColored(*m_widget, GREEN), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!device::main_data::mainData()->block().empty(), 10000);
        const QString path = m_simulator->folder() + QStringLiteral("/saved.json");
        QVERIFY(m_widget->saveToFile(path));
        QLabel *line = child<QLabel>("statusL");
        const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d: "));
        QVERIFY2(line->text().contains(QStringLiteral("сохранено в файл ")
                                       + QDir::toNativeSeparators(path))
                     && line->text().contains(time),
                 qPrintable(line->text()));

        // Other values written...
        QTableWidget *phases = table(*m_widget, QStringLiteral("phaseTW"));
        QTableWidget *filters = table(*m_widget, QStringLiteral("filterTW"));
        QVERIFY(enterValue(*phases, 0, 0, 120));
        QVERIFY(enterValue(*filters, 2, 0, 10.0));
        child<QPushButton>("writeB")->click();
        QTRY_VERIFY_WITH_TIMEOUT(allColored(*m_widget, GREEN), 10000);
        QCOMPARE(memory().toHex(), QByteArray("785b5c010203fa136400"));
        // ...after a backup of what was there, which the line names; a click opens its folder.
        const QString folder = device::eeprom::CalibrationFile::backupFolder();
        const QStringList backups = QDir(folder).entryList({"*.json"});
        QCOMPARE(backups.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(line->text().contains(QStringLiteral("записано и проверено")),
                                 10000);
        QVERIFY2(line->text().contains(time) && line->text().contains(backups.first()),
                 qPrintable(line->text()));
        const QString href = QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath()).toString();
        QVERIFY2(line->text().contains(QStringLiteral("href=\"%1\"").arg(href)),
                 qPrintable(line->text()));
        UrlCatcher opened;
        emit line->linkActivated(href);
        QCOMPARE(opened.urls, QList<QUrl>{QUrl(href)});

        // The file's values come in as edits, the device's beside those that differ, and
        // "Записать" writes exactly the saved bytes.
        QVERIFY(m_widget->loadFromFile(path));
        QVERIFY(allColored(*m_widget, GREY));
        QCOMPARE(phases->item(0, 0)->data(Qt::DisplayRole).toDouble(), 90.0);
        QCOMPARE(m_widget->shownText(*phases->item(0, 0)), QStringLiteral("90 (в устройстве 120)"));
        QCOMPARE(m_widget->shownText(*phases->item(0, 1)), QStringLiteral("91"));
        QCOMPARE(m_widget->shownText(*filters->item(2, 0)),
                 QStringLiteral("123.4 (в устройстве 10.0)"));
        child<QPushButton>("writeB")->click();
        QTRY_VERIFY_WITH_TIMEOUT(allColored(*m_widget, GREEN), 10000);
        QCOMPARE(memory().toHex(), original.toHex());
        QCOMPARE(m_widget->shownText(*phases->item(0, 0)), QStringLiteral("90"));
    }

    void refusedFilesChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::addColumn<QString>("named");
        QTest::newRow("no file") << QByteArray() << "missing.json";
        QTest::newRow("broken JSON")
            << QByteArray("{\n\"format\": \"rvt52-calibration\",\n") << "строке 3";
        QTest::newRow("another format") << QByteArray("{\"format\": \"other\"}") << "не файл";
        QTest::newRow("a value out of range") << QByteArray("voltage filter 30") << "UFilter";
    }
    void refusedFilesChangeNothing()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, named);
        MessageBoxAnswerer answerer(QMessageBox::Ok);
        QVERIFY(connectToSimulator({}));
        m_widget = std::make_unique<EepromWidget>(*m_fixture->client(), *m_fixture->device(),
                                                  nullptr, Qt::Dialog);
        QTRY_VERIFY_WITH_TIMEOUT(allColored(*m_widget, GREEN), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!device::main_data::mainData()->block().empty(), 10000);
        QString path = m_simulator->folder() + QStringLiteral("/missing.json");
        if (content == "voltage filter 30") {
            // A good file with one value beyond its unit's range.
            path = m_simulator->folder() + QStringLiteral("/range.json");
            QVERIFY(m_widget->saveToFile(path));
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            content = f.readAll().replace("\"value\": 12.3", "\"value\": 30");
        }
        if (!content.isEmpty()) {
            path = m_simulator->folder() + QStringLiteral("/broken.json");
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(content) == content.size());
        }
        const QList<modbus::Transaction *> before = requests();

        QVERIFY(!m_widget->loadFromFile(path));
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(answerer.questions().first().title, QStringLiteral("Файл не загружен"));
        QVERIFY2(answerer.questions().first().text.contains(named),
                 qPrintable(answerer.questions().first().text));
        QVERIFY(allColored(*m_widget, GREEN));
        const std::vector<QTableWidgetItem *> items = cells(*m_widget);
        for (std::size_t i = 0; i < items.size(); ++i)
            QCOMPARE(items[i]->data(Qt::DisplayRole).toDouble(), FACTORY[i]);
        QVERIFY(newRequests(before).isEmpty());
    }

    void otherProductAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("kept out") << int(QMessageBox::No);
        QTest::newRow("loaded") << int(QMessageBox::Yes);
    }
    void otherProductAsksFirst()
    {
        QFETCH(int, answer);
        QVERIFY(connectToSimulator({}));
        m_widget = std::make_unique<EepromWidget>(*m_fixture->client(), *m_fixture->device(),
                                                  nullptr, Qt::Dialog);
        QTRY_VERIFY_WITH_TIMEOUT(allColored(*m_widget, GREEN), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!device::main_data::mainData()->block().empty(), 10000);
        const QString path = m_simulator->folder() + QStringLiteral("/other.json");
        QVERIFY(m_widget->saveToFile(path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const QByteArray other = f.readAll()
                                     .replace("\"product_code\": 52", "\"product_code\": 53")
                                     .replace("\"value\": 12.3", "\"value\": 20")
                                     .replace("\"raw\": \"7B\"", "\"raw\": \"C8\"");
        QVERIFY(f.resize(0) && f.write(other) == other.size());
        f.close();

        MessageBoxAnswerer answerer(static_cast<QMessageBox::StandardButton>(answer));
        QCOMPARE(m_widget->loadFromFile(path), answer == QMessageBox::Yes);
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(answerer.questions().first().icon, QMessageBox::Question);
        QVERIFY2(answerer.questions().first().text.contains(QLatin1String("53")),
                 qPrintable(answerer.questions().first().text));
        QTableWidgetItem *filter = table(*m_widget, QStringLiteral("filterTW"))->item(0, 0);
        QCOMPARE(filter->data(Qt::DisplayRole).toDouble(),
                 answer == QMessageBox::Yes ? 20.0 : 12.3);
        QVERIFY(allColored(*m_widget, answer == QMessageBox::Yes ? GREY : GREEN));
    }

    // A value changed by hand: without "raw" it comes in as it is; with the old "raw" the user is
    // shown which bytes the value gives, and takes the value or keeps the file out.
    void handEditedFile_data()
    {
        QTest::addColumn<bool>("rawKept");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("raw left out") << false << int(QMessageBox::No) << true;
        QTest::newRow("raw kept, value taken") << true << int(QMessageBox::Yes) << true;
        QTest::newRow("raw kept, refused") << true << int(QMessageBox::No) << false;
    }
    void handEditedFile()
    {
        QFETCH(bool, rawKept);
        QFETCH(int, answer);
        QFETCH(bool, loaded);
        QVERIFY(connectToSimulator({}));
        m_widget = std::make_unique<EepromWidget>(*m_fixture->client(), *m_fixture->device(),
                                                  nullptr, Qt::Dialog);
        QTRY_VERIFY_WITH_TIMEOUT(allColored(*m_widget, GREEN), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!device::main_data::mainData()->block().empty(), 10000);
        const QString path = m_simulator->folder() + QStringLiteral("/edited.json");
        QVERIFY(m_widget->saveToFile(path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray edited = f.readAll().replace("\"value\": 12.3", "\"value\": 20");
        if (!rawKept)
            edited.replace("\"raw\": \"7B\",", "");
        // The ampere in a Latin letter, as a keyboard without Cyrillic gives it.
        edited.replace("\"unit\": \"\xd0\x90\"", "\"unit\": \"A\"");
        QVERIFY(f.resize(0) && f.write(edited) == edited.size());
        f.close();

        MessageBoxAnswerer answerer(static_cast<QMessageBox::StandardButton>(answer));
        QCOMPARE(m_widget->loadFromFile(path), loaded);
        QCOMPARE(answerer.count(), rawKept ? 1 : 0);
        if (rawKept) {
            const MessageBoxAnswerer::Question &q = answerer.questions().first();
            QCOMPARE(q.icon, QMessageBox::Question);
            QVERIFY2(q.text.contains(QStringLiteral("UFilter: значение 20 даёт байты C8, а в "
                                                    "«raw» — 7B")),
                     qPrintable(q.text));
            QCOMPARE(q.buttonTexts.value(QMessageBox::Yes), QStringLiteral("Взять значения"));
            QCOMPARE(q.buttonTexts.value(QMessageBox::No), QStringLiteral("Отказаться"));
        }
        QTableWidgetItem *filter = table(*m_widget, QStringLiteral("filterTW"))->item(0, 0);
        QCOMPARE(filter->data(Qt::DisplayRole).toDouble(), loaded ? 20.0 : 12.3);
        QVERIFY(allColored(*m_widget, loaded ? GREY : GREEN));
    }

    // Typed on a Russian system: the comma is the decimal separator it is meant to be, and a
    // text that is no number stays in the editor, said in the line, and is never written.
    void typedTextIsTheNumberMeant_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("taken"); // NaN: refused
        QTest::newRow("comma") << QStringLiteral("15,5") << 15.5;
        QTest::newRow("point") << QStringLiteral("15.5") << 15.5;
        QTest::newRow("semicolon") << QStringLiteral("15;5") << qQNaN();
        QTest::newRow("above 25.5 V") << QStringLiteral("30") << qQNaN();
        QTest::newRow("hundredths") << QStringLiteral("15,55") << qQNaN();
    }
    void typedTextIsTheNumberMeant()
    {
        QFETCH(QString, typed);
        QFETCH(double, taken);
        QLocale::setDefault(QLocale(QStringLiteral("ru_RU")));
        const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
        QVERIFY(connectToSimulator({}));
        m_widget = std::make_unique<EepromWidget>(*m_fixture->client(), *m_fixture->device(),
                                                  nullptr, Qt::Dialog);
        QTRY_VERIFY_WITH_TIMEOUT(allColored(*m_widget, GREEN), 10000);
        QTableWidget *filters = table(*m_widget, QStringLiteral("filterTW"));
        filters->editItem(filters->item(0, 0)); // the voltage filter, 0.0 to 25.5 V
        auto *editor = filters->viewport()->findChild<QDoubleSpinBox *>();
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, typed);
        const QList<modbus::Transaction *> before = requests();
        QTest::keyClick(editor, Qt::Key_Return);
        if (!qIsNaN(taken)) {
            QTRY_VERIFY(!filters->viewport()->findChild<QDoubleSpinBox *>());
            QCOMPARE(filters->item(0, 0)->data(Qt::DisplayRole).toDouble(), taken);
            QCOMPARE(filters->item(0, 0)->background().color(), GREY);
            return;
        }
        QCOMPARE(filters->viewport()->findChild<QDoubleSpinBox *>(), editor);
        QLabel *line = child<QLabel>("statusL");
        QVERIFY2(!line->isHidden() && line->text().contains(QStringLiteral("«%1»").arg(typed)),
                 qPrintable(line->text()));
        QTest::keyClick(editor, Qt::Key_Escape);
        QTRY_VERIFY(!filters->viewport()->findChild<QDoubleSpinBox *>());
        QCOMPARE(filters->item(0, 0)->data(Qt::DisplayRole).toDouble(), 12.3);
        QCOMPARE(filters->item(0, 0)->background().color(), GREEN);
        QVERIFY(newRequests(before).isEmpty());
    }

    void undoWritesBackWhatWasThere()
    {
        QVERIFY(connectToSimulator({}));
        m_widget = std::make_unique<EepromWidget>(*m_fixture->client(), *m_fixture->device(),
                                                  nullptr, Qt::Dialog);
        QTRY_VERIFY_WITH_TIMEOUT(allColored(*m_widget, GREEN), 10000);
        QPushButton *undo = child<QPushButton>("undoB");
        QVERIFY(!undo->isEnabled());
        QVERIFY(!undo->toolTip().isEmpty());
        QTableWidget *filters = table(*m_widget, QStringLiteral("filterTW"));
        QVERIFY(enterValue(*filters, 2, 0, 250.5));
        activate(*filters, 2, 0);
        QTRY_COMPARE_WITH_TIMEOUT(filters->item(2, 0)->background().color(), GREEN, 10000);
        QCOMPARE(memory().right(2).toHex(), QByteArray("c909"));
        QVERIFY(undo->isEnabled());

        // Pressed twice: undone once, the second press meets a disabled button.
        undo->click();
        QVERIFY(!undo->isEnabled());
        undo->click();
        QCOMPARE(filters->item(2, 0)->background().color(), RED);
        QTRY_COMPARE_WITH_TIMEOUT(filters->item(2, 0)->background().color(), GREEN, 10000);
        QCOMPARE(filters->item(2, 0)->data(Qt::DisplayRole).toDouble(), 100.0);
        QCOMPARE(memory().toHex(), calibration_memory::standard().toHex());
        QVERIFY(!undo->isEnabled());
    }

    void fileMenuOffersSaveAndLoad()
    {
        m_widget = std::make_unique<EepromWidget>(*m_fixture->client(), *m_fixture->device(),
                                                  nullptr, Qt::Dialog);
        QPushButton *file = child<QPushButton>("fileB");
        QVERIFY(file && file->menu());
        QStringList texts;
        for (const QAction *action : file->menu()->actions()) {
            texts << action->text();
            QVERIFY(!action->toolTip().isEmpty());
        }
        QCOMPARE(texts, (QStringList{QStringLiteral("Сохранить в файл..."),
                                     QStringLiteral("Загрузить из файла...")}));
    }

    // The window is built after the language is chosen: its editors name the units in it.
    void editorsShowUnitsInTheWindowsLanguage()
    {
        ContextTranslator translator("UNITS", {{QStringLiteral("\u0412"), QStringLiteral("V")},
                                               {QStringLiteral("\u0410"), QStringLiteral("A")}});
        QVERIFY(QCoreApplication::installTranslator(&translator));
        m_widget = std::make_unique<EepromWidget>(*m_fixture->client(), *m_fixture->device(),
                                                  nullptr, Qt::Dialog);
        QCoreApplication::removeTranslator(&translator);
        const QTableWidget *filters = table(*m_widget, QStringLiteral("filterTW"));
        QStringList suffixes;
        for (int row = 0; row < filters->rowCount(); ++row) {
            const auto *delegate =
                qobject_cast<DoubleSpinBoxDelegate *>(filters->itemDelegateForRow(row));
            QVERIFY(delegate);
            suffixes << delegate->suffix();
        }
        QCOMPARE(suffixes, (QStringList{" V", " %", " A"}));
        const auto *phases = qobject_cast<DoubleSpinBoxDelegate *>(
            table(*m_widget, QStringLiteral("phaseTW"))->itemDelegate());
        QVERIFY(phases);
        QCOMPARE(phases->suffix(), QStringLiteral(" %"));
    }

private:
    // Gives null when there is no child of that type and name. The window must exist already; most
    // callers look for a button, hence the default type.
    template <typename T = QPushButton> T *child(const char *name) const
    {
        return m_widget->findChild<T *>(QLatin1String(name));
    }

    // The file lies in the simulator's own folder, so m_simulator must be set before this is
    // called.
    QString memoryPath() const { return m_simulator->folder() + QStringLiteral("/memory.bin"); }
    // The ten parameter bytes the simulator's memory holds now.
    QByteArray memory() const { return calibration_memory::read(memoryPath()); }
    // The memory writes the simulator served, as its log names them.
    QStringList memoryWrites() const
    {
        QStringList writes;
        for (const QString &line : m_simulator->stderrText().split(QLatin1Char('\n'))) {
            // The space after 101 keeps longer function numbers out. From a line with "fc=101
            // addr=264 count=1 -> ..." the part before the arrow is kept, so the result does not
            // depend on the answer.
            const int at = line.indexOf(QLatin1String("fc=101 "));
            if (at >= 0)
                writes << line.mid(at).section(QLatin1String(" ->"), 0, 0);
        }
        return writes;
    }

    // For the tests that count the writes reaching the device: the simulator replaces its memory
    // file before it answers a write, which on a machine whose disk is busy can outlast the usual
    // time-out, and the write tried again would be counted twice.
    bool connectToSimulatorCountingWrites()
    {
        return connectToSimulator({}, calibration_memory::standard(), false, 2000);
    }

    // The client's own time-out, for the tests that wait on an exchange nobody answers.
    static int usualTimeoutMs()
    {
        return modbus::responseTimeoutMs(modbus::AsyncModbus::defaultSettings());
    }

    // A device that falls silent, met with the client's usual time-out over TCP.
    bool connectToSilentSimulator()
    {
        return connectToSimulator({QStringLiteral("--silent-after"), QStringLiteral("0")},
                                  calibration_memory::standard(), false, usualTimeoutMs());
    }

    // The simulator with its factory calibration in a memory file, logging every request. Over
    // TCP a time-out ends the connection and drops what the window waits for, so a simulator
    // held up on a loaded machine must not decide an outcome: unless a test asks for its own,
    // the time-out is 5 s there. Over RTU it stays the usual one, which the late answers are
    // measured against.
    bool connectToSimulator(const QStringList &arguments,
                            const QByteArray &memory = calibration_memory::standard(),
                            bool rtu = false, int responseTimeoutMs = 0)
    {
        if (responseTimeoutMs == 0 && !rtu)
            responseTimeoutMs = 5000;
        m_simulator = std::make_unique<Simulator>();
        const QStringList all = QStringList{"--eeprom", memoryPath(), "-v"} + arguments;
        if (!calibration_memory::write(memoryPath(), memory)
            || !(rtu ? m_simulator->startPty(all) : m_simulator->startTcp(all))) {
            qWarning("%s", qPrintable(m_simulator->errorString()));
            return false;
        }
        modbus::AsyncModbus *client = m_fixture->client();
        modbus::Settings link =
            rtu ? rtuSettings(m_simulator->serialPort()) : tcpSettings(m_simulator->port());
        if (responseTimeoutMs > 0) {
            link.responseTimeoutSec = responseTimeoutMs / 1000;
            link.responseTimeoutUsec = (responseTimeoutMs % 1000) * 1000;
        }
        client->createConnection(link);
        return QTest::qWaitFor(
            [client] { return client->state().status != modbus::Status::NoConnection; }, 10000);
    }

    std::unique_ptr<AppFixture> m_fixture;
    // Null in the tests that need no device; memory() and memoryWrites() must not be used there.
    std::unique_ptr<Simulator> m_simulator;
    // Built by each test and not by init(), because building it already shows the window and sends
    // the first read.
    std::unique_ptr<EepromWidget> m_widget;
};

// This macro creates no application object, so the one that the widgets need has to exist by the
// time init() returns.
QTEST_APPLESS_MAIN(TestEepromWidget)
#include "tst_eeprom_widget.moc"
