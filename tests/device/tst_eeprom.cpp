#include "common/app_fixture.h"
#include "common/calibration_memory.h"
#include "common/client_states.h"
#include "common/modbus_settings.h"
#include "common/simulator.h"
#include "device/calibration_file.h"
#include "device/core.h"
#include "device/eeprom.h"
#include "modbus/async_modbus.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using device::eeprom::CalibrationFile;
using device::eeprom::Eeprom;
using device::eeprom::ParamAddress;
using device::eeprom::WriteResult;
using Outcome = device::eeprom::WriteResult::Outcome;

namespace {

constexpr int WAIT_MS = 10000;
constexpr int FIRST = 257;

// Parameter address and physical value, as updated() reports them.
using Values = std::vector<std::pair<int, double>>;

// The memory the simulator starts with: 100 % for the six phase calibrations, 12.3 V voltage
// filter, 1.20 % current filter, 100.0 A transformer rating.
const QByteArray CALIBRATION = QByteArray::fromHex("6464646464647B18E803");
const Values STORED{{257, 100}, {258, 100},  {259, 100}, {260, 100},  {261, 100},
                    {262, 100}, {263, 12.3}, {264, 1.2}, {265, 100.0}};

// The (address, value) pairs of updated() emissions; an empty value gives NaN.
Values reported(const QSignalSpy &spy, int from, int to)
{
    Values result;
    for (int i = from; i < to; ++i) {
        const auto value = spy.at(i).at(1).value<std::optional<double>>();
        result.emplace_back(int(spy.at(i).at(0).value<ParamAddress>()), value.value_or(qQNaN()));
    }
    return result;
}

bool sameValues(const Values &actual, const Values &expected)
{
    if (actual.size() != expected.size())
        return false;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const bool bothEmpty = qIsNaN(actual[i].second) && qIsNaN(expected[i].second);
        if (actual[i].first != expected[i].first
            || (!bothEmpty && !qFuzzyCompare(actual[i].second, expected[i].second)))
            return false;
    }
    return true;
}

QString describe(const Values &values)
{
    QStringList parts;
    for (const auto &[address, value] : values)
        parts << QStringLiteral("%1=%2").arg(address).arg(value);
    return parts.join(' ');
}

Values pending(const std::vector<int> &addresses)
{
    Values result;
    for (int address : addresses)
        result.emplace_back(address, qQNaN());
    return result;
}

} // namespace

Q_DECLARE_METATYPE(Values)
Q_DECLARE_METATYPE(device::eeprom::WriteResult::Outcome)

#define COMPARE_VALUES(actual, expected)                                                           \
    QVERIFY2(sameValues(actual, expected),                                                         \
             qPrintable(describe(actual) + QStringLiteral(" | expected ") + describe(expected)))

class TestEeprom : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_fixture = std::make_unique<AppFixture>();
        m_fixture->start();
    }
    void cleanup()
    {
        m_fixture.reset();
        m_sim.reset();
    }

    void readAllReportsMemory();
    void writeReportsEcho_data();
    void writeReportsEcho();
    void badResponses_data();
    void badResponses();
    void cancelledReadReportsNothingMore();
    void answerForPreviousSlaveIsDropped();
    void writeOutcomes_data();
    void writeOutcomes();
    void backupBeforeFirstWriteToEachDevice();
    void backupOnDiskBeforeTheWriteIsMade();
    void failedBackupWritesNothing();
    void undoRestoresEarlierBytes();
    void supersededAnswerReportsNothing_data();
    void supersededAnswerReportsNothing();

private:
    // Asks for the write and waits for its end.
    WriteResult write(ParamAddress address, const std::vector<double> &values);
    WriteResult undo();
    QString memoryPath() const { return m_sim->folder() + QStringLiteral("/memory.bin"); }
    static QStringList backups()
    {
        return QDir(CalibrationFile::backupFolder()).entryList({"*.json"}, QDir::Files);
    }

    // Starts the simulator with CALIBRATION in its memory (over TCP, or on a pseudo-terminal
    // when `rtu`) and waits for the connection.
    bool connectToDevice(const QStringList &arguments = {}, bool rtu = false);
    Eeprom *eeprom() const { return device::eeprom::eeprom(); }
    int liveTransactions() const { return eeprom()->findChildren<modbus::Transaction *>().size(); }

    std::unique_ptr<AppFixture> m_fixture;
    std::unique_ptr<Simulator> m_sim;
};

bool TestEeprom::connectToDevice(const QStringList &arguments, bool rtu)
{
    m_sim = std::make_unique<Simulator>();
    const QString memoryPath = m_sim->folder() + QStringLiteral("/memory.bin");
    QFile memory(memoryPath);
    if (!memory.open(QIODevice::WriteOnly))
        return false;
    memory.write(QByteArray(FIRST, char(0xFF)) + CALIBRATION);
    memory.close();
    const QStringList all = QStringList{"--static", "--eeprom", memoryPath} + arguments;
    if (!(rtu ? m_sim->startPty(all) : m_sim->startTcp(all))) {
        qWarning() << m_sim->errorString();
        return false;
    }
    // Requests are refused while a connect is pending: wait for the connected state.
    QSignalSpy states(m_fixture->client(), &modbus::AsyncModbus::stateUpdate);
    // Over TCP a time-out ends the connection, and with it the exchange a test follows: a
    // simulator held up on a loaded machine for more than the usual quarter of a second must not
    // decide an outcome. No TCP test here waits on a silent device, so a long time-out costs
    // nothing; over RTU the usual one stays, as the answers that come late are measured by it.
    modbus::Settings link = tcpSettings(m_sim->port());
    link.responseTimeoutSec = 5;
    link.responseTimeoutUsec = 0;
    m_fixture->client()->createConnection(rtu ? rtuSettings(m_sim->serialPort()) : link);
    for (int round = 0; round < 50; ++round) {
        if (connectedAmong(states))
            return true;
        states.wait(200);
    }
    return false;
}

void TestEeprom::readAllReportsMemory()
{
    QVERIFY(connectToDevice());
    QSignalSpy updates(eeprom(), &Eeprom::updated);
    QSignalSpy readErrors(eeprom(), &Eeprom::readResponseErrorOccurred);
    eeprom()->sendReadAllRequest();
    // All nine are marked pending at once, in address order, before anything is read.
    COMPARE_VALUES(reported(updates, 0, updates.count()),
                   pending({257, 258, 259, 260, 261, 262, 263, 264, 265}));
    QTRY_VERIFY_WITH_TIMEOUT(updates.count() >= 18, WAIT_MS);
    COMPARE_VALUES(reported(updates, 9, updates.count()), STORED);
    QCOMPARE(readErrors.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(liveTransactions(), 0, WAIT_MS);
}

void TestEeprom::writeReportsEcho_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<std::vector<double>>("values");
    QTest::addColumn<Values>("echo"); // what the write reports: the values the device stored

    QTest::newRow("current filter, cut to its grid")
        << 264 << std::vector<double>{1.27} << Values{{264, 1.25}};
    QTest::newRow("voltage filter alone")
        << 263 << std::vector<double>{12.3} << Values{{263, 12.3}};
    QTest::newRow("all nine") << FIRST
                              << std::vector<double>{90, 91, 92, 93, 94, 95, 25.5, 12.75, 6553.5}
                              << Values{{257, 90},   {258, 91},    {259, 92},
                                        {260, 93},   {261, 94},    {262, 95},
                                        {263, 25.5}, {264, 12.75}, {265, 6553.5}};
    QTest::newRow("a run in the middle")
        << 262 << std::vector<double>{99.5, 0.0, 30.0}
        << Values{{262, 100}, {263, 0.0}, {264, 12.75}}; // rounded; 0; limited to the range
    QTest::newRow("values past the last parameter are not sent")
        << 265 << std::vector<double>{250.0, 7.0} << Values{{265, 250.0}};
    QTest::newRow("an address inside a parameter sends nothing")
        << 266 << std::vector<double>{1.0} << Values{};
}

void TestEeprom::writeReportsEcho()
{
    QFETCH(int, address);
    QFETCH(std::vector<double>, values);
    QFETCH(Values, echo);
    QVERIFY(connectToDevice());
    QSignalSpy updates(eeprom(), &Eeprom::updated);
    QSignalSpy writeErrors(eeprom(), &Eeprom::writeResponseErrorOccurred);

    eeprom()->sendWriteRequest(static_cast<ParamAddress>(address), values);
    // Exactly the parameters being written are pending.
    std::vector<int> written;
    for (const auto &entry : echo)
        written.push_back(entry.first);
    COMPARE_VALUES(reported(updates, 0, updates.count()), pending(written));
    const int pendingCount = updates.count();
    QTRY_VERIFY_WITH_TIMEOUT(updates.count() >= pendingCount + int(echo.size()), WAIT_MS);
    COMPARE_VALUES(reported(updates, pendingCount, updates.count()), echo);

    // Read back: the written values are stored, the others untouched. The queue is first in,
    // first out, so a stray answer to the write would come before the read's values.
    const int beforeRead = updates.count();
    eeprom()->sendReadAllRequest();
    QTRY_VERIFY_WITH_TIMEOUT(updates.count() >= beforeRead + 18, WAIT_MS);
    Values expected = STORED;
    for (const auto &[a, value] : echo)
        expected[a - FIRST].second = value;
    COMPARE_VALUES(reported(updates, beforeRead + 9, updates.count()), expected);
    QCOMPARE(writeErrors.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(liveTransactions(), 0, WAIT_MS);
}

void TestEeprom::badResponses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("read");
    QTest::addColumn<int>("error");
    const int failed = int(modbus::eeprom::ReadResponseError::TransactionFailed);
    const int mismatch = int(modbus::eeprom::ReadResponseError::ProtocolMismatch);
    QTest::newRow("read, wrong echoed address") << QStringList{"--mismatch"} << true << mismatch;
    QTest::newRow("write, wrong echoed address") << QStringList{"--mismatch"} << false << mismatch;
    QTest::newRow("read, exception") << QStringList{"--exception", "100:2"} << true << failed;
    QTest::newRow("write, exception") << QStringList{"--exception", "101:4"} << false << failed;
}

void TestEeprom::badResponses()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, read);
    QFETCH(int, error);
    QVERIFY(connectToDevice(arguments));
    QSignalSpy updates(eeprom(), &Eeprom::updated);
    QSignalSpy readErrors(eeprom(), &Eeprom::readResponseErrorOccurred);
    QSignalSpy writeErrors(eeprom(), &Eeprom::writeResponseErrorOccurred);
    if (read)
        eeprom()->sendReadAllRequest();
    else
        eeprom()->sendWriteRequest(ParamAddress::IFilter, {1.0});
    const int pendingCount = updates.count();
    QCOMPARE(pendingCount, read ? 9 : 1);

    QSignalSpy &errors = read ? readErrors : writeErrors;
    QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, WAIT_MS);
    if (read)
        QCOMPARE(int(readErrors.at(0).at(0).value<modbus::eeprom::ReadResponseError>()), error);
    else
        QCOMPARE(int(writeErrors.at(0).at(0).value<modbus::eeprom::WriteResponseError>()), error);
    QCOMPARE((read ? writeErrors : readErrors).count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(liveTransactions(), 0, WAIT_MS);
    QCOMPARE(updates.count(), pendingCount); // no value for the parameters concerned
}

void TestEeprom::cancelledReadReportsNothingMore()
{
    QVERIFY(connectToDevice());
    QSignalSpy updates(eeprom(), &Eeprom::updated);
    QSignalSpy readErrors(eeprom(), &Eeprom::readResponseErrorOccurred);
    QSignalSpy cancellations(eeprom(), &Eeprom::requestCancelled);
    QSignalSpy states(m_fixture->client(), &modbus::AsyncModbus::stateUpdate);

    // While a new connection is pending the client refuses the request at once, and says why.
    m_fixture->client()->createConnection(tcpSettings(m_sim->port()));
    eeprom()->sendReadAllRequest();
    QCOMPARE(updates.count(), 9);
    QCOMPARE(cancellations.count(), 1);
    QCOMPARE(cancellations.at(0).at(0).value<modbus::AsyncModbus::Cancellation>().reason,
             modbus::AsyncModbus::CancelReason::ConnectionChange);
    QTRY_COMPARE_WITH_TIMEOUT(liveTransactions(), 0, WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(connectedAmong(states), WAIT_MS);

    // The next read on the new connection is answered; nothing of the dropped one shows up.
    eeprom()->sendReadAllRequest();
    QTRY_VERIFY_WITH_TIMEOUT(updates.count() >= 27, WAIT_MS);
    COMPARE_VALUES(reported(updates, 18, updates.count()), STORED);
    for (int i = 0; i < 18; ++i)
        QVERIFY(!updates.at(i).at(1).value<std::optional<double>>().has_value());
    QCOMPARE(readErrors.count(), 0);
}

// The slave address changes while a read and a write are on their way: what the previous
// address answers is not the device's that is now addressed.
void TestEeprom::answerForPreviousSlaveIsDropped()
{
    QVERIFY(connectToDevice());
    QSignalSpy updates(eeprom(), &Eeprom::updated);
    QSignalSpy readErrors(eeprom(), &Eeprom::readResponseErrorOccurred);
    eeprom()->sendReadAllRequest();
    eeprom()->sendWriteRequest(ParamAddress::UFilter, {20.0});
    m_fixture->device()->setSlaveId(255); // over TCP the simulator answers 255 too
    QTRY_COMPARE_WITH_TIMEOUT(liveTransactions(), 0, WAIT_MS);
    QCOMPARE(updates.count(), 10);
    for (const QList<QVariant> &args : updates)
        QVERIFY(!args.at(1).value<std::optional<double>>().has_value());
    QCOMPARE(readErrors.count(), 0);

    // Requests made after the change are answered as usual. The write had not gone out yet (a
    // write first reads the device it goes to) and was dropped with the change: the memory
    // still holds what it held.
    eeprom()->sendReadAllRequest();
    QTRY_VERIFY_WITH_TIMEOUT(updates.count() >= 28, WAIT_MS);
    const Values fresh = reported(updates, 19, 28);
    QCOMPARE(fresh.at(6).first, 263);
    QCOMPARE(fresh.at(6).second, 12.3);
}

WriteResult TestEeprom::write(ParamAddress address, const std::vector<double> &values)
{
    QSignalSpy finished(eeprom(), &Eeprom::writeFinished);
    eeprom()->sendWriteRequest(address, values);
    if (finished.isEmpty() && !finished.wait(WAIT_MS))
        return WriteResult{};
    return finished.at(0).at(0).value<WriteResult>();
}

WriteResult TestEeprom::undo()
{
    QSignalSpy finished(eeprom(), &Eeprom::writeFinished);
    eeprom()->sendUndoRequest();
    if (finished.isEmpty() && !finished.wait(WAIT_MS))
        return WriteResult{};
    return finished.at(0).at(0).value<WriteResult>();
}

void TestEeprom::writeOutcomes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<bool>("written"); // whether the memory holds the new value afterwards
    QTest::newRow("a good device") << QStringList{} << Outcome::Verified << true;
    QTest::newRow("a device that forgets what it confirms")
        << QStringList{"--forget-writes"} << Outcome::VerificationFailed << false;
    QTest::newRow("a wrong echoed address: the read before the write fails")
        << QStringList{"--mismatch"} << Outcome::ReadBeforeFailed << false;
    QTest::newRow("the read before the write refused")
        << QStringList{"--exception", "100:2"} << Outcome::ReadBeforeFailed << false;
    QTest::newRow("the identity read refused")
        << QStringList{"--exception", "3:2"} << Outcome::ReadBeforeFailed << false;
    QTest::newRow("the write refused")
        << QStringList{"--exception", "101:4"} << Outcome::WriteFailed << false;
}

void TestEeprom::writeOutcomes()
{
    QFETCH(QStringList, arguments);
    QFETCH(Outcome, outcome);
    QFETCH(bool, written);
    QVERIFY(connectToDevice(arguments));
    QSignalSpy updates(eeprom(), &Eeprom::updated);
    const WriteResult result = write(ParamAddress::IFilter, {2.0});
    QCOMPARE(result.outcome, outcome);
    QTRY_COMPARE_WITH_TIMEOUT(liveTransactions(), 0, WAIT_MS);
    QCOMPARE(calibration_memory::read(memoryPath()).toHex(),
             (written ? QByteArray::fromHex("6464646464647B28E803") : CALIBRATION).toHex());
    // Green (a value) only for what was read back as written.
    COMPARE_VALUES(reported(updates, 0, updates.count()),
                   written ? Values({{264, qQNaN()}, {264, 2.0}}) : pending({264}));
    if (outcome == Outcome::VerificationFailed) {
        QCOMPARE(result.differences.size(), std::size_t(1));
        QCOMPARE(int(result.differences[0].address), 264);
        QCOMPARE(result.differences[0].written, std::vector<std::uint8_t>{0x28});
        QCOMPARE(result.differences[0].read, std::vector<std::uint8_t>{0x18});
    } else {
        QVERIFY(result.differences.empty());
    }
    // The device confirmed the write, so whatever it holds now may be undone.
    QCOMPARE(eeprom()->canUndo(),
             outcome == Outcome::Verified || outcome == Outcome::VerificationFailed);
}

void TestEeprom::backupBeforeFirstWriteToEachDevice()
{
    QVERIFY(connectToDevice());
    QVERIFY(backups().isEmpty());
    const WriteResult first = write(ParamAddress::UFilter, {20.0});
    QCOMPARE(first.outcome, Outcome::Verified);
    QCOMPARE(backups().size(), 1);
    QCOMPARE(QFileInfo(first.backupPath).fileName(), backups().first());
    QVERIFY2(backups().first().startsWith(QLatin1String("calibration-52-slave1-")),
             qPrintable(backups().first()));

    // The backup holds what the device held before the write, and names the device.
    QFile file(first.backupPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString error;
    const auto backup = CalibrationFile::fromJson(file.readAll(), &error);
    QVERIFY2(backup, qPrintable(error));
    Values saved;
    for (std::size_t i = 0; i < backup->values.size(); ++i)
        saved.emplace_back(FIRST + int(i), backup->values[i]);
    COMPARE_VALUES(saved, STORED);
    QCOMPARE(backup->identity.productCode, 52);
    QCOMPARE(backup->identity.slaveId, 1);
    QCOMPARE(backup->identity.connection, QStringLiteral("TCP 127.0.0.1:%1").arg(m_sim->port()));

    // One backup per device: the next write goes without.
    const WriteResult second = write(ParamAddress::IFilter, {2.0});
    QCOMPARE(second.outcome, Outcome::Verified);
    QVERIFY(second.backupPath.isEmpty());
    QCOMPARE(backups().size(), 1);

    // A new connection may reach another device: its first write is backed up again.
    QSignalSpy changes(m_fixture->device(), &device::Device::deviceChanged);
    m_fixture->client()->createConnection(tcpSettings(m_sim->port()));
    QTRY_VERIFY_WITH_TIMEOUT(!changes.isEmpty(), WAIT_MS);
    const WriteResult third = write(ParamAddress::IFilter, {3.0});
    QCOMPARE(third.outcome, Outcome::Verified);
    QVERIFY(!third.backupPath.isEmpty());
    QCOMPARE(backups().size(), 2);
}

// What the disk held as each request of the store was made, and the function the request turned
// out to have. A request is made by creating its transaction as a child of the store, so the disk
// is looked at then, before the request can be sent; its function is read once it is set up.
class RequestLog : public QObject
{
public:
    struct Entry
    {
        int backups = 0;
        QByteArray memory;
        int functionCode = -1;
    };

    RequestLog(QObject *store, std::function<Entry()> disk) : m_disk(std::move(disk))
    {
        store->installEventFilter(this);
    }
    const std::vector<Entry> &entries() const { return m_entries; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ChildAdded)
            return QObject::eventFilter(watched, event);
        m_entries.push_back(m_disk());
        // The child is still being constructed: its function is known once control comes back.
        QPointer<QObject> child = static_cast<QChildEvent *>(event)->child();
        const std::size_t index = m_entries.size() - 1;
        QMetaObject::invokeMethod(
            this,
            [this, child, index] {
                if (const auto *transaction = qobject_cast<const modbus::Transaction *>(child))
                    m_entries[index].functionCode = transaction->functionCode();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    std::function<Entry()> m_disk;
    std::vector<Entry> m_entries;
};

void TestEeprom::backupOnDiskBeforeTheWriteIsMade()
{
    QVERIFY(connectToDevice());
    const QByteArray before = calibration_memory::whole(memoryPath());
    RequestLog log(eeprom(), [this] {
        return RequestLog::Entry{int(backups().size()), calibration_memory::whole(memoryPath())};
    });
    QCOMPARE(write(ParamAddress::UFilter, {20.0}).outcome, Outcome::Verified);
    QTRY_COMPARE_WITH_TIMEOUT(liveTransactions(), 0, WAIT_MS);

    int writes = 0;
    for (const RequestLog::Entry &entry : log.entries()) {
        QVERIFY(entry.functionCode != -1);
        if (entry.functionCode != 101)
            continue;
        ++writes;
        QCOMPARE(entry.backups, 1);
        QCOMPARE(entry.memory, before);
    }
    QCOMPARE(writes, 1);
    QVERIFY(calibration_memory::whole(memoryPath()) != before);
}

void TestEeprom::failedBackupWritesNothing()
{
    QVERIFY(connectToDevice({"-v"}));
    // A file where the backup folder should be: the folder cannot be made.
    QVERIFY(QDir().mkpath(QFileInfo(CalibrationFile::backupFolder()).path()));
    QFile blocker(CalibrationFile::backupFolder());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QByteArray before = calibration_memory::whole(memoryPath());
    QSignalSpy updates(eeprom(), &Eeprom::updated);

    const WriteResult result = write(ParamAddress::UFilter, {20.0});
    QCOMPARE(result.outcome, Outcome::BackupFailed);
    QVERIFY(!result.reason.isEmpty());
    QVERIFY(result.backupPath.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(liveTransactions(), 0, WAIT_MS);
    QCOMPARE(calibration_memory::whole(memoryPath()), before);
    QVERIFY2(!m_sim->stderrText().contains(QLatin1String("fc=101")),
             qPrintable(m_sim->stderrText()));
    QVERIFY(!eeprom()->canUndo());
    // What the device holds was read on the way, so that is what is shown.
    COMPARE_VALUES(reported(updates, 1, updates.count()), STORED);
}

void TestEeprom::undoRestoresEarlierBytes()
{
    QVERIFY(connectToDevice());
    QSignalSpy available(eeprom(), &Eeprom::undoAvailableChanged);
    QVERIFY(!eeprom()->canUndo());
    const QByteArray written = QByteArray::fromHex("5A5B5C5D5E5FFF0F3930");
    QCOMPARE(
        write(ParamAddress::UCalibrationA, {90, 91, 92, 93, 94, 95, 25.5, 0.75, 1234.5}).outcome,
        Outcome::Verified);
    QCOMPARE(calibration_memory::read(memoryPath()).toHex(), written.toHex());
    QVERIFY(eeprom()->canUndo());
    QCOMPARE(available.count(), 1);
    QCOMPARE(available.at(0).at(0).toBool(), true);

    // Pressed twice, as a double click does: undone once, and nothing more to undo.
    QSignalSpy finished(eeprom(), &Eeprom::writeFinished);
    eeprom()->sendUndoRequest();
    QVERIFY(!eeprom()->canUndo());
    QCOMPARE(available.last().at(0).toBool(), false);
    eeprom()->sendUndoRequest();
    QVERIFY(finished.wait(WAIT_MS));
    QCOMPARE(finished.at(0).at(0).value<WriteResult>().outcome, Outcome::Verified);
    QTRY_COMPARE_WITH_TIMEOUT(liveTransactions(), 0, WAIT_MS);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(calibration_memory::read(memoryPath()).toHex(), CALIBRATION.toHex());
    QVERIFY(!eeprom()->canUndo());
    eeprom()->sendUndoRequest();
    QCOMPARE(liveTransactions(), 0);

    // Only a part written: only that part goes back.
    QCOMPARE(write(ParamAddress::IFilter, {2.0}).outcome, Outcome::Verified);
    QCOMPARE(undo().outcome, Outcome::Verified);
    QCOMPARE(calibration_memory::read(memoryPath()).toHex(), CALIBRATION.toHex());
    QVERIFY(!eeprom()->canUndo());

    // An undo dropped before the device confirmed it changed nothing: it can be tried again.
    QCOMPARE(write(ParamAddress::IFilter, {2.0}).outcome, Outcome::Verified);
    eeprom()->sendUndoRequest();
    QVERIFY(!eeprom()->canUndo());
    m_fixture->client()->closeConnection();
    QTRY_VERIFY_WITH_TIMEOUT(eeprom()->canUndo(), WAIT_MS);
    QCOMPARE(calibration_memory::read(memoryPath()).toHex(), QByteArray("6464646464647b28e803"));

    // Another device: nothing of this one may be written there.
    m_fixture->device()->setSlaveId(255);
    QVERIFY(!eeprom()->canUndo());
    QCOMPARE(available.last().at(0).toBool(), false);
}

// A second write of one cell begins the moment the device confirms the first, so the first's
// read-back is answered after the second began, just before the device takes the second value.
// The link then closes the moment the second write is confirmed, before its read-back: the
// device holds the second value, and the cell must not be left with the first.
// Over RTU, with no transaction id to tell answers apart, every second answer comes 400 ms late,
// past the 250 ms time-out: the worker must drop it rather than take it for the answer to what
// it sends next, and the next attempt is answered at once. Which exchanges meet a late answer
// depends on the polling between them, but each one ends well however fast the machine runs;
// answers that all came later than the time-out would leave every exchange to chance.
void TestEeprom::supersededAnswerReportsNothing_data()
{
    QTest::addColumn<bool>("rtu");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("tcp") << false << QStringList{};
    QTest::newRow("rtu") << true << QStringList{};
    QTest::newRow("rtu, answers after the time-out") << true << QStringList{"--late-every", "2"};
}

void TestEeprom::supersededAnswerReportsNothing()
{
    QFETCH(bool, rtu);
    QFETCH(QStringList, arguments);
    QVERIFY(connectToDevice(arguments, rtu));
    constexpr ParamAddress CELL = ParamAddress::UCalibrationC;
    int confirmed = 0;
    QObject context; // the reaction ends with the test
    connect(eeprom(), &Eeprom::undoAvailableChanged, &context, [this, &confirmed](bool available) {
        if (!available)
            return;
        if (++confirmed == 1)
            eeprom()->sendWriteRequest(CELL, {195});
        else if (confirmed == 2)
            m_fixture->client()->closeConnection();
    });
    QSignalSpy updates(eeprom(), &Eeprom::updated);
    QSignalSpy finished(eeprom(), &Eeprom::writeFinished);
    eeprom()->sendWriteRequest(CELL, {248});
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 6 * WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(liveTransactions(), 0, WAIT_MS);
    QCOMPARE(confirmed, 2);

    const int held = std::uint8_t(calibration_memory::read(memoryPath()).at(int(CELL) - FIRST));
    QCOMPARE(held, 195);
    std::optional<double> shown;
    for (const QList<QVariant> &args : updates) {
        if (args.at(0).value<ParamAddress>() == CELL)
            shown = args.at(1).value<std::optional<double>>();
    }
    QVERIFY2(!shown || *shown == held,
             qPrintable(QStringLiteral("shows %1").arg(shown.value_or(qQNaN()))));
}

QTEST_APPLESS_MAIN(TestEeprom)
#include "tst_eeprom.moc"
