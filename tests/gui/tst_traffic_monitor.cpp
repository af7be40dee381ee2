/*
 * Feeds made-up exchanges into a modbus::ExchangeLog and checks what a TrafficMonitor built on it
 * shows, counts and saves, with no device behind it. Records go in through recordAll() and reach
 * the table at one of the monitor's later ticks, so the tests wait for the row count before they
 * look further or save. The sample exchanges are fixed, which lets the saved text be compared word
 * for word. The table's ring and the wording of a time span are also tried on their own. Where a
 * test has both, the log is declared before its monitor and so outlives it.
 */
#include "common/save_targets.h"
#include "gui/exchange_table.h"
#include "gui/traffic_monitor.h"
#include "modbus/exchange_log.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <modbus.h>

#include <cerrno>

using gui::ExchangeTable;
using gui::TrafficMonitor;
using modbus::ExchangeRecord;

namespace {

// Takes ints so that values above 127, such as 0xE8, can be listed without a cast; each is cut to
// one byte.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (const int v : values)
        b.append(char(v));
    return b;
}

// The time stamp doubles as a serial number: it tells which records a ring has kept, and gives
// spans that can be worked out by hand.
ExchangeRecord numbered(int n)
{
    ExchangeRecord record;
    record.functionCode = 23;
    record.msecsSinceEpoch = n;
    return record;
}

// A good memory read, a block without an answer and one the device refused.
std::vector<ExchangeRecord> sampleExchanges()
{
    ExchangeRecord read;
    // Built from local time, so a file that prints local time shows 10:20:30.045 in whatever time
    // zone the test runs.
    read.msecsSinceEpoch = QDateTime(QDate(2026, 3, 2), QTime(10, 20, 30, 45)).toMSecsSinceEpoch();
    read.functionCode = 100;
    // The address is high byte first: 1 * 256 + 9 = 265, the number the saved line gives, followed
    // by a length of 2 bytes.
    read.request = bytes({100, 1, 9, 2});
    read.answer = bytes({100, 1, 9, 2, 0xE8, 0x03});
    read.roundTrip = std::chrono::microseconds(8250);
    // A copy, so time and round trip stay the same in all three samples, and the rows cannot be
    // told apart by them.
    ExchangeRecord lost = read;
    lost.functionCode = 23;
    // Read from 197, 19 registers; write from 214, 2 registers in 4 bytes, with the values 0 and
    // 1. The numbers are high byte first, and the saved text names the write before the read.
    lost.request = bytes({23, 0, 197, 0, 19, 0, 214, 0, 2, 4, 0, 0, 0, 1});
    lost.answer.clear();
    lost.errnum = ETIMEDOUT;
    ExchangeRecord refused = lost;
    // An exception answer is the function code with its top bit set, 0x17 + 0x80 = 0x97, and then
    // the exception code. libmodbus reports that code as MODBUS_ENOBASE plus the code, so the 2
    // here and in errnum must agree.
    refused.answer = bytes({0x97, 2});
    refused.errnum = MODBUS_ENOBASE + 2;
    return {read, lost, refused};
}

} // namespace

class TestTrafficMonitor : public QObject
{
    Q_OBJECT
private slots:
    void ringKeepsTheNewest_data();
    void ringKeepsTheNewest();
    void capturesOnlyWhileShown();
    void savedFile_data();
    void savedFile();
    void saveTargets_data();
    void saveTargets();
    void pauseHoldsRowsBack();
    void errorsOutliveTheMainRing();
    void spanText_data();
    void spanText();

private:
    static void recordAll(modbus::ExchangeLog &log, const std::vector<ExchangeRecord> &records);
    static QTableView *view(TrafficMonitor &monitor) { return monitor.findChild<QTableView *>(); }
};

// Hands the records over one by one in the given order, without running the event loop in between.
void TestTrafficMonitor::recordAll(modbus::ExchangeLog &log,
                                   const std::vector<ExchangeRecord> &records)
{
    for (const ExchangeRecord &record : records)
        log.record(record);
}

void TestTrafficMonitor::ringKeepsTheNewest_data()
{
    QTest::addColumn<int>("batch");
    // With 10030 records in all, 14 batches bring 9800 and the fifteenth, of 230, pushes the table
    // over its capacity of 10000.
    QTest::newRow("small batches") << 700;
    // Here a single batch, put into an empty table, is already larger than the ring.
    QTest::newRow("one batch over the capacity") << 10030;
}

void TestTrafficMonitor::ringKeepsTheNewest()
{
    QFETCH(int, batch);
    ExchangeTable table;
    const int total = int(ExchangeTable::CAPACITY) + 30;
    // The inner loop advances n, so the last batch may be shorter than the others.
    for (int n = 0; n < total;) {
        std::deque<ExchangeRecord> records;
        for (int i = 0; i < batch && n < total; ++i, ++n)
            records.push_back(numbered(n));
        table.append(std::move(records));
        QVERIFY(table.rowCount() <= int(ExchangeTable::CAPACITY));
    }
    QCOMPARE(table.rowCount(), int(ExchangeTable::CAPACITY));
    // Records 0 to 29 were pushed out, so the first row is number 30 and the last is the newest.
    QCOMPARE(table.record(0).msecsSinceEpoch, qint64(30));
    QCOMPARE(table.record(table.rowCount() - 1).msecsSinceEpoch, qint64(total - 1));
    table.clear();
    QCOMPARE(table.rowCount(), 0);
}

void TestTrafficMonitor::capturesOnlyWhileShown()
{
    modbus::ExchangeLog log;
    TrafficMonitor monitor(log);
    // Making the monitor is not enough to start capturing; showing it is.
    QVERIFY(!log.capturing());
    monitor.show();
    QVERIFY(log.capturing());
    recordAll(log, sampleExchanges());
    QTRY_COMPARE(view(monitor)->model()->rowCount(), 3);
    monitor.close();
    QVERIFY(!log.capturing());
    recordAll(log, sampleExchanges());
    // Asks the log itself, since an unchanged table would not show whether records still pile up
    // there for a closed window.
    QVERIFY(log.takeCaptured().empty());
    QCOMPARE(view(monitor)->model()->rowCount(), 3); // what was shown stays
}

void TestTrafficMonitor::savedFile_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<QStringList>("lines");
    const QString header = "Время\tФункция\tЗапрос\tОтвет\tЗначение\tРезультат\tВремя ответа, мс";
    // The answer's last two bytes are low byte first: 0x03E8 = 1000, shown in tenths as 100.0. The
    // round trip of 8250 microseconds is rounded to 8.3 ms.
    const QString read = "10:20:30.045\t100\t64 01 09 02\t64 01 09 02 E8 03\t"
                         "чтение памяти с 265, 2 байт; ответ: Номинал трансформатора тока = "
                         "100.0 А\tок\t8.3";
    // The two tabs in a row are the empty answer column. The result ends with the errno value,
    // which for ETIMEDOUT is 110 on Linux.
    const QString lost = "10:20:30.045\t23\t17 00 C5 00 13 00 D6 00 02 04 00 00 00 01\t\t"
                         "запись с 214, 2 рег.: Реле = 0000, Код транзакции = 0001; "
                         "чтение с 197, 19 рег.\tнет ответа (тайм-аут), код 110\t8.3";
    const QString refused = "10:20:30.045\t23\t17 00 C5 00 13 00 D6 00 02 04 00 00 00 01\t97 02"
                            "\tзапись с 214, 2 рег.: Реле = 0000, Код транзакции = 0001; "
                            "чтение с 197, 19 рег.; исключение 02: недопустимый адрес данных\t"
                            "исключение 02: недопустимый адрес данных\t8.3";
    QTest::newRow("all") << int(TrafficMonitor::Filter::All)
                         << QStringList{header, read, lost, refused};
    QTest::newRow("errors") << int(TrafficMonitor::Filter::Errors)
                            << QStringList{header, lost, refused};
    // Same lines as for the errors, but for another reason: both samples with function 23 happen
    // to be the failed ones.
    QTest::newRow("main data") << int(TrafficMonitor::Filter::MainData)
                               << QStringList{header, lost, refused};
    QTest::newRow("calibration") << int(TrafficMonitor::Filter::Calibration)
                                 << QStringList{header, read};
}

void TestTrafficMonitor::savedFile()
{
    QFETCH(int, filter);
    QFETCH(QStringList, lines);
    modbus::ExchangeLog log;
    TrafficMonitor monitor(log);
    monitor.show();
    recordAll(log, sampleExchanges());
    QTRY_COMPARE(view(monitor)->model()->rowCount(), 3);
    auto *box = monitor.findChild<QComboBox *>();
    // Looked up by the filter's value, so the order of the box's entries does not matter. Saving
    // follows the filter, hence the choice comes before saveTo().
    box->setCurrentIndex(box->findData(filter));

    QTemporaryDir dir;
    const QString path = dir.filePath("exchanges.txt");
    QVERIFY(monitor.saveTo(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    // The newline after the last row would otherwise give an empty string at the end and spoil the
    // comparison.
    const QStringList saved = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(saved, lines);
}

void TestTrafficMonitor::saveTargets_data()
{
    SaveTarget::addColumns();
    SaveTarget::addRows();
}

void TestTrafficMonitor::saveTargets()
{
    QFETCH(int, target);
    QFETCH(bool, works);
    SaveTarget place;
    QVERIFY(place.setUp(target, QStringLiteral("exchanges.txt")));
    modbus::ExchangeLog log;
    TrafficMonitor monitor(log);
    monitor.show();
    recordAll(log, sampleExchanges());
    QTRY_COMPARE(view(monitor)->model()->rowCount(), 3);
    QString error;
    bool saved = false;
    {
        // The guard lives for this block only, so it covers the save and has ended before the
        // results are examined.
        const auto limit = place.limited();
        saved = monitor.saveTo(place.path(), &error);
    }
    QCOMPARE(saved, works);
    if (!works) {
        // A failed save has to name the cause that the target set up, and leave no damage behind.
        QVERIFY2(error.contains(place.reason()), qPrintable(error));
        QVERIFY2(place.damage().isEmpty(), qPrintable(place.damage()));
        return;
    }
    if (target != SaveTarget::CharacterDevice)
        QCOMPARE(place.delivered().count('\n'), 4); // the header and three exchanges, whole
    QVERIFY2(place.kindChanged().isEmpty(), qPrintable(place.kindChanged()));
}

void TestTrafficMonitor::pauseHoldsRowsBack()
{
    modbus::ExchangeLog log;
    TrafficMonitor monitor(log);
    monitor.show();
    auto *pause = monitor.findChild<QCheckBox *>();
    // Paused before anything is recorded, so that no tick can bring rows in first.
    pause->setChecked(true);
    recordAll(log, sampleExchanges());
    // A fixed wait, because a check that retries would pass at once on the count of 0 and prove
    // nothing.
    QTest::qWait(500); // a few of the monitor's ticks
    QCOMPARE(view(monitor)->model()->rowCount(), 0);
    pause->setChecked(false);
    // Rows recorded during the pause were held back, not dropped: all three appear once it ends.
    QTRY_COMPARE(view(monitor)->model()->rowCount(), 3);
}

// Three failures, then more good exchanges than the main ring holds, one per millisecond: the
// errors filter still shows the three, saves them, and each view says what its ring covers.
void TestTrafficMonitor::errorsOutliveTheMainRing()
{
    // The expected texts have a decimal comma and a no-break space between thousands, so the
    // locale is set before the monitor writes its label.
    QLocale::setDefault(QLocale(QStringLiteral("ru_RU")));
    modbus::ExchangeLog log;
    TrafficMonitor monitor(log);
    monitor.show();
    std::vector<ExchangeRecord> records;
    for (int n = 0; n < 3; ++n) {
        // Failures at 0, 1000 and 2000 ms, which makes the span of 2,0 s expected under the errors
        // filter.
        records.push_back(numbered(n * 1000));
        records.back().errnum = ETIMEDOUT;
    }
    const int good = int(ExchangeTable::CAPACITY) + 500;
    for (int n = 0; n < good; ++n)
        records.push_back(numbered(10000 + n));
    recordAll(log, records);
    QTRY_COMPARE(view(monitor)->model()->rowCount(), int(ExchangeTable::CAPACITY));
    auto *span = monitor.findChild<QLabel *>(QStringLiteral("spanLabel"));
    // The good exchanges run from 10000 to 20499 ms and the newest 10000 of them begin at 10500.
    // That is 9999 ms from first to last, rounded to 10,0 s.
    QCOMPARE(span->text(), QStringLiteral("Обменов в памяти: 10\u00a0000, за 10,0 с"));

    auto *box = monitor.findChild<QComboBox *>();
    box->setCurrentIndex(box->findData(int(TrafficMonitor::Filter::Errors)));
    // No waiting here: changing the filter must refill the table at once from what is already in
    // memory.
    QCOMPARE(view(monitor)->model()->rowCount(), 3);
    QCOMPARE(span->text(), QStringLiteral("Неудачных обменов в памяти: 3, за 2,0 с"));
    QTemporaryDir dir;
    QVERIFY(monitor.saveTo(dir.filePath("errors.txt")));
    QFile file(dir.filePath("errors.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QCOMPARE(QString::fromUtf8(file.readAll()).count(QStringLiteral("нет ответа (тайм-аут)")), 3);

    // Pressed while the errors filter is on, so this shows that clearing reaches the failures too.
    // With nothing left, the label gives the count without a span.
    monitor.findChild<QPushButton *>(QStringLiteral("clearButton"))->click();
    QCOMPARE(view(monitor)->model()->rowCount(), 0);
    QCOMPARE(span->text(), QStringLiteral("Неудачных обменов в памяти: 0"));
    QLocale::setDefault(QLocale::system());
}

// The rows sit at the changes of form: tenths below ten seconds, whole seconds up to a minute,
// then minutes with seconds, then hours with minutes. Rounding comes before the choice: 59499 ms
// stays 59 s, while 59500 ms becomes 60 s and is written as 1 min 0 s.
void TestTrafficMonitor::spanText_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << qint64(0) << "0,0 с";
    QTest::newRow("a second and a bit") << qint64(1234) << "1,2 с";
    QTest::newRow("ten seconds") << qint64(10000) << "10 с";
    QTest::newRow("just under a minute") << qint64(59499) << "59 с";
    QTest::newRow("rounded to a minute") << qint64(59500) << "1 мин 0 с";
    QTest::newRow("minutes") << qint64(185000) << "3 мин 5 с";
    QTest::newRow("hours") << qint64(7800000) << "2 ч 10 мин";
}

void TestTrafficMonitor::spanText()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QLocale::setDefault(QLocale(QStringLiteral("ru_RU")));
    QCOMPARE(TrafficMonitor::spanText(ms), text);
    QLocale::setDefault(QLocale::system());
}

// One application object serves the whole run, and the widgets need it before they can be made.
QTEST_MAIN(TestTrafficMonitor)
#include "tst_traffic_monitor.moc"
