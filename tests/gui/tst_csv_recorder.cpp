#include "common/app_fixture.h"
#include "common/modbus_settings.h"
#include "common/save_targets.h"
#include "common/simulator.h"
#include "device/block_csv.h"
#include "gui/csv_recorder.h"
#include "gui/mainwindow.h"
#include "modbus/error_text.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <memory>

#include <sys/resource.h>

using device::main_data::Block;

namespace {

// Commas plus one, which holds for the header and for rows as long as no field contains a comma
// itself.
const int COLUMNS = device::main_data::csvHeader().count(QLatin1Char(',')) + 1;

Block blockWithCode(std::uint16_t code)
{
    Block block(device::main_data::MainData::READ_COUNT, 0);
    block[4] = 2305;    // 230.5 V
    // Two's complement in tenths: 0xFF9C is 65436, and 65436 - 65536 = -100.
    block[10] = 0xFF9C; // -10.0 kW
    block.back() = code;
    return block;
}

// Gives the lines without their line ends. A file that is empty or can't be opened gives an empty
// list, and one cut inside a row gives a single message line; wholeRows() refuses all of these
// because the first line is not the header.
QStringList fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.readAll();
    if (!text.isEmpty() && !text.endsWith('\n'))
        return {QStringLiteral("the file ends inside a row")};
    QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    lines.removeLast(); // after the last line end
    return lines;
}

// Every line after the header is a whole row.
bool wholeRows(const QStringList &lines)
{
    if (lines.isEmpty() || lines.first() != device::main_data::csvHeader())
        return false;
    // A file with nothing but the header passes, so the callers also compare the number of lines.
    for (int i = 1; i < lines.size(); ++i) {
        if (lines[i].count(QLatin1Char(',')) + 1 != COLUMNS)
            return false;
    }
    return true;
}

// A limit on the size of the files this process writes, for the time of one test: a write past
// it fails as on a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN); // else the write ends the process
        rlimit limit = m_old;
        // Only the soft limit is lowered. An unprivileged process may raise it again up to the
        // hard limit, and the destructor depends on that.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        // Put back after the limit, so that the signal is still ignored for as long as the low
        // limit is in force.
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace

class TestCsvRecorder : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_fixture = std::make_unique<AppFixture>();
        m_fixture->startWithSourceTexts();
    }
    void cleanup() { m_fixture.reset(); }

    void rowsOfTheSharedFormat()
    {
        gui::CsvRecorder recorder;
        const QString path = m_dir.filePath(QStringLiteral("rows.csv"));
        QString error;
        QVERIFY2(recorder.start(path, &error), qPrintable(error));
        const QDateTime time(QDate(2024, 5, 6), QTime(7, 8, 9, 10), Qt::OffsetFromUTC, 3 * 3600);
        recorder.add(time.toMSecsSinceEpoch(), blockWithCode(7));
        recorder.add(time.toMSecsSinceEpoch() + 1, blockWithCode(8));
        QCOMPARE(recorder.rows(), std::int64_t(2));
        recorder.stop();
        QVERIFY(!recorder.isRecording());
        const QStringList lines = fileLines(path);
        QCOMPARE(lines.size(), 3);
        QVERIFY(wholeRows(lines));
        // The same text as the command-line tool writes for that block and moment.
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(time.toMSecsSinceEpoch());
        // add() gets only milliseconds since the epoch, which carry no UTC offset, so the expected
        // row is built from the same moment in local time.
        QCOMPARE(lines[1], device::main_data::csvRow(local, blockWithCode(7)));
        QVERIFY(lines[2].endsWith(QLatin1String(",0008")));
    }

    // Nobody calls flush(): the recorder's own schedule brings the rows to the file, whole,
    // while the recording goes on.
    void rowsReachTheFileByThemselves()
    {
        gui::CsvRecorder recorder;
        const QString path = m_dir.filePath(QStringLiteral("running.csv"));
        QString error;
        QVERIFY2(recorder.start(path, &error), qPrintable(error));
        std::int64_t written = 0;
        connect(&recorder, &gui::CsvRecorder::rowsWritten, this,
                [&written](std::int64_t rows) { written = rows; });
        for (std::uint16_t code = 1; code <= 3; ++code)
            recorder.add(code, blockWithCode(code));
        // Events are processed during this wait, which gives the recorder's schedule its chance to
        // run.
        QTRY_COMPARE_WITH_TIMEOUT(written, std::int64_t(3), 10000);
        QVERIFY(recorder.isRecording());
        const QStringList lines = fileLines(path);
        QCOMPARE(lines.size(), 4);
        QVERIFY(wholeRows(lines));
        QVERIFY(lines[3].endsWith(QLatin1String(",0003")));
    }

    // Blocks 30 ms apart at an interval of 100 ms: each row is the last block of its interval,
    // the last one written when the recording stops. The rate stays for the next start.
    void lastBlockOfEachInterval()
    {
        gui::CsvRecorder recorder;
        recorder.setIntervalMs(100);
        for (int run = 0; run < 2; ++run) {
            const QString path = m_dir.filePath(QStringLiteral("interval-%1.csv").arg(run));
            QString error;
            QVERIFY2(recorder.start(path, &error), qPrintable(error));
            for (std::uint16_t code = 1; code <= 10; ++code)
                recorder.add(1000 + (code - 1) * 30, blockWithCode(code));
            QCOMPARE(recorder.rows(), std::int64_t(2)); // the third interval is still open
            recorder.stop();
            QCOMPARE(recorder.rows(), std::int64_t(3));
            const QStringList lines = fileLines(path);
            QVERIFY(wholeRows(lines));
            QCOMPARE(lines.size(), 4);
            QVERIFY(lines[1].endsWith(QLatin1String(",0004")));
            QVERIFY(lines[2].endsWith(QLatin1String(",0007")));
            QVERIFY(lines[3].endsWith(QLatin1String(",000A")));
        }
    }

    void saveTargets_data()
    {
        SaveTarget::addColumns();
        SaveTarget::addRows(false);
    }
    void saveTargets()
    {
        QFETCH(int, target);
        QFETCH(bool, works);
        SaveTarget place;
        QVERIFY(place.setUp(target, QStringLiteral("rows.csv")));
        gui::CsvRecorder recorder;
        QString error;
        QCOMPARE(recorder.start(place.path(), &error), works);
        QCOMPARE(recorder.isRecording(), works);
        if (!works) {
            QVERIFY2(error.contains(place.reason()), qPrintable(error));
            QVERIFY2(place.damage().isEmpty(), qPrintable(place.damage()));
            return;
        }
        for (std::uint16_t code = 1; code <= 3; ++code)
            recorder.add(code, blockWithCode(code));
        recorder.stop();
        QCOMPARE(recorder.rows(), std::int64_t(3));
        if (target != SaveTarget::CharacterDevice) {
            const QList<QByteArray> lines = place.delivered().split('\n');
            QCOMPARE(lines.size(), 5); // the header, three rows, and nothing after the last end
            QCOMPARE(QString::fromUtf8(lines.first()), device::main_data::csvHeader());
            QVERIFY(lines[3].endsWith(",0003"));
        }
        QVERIFY2(place.kindChanged().isEmpty(), qPrintable(place.kindChanged()));
    }

    // Not even the header fits: the recording does not start, and leaves no empty file of its
    // own behind; a file that was there stays.
    void fullDiskAtTheStart_data()
    {
        QTest::addColumn<bool>("existed");
        QTest::newRow("a new file") << false;
        QTest::newRow("a file that was there") << true;
    }
    void fullDiskAtTheStart()
    {
        QFETCH(bool, existed);
        const QString path = m_dir.filePath(QStringLiteral("full.csv"));
        if (existed)
            QVERIFY(QFile(path).open(QIODevice::WriteOnly));
        gui::CsvRecorder recorder;
        QString error;
        {
            FileSizeLimit limit(10);
            QVERIFY(!recorder.start(path, &error));
        }
        QVERIFY(!recorder.isRecording());
        QCOMPARE(error, modbus::systemErrorText(EFBIG));
        QCOMPARE(QFileInfo::exists(path), existed);
    }

    void writeErrorStops_data()
    {
        QTest::addColumn<bool>("removeFile"); // else the disk is full
        QTest::newRow("disk full") << false;
        QTest::newRow("file removed") << true;
    }
    void writeErrorStops()
    {
        QFETCH(bool, removeFile);
        gui::CsvRecorder recorder;
        const QString path = m_dir.filePath(QStringLiteral("broken.csv"));
        QString error;
        QVERIFY2(recorder.start(path, &error), qPrintable(error));
        QSignalSpy failed(&recorder, &gui::CsvRecorder::failed);
        QSignalSpy stopped(&recorder, &gui::CsvRecorder::stopped);
        for (std::uint16_t code = 1; code <= 5; ++code)
            recorder.add(code, blockWithCode(code));
        recorder.flush();
        QCOMPARE(recorder.rows(), std::int64_t(5));
        QVERIFY(failed.isEmpty());

        std::unique_ptr<FileSizeLimit> limit;
        if (removeFile)
            QVERIFY(QFile::remove(path));
        else
            limit = std::make_unique<FileSizeLimit>(QFileInfo(path).size() + 1000);
        for (std::uint16_t code = 6; code <= 100; ++code)
            recorder.add(code, blockWithCode(code));
        recorder.flush();
        limit.reset();

        QCOMPARE(failed.size(), 1);
        QCOMPARE(stopped.size(), 1);
        QVERIFY(!recorder.isRecording());
        QVERIFY2(failed.at(0).at(0).toString().contains(QLatin1String("broken.csv")),
                 qPrintable(failed.at(0).at(0).toString()));
        const QString message = failed.at(0).at(0).toString();
        recorder.add(101, blockWithCode(101)); // taken no more
        if (removeFile) {
            // Nothing of it is anywhere: no row may be said to be kept.
            QVERIFY2(message.contains(QStringLiteral("файл удалён")), qPrintable(message));
            QVERIFY2(message.contains(QStringLiteral("потеряны")), qPrintable(message));
            QVERIFY2(!message.contains(QStringLiteral("сохранены")), qPrintable(message));
            QCOMPARE(recorder.rows(), std::int64_t(0));
            return;
        }
        // The system's error in words, and the rows that fit before it, whole, are kept: the
        // count said is the count in the file.
        QVERIFY2(message.contains(modbus::systemErrorText(EFBIG)), qPrintable(message));
        const QStringList lines = fileLines(path);
        QVERIFY(wholeRows(lines));
        QVERIFY2(recorder.rows() > 5 && recorder.rows() < 100,
                 qPrintable(QString::number(recorder.rows())));
        QCOMPARE(lines.size(), int(recorder.rows()) + 1);
        QVERIFY2(message.contains(QStringLiteral("(%1) сохранены").arg(recorder.rows())),
                 qPrintable(message));
    }

    // Through the whole program: the simulator closes the connection every 25 requests and the
    // client connects again. A failed exchange repeats the last transaction code; a row written
    // for it would repeat that code.
    void rowsOnlyForGoodBlocksAcrossALostLink()
    {
        Simulator sim;
        QVERIFY2(sim.startTcp({"--static", "--close-after", "25"}), qPrintable(sim.errorString()));
        MainWindow window(*m_fixture->client(), *m_fixture->device());
        int losses = 0;
        connect(m_fixture->client(), &modbus::AsyncModbus::stateUpdate, &window,
                [&losses](modbus::State state) {
                    if (state.status != modbus::Status::Connected)
                        ++losses;
                });
        const QString path = m_dir.filePath(QStringLiteral("link.csv"));
        QVERIFY(window.startRecording(path));
        m_fixture->client()->createConnection(tcpSettings(sim.port()));
        auto *recorder = window.findChild<gui::CsvRecorder *>();
        QVERIFY(recorder);
        QTRY_VERIFY_WITH_TIMEOUT(losses >= 2 && recorder->rows() >= 60, 30000);
        window.stopRecording();

        const QStringList lines = fileLines(path);
        QVERIFY(wholeRows(lines));
        QCOMPARE(lines.size() - 1, int(recorder->rows()));
        int restarts = 0;
        for (int i = 1; i < lines.size(); ++i) {
            const QString code = lines[i].section(QLatin1Char(','), -1);
            QVERIFY2(i == 1 || code != lines[i - 1].section(QLatin1Char(','), -1),
                     qPrintable(QStringLiteral("row %1 repeats %2").arg(i).arg(code)));
            restarts += code == QLatin1String("0001");
        }
        QVERIFY2(restarts >= 2, qPrintable(QString::number(restarts)));
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<AppFixture> m_fixture;
};

// This macro creates no application object, yet MainWindow needs one, so it must exist by the time
// init() returns.
QTEST_APPLESS_MAIN(TestCsvRecorder)
#include "tst_csv_recorder.moc"
