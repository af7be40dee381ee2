/*
 * Tests the code that puts data on disk: saving a whole file, writing to a descriptor, appending
 * rows to a recording and choosing an unused file name. The failures are provoked with real system
 * objects, such as a small disk, /dev/full, a FIFO and a pipe, and the checks look at the error
 * text as well as at what is left on disk. Where a disk has to run short, a guard object in an
 * inner block covers just the write, and the checks follow after that block.
 */
#include "common/save_targets.h"
#include "modbus/error_text.h"
#include "support/file_save.h"
#include "support/row_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray CONTENT = "{\n    \"saved\": \"whole\"\n}\n";

// Rows as a recording writes them: the same length each, the last field a number.
QByteArray rows(int count)
{
    // Counting from 100000 keeps the first field at six digits, which gives the rows their equal
    // length.
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += QByteArray::number(100000 + i) + ",230.5,231.0,229.9\n";
    return text;
}

} // namespace

class TestFileSave : public QObject
{
    Q_OBJECT
private slots:
    void targets_data();
    void targets();
    void devices_data();
    void devices();
    void linkAndPermissionsStay();
    void aReaderThatGoesIsAnError();
    void rowsEndWhole();
    void deletedRecording();
    void freePathKeepsEarlierFiles();
};

void TestFileSave::targets_data()
{
    SaveTarget::addColumns();
    SaveTarget::addRows();
}

void TestFileSave::targets()
{
    QFETCH(int, target);
    QFETCH(bool, works);
    SaveTarget place;
    // The place has to be set up before path(), limited() or the checks below are asked about it.
    QVERIFY(place.setUp(target, QStringLiteral("calibration.json")));
    QString error;
    bool saved = false;
    {
        // The guard lives only to the end of this block, so it is gone before the checks read the
        // target.
        const auto limit = place.limited();
        saved = support::FileSave::save(place.path(), CONTENT, &error);
    }
    QCOMPARE(saved, works);
    if (works) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // For a character device only the success, the empty error and the unchanged kind are
        // checked, not the bytes that arrived.
        if (target != SaveTarget::CharacterDevice)
            QCOMPARE(place.delivered(), CONTENT);
        QVERIFY2(place.kindChanged().isEmpty(), qPrintable(place.kindChanged()));
    } else {
        QVERIFY2(error.contains(place.reason()), qPrintable(error));
        // After a failed save the target must show no damage; a correct error text alone is not
        // enough.
        QVERIFY2(place.damage().isEmpty(), qPrintable(place.damage()));
    }
}

// Devices are written as they are, never replaced, and a FIFO nobody reads does not hold the
// program.
void TestFileSave::devices_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("works");
    QTest::addColumn<QString>("reason");
    QTest::newRow("/dev/null") << "/dev/null" << true << QString();
    // On Linux /dev/full opens normally and fails the write with ENOSPC, so the error comes from
    // writing, not from opening.
    QTest::newRow("/dev/full") << "/dev/full" << false << "на диске нет места";
    // A blocking open for writing would wait here until some process opened the FIFO for reading.
    QTest::newRow("FIFO without a reader") << "fifo" << false << "у канала нет читателя";
}

void TestFileSave::devices()
{
    QFETCH(QString, path);
    QFETCH(bool, works);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    if (!path.startsWith('/')) {
        path = dir.filePath(path);
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    // Inode and mode are compared before and after. A save that renamed a new file over the path
    // would leave another inode, even if the name and the permissions matched.
    struct stat before;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
    QString error;
    QCOMPARE(support::FileSave::save(path, CONTENT, &error), works);
    QVERIFY2(error.contains(reason), qPrintable(error));
    struct stat after;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
}

// Saving through a symbolic link has to change the file behind it: the link still points there,
// and the file keeps the mode it had.
void TestFileSave::linkAndPermissionsStay()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("report.html");
    const QString link = dir.filePath("latest.html");
    QFile earlier(file);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.close();
    // Set explicitly, because the mode of a newly created file depends on the umask of the process
    // running the test.
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0640), 0);
    QVERIFY(QFile::link(file, link));
    QString error;
    QVERIFY2(support::FileSave::save(link, CONTENT, &error), qPrintable(error));
    // Had the save replaced the link with a regular file, the link target would be empty here.
    QCOMPARE(QFileInfo(link).symLinkTarget(), file);
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), CONTENT);
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0640));
    // The report and the link; a visible temporary file left behind by the save would make three.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System).size(), 2);
}

// Standard output into a pipe whose reader has ended (`rvt52-cli ... -o - | head -c 1`).
void TestFileSave::aReaderThatGoesIsAnError()
{
    int fds[2];
    QCOMPARE(::pipe(fds), 0);
    ::close(fds[0]);
    QString error;
    // With the read end closed, write() raises SIGPIPE, whose default action ends the process. The
    // EPIPE expected below can be seen only if that signal is ignored, blocked or handled by then.
    QVERIFY(!support::FileSave::writeAll(fds[1], CONTENT, &error));
    QCOMPARE(error, modbus::systemErrorText(EPIPE));
    ::close(fds[1]);
}

// A disk that fills in the middle of a batch keeps the rows that fit, and the file ends after the
// last of them.
void TestFileSave::rowsEndWhole()
{
    SmallDisk disk;
    QVERIFY(disk.mount());
    QVERIFY(disk.fill(4096));
    const QString path = disk.folder() + QStringLiteral("/rows.csv");
    support::RowFile file;
    QString error;
    QVERIFY2(file.open(path, &error), qPrintable(error));
    const QByteArray text = rows(400); // 11 kB: more than the room left
    support::RowFile::Appended appended;
    {
        const auto limit = disk.limited();
        appended = file.append(text);
    }
    QCOMPARE(appended.error, modbus::systemErrorText(disk.errnum()));
    QVERIFY(appended.rows > 0);
    // Together with the check above this proves that the disk filled inside the batch: some rows
    // went in, but not the whole 400.
    QVERIFY(appended.rows < 400);
    file.close();
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray content = written.readAll();
    // What was kept must be an unchanged beginning of the batch. The line break at its end matters
    // because a row cut inside its last number, 22 instead of 229.9, would still look valid.
    QCOMPARE(content, text.left(content.size()));
    QVERIFY(content.endsWith('\n'));
    QCOMPARE(content.count('\n'), int(appended.rows));
}

// On a POSIX system a file removed by name can still be written through an open descriptor, so
// successful appends do not show that the recording is still there. deleted() has to tell.
void TestFileSave::deletedRecording()
{
    QTemporaryDir dir;
    support::RowFile file;
    QString error;
    QVERIFY(file.open(dir.filePath("rows.csv"), &error));
    QCOMPARE(file.append(rows(3)).rows, 3);
    QVERIFY(!file.deleted());
    QVERIFY(QFile::remove(dir.filePath("rows.csv")));
    QVERIFY(file.deleted());
}

// Backups and protocols named for the same millisecond both stay; a folder that cannot be made
// is named.
void TestFileSave::freePathKeepsEarlierFiles()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("backups/new");
    QString error;
    // Neither backups nor new exists yet, so the call also has to create both levels of the
    // folder.
    QCOMPARE(support::FileSave::freePath(folder, "backup", ".json", &error),
             std::optional<QString>(folder + "/backup.json"));
    QVERIFY(QFileInfo(folder).isDir());
    // The test makes these files itself. With the plain name and number 2 taken, the next free
    // name carries 3; numbering starts at 2, so there is no backup-1.json.
    for (const QString &taken : {QStringLiteral("backup.json"), QStringLiteral("backup-2.json")}) {
        QFile file(QDir(folder).filePath(taken));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QCOMPARE(support::FileSave::freePath(folder, "backup", ".json", &error),
             std::optional<QString>(folder + "/backup-3.json"));

    // A regular file stands where a folder is needed. No folder can be made below it, whatever
    // rights the test runs with.
    QFile blocker(dir.filePath("file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    QCOMPARE(support::FileSave::freePath(dir.filePath("file/sub"), "backup", ".json", &error),
             std::nullopt);
    QVERIFY2(error.contains(dir.filePath("file/sub")), qPrintable(error));
}

QTEST_APPLESS_MAIN(TestFileSave)
#include "tst_file_save.moc"
