/*
 * Checks what support::FileRead::read() returns or reports for different kinds of path. sources()
 * makes the row's file, FIFO or folder in a temporary folder, reads it with a limit of 1 MiB, and
 * expects either the exact content or the exact error text. An absolute source such as /dev/zero
 * is used where it is.
 */
#include "support/file_read.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class TestFileRead : public QObject
{
    Q_OBJECT
private slots:
    void sources_data();
    void sources();
};

// What a user can name as a calibration file or a style sheet; none may block or fill memory.
void TestFileRead::sources_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<qint64>("size");    // of a regular file made for the row
    QTest::addColumn<QString>("reason"); // empty: read
    // Keep this equal to the limit sources() passes to read(): a file of 1048576 bytes is still
    // read, one of 1048577 is refused.
    const qint64 limit = 1024 * 1024;
    QTest::newRow("regular") << "file" << qint64(300) << QString();
    QTest::newRow("empty") << "file" << qint64(0) << QString();
    QTest::newRow("at the limit") << "file" << limit << QString();
    QTest::newRow("one byte too large") << "file" << limit + 1 << "файл больше 1 МиБ";
    QTest::newRow("FIFO nobody writes") << "fifo" << qint64(0) << "это не обычный файл";
    QTest::newRow("/dev/zero") << "/dev/zero" << qint64(0) << "это не обычный файл";
    QTest::newRow("folder") << "folder" << qint64(0) << "это папка";
    // No branch in sources() makes anything for this name, so the path stays free.
    QTest::newRow("missing") << "missing" << qint64(0) << "нет такого файла или папки";
}

void TestFileRead::sources()
{
    QFETCH(QString, source);
    QFETCH(qint64, size);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QString path = source.startsWith('/') ? source : dir.filePath(source);
    const QByteArray content(int(size), 'x');
    if (source == "file") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), size);
    } else if (source == "fifo") {
        // Nothing ever opens the other end, so a reader that opened the FIFO in blocking mode
        // would hang the test here.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (source == "folder") {
        QVERIFY(QDir().mkpath(path));
    }
    QString error;
    const std::optional<QByteArray> read = support::FileRead::read(path, 1024 * 1024, &error);
    QCOMPARE(read.has_value(), reason.isEmpty());
    if (read)
        QCOMPARE(*read, content);
    else
        QCOMPARE(error, reason);
}

QTEST_APPLESS_MAIN(TestFileRead)
#include "tst_file_read.moc"
