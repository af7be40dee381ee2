/*
 * Checks the pure framing rules of Modbus: the CRC, finding where an RTU frame ends, the TCP
 * header, the frame builders and the time that characters take on a serial line. Nothing is sent;
 * frames are written as hex strings and turned into bytes and back by two small helpers. The
 * length rules matter most, because a reader calls them repeatedly on a partly received frame to
 * learn how many bytes it must have. The table rows hold bare PDUs, and the test wraps them into
 * RTU frames itself.
 */
#include "modbus/framing.h"

#include <QtTest>

#include <vector>

namespace fr = modbus::framing;

namespace {

std::vector<std::uint8_t> bytes(const QByteArray &hex)
{
    const QByteArray raw = QByteArray::fromHex(hex);
    return std::vector<std::uint8_t>(raw.begin(), raw.end());
}

// toHex() gives lower-case digits, so the expected strings have to be lower-case too.
QByteArray hex(const std::vector<std::uint8_t> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), int(v.size())).toHex();
}

} // namespace

class TestFraming : public QObject
{
    Q_OBJECT
private slots:
    void crc();
    void rtuFrameEnds_data();
    void rtuFrameEnds();
    void unknownFunctionsHaveNoLengthRule();
    void mbap_data();
    void mbap();
    void builders();
    void lineTime_data();
    void lineTime();
};

void TestFraming::crc()
{
    // The digits 1 to 9 are the customary check input for CRC algorithms, which makes the expected
    // value comparable with other implementations.
    const QByteArray check("123456789");
    QCOMPARE(fr::crc16(reinterpret_cast<const std::uint8_t *>(check.constData()), 9),
             std::uint16_t(0x4B37));
    std::vector<std::uint8_t> frame = bytes("010300000001");
    fr::appendCrc(frame);
    QCOMPARE(hex(frame), QByteArray("010300000001840a")); // low byte first
    QVERIFY(fr::checkCrc(frame.data(), frame.size()));
    // One flipped bit in the body must make the check fail.
    frame[2] ^= 0x01;
    QVERIFY(!fr::checkCrc(frame.data(), frame.size()));
    // A single byte cannot hold the two CRC bytes, so the answer has to be false without reading
    // before the start of the buffer.
    QVERIFY(!fr::checkCrc(frame.data(), 1));
}

void TestFraming::rtuFrameEnds_data()
{
    QTest::addColumn<bool>("request");
    // Each PDU starts at the function code, with no slave address and no CRC.
    QTest::addColumn<QByteArray>("pdu");
    // requests
    QTest::newRow("3 request") << true << QByteArray("0300c50013");
    QTest::newRow("4 request") << true << QByteArray("0400c50013");
    // The byte count at offset 5 sets the length: 6 + 4 = 10 bytes.
    QTest::newRow("16 request") << true << QByteArray("1000d60002040001beef");
    // The byte count comes only at offset 9, behind both the read and the write range: 10 + 4 = 14
    // bytes.
    QTest::newRow("23 request") << true << QByteArray("1700c5001300d600020400010002");
    // The last byte asks for 10 bytes but none follow, so the request is 4 bytes long. In the
    // response the same byte announces data, which makes 4 + 10 = 14. Requests and responses
    // therefore need separate rules.
    QTest::newRow("100 request") << true << QByteArray("6401010a");
    QTest::newRow("101 request") << true << QByteArray("65010802aabb");
    QTest::newRow("101 request, no data") << true << QByteArray("65010800");
    // Ten coils are packed into 2 data bytes: 6 + 2 = 8.
    QTest::newRow("15 request") << true << QByteArray("0f0000000a02ff03");
    QTest::newRow("6 request") << true << QByteArray("0600d60001");
    // The function code is the whole PDU, so the length is known without any further field.
    QTest::newRow("7 request") << true << QByteArray("07");
    QTest::newRow("22 request") << true << QByteArray("1600d6fff00001");
    QTest::newRow("24 request") << true << QByteArray("1800d6");
    // responses
    QTest::newRow("3 response") << false << QByteArray("030400010002");
    QTest::newRow("23 response") << false << QByteArray("17020034");
    QTest::newRow("16 response") << false << QByteArray("1000d60002");
    QTest::newRow("100 response") << false << QByteArray("6401010a6464646464647b18e803");
    QTest::newRow("101 response") << false << QByteArray("65010802aabb");
    // With 0x80 set in the function code, the length is 2 whatever the original function was.
    QTest::newRow("exception to 3") << false << QByteArray("8302");
    QTest::newRow("exception to 100") << false << QByteArray("e403");
    QTest::newRow("7 response") << false << QByteArray("0712");
    // The byte count takes two bytes here, 0x0006, so the PDU is 3 + 6 = 9 bytes long.
    QTest::newRow("24 response") << false << QByteArray("180006000200010002");
}

// Fed a frame byte by byte, as a reader gets it, the rule never asks for more than the frame
// and names the frame's end as soon as it is there.
void TestFraming::rtuFrameEnds()
{
    QFETCH(bool, request);
    QFETCH(QByteArray, pdu);
    const std::vector<std::uint8_t> p = bytes(pdu);
    // Adds the address in front and two CRC bytes behind: the 5-byte request of function 3 becomes
    // a frame of 8.
    const std::vector<std::uint8_t> frame = fr::buildRtuAdu(0x11, p.data(), p.size());
    const auto rule = request ? fr::rtuRequestSize : fr::rtuResponseSize;
    const auto pduRule = request ? fr::requestPduSize : fr::responsePduSize;
    QCOMPARE(pduRule(p.data(), p.size()), p.size());
    // Starts at zero bytes: even with nothing received the rule has to ask for something.
    for (std::size_t have = 0; have <= frame.size(); ++have) {
        const std::size_t total = rule(frame.data(), have);
        QVERIFY2(total <= frame.size(), qPrintable(QString("at %1 bytes").arg(have)));
        // While bytes are missing, the result must exceed what is there. An equal value would tell
        // the reader that the frame is complete, and a zero that no rule exists.
        if (have < frame.size())
            QVERIFY2(total > have, qPrintable(QString("at %1 bytes").arg(have)));
        else
            QCOMPARE(total, frame.size());
    }
}

void TestFraming::unknownFunctionsHaveNoLengthRule()
{
    const std::vector<std::uint8_t> user = bytes("0142000102");
    // Zero means that the function has no length rule, which differs from a result above the given
    // size, the sign that more bytes are needed.
    QCOMPARE(fr::rtuRequestSize(user.data(), user.size()), std::size_t(0));
    QCOMPARE(fr::rtuResponseSize(user.data(), user.size()), std::size_t(0));
    // The exception form exists only in responses.
    const std::vector<std::uint8_t> exception = bytes("0183020000");
    QCOMPARE(fr::rtuRequestSize(exception.data(), exception.size()), std::size_t(0));
    // Address, 2-byte exception PDU and CRC make 5. As a request the same bytes have an unknown
    // function code, 0x83.
    QCOMPARE(fr::rtuResponseSize(exception.data(), exception.size()), std::size_t(5));
    QVERIFY(fr::isUserFunction(fr::FC_EEPROM_READ) && fr::isUserFunction(fr::FC_EEPROM_WRITE));
    // 0xE4 is the exception form of function 100 and does not itself count as a user function.
    QVERIFY(!fr::isUserFunction(23) && !fr::isUserFunction(0xE4));
}

void TestFraming::mbap_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<int>("transactionId");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("unit");
    QTest::addColumn<bool>("valid");
    // Two bytes each for transaction id, protocol id and length, then the unit id. The length
    // counts the unit id and the PDU, so 6 stands for a PDU of 5.
    QTest::newRow("read request") << QByteArray("12340000000601") << 0x1234 << 6 << 1 << true;
    // 254 is the unit id plus 253 bytes, the largest PDU; the next row is one byte over.
    QTest::newRow("largest PDU") << QByteArray("ffff000000fe05") << 0xFFFF << 254 << 5 << true;
    QTest::newRow("PDU too large") << QByteArray("0001000000ff01") << 1 << 255 << 1 << false;
    // A length of 1 covers the unit id alone.
    QTest::newRow("no function code") << QByteArray("00010000000101") << 1 << 1 << 1 << false;
    // Only the protocol id differs from a good header: it must be 0.
    QTest::newRow("not Modbus") << QByteArray("00010001000601") << 1 << 6 << 1 << false;
}

void TestFraming::mbap()
{
    QFETCH(QByteArray, header);
    QFETCH(int, transactionId);
    QFETCH(int, length);
    QFETCH(int, unit);
    QFETCH(bool, valid);
    const std::vector<std::uint8_t> raw = bytes(header);
    const fr::MbapHeader h = fr::parseMbap(raw.data());
    // The fields are read out of invalid headers as well; validity is a separate question, put to
    // isValidMbap.
    QCOMPARE(int(h.transactionId), transactionId);
    QCOMPARE(int(h.length), length);
    QCOMPARE(int(h.unitId), unit);
    QCOMPARE(fr::isValidMbap(h), valid);
    std::vector<std::uint8_t> out(fr::MBAP_SIZE);
    // Writing the parsed header must restore all seven bytes, the wrong protocol id of the last
    // row included.
    fr::writeMbap(h, out.data());
    QCOMPARE(hex(out), header);
}

void TestFraming::builders()
{
    const std::vector<std::uint8_t> pdu = bytes("6401010a");
    QCOMPARE(hex(fr::buildTcpAdu(0x0102, 7, pdu.data(), pdu.size())),
             QByteArray("01020000000507") + "6401010a");
    const std::vector<std::uint8_t> rtu = fr::buildRtuAdu(1, pdu.data(), pdu.size());
    // Ten hex digits are the address and the PDU; the CRC behind them is checked on the next line.
    QCOMPARE(hex(rtu).left(10), QByteArray("016401010a"));
    QVERIFY(fr::checkCrc(rtu.data(), rtu.size()));
    QCOMPARE(hex(fr::buildExceptionPdu(fr::FC_EEPROM_WRITE, 2)), QByteArray("e502"));
}

void TestFraming::lineTime_data()
{
    QTest::addColumn<unsigned>("baud");
    QTest::addColumn<char>("parity");
    QTest::addColumn<unsigned>("stopBits");
    QTest::addColumn<double>("characters");
    // The time is characters × bits per character / baud: 3.5 × 11 / 115200 s is 334201.4 ns,
    // expected as 334201.
    QTest::addColumn<qint64>("nanoseconds");
    // 8E1 and 8N2 carry 11 bits a character, 8N1 10. A function-23 exchange of the main data is
    // a 17-byte request and a 43-byte answer, each followed by 3.5 characters of silence: 67.
    QTest::newRow("115200 8E1 silence") << 115200u << 'E' << 1u << 3.5 << qint64(334201);
    // 17 × 11 / 115200 s is 1623263.9 ns, so the result is rounded to the nearest nanosecond and
    // not cut off.
    QTest::newRow("115200 8E1 request") << 115200u << 'E' << 1u << 17.0 << qint64(1623264);
    QTest::newRow("115200 8E1 answer") << 115200u << 'E' << 1u << 43.0 << qint64(4105903);
    QTest::newRow("115200 8E1 exchange") << 115200u << 'E' << 1u << 67.0 << qint64(6397569);
    QTest::newRow("115200 8O1 silence") << 115200u << 'O' << 1u << 3.5 << qint64(334201);
    QTest::newRow("115200 8N1 silence") << 115200u << 'N' << 1u << 3.5 << qint64(303819);
    // The second stop bit takes the place of the parity bit, so the time equals that of 8E1.
    QTest::newRow("115200 8N2 silence") << 115200u << 'N' << 2u << 3.5 << qint64(334201);
    QTest::newRow("9600 8E1 silence") << 9600u << 'E' << 1u << 3.5 << qint64(4010417);
    QTest::newRow("9600 8E1 exchange") << 9600u << 'E' << 1u << 67.0 << qint64(76770833);
    QTest::newRow("9600 8N1 silence") << 9600u << 'N' << 1u << 3.5 << qint64(3645833);
    QTest::newRow("9600 8N1 character") << 9600u << 'N' << 1u << 1.0 << qint64(1041667);
    QTest::newRow("9600 8N2 silence") << 9600u << 'N' << 2u << 3.5 << qint64(4010417);
    // Without a baud rate the result is 0, so the division must not take place.
    QTest::newRow("no baud rate") << 0u << 'E' << 1u << 3.5 << qint64(0);
}

void TestFraming::lineTime()
{
    QFETCH(unsigned, baud);
    QFETCH(char, parity);
    QFETCH(unsigned, stopBits);
    QFETCH(double, characters);
    QFETCH(qint64, nanoseconds);
    fr::SerialFormat line;
    line.baud = baud;
    line.parity = parity;
    line.dataBits = 8;
    line.stopBits = stopBits;
    QCOMPARE(qint64(fr::lineTime(line, characters).count()), nanoseconds);
}

QTEST_APPLESS_MAIN(TestFraming)
#include "tst_framing.moc"
