/*
 * Checks how a calibration file is written to JSON and read back, including which damaged or
 * hand-edited texts are refused and with what message. Nearly every test starts from the same
 * in-memory sample, turns it into text with toJson(), edits that text and hands it to fromJson().
 * The expectations therefore lean on the exact spelling, indentation and line numbers of the
 * written text. Functions ending in _data supply rows to the test of the same name, which runs
 * once for each row. A last test builds an identity straight from a block of device words.
 */
#include "device/calibration_file.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using device::eeprom::CalibrationFile;
using device::eeprom::Identity;

namespace {

// The substitutions and line numbers below quote this sample's text, so changing a value or the
// length of a section here means updating them too.
CalibrationFile sample()
{
    CalibrationFile file;
    // Milliseconds and an offset other than UTC are set so that layout() can see both survive in
    // the text: 3 * 3600 seconds becomes +03:00.
    file.saved = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 10), Qt::OffsetFromUTC, 3 * 3600);
    // Versions hold the major number in the high byte and the minor in the low one, both shown in
    // decimal: 0x010A is 1.10, which a hexadecimal or single-digit rendering would get wrong.
    file.identity = Identity{1234, 0x010A, 0x0203, 17, QStringLiteral("TCP 127.0.0.1:502")};
    // The position decides the parameter: index 6 is UFilter, 7 is IFilter and 8 is ITransformer,
    // the ones the tests below edit.
    file.values = {100, 101, 99, 0, 255, 100, 12.3, 1.2, 100.0};
    return file;
}

// The sample as text, with one substitution applied: the way to build a broken file.
QByteArray sampleWith(const QByteArray &from, const QByteArray &to)
{
    // Only the first occurrence is replaced, so the searched text must be specific enough to hit
    // the intended parameter. When nothing matches, the result carries a marker that the tests
    // check before parsing.
    QByteArray json = sample().toJson();
    const int at = json.indexOf(from);
    return at < 0 ? QByteArray("missing: ") + from : json.replace(at, from.size(), to);
}

} // namespace

class TestCalibrationFile : public QObject
{
    Q_OBJECT
private slots:
    void layout()
    {
        // Parsed with Qt directly rather than with fromJson(), so an error made alike in writing
        // and reading cannot cancel itself out.
        const QJsonObject root = QJsonDocument::fromJson(sample().toJson()).object();
        QCOMPARE(root.value("format").toString(), QStringLiteral("rvt52-calibration"));
        QCOMPARE(root.value("version").toInt(), 1);
        QCOMPARE(root.value("saved").toString(), QStringLiteral("2024-05-06T07:08:09.010+03:00"));
        const QJsonObject device = root.value("device").toObject();
        QCOMPARE(device.value("product_code").toInt(), 1234);
        QCOMPARE(device.value("protocol_version").toString(), QStringLiteral("1.10"));
        QCOMPARE(device.value("software_version").toString(), QStringLiteral("2.3"));
        QCOMPARE(device.value("slave_id").toInt(), 17);
        QCOMPARE(device.value("connection").toString(), QStringLiteral("TCP 127.0.0.1:502"));
        const QJsonArray parameters = root.value("parameters").toArray();
        QCOMPARE(parameters.size(), 9);
        const QJsonObject filter = parameters.at(7).toObject();
        QCOMPARE(filter.value("address").toInt(), 264);
        QCOMPARE(filter.value("name").toString(), QStringLiteral("IFilter"));
        QCOMPARE(filter.value("unit").toString(), QStringLiteral("%"));
        // The unit's decimals, not the division's 1.2000000000000002.
        QCOMPARE(filter.value("value").toDouble(), 1.2);
        // QCOMPARE on doubles is approximate and would accept 1.2000000000000002, so the text
        // itself is checked. The line break right after the number rules out further digits.
        QVERIFY(sample().toJson().contains("\"value\": 1.2\n"));
        // The current filter counts in steps of 0.05: 1.2 / 0.05 = 24, which is 0x18.
        QCOMPARE(filter.value("raw").toString(), QStringLiteral("18"));
        const QJsonObject transformer = parameters.at(8).toObject();
        QCOMPARE(transformer.value("unit").toString(), QStringLiteral("\u0410"));
        // 100.0 is stored as 1000 tenths, 0x03E8, and the low byte E8 is written first.
        QCOMPARE(transformer.value("raw").toString(), QStringLiteral("E803")); // little-endian
    }

    void roundTrip()
    {
        QString error;
        const std::optional<CalibrationFile> loaded =
            CalibrationFile::fromJson(sample().toJson(), &error);
        QVERIFY2(loaded, qPrintable(error));
        // QDateTime compares moments in time, so this would pass with another offset; the offset's
        // text is pinned in layout().
        QCOMPARE(loaded->saved, sample().saved);
        QCOMPARE(loaded->identity.productCode, 1234);
        QCOMPARE(loaded->identity.protocolVersion, 0x010A);
        QCOMPARE(loaded->identity.softwareVersion, 0x0203);
        QCOMPARE(loaded->identity.slaveId, 17);
        QCOMPARE(loaded->identity.connection, sample().identity.connection);
        QCOMPARE(loaded->values, sample().values);
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("named"); // the part of the message that points at the fault
        QTest::newRow("not JSON at all") << QByteArray("calibration") << "строке 1";
        // The cut leaves the object unclosed. Only the mention of a line is required, not which
        // one.
        QTest::newRow("cut short") << sample().toJson().left(200) << "строке";
        // The keys are written in alphabetical order: "format" on line 9, "parameters" next.
        QTest::newRow("a comma missing after line 9")
            << sampleWith("\"rvt52-calibration\",", "\"rvt52-calibration\"") << "строке 10";
        // Valid JSON, but the root is not an object.
        QTest::newRow("an array") << QByteArray("[1, 2]") << "не файл";
        QTest::newRow("another format")
            << sampleWith("rvt52-calibration", "other-tool") << "не файл";
        QTest::newRow("a newer version") << sampleWith("\"version\": 1", "\"version\": 2") << "2";
        QTest::newRow("no time") << sampleWith("\"saved\"", "\"when\"") << "saved";
        QTest::newRow("product code as text")
            << sampleWith("\"product_code\": 1234", "\"product_code\": \"1234\"")
            << "device.product_code";
        QTest::newRow("protocol version not major.minor")
            << sampleWith("\"1.10\"", "\"1.10.2\"") << "device.protocol_version";
        QTest::newRow("slave address 256")
            << sampleWith("\"slave_id\": 17", "\"slave_id\": 256") << "device.slave_id";
        // There are still nine entries, but none has address 257 any more.
        QTest::newRow("eight parameters")
            << sampleWith("\"address\": 257", "\"address\": 258") << "UCalibrationB";
        QTest::newRow("unknown address")
            << sampleWith("\"address\": 257", "\"address\": 300") << "300";
        // The address still says UFilter, and the message has to name that parameter.
        QTest::newRow("name of another parameter")
            << sampleWith("\"name\": \"UFilter\"", "\"name\": \"IFilter\"") << "UFilter";
        // The bytes D0 92 are the Cyrillic letter В in UTF-8. UFilter is the first parameter with
        // this unit, so it is the one changed.
        QTest::newRow("another unit")
            << sampleWith("\"unit\": \"\xd0\x92\"", "\"unit\": \"V\"") << "UFilter";
        // One byte of tenths ends at 255, which is 25.5; 25.6 would need 256.
        QTest::newRow("voltage filter above 25.5")
            << sampleWith("\"value\": 12.3", "\"value\": 25.6") << "UFilter";
        QTest::newRow("negative current filter")
            << sampleWith("\"value\": 1.2", "\"value\": -0.05") << "IFilter";
        // Several parameters have the value 100, so the closing brackets are part of the search to
        // reach the last one.
        QTest::newRow("transformer above 6553.5")
            << sampleWith("\"value\": 100\n        }\n    ]", "\"value\": 7000\n        }\n    ]")
            << "ITransformer";
        QTest::newRow("value as text")
            << sampleWith("\"value\": 12.3", "\"value\": \"12.3\"") << "UFilter";
        // 7B is 123, the tenths of 12.3.
        QTest::newRow("raw bytes not hexadecimal")
            << sampleWith("\"raw\": \"7B\"", "\"raw\": \"zz\"") << "UFilter";
        QTest::newRow("raw of two bytes for a one-byte parameter")
            << sampleWith("\"raw\": \"7B\"", "\"raw\": \"7B00\"") << "UFilter";
        // Unquoted, 18 is a valid JSON number, but raw holds hexadecimal text and a number is not
        // converted.
        QTest::newRow("raw as a number")
            << sampleWith("\"raw\": \"18\"", "\"raw\": 18") << "IFilter";
        QTest::newRow("a unit that only looks close")
            << sampleWith("\"unit\": \"\xd0\x92\"", "\"unit\": \"b\"") << "UFilter";
    }
    void refused()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, named);
        // Without this check a substitution that no longer matches could pass unnoticed, because
        // the marker text is not JSON and is refused too.
        QVERIFY2(!json.startsWith("missing: "), json.constData());
        QString error;
        QVERIFY(!CalibrationFile::fromJson(json, &error));
        QVERIFY2(error.contains(named), qPrintable(error));
    }

    // Qt's parser keeps the last of two values; a file that says one thing twice is refused with
    // the key and its line. The same key in different objects (every parameter has its
    // "value") and a key's text as a value are no repetition.
    void duplicateKeys_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("key"); // empty: accepted
        QTest::addColumn<int>("line");
        QTest::newRow("a value twice")
            << sampleWith("\"value\": 12.3", "\"value\": 50,\n\"value\": 12.3") << "value" << 59;
        QTest::newRow("raw twice")
            << sampleWith("\"raw\": \"7B\",", "\"raw\": \"7B\", \"raw\": \"7C\",") << "raw" << 56;
        QTest::newRow("parameters twice")
            << sampleWith("\"saved\":", "\"parameters\": [],\n    \"saved\":") << "parameters"
            << 75;
        QTest::newRow("the slave address twice")
            << sampleWith("\"slave_id\": 17,", "\"slave_id\": 17, \"slave_id\": 3,") << "slave_id"
            << 6;
        QTest::newRow("the second spelled with an escape")
            << sampleWith("\"version\": 1", "\"version\": 1, \"vers\\u0069on\": 1") << "version"
            << 76;
        QTest::newRow("a key's text as a value")
            << sampleWith("\"TCP 127.0.0.1:502\"", "\"format\"") << QString() << 0;
    }
    void duplicateKeys()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, key);
        QFETCH(int, line);
        QVERIFY2(!json.startsWith("missing: "), json.constData());
        QString error;
        const std::optional<CalibrationFile> file = CalibrationFile::fromJson(json, &error);
        // A row with an empty key must load, and a row with a key must not.
        QCOMPARE(file.has_value(), key.isEmpty());
        if (!key.isEmpty())
            QCOMPARE(error, QStringLiteral("Файл повреждён: ключ «%1» повторяется в строке %2.")
                                .arg(key)
                                .arg(line));
    }

    // What a person does to a file in an editor: the value wins when "raw" is gone, is taken
    // with a word when "raw" says otherwise, and a unit typed in Latin letters is the same unit.
    void handEdited_data()
    {
        QTest::addColumn<QList<QByteArray>>("edits"); // pairs: from, to
        QTest::addColumn<int>("parameter");           // index among the nine
        QTest::addColumn<double>("value");
        QTest::addColumn<QStringList>("mismatches");
        // Raw is not the last key of its object, so removing its whole line leaves valid JSON.
        QTest::newRow("raw left out")
            << QList<QByteArray>{"\"raw\": \"7B\",\n", ""} << 6 << 12.3 << QStringList{};
        QTest::newRow("value changed, raw left out")
            << QList<QByteArray>{"\"raw\": \"7B\",\n", "", "\"value\": 12.3", "\"value\": 20"} << 6
            << 20.0 << QStringList{};
        // 12.5 is 125 tenths, 0x7D, while raw still holds 7B.
        QTest::newRow("value changed, raw kept")
            << QList<QByteArray>{"\"value\": 12.3", "\"value\": 12.5"} << 6 << 12.5
            << QStringList{"UFilter: значение 12.5 даёт байты 7D, а в «raw» — 7B"};
        // The edits touch IFilter first, yet the mismatches are expected in parameter order. For
        // IFilter, 2 / 0.05 = 40, which is 0x28.
        QTest::newRow("two values changed")
            << QList<QByteArray>{"\"value\": 1.2\n", "\"value\": 2\n", "\"value\": 12.3",
                                 "\"value\": 12.5"}
            << 7 << 2.0
            << QStringList{"UFilter: значение 12.5 даёт байты 7D, а в «raw» — 7B",
                           "IFilter: значение 2 даёт байты 28, а в «raw» — 18"};
        QTest::newRow("raw in small letters")
            << QList<QByteArray>{"\"raw\": \"E803\"", "\"raw\": \"e803\""} << 8 << 100.0
            << QStringList{};
        QTest::newRow("Latin A for the ampere")
            << QList<QByteArray>{"\"unit\": \"\xd0\x90\"", "\"unit\": \"A\""} << 8 << 100.0
            << QStringList{};
        QTest::newRow("Latin B for the volt, with a space")
            << QList<QByteArray>{"\"unit\": \"\xd0\x92\"", "\"unit\": \" B\""} << 6 << 12.3
            << QStringList{};
    }
    void handEdited()
    {
        QFETCH(QList<QByteArray>, edits);
        QFETCH(int, parameter);
        QFETCH(double, value);
        QFETCH(QStringList, mismatches);
        QByteArray json = sample().toJson();
        // Edits apply one after another to the already changed text, each to its first match, and
        // a pattern that is not found fails the row.
        for (int i = 0; i + 1 < edits.size(); i += 2) {
            QVERIFY2(json.contains(edits[i]), edits[i].constData());
            json.replace(json.indexOf(edits[i]), edits[i].size(), edits[i + 1]);
        }
        QString error;
        const std::optional<CalibrationFile> loaded = CalibrationFile::fromJson(json, &error);
        QVERIFY2(loaded, qPrintable(error));
        QCOMPARE(loaded->values.at(std::size_t(parameter)), value);
        QCOMPARE(CalibrationFile::mismatchLines(loaded->rawMismatches), mismatches);
    }

    void identityFromBlock()
    {
        device::main_data::Block block(19, 0);
        block[0] = 4321;
        block[1] = 0x0102;
        block[2] = 0x0304;
        const auto identity = Identity::fromBlock(block, 5, QStringLiteral("RTU ttyUSB0"));
        QVERIFY(identity);
        QCOMPARE(identity->productCode, 4321);
        QCOMPARE(identity->protocolVersion, 0x0102);
        QCOMPARE(identity->softwareVersion, 0x0304);
        QCOMPARE(identity->slaveId, 5);
        // An empty block gives no identity at all, not one filled with zeros.
        QVERIFY(!Identity::fromBlock({}, 5, QString()));
    }
};

// No application object is created; these tests run without an event loop.
QTEST_APPLESS_MAIN(TestCalibrationFile)
#include "tst_calibration_file.moc"
