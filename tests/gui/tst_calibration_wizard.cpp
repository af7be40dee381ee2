/*
 * Runs the calibration wizard of a real main window against a simulated device over TCP, and
 * checks both what the pages show and what ends up in the simulator's memory file. A test calls
 * start() first, which brings up the simulator, the window and the connection, and then opens the
 * wizard through its menu action. From there the tests steer the wizard with its page calls and
 * its named child widgets, and wait for measured results by polling with a time limit. The memory
 * file is the independent witness: it is read from disk, so a page that merely claims a write or
 * an undo does not pass.
 */
#include "common/app_fixture.h"
#include "common/calibration_memory.h"
#include "common/modbus_settings.h"
#include "common/simulator.h"
#include "device/calibration_adjust.h"
#include "gui/calibration_wizard.h"
#include "gui/mainwindow.h"
#include "modbus/async_modbus.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using gui::CalibrationWizard;
using Stage = device::calibration::Adjustment::Stage;

namespace {

// An upper limit, not a delay: the polling waits that use it end as soon as their condition holds.
constexpr int WAIT_MS = 30000;

// The first six bytes of the memory as numbers, in the order Ua, Ub, Uc, Ia, Ib, Ic. A shorter
// memory gives a shorter list, so a comparison with six values fails instead of reading past the
// end. The cast matters where char is signed: a byte of 200 would otherwise come out as -56.
QVector<int> calibrations(const QByteArray &memory)
{
    QVector<int> values;
    for (int i = 0; i < 6 && i < memory.size(); ++i)
        values << quint8(memory.at(i));
    return values;
}

// A cell without an item becomes an empty string, so the index in the list stays the row number.
QStringList column(const QTableWidget &table, int c)
{
    QStringList texts;
    for (int row = 0; row < table.rowCount(); ++row)
        texts << (table.item(row, c) ? table.item(row, c)->text() : QString());
    return texts;
}

} // namespace

// Each test function, and each data row of one, gets a fresh fixture from init(); the simulator,
// its memory and the window exist only after start(). Nothing carries over from one row to the
// next.
class TestCalibrationWizard : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_fixture = std::make_unique<AppFixture>();
        m_fixture->startWithSourceTexts();
    }
    void cleanup()
    {
        // The order matters. The window was built on references to the fixture's client and
        // device, so it goes before the fixture; the simulator outlives the client connected to
        // it, and the folder goes last because the simulator was given a file in it. QtTest calls
        // this after a failed test too.
        m_window.reset();
        m_fixture.reset();
        m_sim.reset();
        m_memoryDir.reset();
    }

    void passFromTheMenuToTheReport_data();
    void passFromTheMenuToTheReport();
    void cancelBeforeTheWriteChangesNothing_data();
    void cancelBeforeTheWriteChangesNothing();
    void backFromTheProposalMeasuresAgain();
    void oneReferenceForAllPhases();
    void numbersTakenAsTyped_data();
    void numbersTakenAsTyped();

private:
    // False when the memory file cannot be written, the simulator does not start or no main data
    // arrives in time. The arguments are added to the common ones: a fixed source and seed, and
    // the memory file.
    bool start(const QStringList &simulator);
    // Opens the wizard from the service menu with one second of averaging and goes on to the
    // measurement.
    CalibrationWizard *openAndMeasure();
    QString memoryPath() const { return m_memoryDir->filePath(QStringLiteral("memory.bin")); }
    // Finds a widget of the open wizard by object name. It never returns null: a missing wizard or
    // widget ends the whole run through qFatal, since QVERIFY cannot be used in a function that
    // returns a value.
    template <typename T> T *child(const QString &name) const
    {
        T *found = m_wizard ? m_wizard->findChild<T *>(name) : nullptr;
        if (!found)
            qFatal("no %s", qPrintable(name));
        return found;
    }

    std::unique_ptr<AppFixture> m_fixture;
    std::unique_ptr<Simulator> m_sim;
    std::unique_ptr<QTemporaryDir> m_memoryDir;
    std::unique_ptr<MainWindow> m_window;
    // Not owned here: the wizard is found as a child of the window. The guarded pointer turns null
    // if the wizard is deleted, which the cancel test allows for.
    QPointer<CalibrationWizard> m_wizard;
};

bool TestCalibrationWizard::start(const QStringList &simulator)
{
    m_sim = std::make_unique<Simulator>();
    m_memoryDir = std::make_unique<QTemporaryDir>(calibration_memory::fastFolderTemplate());
    // The memory must be on disk before the simulator is started with its path.
    if (!calibration_memory::write(memoryPath(), calibration_memory::standard())
        || !m_sim->startTcp(
            QStringList{"--source", "230,100", "--seed", "1", "--eeprom", memoryPath()}
            + simulator))
        return false;
    m_window = std::make_unique<MainWindow>(*m_fixture->client(), *m_fixture->device());
    m_window->show();
    // A long time-out, as in the other calibration passes: over TCP one ends the connection and
    // the pass with it, and no test here waits on a silent device, so a simulator held up on a
    // loaded machine decides nothing.
    modbus::Settings link = tcpSettings(m_sim->port());
    link.responseTimeoutSec = 5;
    link.responseTimeoutUsec = 0;
    m_fixture->client()->createConnection(link);
    // qWait runs the event loop, without which no answer would be processed. The loop ends on data
    // or on time-out, so the condition is asked once more for the result.
    QElapsedTimer timer;
    timer.start();
    while (m_fixture->device()->mainData()->block().empty() && timer.elapsed() < WAIT_MS)
        QTest::qWait(20);
    return !m_fixture->device()->mainData()->block().empty();
}

CalibrationWizard *TestCalibrationWizard::openAndMeasure()
{
    auto *entry = m_window->findChild<QAction *>(QStringLiteral("actionCalibrationWizard"));
    if (!entry)
        return nullptr;
    entry->trigger();
    // Looked up right after the trigger, with no wait: the action has to open the wizard before it
    // returns, and on its first page.
    m_wizard = m_window->findChild<CalibrationWizard *>();
    if (!m_wizard || !m_wizard->isVisible()
        || m_wizard->currentId() != CalibrationWizard::PreparePage)
        return nullptr;
    child<QDoubleSpinBox>(QStringLiteral("secondsSB"))->setValue(1.0);
    m_wizard->next();
    return m_wizard;
}

void TestCalibrationWizard::passFromTheMenuToTheReport_data()
{
    QTest::addColumn<QStringList>("simulator");
    QTest::addColumn<QVector<int>>("written");
    QTest::addColumn<QStringList>("verdicts");
    QTest::addColumn<QString>("outcome");
    // The expected bytes undo the gain error: 100 / 1.03 is about 97 for Ua, and 100 / 0.98 is
    // about 102 for Ib. The other channels keep 100.
    QTest::newRow("every channel passes")
        << QStringList{"--gain-error", "Ua:+3,Ib:-2"} << QVector<int>{97, 100, 100, 100, 102, 100}
        << QStringList{"в допуске", "в допуске", "в допуске", "в допуске", "в допуске", "в допуске"}
        << "Все каналы в допуске.";
    // The byte 97 does reach the memory here, but the measurement does not follow it, so only the
    // verify step can tell this row from a good pass.
    QTest::newRow("a device that ignores calibration")
        << QStringList{"--gain-error", "Ua:+3", "--unresponsive-calibration"}
        << QVector<int>{97, 100, 100, 100, 100, 100}
        << QStringList{"не отвечает", "в допуске", "в допуске",
                       "в допуске",   "в допуске", "в допуске"}
        << "устройство не отвечает на калибровку как ожидалось";
}

void TestCalibrationWizard::passFromTheMenuToTheReport()
{
    QFETCH(QStringList, simulator);
    QFETCH(QVector<int>, written);
    QFETCH(QStringList, verdicts);
    QFETCH(QString, outcome);
    QVERIFY(start(simulator));
    QVERIFY(openAndMeasure());
    // No next() is called here: the wizard has to leave the measurement page by itself once the
    // proposal is ready.
    QTRY_COMPARE_WITH_TIMEOUT(m_wizard->currentId(), int(CalibrationWizard::ProposalPage), WAIT_MS);
    // The proposal, confirmed before anything is written.
    auto *proposal = child<QTableWidget>(QStringLiteral("proposalTW"));
    QCOMPARE(proposal->rowCount(), 6);
    QCOMPARE(column(*proposal, 5).at(0), QStringLiteral("97 %"));
    QCOMPARE(calibrations(calibration_memory::read(memoryPath())), QVector<int>(6, 100));
    m_wizard->next(); // "Записать"
    QTRY_COMPARE_WITH_TIMEOUT(m_wizard->currentId(), int(CalibrationWizard::VerifyPage), WAIT_MS);
    // Reaching the page is not enough; it becomes complete later, and the memory and the result
    // table are read only after that.
    QTRY_VERIFY_WITH_TIMEOUT(m_wizard->currentPage()->isComplete(), WAIT_MS);
    QCOMPARE(calibrations(calibration_memory::read(memoryPath())), written);

    // The residuals, their verdicts as the cells' state, and the way back.
    auto *result = child<QTableWidget>(QStringLiteral("resultTW"));
    QCOMPARE(column(*result, 6), verdicts);
    QCOMPARE(column(*result, 4).at(0), QStringLiteral("97 %"));
    // The flag stored in the cell must agree with its text, row by row.
    for (int row = 0; row < result->rowCount(); ++row)
        QCOMPARE(result->item(row, 6)->data(CalibrationWizard::PASSED_ROLE).toBool(),
                 verdicts.at(row) == QStringLiteral("в допуске"));
    const QString shown = child<QLabel>(QStringLiteral("outcomeL"))->text();
    QVERIFY2(shown.contains(outcome), qPrintable(shown));
    QVERIFY(child<QLabel>(QStringLiteral("protocolL"))->text().contains(QLatin1String(".json")));

    // The service report holds the session's last protocol.
    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("report.html"));
    QVERIFY(m_window->saveReport(report));
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    QVERIFY(html.contains(QStringLiteral("Калибровка по эталону")));
    // Compared in escaped form because the report is HTML.
    QVERIFY2(html.contains(outcome.toHtmlEscaped()), qPrintable(html));

    auto *undo = child<QPushButton>(QStringLiteral("undoB"));
    QVERIFY(undo->isEnabled());
    undo->click();
    // The undo runs after the click returns, so the file is polled until it equals the contents
    // that start() wrote.
    QTRY_COMPARE_WITH_TIMEOUT(calibration_memory::read(memoryPath()),
                              calibration_memory::standard(), WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(child<QLabel>(QStringLiteral("outcomeL"))
                                 ->text()
                                 .contains(QStringLiteral("Запись отменена")),
                             WAIT_MS);
    QVERIFY(!undo->isEnabled()); // once
}

void TestCalibrationWizard::cancelBeforeTheWriteChangesNothing_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("while measuring") << int(CalibrationWizard::MeasurePage);
    QTest::newRow("at the proposal") << int(CalibrationWizard::ProposalPage);
}

void TestCalibrationWizard::cancelBeforeTheWriteChangesNothing()
{
    QFETCH(int, page);
    QVERIFY(start({"--gain-error", "A:+4,B:-3,C:+2"}));
    // The whole file is kept, not just the six calibration bytes, so a stray write anywhere in it
    // shows.
    const QByteArray before = calibration_memory::whole(memoryPath());
    QVERIFY(openAndMeasure());
    QTRY_COMPARE_WITH_TIMEOUT(m_wizard->currentId(), page, WAIT_MS);
    m_wizard->reject();
    // Either outcome will do: the wizard already deleted, or merely hidden.
    QVERIFY(!m_wizard || !m_wizard->isVisible());
    // Nothing comes of the pass later either.
    QTest::qWait(2000);
    QCOMPARE(calibration_memory::whole(memoryPath()), before);
    QVERIFY(QDir(device::calibration::Protocol::folder()).isEmpty());
}

void TestCalibrationWizard::backFromTheProposalMeasuresAgain()
{
    QVERIFY(start({"--gain-error", "Ua:+3"}));
    QVERIFY(openAndMeasure());
    QTRY_COMPARE_WITH_TIMEOUT(m_wizard->currentId(), int(CalibrationWizard::ProposalPage), WAIT_MS);
    m_wizard->back();
    // A new measurement, and a new proposal from it; nothing written meanwhile.
    QCOMPARE(m_wizard->currentId(), int(CalibrationWizard::MeasurePage));
    // Read straight after back(), before the event loop runs again: the label must already show
    // the first stage and not the end of the previous pass.
    auto *stage = m_wizard->page(CalibrationWizard::MeasurePage)
                      ->findChild<QLabel *>(QStringLiteral("stageL"));
    QVERIFY(stage);
    QVERIFY2(stage->text().startsWith(QStringLiteral("Чтение параметров")),
             qPrintable(stage->text()));
    QTRY_COMPARE_WITH_TIMEOUT(m_wizard->currentId(), int(CalibrationWizard::ProposalPage), WAIT_MS);
    QCOMPARE(child<QTableWidget>(QStringLiteral("proposalTW"))->item(0, 5)->text(),
             QStringLiteral("97 %"));
    QCOMPARE(calibrations(calibration_memory::read(memoryPath())), QVector<int>(6, 100));
}

void TestCalibrationWizard::oneReferenceForAllPhases()
{
    QVERIFY(start({"--gain-error", "Ub:-4"}));
    auto *entry = m_window->findChild<QAction *>(QStringLiteral("actionCalibrationWizard"));
    QVERIFY(entry);
    entry->trigger();
    m_wizard = m_window->findChild<CalibrationWizard *>();
    QVERIFY(m_wizard);
    // Voltage of phase B alone, its own reference.
    child<QCheckBox>(QStringLiteral("currentCB"))->setChecked(false);
    child<QCheckBox>(QStringLiteral("phaseACB"))->setChecked(false);
    child<QCheckBox>(QStringLiteral("phaseCCB"))->setChecked(false);
    child<QCheckBox>(QStringLiteral("sameCB"))->setChecked(false);
    child<QDoubleSpinBox>(QStringLiteral("referenceUbSB"))->setValue(221.0);
    // Ub is at index 1. Index 4, Ib, is excluded by the current box alone, as phase B is still
    // checked.
    device::calibration::Settings chosen = m_wizard->settings();
    QVERIFY(!chosen.references[0] && !chosen.references[2] && !chosen.references[4]);
    QCOMPARE(chosen.references[1].value_or(0), 221.0);
    // One value for all: B and C follow A, and cannot be typed apart.
    child<QCheckBox>(QStringLiteral("sameCB"))->setChecked(true);
    // The 221 typed for B gives way to the 230 that stands in the field of phase A.
    QCOMPARE(child<QDoubleSpinBox>(QStringLiteral("referenceUbSB"))->value(), 230.0);
    QVERIFY(!child<QDoubleSpinBox>(QStringLiteral("referenceUbSB"))->isEnabled());
    // Nothing chosen: the wizard does not go on.
    child<QCheckBox>(QStringLiteral("voltageCB"))->setChecked(false);
    QVERIFY(!m_wizard->currentPage()->isComplete());
}

// A reference, the averaging time and the tolerance are typed with a point or a comma as the
// decimal separator whatever the language; any other text stays in its field, named on the
// page, and the wizard does not go on.
void TestCalibrationWizard::numbersTakenAsTyped_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("taken");
    QTest::addColumn<QString>("refusal"); // empty: taken
    // The same seven rows run under both locales, because the outcome must not depend on the
    // language.
    for (const char *locale : {"ru_RU", "en_US"}) {
        // Returns the row with its locale column filled in; the caller streams the other four. In
        // refused rows the number is a filler that is not compared.
        const auto row = [locale](const char *what) -> QTestData & {
            return QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(locale, what)))
                   << QString::fromLatin1(locale);
        };
        row("a reference with a comma") << "referenceUaSB"
                                        << "229,5" << 229.5 << "";
        row("a reference with a point") << "referenceUaSB"
                                        << "229.5" << 229.5 << "";
        row("averaging with a comma") << "secondsSB"
                                      << "2,5" << 2.5 << "";
        row("a group separator") << "referenceIaSB"
                                 << "1,000.5" << 0.0 << "Эталон I, все фазы: «1,000.5»";
        row("letters") << "toleranceSB"
                       << "abc" << 0.0 << "Допуск: «abc»";
        row("a decimal too many") << "toleranceSB"
                                  << "0,555" << 0.0 << "Допуск: «0,555»";
        // There is no text to quote, so the refusal is matched by the field's name only.
        row("nothing") << "secondsSB"
                       << "" << 0.0 << "Время усреднения";
    }
}

void TestCalibrationWizard::numbersTakenAsTyped()
{
    QFETCH(QString, locale);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(double, taken);
    QFETCH(QString, refusal);
    // Set before the window and wizard are built, so they are created under this locale. The guard
    // goes back to the C locale even when a failed check returns early.
    QLocale::setDefault(QLocale(locale));
    const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
    QVERIFY(start({}));
    auto *entry = m_window->findChild<QAction *>(QStringLiteral("actionCalibrationWizard"));
    QVERIFY(entry);
    entry->trigger();
    m_wizard = m_window->findChild<CalibrationWizard *>();
    QVERIFY(m_wizard);
    auto *edit = child<QDoubleSpinBox>(field)->findChild<QLineEdit *>();
    // QLineEdit::setText does not consult the validator, so even text that could not be typed key
    // by key gets into the field.
    edit->setText(typed); // the field's whole text, as typed, Cyrillic included
    const QString shown = child<QLabel>(QStringLiteral("refusalL"))->text();
    if (refusal.isEmpty()) {
        QVERIFY(m_wizard->currentPage()->isComplete());
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
        const device::calibration::Settings chosen = m_wizard->settings();
        // Only the fields of the accepted rows are listed; at() throws for another one, so a new
        // accepted row needs its entry here.
        const std::map<QString, double> values{{"referenceUaSB", chosen.references[0].value_or(0)},
                                               {"secondsSB", chosen.seconds}};
        QCOMPARE(values.at(field), taken);
        return;
    }
    QVERIFY(!m_wizard->currentPage()->isComplete());
    QVERIFY(!m_wizard->button(QWizard::NextButton)->isEnabled());
    QVERIFY2(shown.startsWith(refusal), qPrintable(shown));
    QCOMPARE(child<QDoubleSpinBox>(field)->cleanText(), typed); // left as typed
    // Called directly, past the disabled button: the page itself must hold the wizard back.
    m_wizard->next();
    QCOMPARE(m_wizard->currentId(), int(CalibrationWizard::PreparePage));
}

// This main creates no application object, so one must exist by the time start() builds the
// window.
QTEST_APPLESS_MAIN(TestCalibrationWizard)
#include "tst_calibration_wizard.moc"
