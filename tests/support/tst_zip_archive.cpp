/*
 * Checks the zip writer against a separate reader. Entries are added in memory, the bytes are
 * written to a temporary file, and the unzip helpers must find the archive intact, with the same
 * names in the same order and the same contents. The rows cover data that shrinks, data that does
 * not, an empty entry and an archive with no entries.
 */
#include "common/unzip.h"
#include "support/zip_archive.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using Entries = QList<QPair<QString, QByteArray>>;
// Lets QTest carry the list in a column and QFETCH take it out again.
Q_DECLARE_METATYPE(Entries)

class TestZipArchive : public QObject
{
    Q_OBJECT
private slots:
    void crc32();
    void unzipReadsEveryEntry_data();
    void unzipReadsEveryEntry();
};

void TestZipArchive::crc32()
{
    // The check value every CRC-32 (ISO-HDLC) implementation is held to.
    QCOMPARE(support::ZipArchive::crc32("123456789"), 0xCBF43926u);
    // No input at all gives 0, the checksum an empty entry has.
    QCOMPARE(support::ZipArchive::crc32(QByteArray()), 0u);
}

void TestZipArchive::unzipReadsEveryEntry_data()
{
    QTest::addColumn<Entries>("entries");
    QByteArray repetitive;
    for (int i = 0; i < 5000; ++i)
        repetitive += "2026-05-06T07:08:09.010 debug Modbus.WorkThread: Run: transaction\n";
    // Random bytes do not get smaller by deflating. The fixed seed makes them the same on every
    // run, so a failure can be repeated.
    QByteArray noise(64 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(52);
    for (char &byte : noise)
        byte = char(generator.bounded(256));

    QTest::newRow("compressible, deflated")
        << Entries{{QStringLiteral("bundle/log.txt"), repetitive}};
    QTest::newRow("noise and a few bytes, stored")
        << Entries{{QStringLiteral("a/noise.bin"), noise}, {QStringLiteral("a/short.txt"), "ok\n"}};
    QTest::newRow("empty file among others")
        << Entries{{QStringLiteral("d/first.txt"), "first\n"},
                   {QStringLiteral("d/empty.txt"), QByteArray()},
                   {QStringLiteral("d/last.tsv"), repetitive.left(1000)}};
    QTest::newRow("no entries") << Entries{};
}

void TestZipArchive::unzipReadsEveryEntry()
{
    QFETCH(Entries, entries);
    support::ZipArchive zip;
    const QDateTime when(QDate(2026, 5, 6), QTime(7, 8, 10));
    for (const auto &[name, data] : entries)
        zip.add(name, data, when);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("test.zip"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(zip.bytes()) == zip.bytes().size());
    file.close();

    // Handled apart, because the reader's verdict on an archive without entries is of no use here.
    if (entries.isEmpty()) {
        // unzip calls an empty archive a warning; the 22 bytes of an end record are all of it.
        QCOMPARE(zip.bytes().size(), 22);
        return;
    }
    QVERIFY(unzip::intact(path));
    QStringList names;
    for (const auto &entry : entries)
        names << entry.first;
    QCOMPARE(unzip::names(path), names);
    // The substitute text makes an unreadable entry fail the comparison. With an empty default, a
    // failed read of d/empty.txt would pass as correct.
    for (const auto &[name, data] : entries)
        QCOMPARE(unzip::content(path, name).value_or("<unreadable>"), data);
}

QTEST_APPLESS_MAIN(TestZipArchive)
#include "tst_zip_archive.moc"
