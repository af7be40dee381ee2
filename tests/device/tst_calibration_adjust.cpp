/*
 * Drives the calibration adjustment through whole passes against a simulated device whose readings
 * are off by known amounts. The simulator keeps its memory in a file, so the tests compare what
 * the adjustment reports with what was really written. Each test connects the fixture's client
 * over TCP, creates an adjustment fed by the main-data loop, starts a pass with reference values,
 * and then confirms or cancels the proposal. Besides the outcomes, the tests cover undo,
 * cancelling without a trace, the JSON protocol, and the rule that measuring adds no requests to
 * the line.
 */
#include "common/app_fixture.h"
#include "common/calibration_memory.h"
#include "common/client_states.h"
#include "common/modbus_settings.h"
#include "common/simulator.h"
#include "device/calibration_adjust.h"
#include "device/core.h"
#include "device/eeprom.h"
#include "device/main_data.h"
#include "modbus/async_modbus.h"
#include "modbus/exchange_log.h"
#include "modbus/link_statistics.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using device::calibration::Adjustment;
using device::calibration::Outcome;
using device::calibration::Proposal;
using device::calibration::Protocol;
using Stage = device::calibration::Adjustment::Stage;

namespace {

constexpr int WAIT_MS = 30000;

// 230 V and 100 A on every phase, the same noise every run.
const QStringList SOURCE{"--source", "230,100", "--seed", "1"};

// The channel order is Ua, Ub, Uc, Ia, Ib, Ic, the same as in the references, the calibration
// lists and the memory. A value of 0 leaves those channels out of the pass.
QVector<double> allChannels(double voltage, double current)
{
    return {voltage, voltage, voltage, current, current, current};
}

// The six phase calibrations as the simulator's memory holds them.
QVector<int> calibrations(const QByteArray &memory)
{
    // Each calibration is one byte and is read as unsigned, so that a value above 127 does not
    // turn negative. A file that is too short gives a shorter list, which fails the comparison
    // instead of reading past the end.
    QVector<int> values;
    for (int i = 0; i < 6 && i < memory.size(); ++i)
        values << quint8(memory.at(i));
    return values;
}

// The stages at which a pass stops moving by itself: it waits for a confirmation, has refused, or
// is over. Idle is not among them, so waiting on a pass that was never started runs into the
// time-out.
bool settled(Stage stage)
{
    return stage == Stage::Proposed || stage == Stage::Refused || stage == Stage::Ended;
}

} // namespace

class TestCalibrationAdjust : public QObject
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
        // The order matters. The adjustment refers to the fixture's EEPROM object and client, so
        // it goes first; the client goes before the simulator it is connected to; the folder goes
        // last, because the simulator works on the file in it.
        m_adjustment.reset();
        m_fixture.reset();
        m_sim.reset();
        m_memoryDir.reset();
    }

    void procedures_data();
    void procedures();
    void cancelBeforeTheWriteChangesNothing_data();
    void cancelBeforeTheWriteChangesNothing();
    void protocolHoldsThePass();
    void measuringSendsNoRequestOfItsOwn();

private:
    bool connectToDevice(const QStringList &arguments);
    // An adjustment fed with every block the main-data loop reads, as the wizard feeds it.
    void makeAdjustment();
    // Starts a pass of one second's averaging with these references (0: channel not chosen)
    // and waits until it proposes, refuses or ends.
    bool startPass(const QVector<double> &references);
    QString memoryPath() const { return m_memoryDir->filePath(QStringLiteral("memory.bin")); }

    std::unique_ptr<AppFixture> m_fixture;
    std::unique_ptr<Simulator> m_sim;
    std::unique_ptr<QTemporaryDir> m_memoryDir;
    std::unique_ptr<Adjustment> m_adjustment;
};

// Starts a simulator on a fresh memory file with the standard calibrations and connects the client
// to it. False when the file cannot be written, the simulator does not start or no connection
// comes about.
bool TestCalibrationAdjust::connectToDevice(const QStringList &arguments)
{
    m_sim = std::make_unique<Simulator>();
    m_memoryDir = std::make_unique<QTemporaryDir>(calibration_memory::fastFolderTemplate());
    if (!calibration_memory::write(memoryPath(), calibration_memory::standard()))
        return false;
    // The row's arguments come after SOURCE, so a row can give --source again, as the one with 5 A
    // does, and relies on the later value being used.
    if (!m_sim->startTcp(SOURCE + QStringList{"--eeprom", memoryPath()} + arguments)) {
        qWarning() << m_sim->errorString();
        return false;
    }
    QSignalSpy states(m_fixture->client(), &modbus::AsyncModbus::stateUpdate);
    // Over TCP a time-out ends the connection, and the next one starts the main-data loop with a
    // read of the relay word: a simulator held up on a loaded machine for more than the usual
    // quarter of a second would slip such reads into what a pass sends. Nothing here waits on
    // a silent device, so a long time-out costs nothing.
    modbus::Settings link = tcpSettings(m_sim->port());
    link.responseTimeoutSec = 5;
    link.responseTimeoutUsec = 0;
    m_fixture->client()->createConnection(link);
    // At most 50 waits of 200 ms, about 10 s. The spy is checked before each wait, so a connected
    // state that is already recorded is not waited for again.
    for (int round = 0; round < 50; ++round) {
        if (connectedAmong(states))
            return true;
        states.wait(200);
    }
    return false;
}

void TestCalibrationAdjust::makeAdjustment()
{
    device::Device *device = m_fixture->device();
    m_adjustment = std::make_unique<Adjustment>(*device->eeprom(), *m_fixture->client());
    device::main_data::MainData *data = device->mainData();
    // The adjustment is the context object of the connection, so Qt removes the connection
    // together with it and the lambda does not run on an adjustment that is gone.
    QObject::connect(data, &device::main_data::MainData::updated, m_adjustment.get(),
                     [this, data] { m_adjustment->takeBlock(data->block()); });
}

// True only says that the pass came to rest, and a refusal counts as that too; the caller has to
// look at the stage. The references must hold six values.
bool TestCalibrationAdjust::startPass(const QVector<double> &references)
{
    makeAdjustment();
    device::calibration::Settings settings;
    for (int ch = 0; ch < 6; ++ch) {
        if (references[ch] > 0)
            settings.references[ch] = references[ch];
    }
    settings.seconds = 1.0;
    if (!m_adjustment->start(settings))
        return false;
    QElapsedTimer timer;
    timer.start();
    // qWait() keeps the event loop running, without which no block would reach the adjustment.
    while (!settled(m_adjustment->stage()) && timer.elapsed() < WAIT_MS)
        QTest::qWait(20);
    return settled(m_adjustment->stage());
}

// The gain error is the percentage by which a channel reads wrong, and the calibration starts at
// 100. The expected new value is 100 divided by the gain, rounded: +3 % gives 100 / 1.03 = 97.09,
// so 97, and -6 % gives 100 / 0.94 = 106.38, so 106.
void TestCalibrationAdjust::procedures_data()
{
    QTest::addColumn<QStringList>("simulator");
    QTest::addColumn<QVector<double>>("references");
    QTest::addColumn<int>("stage");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QVector<int>>("calibrations"); // in the memory afterwards
    QTest::addColumn<QString>("words");             // in the message or a hint

    const QVector<double> all = allChannels(230, 100);
    QTest::newRow("all channels off by several per cent")
        << QStringList{"--gain-error", "Ua:+3,Ub:-4,Uc:+5,Ia:-6,Ib:+2.5,Ic:-3.5"} << all
        << int(Stage::Ended) << int(Outcome::Passed) << QVector<int>{97, 104, 95, 106, 98, 104}
        << "Все каналы в допуске";
    // Ib at +0.6 % is already within 1 %, and one step down still brings it nearer: to -0.4 %,
    // which is more than half of what it was. It moved as asked, so it responded.
    QTest::newRow("some already in tolerance")
        << QStringList{"--gain-error", "Ua:+0.3,Ub:-0.2,Uc:+3,Ib:+0.6,Ic:-2"} << all
        << int(Stage::Ended) << int(Outcome::Passed) << QVector<int>{100, 100, 97, 100, 99, 102}
        << "Все каналы в допуске";
    // Ua would need 100 / 1.3, about 77, which is more than 20 % away from 100, so it keeps its
    // value. Ub is still corrected to 104, and the pass as a whole ends out of tolerance.
    QTest::newRow("one proposal out of range")
        << QStringList{"--gain-error", "Ua:+30,Ub:-4"} << all << int(Stage::Ended)
        << int(Outcome::OutOfTolerance) << QVector<int>{100, 104, 100, 100, 100, 100}
        << "больше чем на 20 %";
    // A channel that reads half the reference would need a calibration of 200. Nothing is written,
    // and the hint names the rating set in the device as a possible cause.
    QTest::newRow("current-transformer rating named")
        << QStringList{"--gain-error", "Ib:-50"} << allChannels(0, 100) << int(Stage::Ended)
        << int(Outcome::OutOfTolerance) << QVector<int>{100, 100, 100, 100, 100, 100}
        << "номинал трансформатора тока (в устройстве 100.0 А)";
    // The device reads 100 A on each phase against a reference of 150 A, so the three currents
    // share the factor 1.5. That common factor is what sets this hint apart from the one for a
    // single channel.
    QTest::newRow("all three currents off alike")
        << QStringList{} << allChannels(0, 150) << int(Stage::Ended) << int(Outcome::OutOfTolerance)
        << QVector<int>{100, 100, 100, 100, 100, 100}
        << "в одно и то же число раз: вероятно, неверен номинал трансформатора тока";
    // With -25 % Ua reads 172.5 V, the reference of Ub, while Ub reads 230 V, the reference of Ua.
    // Each reading fits the other phase, so the hint has to point at the wiring order and not at a
    // calibration.
    QTest::newRow("swapped phases")
        << QStringList{"--gain-error", "Ua:-25"} << QVector<double>{230, 172.5, 0, 0, 0, 0}
        << int(Stage::Ended) << int(Outcome::OutOfTolerance)
        << QVector<int>{100, 100, 100, 100, 100, 100} << "ближе к эталону фазы A";
    // 5.15 A read in tenths: 5.1 and 5.2 by turns, steady as far as the device can tell.
    QTest::newRow("a current between two steps of its reading")
        << QStringList{"--source", "230,5", "--gain-error", "Ia:+3"} << allChannels(0, 5)
        << int(Stage::Ended) << int(Outcome::Passed) << QVector<int>{100, 100, 100, 97, 100, 100}
        << "Все каналы в допуске";
    QTest::newRow("an unstable channel")
        << QStringList{"--noise", "3"} << allChannels(230, 0) << int(Stage::Refused)
        << int(Outcome::None) << QVector<int>{100, 100, 100, 100, 100, 100} << "нестабилен";
    // An error of -100 % makes Ic read zero. No calibration can be worked out from that, so the
    // whole pass is refused and the good channels are not written either.
    QTest::newRow("a missing phase")
        << QStringList{"--gain-error", "Ic:-100"} << all << int(Stage::Refused)
        << int(Outcome::None) << QVector<int>{100, 100, 100, 100, 100, 100}
        << "Ic: показание 0.0 А ниже 10 %";
    // The write itself succeeds, so the memory holds 97, but the readings stay as they were. The
    // verification after the write has to notice this, and the undo below has to bring back 100.
    QTest::newRow("a device that ignores calibration")
        << QStringList{"--gain-error", "Ua:+3", "--unresponsive-calibration"} << all
        << int(Stage::Ended) << int(Outcome::NotResponding)
        << QVector<int>{97, 100, 100, 100, 100, 100} << "не отвечает на калибровку";
    QTest::newRow("a refused write")
        << QStringList{"--gain-error", "Ua:+3", "--exception", "101:4"} << all << int(Stage::Ended)
        << int(Outcome::WriteFailed) << QVector<int>{100, 100, 100, 100, 100, 100}
        << "Запись не выполнена";
}

void TestCalibrationAdjust::procedures()
{
    QFETCH(QStringList, simulator);
    QFETCH(QVector<double>, references);
    QFETCH(int, stage);
    QFETCH(int, outcome);
    QFETCH(QVector<int>, calibrations);
    QFETCH(QString, words);
    QVERIFY(connectToDevice(simulator));
    QVERIFY(startPass(references));
    // Rows that are refused, or that end without anything to propose, skip the confirmation and
    // are compared as they stand.
    if (m_adjustment->stage() == Stage::Proposed) {
        m_adjustment->confirm();
        QTRY_VERIFY_WITH_TIMEOUT(m_adjustment->stage() == Stage::Ended, WAIT_MS);
    }
    QCOMPARE(int(m_adjustment->stage()), stage);
    QCOMPARE(int(m_adjustment->protocol().outcome), outcome);
    // The leading :: is needed because the local variable from QFETCH hides the function of the
    // same name.
    QCOMPARE(::calibrations(calibration_memory::read(memoryPath())), calibrations);
    // The expected words may be in the message or in the hint of a channel, so all of these are
    // searched as one text.
    QString text = m_adjustment->message();
    for (const device::calibration::ChannelRecord &r : m_adjustment->protocol().channels)
        text += QLatin1Char('\n') + r.hint;
    QVERIFY2(text.contains(words), qPrintable(text));

    // A pass that wrote can be undone, once, back to the values from before it.
    const bool written = m_adjustment->protocol().written;
    QCOMPARE(m_adjustment->canUndo(), written);
    if (written) {
        QSignalSpy undone(m_adjustment.get(), &Adjustment::undoFinished);
        m_adjustment->undo();
        QVERIFY(undone.wait(WAIT_MS));
        // Verified is asked of the undo as well, and the file is compared with the standard memory
        // below, so the result does not rest on the adjustment's own report alone.
        QCOMPARE(undone.at(0).at(0).value<device::eeprom::WriteResult>().outcome,
                 device::eeprom::WriteResult::Outcome::Verified);
        QCOMPARE(calibration_memory::read(memoryPath()), calibration_memory::standard());
        QVERIFY(!m_adjustment->canUndo());
    }
}

void TestCalibrationAdjust::cancelBeforeTheWriteChangesNothing_data()
{
    QTest::addColumn<bool>("whileMeasuring");
    QTest::newRow("while measuring") << true;
    QTest::newRow("at the proposal") << false;
}

void TestCalibrationAdjust::cancelBeforeTheWriteChangesNothing()
{
    QFETCH(bool, whileMeasuring);
    // The errors are large enough for a proposal to change something; with correct readings an
    // unchanged memory would prove nothing.
    QVERIFY(connectToDevice({"--gain-error", "A:+4,B:-3,C:+2"}));
    // The whole memory is kept, not just the six calibrations, so that a stray write anywhere in
    // it shows.
    const QByteArray memoryBefore = calibration_memory::whole(memoryPath());
    makeAdjustment();
    device::calibration::Settings settings;
    for (int ch = 0; ch < 6; ++ch)
        settings.references[ch] = ch < 3 ? 230 : 100;
    settings.seconds = 1.0;
    // start() is called directly, because startPass() returns only once the pass has settled and
    // would miss the measuring stage.
    QVERIFY(m_adjustment->start(settings));
    const Stage waitFor = whileMeasuring ? Stage::Measuring : Stage::Proposed;
    QTRY_VERIFY_WITH_TIMEOUT(m_adjustment->stage() == waitFor, WAIT_MS);
    m_adjustment->cancel();
    QCOMPARE(m_adjustment->stage(), Stage::Idle);
    // Nothing more comes of the pass: no write, no backup, no protocol, not even later.
    QTest::qWait(1500);
    QCOMPARE(m_adjustment->stage(), Stage::Idle);
    QCOMPARE(calibration_memory::whole(memoryPath()), memoryBefore);
    QVERIFY(!m_adjustment->canUndo());
    // Both checks need folders without files from earlier tests, since any older backup or
    // protocol would fail them.
    QVERIFY(QDir(device::eeprom::CalibrationFile::backupFolder()).isEmpty());
    QVERIFY(QDir(Protocol::folder()).isEmpty());
}

void TestCalibrationAdjust::protocolHoldsThePass()
{
    QVERIFY(connectToDevice({"--gain-error", "Ua:+3,Ib:-2"}));
    // Only Ua and Ib have a reference, so the protocol must hold these two channels and no others.
    QVERIFY(startPass({230, 0, 0, 0, 100, 0}));
    m_adjustment->confirm();
    QTRY_VERIFY_WITH_TIMEOUT(m_adjustment->stage() == Stage::Ended, WAIT_MS);
    QVERIFY2(!m_adjustment->protocolPath().isEmpty(), qPrintable(m_adjustment->protocolError()));
    QCOMPARE(QFileInfo(m_adjustment->protocolPath()).absolutePath(), Protocol::folder());

    QFile file(m_adjustment->protocolPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(root.value("format").toString(), QStringLiteral("rvt52-calibration-protocol"));
    QCOMPARE(root.value("version").toInt(), 1);
    QVERIFY(QDateTime::fromString(root.value("started").toString(), Qt::ISODateWithMs).isValid());
    // Texts in the same ISO format and with the same offset sort in the order of time, so
    // comparing them as strings is enough.
    QVERIFY(root.value("finished").toString() >= root.value("started").toString());
    const QJsonObject identity = root.value("device").toObject();
    QCOMPARE(identity.value("product_code").toInt(), 52);
    QCOMPARE(identity.value("protocol_version").toString(), QStringLiteral("1.2"));
    QCOMPARE(identity.value("slave_id").toInt(), 1);
    QCOMPARE(identity.value("connection").toString(),
             QStringLiteral("TCP 127.0.0.1:%1").arg(m_sim->port()));
    QCOMPARE(root.value("averaging_seconds").toDouble(), 1.0);
    QCOMPARE(root.value("tolerance_percent").toDouble(), 1.0);
    QCOMPARE(root.value("current_transformer").toDouble(), 100.0);
    QCOMPARE(root.value("outcome").toString(), QStringLiteral("passed"));
    QCOMPARE(root.value("written").toBool(), true);
    QVERIFY(QFileInfo(root.value("backup").toString()).isFile());

    const QJsonArray channels = root.value("channels").toArray();
    QCOMPARE(channels.size(), 2);
    struct Expected
    {
        const char *channel;
        const char *parameter;
        const char *unit;
        double reference;
        double mean; // before, within the noise
        int oldValue;
        int newValue;
    };
    // Ua reads 230 * 1.03 = 236.9 V and gets 100 / 1.03, rounded to 97. Ib reads 100 * 0.98 = 98.0
    // A and gets 100 / 0.98, rounded to 102.
    const Expected expected[] = {{"Ua", "UCalibrationA", "В", 230, 236.9, 100, 97},
                                 {"Ib", "ICalibrationB", "А", 100, 98.0, 100, 102}};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject c = channels.at(i).toObject();
        const Expected &e = expected[i];
        QCOMPARE(c.value("channel").toString(), QLatin1String(e.channel));
        QCOMPARE(c.value("parameter").toString(), QLatin1String(e.parameter));
        QCOMPARE(c.value("unit").toString(), QString::fromUtf8(e.unit));
        QCOMPARE(c.value("reference").toDouble(), e.reference);
        const QJsonObject before = c.value("before").toObject();
        const QJsonObject after = c.value("after").toObject();
        QVERIFY(before.value("count").toInt() > 0 && after.value("count").toInt() > 0);
        // 0.2 % leaves room for the noise: about 0.47 V around 236.9 V.
        QVERIFY(qAbs(before.value("mean").toDouble() - e.mean) < e.mean * 0.002);
        QVERIFY(before.value("min").toDouble() <= before.value("mean").toDouble());
        QVERIFY(before.value("max").toDouble() >= before.value("mean").toDouble());
        QVERIFY(before.value("stddev").toDouble() >= 0);
        QCOMPARE(c.value("old").toDouble(), double(e.oldValue));
        QCOMPARE(c.value("new").toDouble(), double(e.newValue));
        QCOMPARE(c.value("proposal").toString(), QStringLiteral("change"));
        const double residual = c.value("residual_percent").toDouble();
        // One calibration step is about 1 %, so rounding to a whole step can leave up to about 0.5
        // %; the rest of the bound is for noise. For Ua, 236.9 * 0.97 = 229.8 V, about 0.1 % below
        // the reference.
        QVERIFY2(qAbs(residual) <= 0.55, qPrintable(QString::number(residual)));
        QVERIFY(qAbs(residual - c.value("expected_residual_percent").toDouble()) < 0.2);
        QCOMPARE(c.value("passed").toBool(), true);
    }
}

void TestCalibrationAdjust::measuringSendsNoRequestOfItsOwn()
{
    QVERIFY(connectToDevice({"--gain-error", "Ua:+3"}));
    modbus::ExchangeLog &log = m_fixture->client()->linkStatistics()->exchangeLog();
    makeAdjustment();
    // Whatever the worker performs while a measurement runs, in order.
    std::vector<int> functions;
    // Runs at each change of stage. It first collects what was captured during the stage that has
    // just ended and then switches capturing on or off for the new one. The write lies between the
    // two measuring stages, so its exchanges are not captured.
    QObject::connect(
        m_adjustment.get(), &Adjustment::stageChanged, m_adjustment.get(), [&](Stage stage) {
            const bool measuring = stage == Stage::Measuring || stage == Stage::Verifying;
            for (const modbus::ExchangeRecord &r : log.takeCaptured())
                functions.push_back(r.functionCode);
            log.setCapturing(measuring);
        });
    device::calibration::Settings settings;
    settings.references[0] = 230;
    settings.seconds = 1.0;
    QVERIFY(m_adjustment->start(settings));
    QTRY_VERIFY_WITH_TIMEOUT(m_adjustment->stage() == Stage::Proposed, WAIT_MS);
    m_adjustment->confirm();
    QTRY_VERIFY_WITH_TIMEOUT(m_adjustment->stage() == Stage::Ended, WAIT_MS);
    QCOMPARE(m_adjustment->protocol().outcome, Outcome::Passed);
    // Without this the loop below would also pass on an empty list, for example if capturing had
    // never been switched on.
    QVERIFY(functions.size() > 10);
    // 23 is the Modbus function that writes and reads registers in one request. A separate read or
    // write by the adjustment would show up here under another code.
    for (int function : functions)
        QCOMPARE(function, 23); // the main-data loop's own exchange, nothing else
}

// This macro creates no application object. init() sets up the fixture before a test starts to
// wait for signals.
QTEST_APPLESS_MAIN(TestCalibrationAdjust)
#include "tst_calibration_adjust.moc"
