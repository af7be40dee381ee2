/*
 * Feeds sequences of client reports to a SilenceWatch and checks which address it holds silent at
 * the end, and how often a silence began and ended on the way. A row gives the threshold, the
 * reports and the expected outcome. With a threshold of 0 a single time-out is enough to begin a
 * silence, so no row has to wait for time to pass.
 */
#include "modbus/silence_watch.h"

#include <QSignalSpy>
#include <QtTest>

#include <cerrno>
#include <optional>
#include <vector>

using modbus::State;
using modbus::Status;

namespace {

// One report of the client: its state, the exchange's address, whether answers came late.
struct Report
{
    State state;
    // Empty for reports about the connection, which belong to no exchange.
    std::optional<quint8> slaveId;
    bool answeredLate = false;
};
using Reports = std::vector<Report>;

Report timeOut(quint8 slaveId, bool late = false)
{
    return {{Status::TransactionError, {ETIMEDOUT, modbus::ErrorSource::Transaction}, 0},
            slaveId,
            late};
}

Report ok(quint8 slaveId)
{
    return {{Status::TransactionOk, {}, 0}, slaveId, false};
}

const Report CONNECTED{{Status::Connected, {}, 0}, std::nullopt, false};
const Report REFUSED{{Status::NoConnection, {ECONNREFUSED, modbus::ErrorSource::Connection}, 0},
                     std::nullopt,
                     false};
// Same address as the time-outs in the rows, but with an error code other than ETIMEDOUT: the
// device did answer.
const Report EXCEPTION{
    {Status::TransactionError, {112345680, modbus::ErrorSource::Transaction}, 0}, 7, false};

// Long enough never to pass during a test.
constexpr int NEVER_MS = 3600 * 1000;

} // namespace

// Needed to keep a whole list of reports in a table column. The macro has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Reports)

class TestSilenceWatch : public QObject
{
    Q_OBJECT
private slots:
    void reports_data()
    {
        QTest::addColumn<int>("silentAfterMs");
        QTest::addColumn<Reports>("reports");
        QTest::addColumn<std::optional<quint8>>("silent");
        QTest::addColumn<int>("began");
        QTest::addColumn<int>("ended");
        const std::optional<quint8> none;
        QTest::newRow("time-outs long enough")
            << 0 << Reports{timeOut(7)} << std::optional<quint8>(7) << 1 << 0;
        QTest::newRow("not long enough")
            << NEVER_MS << Reports{timeOut(7), timeOut(7)} << none << 0 << 0;
        // Connecting again says nothing about the device: the silence goes on and is not announced
        // a second time.
        QTest::newRow("reconnections between") << 0 << Reports{timeOut(7), CONNECTED, timeOut(7)}
                                               << std::optional<quint8>(7) << 1 << 0;
        QTest::newRow("answers come late")
            << 0 << Reports{timeOut(7, true), timeOut(7, true)} << none << 0 << 0;
        QTest::newRow("an answer ends it") << 0 << Reports{timeOut(7), ok(7)} << none << 1 << 1;
        QTest::newRow("an exception ends it")
            << 0 << Reports{timeOut(7), EXCEPTION} << none << 1 << 1;
        QTest::newRow("a lost connection ends it")
            << 0 << Reports{timeOut(7), REFUSED} << none << 1 << 1;
        // The silence of 7 begins, ends when 8 times out, and that of 8 begins: two beginnings,
        // one end.
        QTest::newRow("another address")
            << 0 << Reports{timeOut(7), timeOut(8)} << std::optional<quint8>(8) << 2 << 1;
    }
    void reports()
    {
        QFETCH(int, silentAfterMs);
        QFETCH(Reports, reports);
        QFETCH(std::optional<quint8>, silent);
        QFETCH(int, began);
        QFETCH(int, ended);
        modbus::SilenceWatch watch(silentAfterMs);
        // Both spies must be connected before the first report, as a signal sent earlier would not
        // be counted.
        QSignalSpy beganSpy(&watch, &modbus::SilenceWatch::silenceBegan);
        QSignalSpy endedSpy(&watch, &modbus::SilenceWatch::silenceEnded);
        for (const Report &report : reports)
            watch.take(report.state, report.slaveId, report.answeredLate);
        QCOMPARE(watch.silentAddress(), silent);
        QCOMPARE(beganSpy.count(), began);
        QCOMPARE(endedSpy.count(), ended);
        // The last beginning must name the address still silent. The count compared above is at
        // least 1 in those rows, so last() has an entry to return.
        if (silent)
            QCOMPARE(beganSpy.last().at(0).value<quint8>(), *silent);
    }
};

QTEST_APPLESS_MAIN(TestSilenceWatch)
#include "tst_silence_watch.moc"
