/*
 * Checks the decisions behind a bus scan without a device or a port: which line settings and
 * addresses come first, how long to wait, what a received frame means and when an address is
 * settled. Replies and line settings are written as short texts that the helpers turn into the
 * scan's own types, so that the data tables stay readable. The later tests build on the same
 * canned replies to cover findings, the gateway check and the CSV export. The last one reads the
 * timing back from stored settings.
 */
#include "common/isolated_settings.h"
#include "device/scan_plan.h"
#include "modbus/framing.h"

#include <QSettings>
#include <QtTest>

#include <vector>

using device::scan::AddressProbe;
using device::scan::LineSetting;
using device::scan::Question;
using device::scan::Reply;
using device::scan::Timing;

namespace {

QStringList texts(const std::vector<LineSetting> &lines)
{
    QStringList out;
    for (const LineSetting &line : lines)
        out << line.text();
    return out;
}

// "9600 8E1" gives 9600, 'E' and 1: the data bits digit is skipped, and everything after the
// parity letter is the stop bits. Nothing is checked, so the text must have both parts.
LineSetting parse(const QString &text) // "9600 8E1"
{
    const QStringList parts = text.split(QLatin1Char(' '));
    return {parts[0].toInt(), parts[1].at(1).toLatin1(),
            static_cast<std::uint8_t>(parts[1].mid(2).toInt())};
}

std::vector<LineSetting> parseAll(const QStringList &list)
{
    std::vector<LineSetting> lines;
    for (const QString &text : list)
        lines.push_back(parse(text));
    return lines;
}

// Address, PDU and CRC as on the wire: an 8-byte PDU makes an 11-byte frame. Flipping the bits of
// the last byte spoils the CRC and leaves the length and the rest intact.
QByteArray rtu(int slave, const QByteArray &pdu, bool spoilCrc = false)
{
    auto frame = modbus::framing::buildRtuAdu(
        std::uint8_t(slave), reinterpret_cast<const std::uint8_t *>(pdu.constData()),
        std::size_t(pdu.size()));
    if (spoilCrc)
        frame.back() ^= 0xFF;
    return QByteArray(reinterpret_cast<const char *>(frame.data()), int(frame.size()));
}

std::vector<std::uint8_t> bytes(const QByteArray &array)
{
    return std::vector<std::uint8_t>(array.begin(), array.end());
}

// The part after the colon is hex. An exception needs at least one byte there, as its first byte
// becomes the code. Text that matches no kind, "silence" included, gives a default Reply.
Reply reply(const QString &text) // "silence", "broken", "late", "answer:HEX", "exception:0B"
{
    const QString kind = text.section(QLatin1Char(':'), 0, 0);
    const QByteArray data = QByteArray::fromHex(text.section(QLatin1Char(':'), 1).toLatin1());
    if (kind == QLatin1String("answer"))
        return {Reply::Kind::Answer, bytes(data), 0};
    if (kind == QLatin1String("exception"))
        return {Reply::Kind::Exception, {}, std::uint8_t(data.at(0))};
    if (kind == QLatin1String("broken"))
        return {Reply::Kind::Broken, {0x80, 0x81}, 0};
    if (kind == QLatin1String("late"))
        return {Reply::Kind::Late, {}, 0};
    return {};
}

const QString IDENTITY = QStringLiteral("answer:0306003401020107");
// Four bytes of header and ten of data, the count being 0a. The frame around it has 17 bytes, the
// reply length used in the timeout test.
const QString MEMORY = QStringLiteral("answer:6401010a6464646464647b18e803");

} // namespace

class TestScanPlan : public QObject
{
    Q_OBJECT
private slots:
    void lineOrder_data();
    void lineOrder();
    void addressOrder_data();
    void addressOrder();
    void probeTimeoutCoversBothFramesAndTheMargins();
    void classifyRtu_data();
    void classifyRtu();
    void probeVerdict_data();
    void probeVerdict();
    void gateway_data();
    void gateway();
    void csvListsFindingsAndDubiousSettings();
    void storedTimingWithinItsRange_data();
    void storedTimingWithinItsRange();
};

void TestScanPlan::lineOrder_data()
{
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("order");
    const QStringList all = texts(
        device::scan::combinations(std::vector<std::int32_t>(device::scan::STANDARD_BAUDS.begin(),
                                                             device::scan::STANDARD_BAUDS.end()),
                                   {'E', 'N', 'O'}));
    // Only the start of the order is listed. The current setting leads, then come the other E and
    // N settings at 115200 and 9600, then the rest from fast to slow with E, N, O at each rate.
    QTest::newRow("everything, from the default")
        << all << "115200 8E1" << QStringList{"115200 8E1", "115200 8N1", "9600 8E1",  "9600 8N1",
                                              "115200 8O1", "57600 8E1",  "57600 8N1", "57600 8O1",
                                              "38400 8E1",  "38400 8N1",  "38400 8O1", "19200 8E1"};
    // 9600 8N1 comes before 1200 8N1 and after 115200 8E1, although the list was given in another
    // order.
    QTest::newRow("current first, then the likely ones")
        << QStringList{"1200 8N1", "9600 8N1", "19200 8O1", "115200 8E1"} << "19200 8O1"
        << QStringList{"19200 8O1", "115200 8E1", "9600 8N1", "1200 8N1"};
    // A current setting that was not chosen must not slip into the scan.
    QTest::newRow("current not chosen") << QStringList{"9600 8E1", "4800 8E1"} << "115200 8E1"
                                        << QStringList{"9600 8E1", "4800 8E1"};
    // 230400 goes by its speed among the remaining rates, so before 2400, though it is not in the
    // standard list.
    QTest::newRow("a rate beyond the standard ones")
        << QStringList{"230400 8E1", "9600 8E1", "2400 8E1"} << "9600 8E1"
        << QStringList{"9600 8E1", "230400 8E1", "2400 8E1"};
    // The stop bits count as part of the setting: 8N2 and 8N1 at one rate are two entries, and the
    // current one leads.
    QTest::newRow("two stop bits")
        << QStringList{"9600 8N2", "9600 8N1"} << "9600 8N2" << QStringList{"9600 8N2", "9600 8N1"};
}

void TestScanPlan::lineOrder()
{
    QFETCH(QStringList, chosen);
    QFETCH(QString, current);
    QFETCH(QStringList, order);
    const QStringList got = texts(device::scan::lineOrder(parseAll(chosen), parse(current)));
    // Compares just the beginning, as the first case lists 12 settings out of many more.
    QCOMPARE(got.mid(0, order.size()), order);
    // Each chosen setting once, none other.
    QCOMPARE(got.size(), chosen.size());
    // A set hides duplicates, so it takes the size check above as well to prove that nothing is
    // repeated or missing.
    QCOMPARE(QSet<QString>(got.begin(), got.end()), QSet<QString>(chosen.begin(), chosen.end()));
}

void TestScanPlan::addressOrder_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("current");
    QTest::addColumn<QList<int>>("order"); // the start of it
    // Address 1 goes ahead even of the current address; the others follow in ascending order,
    // without the two already placed.
    QTest::newRow("1 and the current first") << 1 << 247 << 17 << QList<int>{1, 17, 2, 3, 4};
    QTest::newRow("the current is 1") << 1 << 247 << 1 << QList<int>{1, 2, 3};
    QTest::newRow("1 outside the range") << 10 << 20 << 15 << QList<int>{15, 10, 11, 12};
    // 200 is outside 1..5 and must not be added.
    QTest::newRow("current outside the range") << 1 << 5 << 200 << QList<int>{1, 2, 3, 4, 5};
}

void TestScanPlan::addressOrder()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, current);
    QFETCH(QList<int>, order);
    const std::vector<std::uint8_t> got =
        device::scan::addressOrder(device::scan::addressRange(first, last), std::uint8_t(current));
    // Both ends of the range are included: 10 to 20 makes 11 addresses.
    QCOMPARE(int(got.size()), last - first + 1);
    for (int i = 0; i < order.size(); ++i)
        QCOMPARE(int(got[std::size_t(i)]), order[i]);
    std::vector<std::uint8_t> sorted = got;
    std::sort(sorted.begin(), sorted.end());
    // Once sorted, the order must equal the plain range, which rules out a repeated address
    // standing in for a missing one.
    QCOMPARE(sorted, device::scan::addressRange(first, last));
}

// 8 + 11 characters of 11 bits at 115200 baud: 1.814 ms on the wire, then 20 ms and the extra.
void TestScanPlan::probeTimeoutCoversBothFramesAndTheMargins()
{
    device::scan::Timing timing;
    timing.extraLatencyMs = 5;
    const auto rtu =
        device::scan::probeTimeout(Question::Identity, LineSetting{115200, 'E', 1}, timing);
    // In microseconds: 19 characters of 11 bits are 209 bits, which take 1814.2 at 115200 baud.
    // That is rounded up to 1815 so that the wait never falls short of the frames.
    QCOMPARE(rtu.count(), qint64(1815 + 25000));
    const auto slow =
        device::scan::probeTimeout(Question::Memory, LineSetting{1200, 'N', 1}, timing);
    // Without parity a character has 10 bits: 24 of them are 240 bits, 200000 microseconds at 1200
    // baud, so 225000 in all.
    QCOMPARE(slow.count(), qint64((7 + 17) * 10 * 1000000LL / 1200 + 25000));
    // Without a line setting there is no time on the wire to work out, and the two margins alone
    // remain.
    QCOMPARE(device::scan::probeTimeout(Question::Identity, std::nullopt, timing).count(),
             qint64(25000));
}

// For an answer or an exception the expected bytes are the bare PDU, without address and CRC.
// Broken and late frames are expected whole, as received.
void TestScanPlan::classifyRtu_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("pdu");
    const QByteArray answer = QByteArray::fromHex("0306003401020107");
    QTest::newRow("nothing") << QByteArray() << int(Reply::Kind::Silence) << QByteArray();
    QTest::newRow("an answer") << rtu(5, answer) << int(Reply::Kind::Answer) << answer;
    QTest::newRow("an exception") << rtu(5, QByteArray::fromHex("8302"))
                                  << int(Reply::Kind::Exception) << QByteArray::fromHex("8302");
    QTest::newRow("bad CRC") << rtu(5, answer, true) << int(Reply::Kind::Broken)
                             << rtu(5, answer, true);
    // The first 6 of 11 bytes: a frame that starts well is still broken when its end is missing.
    QTest::newRow("cut short") << rtu(5, answer).left(6) << int(Reply::Kind::Broken)
                               << rtu(5, answer).left(6);
    QTest::newRow("a byte too many")
        << rtu(5, answer) + char(0) << int(Reply::Kind::Broken) << rtu(5, answer) + char(0);
    QTest::newRow("noise") << QByteArray::fromHex("80c1") << int(Reply::Kind::Broken)
                           << QByteArray::fromHex("80c1");
    // The CRC is right, but the frame comes from address 4 while 5 was asked. It counts as late,
    // not as broken.
    QTest::newRow("another address, late")
        << rtu(4, answer) << int(Reply::Kind::Late) << rtu(4, answer);
}

void TestScanPlan::classifyRtu()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, kind);
    QFETCH(QByteArray, pdu);
    // Asked of address 5 with function 3, so 83, which is 3 with the top bit set, is the matching
    // exception.
    const Reply got = device::scan::classifyRtu(bytes(frame), 5, 3);
    QCOMPARE(int(got.kind), kind);
    QCOMPARE(
        QByteArray(reinterpret_cast<const char *>(got.bytes.data()), int(got.bytes.size())).toHex(),
        pdu.toHex());
}

// Each row lists the replies up to the one that settles the address. The first question is for the
// identity, the next for the memory, and a broken reply makes the probe ask the same question
// again.
void TestScanPlan::probeVerdict_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<QStringList>("replies"); // in the order they come
    QTest::addColumn<int>("verdict");
    QTest::addColumn<int>("questions"); // asked in all
    QTest::addColumn<bool>("rvt52");
    using V = AddressProbe::Verdict;
    QTest::newRow("silence: no retry")
        << false << QStringList{"silence"} << int(V::Absent) << 1 << false;
    QTest::newRow("the device") << false << QStringList{IDENTITY, MEMORY} << int(V::Present) << 2
                                << true;
    QTest::newRow("noise, then the device")
        << false << QStringList{"broken", IDENTITY, MEMORY} << int(V::Present) << 3 << true;
    // A second broken reply ends the retries: something is on the line, but it can't be called a
    // device.
    QTest::newRow("noise twice") << false << QStringList{"broken", "broken"} << int(V::Dubious) << 2
                                 << false;
    // Silence on the retry doesn't cancel the noise heard before, so the verdict is dubious rather
    // than absent.
    QTest::newRow("noise, then silence")
        << false << QStringList{"broken", "silence"} << int(V::Dubious) << 2 << false;
    QTest::newRow("another's late answer")
        << false << QStringList{"late"} << int(V::Absent) << 1 << false;
    // Even a refused identity proves that someone is there. The memory answer is then enough to
    // recognise the device.
    QTest::newRow("an exception is an answer")
        << false << QStringList{"exception:02", MEMORY} << int(V::Present) << 2 << true;
    QTest::newRow("no memory: another kind")
        << false << QStringList{IDENTITY, "exception:01"} << int(V::Present) << 2 << false;
    // The identity has already settled that a device is present, so silence here only decides its
    // kind and is not retried.
    QTest::newRow("memory silent: another kind")
        << false << QStringList{IDENTITY, "silence"} << int(V::Present) << 2 << false;
    QTest::newRow("memory noisy once")
        << false << QStringList{IDENTITY, "broken", MEMORY} << int(V::Present) << 3 << true;
    // Over TCP the codes 0A and 0B come from the gateway itself and mean that nothing was reached,
    // so the address is absent after one question. The last row shows the same 0B taken as an
    // answer on a serial line.
    QTest::newRow("gateway: no device behind")
        << true << QStringList{"exception:0b"} << int(V::Absent) << 1 << false;
    QTest::newRow("gateway: path unavailable")
        << true << QStringList{"exception:0a"} << int(V::Absent) << 1 << false;
    QTest::newRow("0B on a serial line is an answer")
        << false << QStringList{"exception:0b", "silence"} << int(V::Present) << 2 << false;
}

void TestScanPlan::probeVerdict()
{
    QFETCH(bool, tcp);
    QFETCH(QStringList, replies);
    QFETCH(int, verdict);
    QFETCH(int, questions);
    QFETCH(bool, rvt52);
    AddressProbe probe;
    probe.address = 9;
    int asked = 0;
    for (const QString &text : replies) {
        // The verdict must still be open before each reply. A probe that settles too early fails
        // here, and one that asks too long fails at the check after the loop.
        QCOMPARE(int(probe.verdict), int(AddressProbe::Verdict::Pending));
        probe.take(reply(text), tcp ? modbus::ConnectionType::Tcp : modbus::ConnectionType::Rtu);
        ++asked;
    }
    QCOMPARE(int(probe.verdict), verdict);
    QCOMPARE(asked, questions);
    const auto finding = device::scan::Finding::of(probe, std::nullopt);
    QCOMPARE(finding.kind == device::scan::Kind::Rvt52, rvt52);
}

// A gateway that answers for every id looks like a bus full of identical devices. Eight alike
// among ten answers are enough on a long range; on a short one, all ids probed must answer alike.
// A single id proves nothing, since one real device gives the same picture.
void TestScanPlan::gateway_data()
{
    QTest::addColumn<int>("alike");     // ids that answered the same
    QTest::addColumn<int>("different"); // ids that answered otherwise
    QTest::addColumn<int>("probed");
    QTest::addColumn<bool>("gateway");
    QTest::newRow("three devices on a bus of 247") << 3 << 0 << 247 << false;
    QTest::newRow("eight alike") << 8 << 2 << 247 << true;
    QTest::newRow("every id of a short range") << 5 << 0 << 5 << true;
    QTest::newRow("every id, not alike") << 3 << 2 << 5 << false;
    QTest::newRow("a range of one") << 1 << 0 << 1 << false;
}

void TestScanPlan::gateway()
{
    QFETCH(int, alike);
    QFETCH(int, different);
    QFETCH(int, probed);
    QFETCH(bool, gateway);
    std::vector<device::scan::Finding> findings;
    for (int i = 0; i < alike + different; ++i) {
        device::scan::Finding f;
        f.address = std::uint8_t(i + 1);
        // The identity is the same for all, so only the memory can tell them apart. For the others
        // the index is padded to 20 digits, which read as hex make ten data bytes: index 3 gives
        // nine zero bytes and 03.
        f.identity = reply(IDENTITY);
        // The others answer with calibrations of their own.
        f.memory =
            reply(i < alike ? MEMORY
                            : QStringLiteral("answer:6401010a%1").arg(i, 20, 10, QLatin1Char('0')));
        findings.push_back(f);
    }
    QCOMPARE(device::scan::looksLikeGateway(findings, probed), gateway);
}

void TestScanPlan::csvListsFindingsAndDubiousSettings()
{
    device::scan::Summary summary;
    AddressProbe probe;
    probe.address = 3;
    // The order matters: the first reply is taken as the identity, the second as the memory.
    probe.take(reply(IDENTITY), modbus::ConnectionType::Rtu);
    probe.take(reply(MEMORY), modbus::ConnectionType::Rtu);
    summary.findings.push_back(device::scan::Finding::of(probe, LineSetting{9600, 'E', 1}));
    summary.dubious.push_back({LineSetting{115200, 'N', 1}, 1, {0x80, 0x81}});
    // Skipping empty parts drops the piece after a closing line break, so the count is of real
    // rows: the header, one finding and one dubious setting.
    const QStringList lines =
        device::scan::csv(summary, modbus::ConnectionType::Rtu).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QStringLiteral("address,line,kind,product_code,protocol_version,"
                                      "software_version,description,identity,memory"));
    // The identity registers 0034, 0102 and 0107 show as 52, 1.2 and 1.7. The comparison stops
    // before the description.
    QVERIFY2(lines[1].startsWith(QStringLiteral("3,9600 8E1,RVT-5-2,52,1.2,1.7,")),
             qPrintable(lines[1]));
    QVERIFY2(lines[2].startsWith(QStringLiteral("1,115200 8N1,dubious,,,,")), qPrintable(lines[2]));
    // The bytes received go in the identity column, and the memory column after it stays empty,
    // hence the closing comma.
    QVERIFY2(lines[2].endsWith(QStringLiteral(",80 81,")), qPrintable(lines[2]));
}

// A stored time that is no number or lies outside 0..60000 ms (the file was edited by hand)
// gives way to the default; the other key is read on its own.
void TestScanPlan::storedTimingWithinItsRange_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("turnaround");
    const int fallback = Timing::DEFAULT_TURNAROUND_MS;
    // An invalid QVariant means that the key is not written at all.
    QTest::newRow("nothing stored") << QVariant() << fallback;
    QTest::newRow("within") << QVariant(250) << 250;
    QTest::newRow("none at all") << QVariant(0) << 0;
    // The upper limit itself is accepted; 60001 is the first value refused, and it gives the
    // default rather than 60000.
    QTest::newRow("the longest") << QVariant(60000) << 60000;
    QTest::newRow("too long") << QVariant(60001) << fallback;
    QTest::newRow("negative") << QVariant(-1) << fallback;
    QTest::newRow("no number") << QVariant(QStringLiteral("20ms")) << fallback;
}

void TestScanPlan::storedTimingWithinItsRange()
{
    QFETCH(QVariant, stored);
    QFETCH(int, turnaround);
    // Declared first so that it outlives both the writing and Timing::load().
    const IsolatedSettings isolated;
    {
        // The inner scope destroys this object before the load, and its destructor writes out
        // pending changes.
        QSettings settings;
        settings.beginGroup(QStringLiteral("scan"));
        if (stored.isValid())
            settings.setValue(QStringLiteral("turnaround_ms"), stored);
        settings.setValue(QStringLiteral("extra_latency_ms"), 35);
    }
    const Timing timing = Timing::load();
    QCOMPARE(timing.turnaroundMs, turnaround);
    QCOMPARE(timing.extraLatencyMs, 35);
}

QTEST_APPLESS_MAIN(TestScanPlan)
#include "tst_scan_plan.moc"
