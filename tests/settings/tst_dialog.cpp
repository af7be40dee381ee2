/*
 * Drives the settings dialog through its own widgets and checks what reaches the stored settings,
 * the device and the Modbus client. A test usually saves settings first, then builds the dialog,
 * which reads them, then changes fields found by object name and presses a button or calls
 * apply(). The outcome is read back through the load functions and not from the dialog alone.
 * Message boxes are answered by a helper that must exist before the action that opens them. Each
 * test row runs with its own application, client and device, supplied by a fixture that has to
 * outlive the dialog.
 */
#include "app/application.h"
#include "app/core.h"
#include "common/app_fixture.h"
#include "common/client_states.h"
#include "common/message_box_answerer.h"
#include "common/modbus_settings.h"
#include "common/simulator.h"
#include "device/device.h"
#include "i18n/combobox.h"
#include "i18n/core.h"
#include "modbus/async_modbus.h"
#include "modbus/link_settings.h"
#include "modbus/serial_ports.h"
#include "settings/dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStackedWidget>
#include <QtTest>

#include <map>
#include <memory>

namespace {

// Finds a widget at any depth below the parent by object name and type. A wrong name and a wrong
// type both give null from findChild, and qFatal then ends the whole run, so callers use the
// result unchecked. Renaming a widget in the dialog means changing the string here too.
template <typename T> T *child(const QWidget &parent, const char *name)
{
    T *widget = parent.findChild<T *>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no child %s", name);
    return widget;
}

// The button is looked up by its role, so the tests do not depend on its translated label.
// QDialogButtonBox returns null for a role the box does not have, and the callers click the result
// without a check.
QAbstractButton *standardButton(const settings::Dialog &dialog, QDialogButtonBox::StandardButton b)
{
    return child<QDialogButtonBox>(dialog, "buttonBox")->button(b);
}

} // namespace

class TestDialog : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls this before each data row as well as before each plain test, so no row sees the
    // client or device of the row before. The _data functions run outside it, with no fixture
    // alive.
    void init()
    {
        m_fixture = std::make_unique<AppFixture>();
        m_fixture->start();
    }
    // Ends the application after the test body has returned, by which time the dialogs, all locals
    // of the test bodies, are gone.
    void cleanup() { m_fixture.reset(); }

    void opensOnFirstPage()
    {
        settings::Dialog dialog(*m_fixture->client(), *m_fixture->device(), reloadStyleSheet());
        // The list and the page stack are separate widgets, so both are checked: one could move
        // without the other.
        QCOMPARE(child<QListWidget>(dialog, "menuLW")->currentRow(), 0);
        QCOMPARE(child<QStackedWidget>(dialog, "stackedWidget")->currentIndex(), 0);
    }

    void setCurrentMenu_data()
    {
        QTest::addColumn<int>("menu");
        QTest::addColumn<int>("expected");
        QTest::newRow("localization") << 0 << 0;
        QTest::newRow("communication") << 1 << 1;
        QTest::newRow("interface") << 2 << 2;
        // Values without a page leave the dialog where it was. The expected 1 is the Network page
        // selected beforehand, not a default.
        QTest::newRow("past the end") << 3 << 1;
        QTest::newRow("negative") << -1 << 1;
    }
    void setCurrentMenu()
    {
        QFETCH(int, menu);
        QFETCH(int, expected);
        settings::Dialog dialog(*m_fixture->client(), *m_fixture->device(), reloadStyleSheet());
        // Starts from a page other than the first. With the dialog still on page 0, ignoring a bad
        // value and falling back to the first page would look the same.
        dialog.setCurrentMenu(settings::DialogMenu::Network);
        dialog.setCurrentMenu(static_cast<settings::DialogMenu>(menu));
        QCOMPARE(child<QListWidget>(dialog, "menuLW")->currentRow(), expected);
        QCOMPARE(child<QStackedWidget>(dialog, "stackedWidget")->currentIndex(), expected);
    }

    void readsStoredSettings()
    {
        // All of the storing comes before the dialog is built, since the values are expected in
        // its fields right after construction.
        modbus::AsyncModbus::saveSettings(tcpSettings(1502, QStringLiteral("127.0.0.2")));
        app::saveGuiSettings({false, true, QStringLiteral("/tmp/style.qss")});
        {
            // The slave address is kept under its own key, apart from the link settings saved
            // above. The inner scope destroys the QSettings object, which writes out its pending
            // change, before the dialog reads.
            QSettings stored;
            stored.setValue(QStringLiteral("communication/slave_id"), 17);
        }
        settings::Dialog dialog(*m_fixture->client(), *m_fixture->device(), reloadStyleSheet());
        QCOMPARE(child<QLineEdit>(dialog, "tcpAddressLE")->text(), QStringLiteral("127.0.0.2"));
        QCOMPARE(child<QSpinBox>(dialog, "tcpPortSB")->value(), 1502);
        QVERIFY(child<QGroupBox>(dialog, "tcpGB")->isChecked());
        QVERIFY(!child<QGroupBox>(dialog, "serialGB")->isChecked());
        QCOMPARE(child<QSpinBox>(dialog, "slaveId")->value(), 17);
        QVERIFY(!child<QCheckBox>(dialog, "restorGeomCheckBox")->isChecked());
        QVERIFY(child<QGroupBox>(dialog, "qssBox")->isChecked());
        QCOMPARE(child<QLineEdit>(dialog, "qssPathEdit")->text(), QStringLiteral("/tmp/style.qss"));
    }

    // The two group boxes behave as radio buttons: the click toggles the box first, the dialog
    // then puts the other one right.
    void communicationTypePair_data()
    {
        QTest::addColumn<bool>("storedTcp");
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<bool>("tcpChecked");
        // Switching off the chosen box must switch on the other, so one of the two is checked at
        // any time. Here the click clears tcpGB, the dialog checks serialGB, and tcpChecked ends
        // as false.
        QTest::newRow("TCP chosen, TCP clicked off") << true << "tcpGB" << false;
        QTest::newRow("TCP chosen, RTU clicked on") << true << "serialGB" << false;
        QTest::newRow("RTU chosen, RTU clicked off") << false << "serialGB" << true;
        QTest::newRow("RTU chosen, TCP clicked on") << false << "tcpGB" << true;
    }
    void communicationTypePair()
    {
        QFETCH(bool, storedTcp);
        QFETCH(QString, clicked);
        QFETCH(bool, tcpChecked);
        // Only the connection type differs between the rows; the remaining fields are the same, so
        // the initial check marks can come from nothing else.
        modbus::Settings s = rtuSettings("ttyS0");
        if (storedTcp)
            s.connectionType = modbus::ConnectionType::Tcp;
        modbus::AsyncModbus::saveSettings(s);
        settings::Dialog dialog(*m_fixture->client(), *m_fixture->device(), reloadStyleSheet());
        auto *tcp = child<QGroupBox>(dialog, "tcpGB");
        auto *serial = child<QGroupBox>(dialog, "serialGB");
        QCOMPARE(tcp->isChecked(), storedTcp);
        QCOMPARE(serial->isChecked(), !storedTcp);

        // Space on a checkable group box is the keyboard's click on its check mark.
        QTest::keyClick(clicked == QLatin1String("tcpGB") ? tcp : serial, Qt::Key_Space);
        // Both boxes are compared, since a dialog that ignored the click's side effect would leave
        // both checked or both clear.
        QCOMPARE(tcp->isChecked(), tcpChecked);
        QCOMPARE(serial->isChecked(), !tcpChecked);
    }

    void serialPortList_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("present");
        // Runs before init(), so the ports are listed here without a fixture. The test body lists
        // them again for itself, and a port plugged in or removed in between would upset the row.
        const std::vector<modbus::SerialPort> ports = modbus::serialPorts();
        // A machine without serial ports simply has no such row, while the rows for absent ports
        // still run.
        if (!ports.empty())
            QTest::newRow("present port") << modbus::portChoice(ports.front()).setting << true;
        QTest::newRow("absent port") << QStringLiteral("/dev/ttyRVT52-unplugged") << false;
        // Names are matched with regard to case: a stored /DEV/TTYS0 is not the listed /dev/ttyS0
        // and must appear as an entry of its own.
        QTest::newRow("absent port, case differs")
            << (ports.empty() ? QStringLiteral("/DEV/TTYS0")
                              : modbus::portChoice(ports.front()).setting.toUpper())
            << false;
        // An empty stored name is treated as an absent port too, so the list gets an entry with no
        // text.
        QTest::newRow("empty name") << QString() << false;
    }
    void serialPortList()
    {
        QFETCH(QString, stored);
        QFETCH(bool, present);
        modbus::AsyncModbus::saveSettings(rtuSettings(stored));
        settings::Dialog dialog(*m_fixture->client(), *m_fixture->device(), reloadStyleSheet());
        auto *box = child<QComboBox>(dialog, "serialPortCB");
        const std::vector<modbus::SerialPort> ports = modbus::serialPorts();
        const int listed = int(ports.size());
        // A stored port that is not plugged in is added as one extra entry. With two ports listed
        // and an absent one stored, the box holds three entries and the last, index 2, is
        // selected.
        QCOMPARE(box->count(), listed + (present ? 0 : 1));
        for (int i = 0; i < listed; ++i) {
            // The location first, then what the toolkit says of the adapter, then its stable
            // name, which is what choosing it stores.
            const modbus::PortChoice choice = modbus::portChoice(ports.at(std::size_t(i)));
            QVERIFY(box->itemText(i).startsWith(ports.at(std::size_t(i)).location));
            QCOMPARE(box->itemText(i), choice.text);
            QCOMPARE(box->itemData(i).toString(), choice.setting);
            // A background is set on the absent port alone, so a listed port must have none at
            // all, not merely a different colour.
            QVERIFY(!box->itemData(i, Qt::BackgroundRole).isValid());
        }
        // The setting is compared through the item data because the visible text of a listed port
        // may also carry a description of the adapter.
        QCOMPARE(box->itemData(box->currentIndex()).toString(), stored);
        const QVariant background = box->itemData(box->currentIndex(), Qt::BackgroundRole);
        if (present) {
            QVERIFY(!background.isValid());
        } else {
            QCOMPARE(box->currentText(), stored);
            QCOMPARE(box->currentIndex(), box->count() - 1);
            QCOMPARE(background.value<QColor>(), QColor(Qt::gray));
        }
        // Refreshing lists the ports again and keeps the choice.
        child<QPushButton>(dialog, "serialRefreshPB")->click();
        // The same count as before the refresh shows that the list was rebuilt and not appended
        // to, and that the absent port was added back once.
        QCOMPARE(box->count(), listed + (present ? 0 : 1));
        QCOMPARE(box->itemData(box->currentIndex()).toString(), stored);
    }

    void serialLineAndTimingRoundTrip()
    {
        // The path names no device, so the Apply further down cannot open a real port on the
        // machine running the test.
        modbus::Settings stored = rtuSettings(QStringLiteral("/nonexistent/rvt52-port"));
        stored.baud = 19200;
        stored.parity = 'O';
        stored.dataBits = 7;
        stored.stopBits = 2;
        modbus::setResponseTimeoutMs(stored, 600);
        stored.attempts = 5;
        stored.pollPeriodMs = 100;
        // The port's own modes have no field: Apply keeps them as the file holds them.
        stored.lowLatency = false;
        stored.rs485Mode = true;
        stored.rts = modbus::RtsMode::Up;
        stored.rtsDelayUs = 300;
        modbus::AsyncModbus::saveSettings(stored);
        settings::Dialog dialog(*m_fixture->client(), *m_fixture->device(), reloadStyleSheet());
        QCOMPARE(child<QComboBox>(dialog, "baudCB")->currentText(), QStringLiteral("19200"));
        // The file holds the letter 'O', while the box shows a described form. The texts here and
        // the index used below both depend on the entries of that box.
        QCOMPARE(child<QComboBox>(dialog, "parityCB")->currentText(),
                 QStringLiteral("нечётность (O)"));
        QCOMPARE(child<QComboBox>(dialog, "dataBitsCB")->currentText(), QStringLiteral("7"));
        QCOMPARE(child<QComboBox>(dialog, "stopBitsCB")->currentText(), QStringLiteral("2"));
        QCOMPARE(child<QSpinBox>(dialog, "responseTimeoutSB")->value(), 600);
        QCOMPARE(child<QSpinBox>(dialog, "attemptsSB")->value(), 5);
        QCOMPARE(child<QSpinBox>(dialog, "pollPeriodSB")->value(), 100);

        child<QComboBox>(dialog, "baudCB")->setCurrentText(QStringLiteral("38400"));
        // Index 0 is the entry saved as 'N', as the check after Apply shows. Data bits and stop
        // bits are left alone on purpose: they must come back as 7 and 2, not as defaults.
        child<QComboBox>(dialog, "parityCB")->setCurrentIndex(0);
        child<QSpinBox>(dialog, "responseTimeoutSB")->setValue(1500);
        child<QSpinBox>(dialog, "attemptsSB")->setValue(1);
        child<QSpinBox>(dialog, "pollPeriodSB")->setValue(0);
        // Called directly, without showing the dialog or pressing a button; saving must not depend
        // on the window being visible.
        dialog.apply();
        const modbus::Settings saved = modbus::AsyncModbus::loadSettings();
        QCOMPARE(saved.baud, 38400);
        QCOMPARE(saved.parity, 'N');
        // The casts give both sides the type int, since QCOMPARE does not accept operands of
        // different types.
        QCOMPARE(int(saved.dataBits), 7);
        QCOMPARE(int(saved.stopBits), 2);
        QCOMPARE(modbus::responseTimeoutMs(saved), 1500);
        QCOMPARE(saved.attempts, 1);
        QCOMPARE(saved.pollPeriodMs, 0);
        QCOMPARE(saved.lowLatency, false);
        QCOMPARE(saved.rs485Mode, true);
        QCOMPARE(saved.rts, modbus::RtsMode::Up);
        QCOMPARE(saved.rtsDelayUs, 300);
    }

    // Apply names the first field the link cannot use and saves nothing.
    void applyRefusesUnusableFields_data()
    {
        QTest::addColumn<bool>("tcp");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("named");
        QTest::newRow("empty address") << true << "tcpAddressLE" << QVariant("") << "Адрес TCP";
        QTest::newRow("blank address") << true << "tcpAddressLE" << QVariant("   ") << "Адрес TCP";
        // The offending address is repeated in the message, so the user sees which text was
        // refused.
        QTest::newRow("octet above 255")
            << true << "tcpAddressLE" << QVariant("192.168.0.300") << "Адрес TCP: 192.168.0.300";
        QTest::newRow("octet above 255 in a URL")
            << true << "tcpAddressLE" << QVariant("tcp://10.0.256.1:502/")
            << "Адрес TCP: 10.0.256.1";
        QTest::newRow("port 0") << true << "tcpPortSB" << QVariant(0) << "Порт TCP";
        QTest::newRow("port 70000") << true << "tcpPortSB" << QVariant(70000) << "Порт TCP";
        QTest::newRow("slave 0 over TCP")
            << true << "slaveId" << QVariant(0) << "Адрес подчиненного";
        QTest::newRow("slave 300 over TCP")
            << true << "slaveId" << QVariant(300) << "Адрес подчиненного";
        // The upper limit depends on the connection type. 248 is refused on a serial line, while
        // over TCP 255 is still accepted, as applyTakesRangeEdges shows.
        QTest::newRow("slave 248 over RTU")
            << false << "slaveId" << QVariant(248) << "Адрес подчиненного";
        QTest::newRow("empty serial port")
            << false << "serialPortCB" << QVariant("") << "Последовательный порт";
        QTest::newRow("baud 0") << false << "baudCB" << QVariant("0") << "Скорость";
        QTest::newRow("time-out 0")
            << false << "responseTimeoutSB" << QVariant(0) << "Тайм-аут ответа";
        QTest::newRow("no attempt") << true << "attemptsSB" << QVariant(0) << "Число попыток";
        QTest::newRow("poll period too long")
            << false << "pollPeriodSB" << QVariant(100000) << "Пауза между опросами";
    }
    void applyRefusesUnusableFields()
    {
        QFETCH(bool, tcp);
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QString, named);
        modbus::Settings stored = tcp ? tcpSettings(1502) : rtuSettings("/nonexistent/rvt52-port");
        modbus::AsyncModbus::saveSettings(stored);
        settings::Dialog dialog(*m_fixture->client(), *m_fixture->device(), reloadStyleSheet());
        // The rows name line edits, spin boxes and combo boxes alike, so the field is fetched as a
        // plain QWidget and its real type decides how the value is put in. A row naming another
        // kind of widget would leave it unchanged, and the refusal expected later would not come.
        QWidget *widget = child<QWidget>(dialog, field.toLatin1().constData());
        if (auto *line = qobject_cast<QLineEdit *>(widget))
            line->setText(value.toString());
        else if (auto *spin = qobject_cast<QSpinBox *>(widget))
            spin->setValue(value.toInt());
        else if (auto *combo = qobject_cast<QComboBox *>(widget))
            combo->setEditText(value.toString());
        // A valid change on another page. If Apply saved page by page before checking the link,
        // this one would already be stored when the refusal came.
        child<QCheckBox>(dialog, "restorGeomCheckBox")->setChecked(false);
        // The spin box keeps what was typed, so the refusal is not the box cutting 300 to 30.
        if (auto *spin = qobject_cast<QSpinBox *>(widget))
            QCOMPARE(spin->value(), value.toInt());

        // Created before the click because the message box opens during it; the click returns once
        // the box has been answered.
        MessageBoxAnswerer answerer(QMessageBox::Ok);
        // The dialog has to be visible first, or the later check that OK left it open would say
        // nothing.
        dialog.show();
        standardButton(dialog, QDialogButtonBox::Ok)->click();
        QCOMPARE(answerer.count(), 1);
        QVERIFY2(answerer.questions().first().text.contains(named),
                 qPrintable(answerer.questions().first().text));
        QVERIFY(dialog.isVisible()); // OK did not close it
        // The dialog opened on its first page, so being on Network now means the refusal turned to
        // the page holding the bad field.
        QCOMPARE(child<QStackedWidget>(dialog, "stackedWidget")->currentIndex(),
                 int(settings::DialogMenu::Network));
        // Nothing saved, not even the other pages.
        QVERIFY(app::loadGuiSettings().restoring_windows_geometry);
        QCOMPARE(modbus::AsyncModbus::loadSettings().tcpPort, stored.tcpPort);
    }

    // A number typed is the number meant: a point or a comma as the decimal separator whatever
    // the language, and any other text, kept in the field as typed, refused by Apply with the
    // field named, nothing saved. Typed as the user types, and left for another field first.
    void applyTakesOnlyTypedNumbers_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("saved"); // -1: refused
        QTest::addColumn<QString>("named");
        // Nine texts in two languages give eighteen rows. The expected result is the same in both,
        // since neither language may change how a number is read.
        for (const char *locale : {"ru_RU", "en_US"}) {
            // Starts a row and fills its first column, then returns the row by reference so that
            // the caller can stream the other four. The name passed to newRow may be a temporary
            // because QtTest copies it.
            const auto row = [locale](const char *what) -> QTestData & {
                return QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(locale, what)))
                       << QString::fromLatin1(locale);
            };
            row("whole") << "responseTimeoutSB"
                         << "300" << 300 << "";
            // Blanks around a number are dropped: " 20 " is saved as 20.
            row("spaces around") << "pollPeriodSB"
                                 << " 20 " << 20 << "";
            row("a fraction") << "responseTimeoutSB"
                              << "2,5" << -1 << "Тайм-аут ответа: «2,5»";
            // Refused although its value is whole: the field takes digits, not a decimal notation
            // that happens to come out even.
            row("a zero decimal") << "responseTimeoutSB"
                                  << "300.0" << -1 << "Тайм-аут ответа: «300.0»";
            // The comma groups thousands in one language and separates decimals in the other, so
            // "1,000" could mean 1000 or 1. It is refused in both instead of being read one way.
            row("a group separator") << "pollPeriodSB"
                                     << "1,000" << -1 << "Пауза между опросами: «1,000»";
            row("letters") << "attemptsSB"
                           << "three" << -1 << "Число попыток: «three»";
            // There is no text to quote for an empty field, so the message is expected to start
            // with the field's name alone.
            row("nothing") << "attemptsSB"
                           << "" << -1 << "Число попыток";
            // Here the text is a proper number and only the link's range rejects it, so the
            // expected message has no quotation.
            row("below the range") << "responseTimeoutSB"
                                   << "5" << -1 << "Тайм-аут ответа";
            row("above the range") << "tcpPortSB"
                                   << "70000" << -1 << "Порт TCP";
        }
    }
    void applyTakesOnlyTypedNumbers()
    {
        QFETCH(QString, locale);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(int, saved);
        QFETCH(QString, named);
        // Set before the dialog is built, so its spin boxes are created under the row's language.
        // A spin box takes its locale when it is made, and a later change of the default would not
        // reach it.
        QLocale::setDefault(QLocale(locale));
        // A failed QVERIFY or QCOMPARE returns from the function at once. The guard sets the C
        // locale on those paths too, so the row's language does not leak into later tests.
        const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
        modbus::AsyncModbus::saveSettings(tcpSettings(1502, QStringLiteral("127.0.0.9")));
        // Loaded back instead of written out by hand, so the comparison at the end covers the
        // stored values as the program itself reads them.
        const modbus::LinkSettings before = modbus::LinkSettings::load();
        settings::Dialog dialog(*m_fixture->client(), *m_fixture->device(), reloadStyleSheet());
        dialog.setCurrentMenu(settings::DialogMenu::Network);
        dialog.show();
        dialog.activateWindow();
        // Focus events reach only an active window. Without this wait the move to another field
        // below might never happen and the test would not exercise leaving the field.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto *spin = child<QSpinBox>(dialog, field.toLatin1().constData());
        spin->setFocus();
        // Emptied by keystrokes and not by clear(), so the text goes through the same input checks
        // as a user's typing. For the row that types nothing, the field simply stays empty.
        spin->selectAll();
        QTest::keyClick(spin, Qt::Key_Delete);
        QTest::keyClicks(spin, typed);
        // Leaving the field matters because a QSpinBox normally corrects unfinished or invalid
        // text on losing focus. The check that follows makes sure this one keeps the typed text
        // for Apply to judge.
        child<QLineEdit>(dialog, "tcpAddressLE")->setFocus();
        QTRY_VERIFY(!spin->hasFocus());
        if (saved < 0) // left as typed, not put back to the last value
            QCOMPARE(spin->cleanText(), typed);

        MessageBoxAnswerer answerer(QMessageBox::Ok);
        dialog.apply();
        const modbus::LinkSettings after = modbus::LinkSettings::load();
        // Maps the field names used in the rows to the values just read from storage. A row for a
        // field not listed here would make at() throw.
        const std::map<QString, int> stored{
            {"responseTimeoutSB", modbus::responseTimeoutMs(after.link)},
            {"pollPeriodSB", after.link.pollPeriodMs},
            {"attemptsSB", after.link.attempts},
            {"tcpPortSB", after.link.tcpPort}};
        // An accepted row ends here: no message was shown and the number reached the storage. What
        // follows applies to refused text only.
        if (saved >= 0) {
            QCOMPARE(answerer.count(), 0);
            QCOMPARE(stored.at(field), saved);
            return;
        }
        QCOMPARE(answerer.count(), 1);
        // The message must begin with the field's name. In the rows with a quotation the typed
        // text follows it, as in «2,5».
        QVERIFY2(answerer.questions().first().text.startsWith(named),
                 qPrintable(answerer.questions().first().text));
        // A text that is no whole number is marked in the field too; a number outside the
        // link's range is the message's alone.
        if (named.contains(QStringLiteral("«")))
            QVERIFY(spin->toolTip().contains(QStringLiteral("«%1»").arg(typed)));
        // All four numeric fields are compared, not just the edited one, because a refusal must
        // not save a part of the page.
        QCOMPARE(modbus::responseTimeoutMs(after.link), modbus::responseTimeoutMs(before.link));
        QCOMPARE(after.link.pollPeriodMs, before.link.pollPeriodMs);
        QCOMPARE(after.link.attempts, before.link.attempts);
        QCOMPARE(after.link.tcpPort, before.link.tcpPort);
    }

    // The edges themselves are usable.
    void applyTakesRangeEdges_data()
    {
        QTest::addColumn<bool>("tcp");
        QTest::addColumn<int>("slave");
        QTest::addColumn<int>("port");
        // The port is not used in a serial row; the 0 only fills the column and is never put into
        // the field.
        QTest::newRow("RTU slave 247") << false << 247 << 0;
        // The highest values accepted over TCP. One row pairs the slave address with the port, so
        // both limits are tried in one Apply.
        QTest::newRow("TCP slave 255, port 65535") << true << 255 << 65535;
        QTest::newRow("TCP slave 1, port 1") << true << 1 << 1;
    }
    void applyTakesRangeEdges()
    {
        QFETCH(bool, tcp);
        QFETCH(int, slave);
        QFETCH(int, port);
        // An address nothing listens on: the connection fails, the settings stay.
        modbus::AsyncModbus::saveSettings(tcp ? tcpSettings(1502, QStringLiteral("127.0.0.9"))
                                              : rtuSettings("/nonexistent/rvt52-port"));
        settings::Dialog dialog(*m_fixture->client(), *m_fixture->device(), reloadStyleSheet());
        child<QSpinBox>(dialog, "slaveId")->setValue(slave);
        if (tcp)
            child<QSpinBox>(dialog, "tcpPortSB")->setValue(port);
        MessageBoxAnswerer answerer(QMessageBox::Ok);
        dialog.apply();
        QCOMPARE(answerer.count(), 0);
        // The address must be in use by the device right after Apply, without a reload from
        // storage.
        QCOMPARE(int(m_fixture->device()->slaveId()), slave);
        if (tcp)
            QCOMPARE(modbus::AsyncModbus::loadSettings().tcpPort, port);
    }

    // The connection type is RTU in every row, so Apply opens a serial port that does not exist
    // instead of reaching out to a host.
    void addressNormalisation_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        // Only the host survives. The 1502 in the URL is dropped and does not replace the port
        // field, which the test sets to 1503 and expects to find saved.
        QTest::newRow("url with scheme, port and path") << "tcp://127.0.0.3:1502/device"
                                                        << "127.0.0.3";
        QTest::newRow("url with user and query") << "http://user@localhost:80/x?y=1"
                                                 << "localhost";
        QTest::newRow("ip address") << "127.0.0.4"
                                    << "127.0.0.4";
        QTest::newRow("host name") << "localhost"
                                   << "localhost";
        QTest::newRow("surrounding blanks") << "  127.0.0.5 "
                                            << "127.0.0.5";
        // An empty address is accepted because the connection type is RTU;
        // applyRefusesUnusableFields shows the same text refused over TCP.
        QTest::newRow("empty") << ""
                               << "";
    }
    void addressNormalisation()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        modbus::AsyncModbus::saveSettings(rtuSettings("/nonexistent/rvt52-port"));
        settings::Dialog dialog(*m_fixture->client(), *m_fixture->device(), reloadStyleSheet());
        child<QLineEdit>(dialog, "tcpAddressLE")->setText(typed);
        child<QSpinBox>(dialog, "tcpPortSB")->setValue(1503);
        standardButton(dialog, QDialogButtonBox::Apply)->click();

        // The field itself is rewritten to the bare host, so what the user sees after Apply equals
        // what was saved.
        QCOMPARE(child<QLineEdit>(dialog, "tcpAddressLE")->text(), expected);
        const modbus::Settings saved = modbus::AsyncModbus::loadSettings();
        QCOMPARE(QString::fromStdString(saved.tcpAddress), expected);
        QCOMPARE(saved.tcpPort, 1503);
        QCOMPARE(saved.connectionType, modbus::ConnectionType::Rtu);
    }

    void applySavesEveryPage()
    {
        modbus::AsyncModbus::saveSettings(rtuSettings("/nonexistent/rvt52-port"));
        // What the look is when it is put into effect: the settings saved by then.
        QList<app::GuiSettings> reloads;
        // A recording callback takes the place of the usual style sheet reload. It loads the
        // settings at the moment of the call, so it would catch a reload that ran ahead of the
        // saving.
        settings::Dialog dialog(*m_fixture->client(), *m_fixture->device(),
                                [&reloads] { reloads << app::loadGuiSettings(); });
        // Typed into the editable box instead of chosen from its list, so there is no item data
        // behind it: the text itself has to be saved as the port.
        child<QComboBox>(dialog, "serialPortCB")->setEditText(QStringLiteral("/dev/rvt52-typed"));
        child<QSpinBox>(dialog, "slaveId")->setValue(42);
        child<QCheckBox>(dialog, "restorGeomCheckBox")->setChecked(false);
        child<QGroupBox>(dialog, "qssBox")->setChecked(true);
        child<QLineEdit>(dialog, "qssPathEdit")->setText(QStringLiteral("/nonexistent/a.qss"));
        dialog.apply();

        const modbus::Settings saved = modbus::AsyncModbus::loadSettings();
        QCOMPARE(saved.serialPort, std::string("/dev/rvt52-typed"));
        QCOMPARE(saved.connectionType, modbus::ConnectionType::Rtu);
        // A typed port joins the list as the (grayed) selection.
        auto *ports = child<QComboBox>(dialog, "serialPortCB");
        QCOMPARE(ports->currentText(), QStringLiteral("/dev/rvt52-typed"));
        QCOMPARE(ports->currentIndex(), ports->count() - 1);
        QCOMPARE(int(m_fixture->device()->slaveId()), 42);
        // Overwrites the address in memory, so the 42 compared after loadSlaveId() can only have
        // come from storage.
        m_fixture->device()->setSlaveId(1);
        m_fixture->device()->loadSlaveId();
        QCOMPARE(int(m_fixture->device()->slaveId()), 42);
        const app::GuiSettings gui = app::loadGuiSettings();
        QCOMPARE(gui, (app::GuiSettings{false, true, QStringLiteral("/nonexistent/a.qss")}));
        // The new look put into effect at once, once, after it was saved.
        QCOMPARE(reloads, QList<app::GuiSettings>{gui});
    }

    // Every Apply re-creates the connection with what the page shows, changed or not.
    void applyReconnects_data()
    {
        QTest::addColumn<bool>("rtu");
        QTest::newRow("TCP, simulator on a second port") << false;
        QTest::newRow("RTU, simulator's pseudo-terminal") << true;
    }
    void applyReconnects()
    {
        QFETCH(bool, rtu);
        modbus::AsyncModbus *client = m_fixture->client();
        Simulator first;
        QVERIFY2(first.startTcp(), qPrintable(first.errorString()));
        // The dialog will be built from these settings, so the client starts out connected to the
        // first simulator while the test works towards the second.
        modbus::AsyncModbus::saveSettings(tcpSettings(first.port()));
        // Attached before the connection is requested, so a state reported early is not missed.
        QSignalSpy states(client, &modbus::AsyncModbus::stateUpdate);
        client->createConnection(modbus::AsyncModbus::loadSettings());
        QTRY_VERIFY_WITH_TIMEOUT(connectedAmong(states), 10000);

        // The first simulator keeps running. A client that failed to switch would still find it
        // there, which is why the settings in use are checked below and not just the connected
        // state.
        Simulator second;
        QVERIFY2(rtu ? second.startPty() : second.startTcp(), qPrintable(second.errorString()));
        settings::Dialog dialog(*m_fixture->client(), *m_fixture->device(), reloadStyleSheet());
        dialog.setCurrentMenu(settings::DialogMenu::Network);
        // Two paths to the second simulator: the serial one fills in the port and then switches
        // the type with the keyboard, while the TCP one keeps the type and changes the port number
        // only.
        if (rtu) {
            child<QComboBox>(dialog, "serialPortCB")->setEditText(second.serialPort());
            QTest::keyClick(child<QGroupBox>(dialog, "serialGB"), Qt::Key_Space);
        } else {
            child<QSpinBox>(dialog, "tcpPortSB")->setValue(second.port());
        }
        // The second press changes nothing on the page and must still bring a new connection.
        for (int press = 0; press < 2; ++press) {
            // Drops the states recorded so far. Without this, the connection made before the press
            // would satisfy the wait at once.
            states.clear();
            standardButton(dialog, QDialogButtonBox::Apply)->click();
            QTRY_VERIFY_WITH_TIMEOUT(connectedAmong(states), 10000);
            const modbus::Settings used = client->settings();
            QCOMPARE(used.connectionType,
                     rtu ? modbus::ConnectionType::Rtu : modbus::ConnectionType::Tcp);
            if (rtu)
                QCOMPARE(QString::fromStdString(used.serialPort), second.serialPort());
            else
                QCOMPARE(used.tcpPort, int(second.port()));
        }
        // What was stored has to agree with what the client is using, or the next start would
        // connect elsewhere.
        const modbus::Settings saved = modbus::AsyncModbus::loadSettings();
        QCOMPARE(saved.connectionType, client->settings().connectionType);
        QCOMPARE(saved.tcpPort, client->settings().tcpPort);
        QCOMPARE(saved.serialPort, client->settings().serialPort);
    }

    void cancelChangesNothing()
    {
        // Kept as the reference for the comparison at the end; the same values are stored, so any
        // difference afterwards was written by the dialog.
        const modbus::Settings before = rtuSettings("/nonexistent/rvt52-port");
        modbus::AsyncModbus::saveSettings(before);
        // Watches from before the dialog exists. The wait at the end returns false when no state
        // arrives within 300 ms, which is the result wanted here.
        QSignalSpy states(m_fixture->client(), &modbus::AsyncModbus::stateUpdate);
        {
            // The scope destroys the dialog before anything is checked, so a setting written
            // during its destruction would be noticed too.
            settings::Dialog dialog(*m_fixture->client(), *m_fixture->device(), reloadStyleSheet());
            child<QLineEdit>(dialog, "tcpAddressLE")->setText(QStringLiteral("tcp://127.0.0.9:1/"));
            child<QSpinBox>(dialog, "tcpPortSB")->setValue(7);
            QTest::keyClick(child<QGroupBox>(dialog, "tcpGB"), Qt::Key_Space);
            child<QSpinBox>(dialog, "slaveId")->setValue(99);
            child<QGroupBox>(dialog, "qssBox")->setChecked(true);
            auto *locales = child<i18n::ComboBox>(dialog, "localeComboBox");
            // Moves to the next language and wraps at the end, so the choice changes whatever the
            // current one is: with two entries, index 1 goes to 0. A list with a single entry
            // would not change.
            locales->setCurrentIndex((locales->currentIndex() + 1) % locales->count());
            standardButton(dialog, QDialogButtonBox::Cancel)->click();
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
        }
        const modbus::Settings after = modbus::AsyncModbus::loadSettings();
        QCOMPARE(after.connectionType, before.connectionType);
        QCOMPARE(after.tcpAddress, before.tcpAddress);
        QCOMPARE(after.tcpPort, before.tcpPort);
        QCOMPARE(after.serialPort, before.serialPort);
        // Reads the address back from storage. The 99 typed into the dialog would appear here had
        // it been saved; 1 is what the device has when nothing is stored.
        m_fixture->device()->loadSlaveId();
        QCOMPARE(int(m_fixture->device()->slaveId()), 1);
        // Relies on the row starting without stored interface settings, so what is loaded must
        // equal a default-constructed GuiSettings.
        QCOMPARE(app::loadGuiSettings(), app::GuiSettings{});
        QVERIFY(!i18n::loadSettings().locale);
        // Nothing asked the client to connect, so it has nothing to report.
        QVERIFY(!states.wait(300));
    }

    // The question comes only when the chosen language differs from the running one, and in
    // the chosen language, Qt's buttons included; Yes ends the event loop with the restart code.
    void localeQuestion_data()
    {
        // The running language, then the entries picked one after another, then the answer given.
        // An empty storedLocale means that no language is in the settings afterwards.
        QTest::addColumn<QString>("running");
        QTest::addColumn<QStringList>("choices");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("storedLocale");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("question"); // title, text, Yes, No

        const QStringList english{
            "Restart required", "The application has to be restarted. Restart now?", "&Yes", "&No"};
        // The source texts' slips are mended by the Russian file.
        const QStringList russian{"Требуется перезапуск",
                                  "Требуется перезапуск приложения. Перезапустить сейчас?", "&Да",
                                  "&Нет"};
        // Yes stores the new language and ends the event loop with 1. The next row answers No: the
        // language is stored all the same, but the exit code stays 0.
        QTest::newRow("english, yes") << "ru_RU" << QStringList{"en_US"} << int(QMessageBox::Yes)
                                      << true << "en_US" << 1 << english;
        QTest::newRow("english, no") << "ru_RU" << QStringList{"en_US"} << int(QMessageBox::No)
                                     << true << "en_US" << 0 << english;
        QTest::newRow("russian, no") << "en_US" << QStringList{"ru_RU"} << int(QMessageBox::No)
                                     << true << "ru_RU" << 0 << russian;
        // Only the final choice counts. Going to English and back raises no question, yet the
        // language is now stored, unlike in the untouched row below.
        QTest::newRow("english and back")
            << "ru_RU" << QStringList{"en_US", "ru_RU"} << int(QMessageBox::Yes) << false << "ru_RU"
            << 0 << QStringList();
        QTest::newRow("untouched") << "ru_RU" << QStringList{} << int(QMessageBox::Yes) << false
                                   << "" << 0 << QStringList();
    }
    void localeQuestion()
    {
        QFETCH(QString, running);
        QFETCH(QStringList, choices);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(QString, storedLocale);
        QFETCH(int, exitCode);
        QFETCH(QStringList, question);
        // The Yes and No labels come from Qt's own translation file, not from the program's. Only
        // rows that show the Russian question need it; the row that goes to English and back is
        // kept out by the asked flag.
        if (storedLocale == QLatin1String("ru_RU") && asked
            && !QFile::exists(QLibraryInfo::location(QLibraryInfo::TranslationsPath)
                              + "/qtbase_ru.qm"))
            QSKIP("Qt's Russian translation (qtbase_ru.qm) is not installed");
        QLocale::setDefault(QLocale(running)); // the language running now
        settings::Dialog dialog(*m_fixture->client(), *m_fixture->device(), reloadStyleSheet());
        auto *locales = child<i18n::ComboBox>(dialog, "localeComboBox");
        // Each entry is really selected in turn, so the row that comes back to its starting
        // language passes through the other one first.
        for (const QString &name : choices) {
            // Entries are found by the locale name in their data, since the visible names may be
            // in any language. findData gives -1 when there is none.
            const int index = locales->findData(name);
            if (index < 0)
                QSKIP("the program carries no translation for this row");
            locales->setCurrentIndex(index);
        }
        dialog.show();
        MessageBoxAnswerer answerer(static_cast<QMessageBox::StandardButton>(answer));
        // The click is put off until the event loop runs. QCoreApplication::exit() has no effect
        // before exec(), so a direct click here would lose the restart code and leave exec()
        // running.
        QTimer::singleShot(0, &dialog, [&dialog, exitCode] {
            standardButton(dialog, QDialogButtonBox::Ok)->click();
            // Ends the loop for the rows that must not restart; a restart asked for by the
            // dialog has ended it before this timer is due.
            if (exitCode != 1)
                QTimer::singleShot(100, [] { QCoreApplication::exit(0); });
        });
        // Returns the code passed to exit(): 1 from the dialog's restart, or 0 from the timer
        // above in rows without one.
        QCOMPARE(QApplication::exec(), exitCode);

        // OK closes the dialog whatever the answer was, so declining the restart does not bring
        // the user back to it.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(answerer.count(), asked ? 1 : 0);
        if (asked) {
            // The question has to be in the chosen language even though the program still runs in
            // the other one. value() gives an empty string past the end of a list, so a missing
            // text fails the comparison instead of stopping the run.
            const MessageBoxAnswerer::Question q = answerer.questions().first();
            QCOMPARE(q.title, question.value(0));
            QCOMPARE(q.text, question.value(1));
            QCOMPARE(q.icon, QMessageBox::Warning);
            QCOMPARE(q.buttons, QMessageBox::Yes | QMessageBox::No);
            QCOMPARE(q.buttonTexts.value(QMessageBox::Yes), question.value(2));
            QCOMPARE(q.buttonTexts.value(QMessageBox::No), question.value(3));
        }
        // A missing locale is turned into an empty string so that it can be compared with the rows
        // that expect nothing stored.
        const std::optional<QLocale> stored = i18n::loadSettings().locale;
        QCOMPARE(stored ? stored->name() : QString(), storedLocale);
    }

    // Started in Russian by the fall-back rule, the window's title is Russian too.
    void titleTranslated()
    {
        // init() has already started an application, too early for this test. It is destroyed
        // first because two application objects cannot exist together, and the new one is started
        // only after the default locale has been changed.
        m_fixture.reset();
        m_fixture = std::make_unique<AppFixture>();
        QLocale::setDefault(QLocale(QStringLiteral("de_DE"))); // the program has no German
        m_fixture->start();
        settings::Dialog dialog(*m_fixture->client(), *m_fixture->device(), reloadStyleSheet());
        // Looked up separately from the running language, this shows that the title has an English
        // form, so the Russian one below is due to the language in use and not to a missing
        // translation.
        const QString english =
            i18n::translate(QStringLiteral("en_US"), "settings::Dialog", "Settings", nullptr, -1,
                            QStringLiteral("RVT52.%1"));
        QCOMPARE(english, QStringLiteral("Settings"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Настройки"));
    }

    void browseStartsInDocumentsAndKeepsPathOnCancel()
    {
        // The documents folder comes from the user-dirs file under XDG_CONFIG_HOME: point it at
        // a folder of our own.
        QTemporaryDir xdg;
        const QString documents = xdg.filePath(QStringLiteral("documents"));
        QVERIFY(QDir().mkpath(documents));
        QFile dirs(xdg.filePath(QStringLiteral("user-dirs.dirs")));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write(QStringLiteral("XDG_DOCUMENTS_DIR=\"%1\"\n").arg(documents).toUtf8());
        dirs.close();
        // A null array means that the variable was not set, which differs from set but empty. The
        // guard below relies on this to unset it again instead of leaving it empty.
        const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", xdg.path().toLocal8Bit());
        // Puts the environment back even when a check fails and returns early; otherwise later
        // tests would look for their configuration in a folder that has been deleted.
        const auto restore = qScopeGuard([&previous] {
            if (previous.isNull())
                qunsetenv("XDG_CONFIG_HOME");
            else
                qputenv("XDG_CONFIG_HOME", previous);
        });
        // Confirms that Qt took up the redirected folder. Without this, a failure further down
        // could not be told from a dialog that opens in the wrong place.
        QCOMPARE(QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0),
                 documents);

        settings::Dialog dialog(*m_fixture->client(), *m_fixture->device(), reloadStyleSheet());
        dialog.setCurrentMenu(settings::DialogMenu::Interface);
        child<QGroupBox>(dialog, "qssBox")->setChecked(true); // enables the browse button
        dialog.show();
        QString shownDirectory;
        // The click below does not return while the file dialog is open, so the dialog has to be
        // closed from inside its event loop. The timer keeps firing there and looks for it every
        // 10 ms.
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, &dialog, [&shownDirectory] {
            // The cast works only for a QFileDialog widget of Qt's own; a native platform dialog
            // would not be found, and the click would never return.
            auto *fileDialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!fileDialog || !fileDialog->isVisible())
                return;
            // Read before reject(), while the file dialog still exists. Rejecting it then lets the
            // click in the test body return.
            shownDirectory = fileDialog->directory().absolutePath();
            fileDialog->reject();
        });
        // Must be running before the click, since nothing after the click executes until the file
        // dialog has gone.
        poll.start();
        child<QPushButton>(dialog, "qssBrowseButton")->click();
        // Also fails if no file dialog was seen, because the recorded path would then still be
        // empty.
        QCOMPARE(shownDirectory, QDir(documents).absolutePath());
        QCOMPARE(child<QLineEdit>(dialog, "qssPathEdit")->text(), QString());
    }

private:
    // As the program's window hands it on: the application reads the saved look again.
    std::function<void()> reloadStyleSheet() const
    {
        // The application pointer is copied into the callback, so it stays usable only as long as
        // the fixture lives. The dialog holding the callback must therefore be destroyed before
        // the fixture is reset.
        return [app = m_fixture->app()] { app->loadQss(); };
    }

    // Held by pointer so that it can be replaced between rows, and within titleTranslated, without
    // two applications existing at once.
    std::unique_ptr<AppFixture> m_fixture;
};

// No application is created by the macro, as each row's fixture brings its own; one made here
// would collide with it.
QTEST_APPLESS_MAIN(TestDialog)
#include "tst_dialog.moc"
