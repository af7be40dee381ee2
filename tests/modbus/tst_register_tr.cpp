#include "common/fake_peer.h"
#include "modbus/register_tr.h"

#include <QtTest>

#include <modbus.h>

#include <cerrno>
#include <memory>
#include <vector>

using ByteVector = std::vector<std::uint8_t>;

namespace {

// Closes the socket before freeing the context, since closing still needs it. unique_ptr skips the
// deleter for null, so a context that could not be created is no special case.
struct ContextDeleter
{
    void operator()(modbus_t *ctx) const
    {
        modbus_close(ctx);
        modbus_free(ctx);
    }
};
using Context = std::unique_ptr<modbus_t, ContextDeleter>;

// An answer to the request in hand: [its transaction id] [protocol] [length] [its unit] [PDU],
// with the length off by `lengthDelta` and `trailing` bytes sent behind the PDU.
ByteVector answerTo(const ByteVector &request, int protocol, int lengthDelta, const QByteArray &pdu,
                    const QByteArray &trailing)
{
    // The length field counts the unit byte and the PDU. For 17 04 01 02 03 04 that is 1 + 6 = 7,
    // and a delta of 1 announces 8. Trailing bytes are not counted by themselves, so a row that
    // adds one sets the delta as well.
    const int length = 1 + pdu.size() + lengthDelta;
    // Reads the request up to index 6, so it needs a complete MBAP header.
    ByteVector answer{request[0],
                      request[1],
                      std::uint8_t(protocol >> 8),
                      std::uint8_t(protocol),
                      std::uint8_t(length >> 8),
                      std::uint8_t(length),
                      request[6]};
    answer.insert(answer.end(), pdu.begin(), pdu.end());
    answer.insert(answer.end(), trailing.begin(), trailing.end());
    return answer;
}

} // namespace

// The register calls over TCP check the whole answer, its MBAP header included, and deliver
// nothing from an answer that does not fit the request.
class TestRegisterTr : public QObject
{
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
    void drippedAnswerIsDroppedWhole_data();
    void drippedAnswerIsDroppedWhole();
};

void TestRegisterTr::answers_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("lengthDelta");
    QTest::addColumn<QByteArray>("pdu");
    QTest::addColumn<QByteArray>("trailing");
    QTest::addColumn<int>("error"); // 0: the two registers 0x0102, 0x0304 are delivered
    const QByteArray none;
    const QByteArray twoRegisters = QByteArray::fromHex("040102 0304");
    // Puts the function code before the byte count 4 and the registers: read("17") is 17 04 01 02
    // 03 04. fromHex() skips the space in the text.
    const auto read = [&](const char *code) { return QByteArray::fromHex(code) + twoRegisters; };

    QTest::newRow("23 answered") << 23 << 0 << 0 << read("17") << none << 0;
    QTest::newRow("23 protocol 1") << 23 << 1 << 0 << read("17") << none << int(EMBBADDATA);
    // Sets the high byte of the protocol field alone, which a check of the low byte would miss.
    QTest::newRow("23 protocol 0x0100")
        << 23 << 0x0100 << 0 << read("17") << none << int(EMBBADDATA);
    QTest::newRow("23 length a byte long, a byte behind")
        << 23 << 0 << 1 << read("17") << QByteArray::fromHex("00") << int(EMBBADDATA);
    QTest::newRow("23 length a byte short")
        << 23 << 0 << -1 << read("17") << none << int(EMBBADDATA);
    // Consistent in itself, but it brings one register where two were asked for.
    QTest::newRow("23 one register counted")
        << 23 << 0 << 0 << QByteArray::fromHex("17020102") << none << int(EMBBADDATA);
    QTest::newRow("23 another function") << 23 << 0 << 0 << read("03") << none << int(EMBBADDATA);
    // 0x97 is function 0x17 with the exception bit 0x80 set; exception code 4 becomes EMBXSFAIL.
    QTest::newRow("23 exception") << 23 << 0 << 0 << QByteArray::fromHex("9704") << none
                                  << int(EMBXSFAIL);
    QTest::newRow("3 answered") << 3 << 0 << 0 << read("03") << none << 0;
    QTest::newRow("3 protocol 1") << 3 << 1 << 0 << read("03") << none << int(EMBBADDATA);
    QTest::newRow("4 answered") << 4 << 0 << 0 << read("04") << none << 0;
    QTest::newRow("4 length a byte long, a byte behind")
        << 4 << 0 << 1 << read("04") << QByteArray::fromHex("00") << int(EMBBADDATA);
    // The answer to a write repeats address and count: 0x00d6 is 214, with 2 registers. The rows
    // below change one of them at a time.
    QTest::newRow("16 echoed") << 16 << 0 << 0 << QByteArray::fromHex("1000d60002") << none << 0;
    QTest::newRow("16 another address")
        << 16 << 0 << 0 << QByteArray::fromHex("1000d70002") << none << int(EMBBADDATA);
    QTest::newRow("16 another count")
        << 16 << 0 << 0 << QByteArray::fromHex("1000d60001") << none << int(EMBBADDATA);
    QTest::newRow("16 protocol 1")
        << 16 << 1 << 0 << QByteArray::fromHex("1000d60002") << none << int(EMBBADDATA);
}

void TestRegisterTr::answers()
{
    QFETCH(int, function);
    QFETCH(int, protocol);
    QFETCH(int, lengthDelta);
    QFETCH(QByteArray, pdu);
    QFETCH(QByteArray, trailing);
    QFETCH(int, error);
    // Captures the row's values by reference; they are declared before the peer and so outlive it.
    FakePeer peer([&](const ByteVector &request) {
        return answerTo(request, protocol, lengthDelta, pdu, trailing);
    });
    QVERIFY(peer.listen());
    Context ctx(modbus_new_tcp("127.0.0.1", peer.port()));
    QVERIFY(ctx && modbus_connect(ctx.get()) == 0);
    modbus_set_slave(ctx.get(), 1);
    modbus_set_response_timeout(ctx.get(), 1, 0);

    using namespace modbus::register_tr;
    const std::uint16_t values[2] = {0x0A0B, 0x0C0D};
    // A filler that no answer contains, so a register written by mistake shows.
    std::uint16_t registers[2] = {0xEEEE, 0xEEEE};
    // Cleared so that an error left from setting up cannot pass for the one expected.
    errno = 0;
    int result = -1;
    switch (function) {
    case 23:
        result = writeAndReadRegisters(ctx.get(), 214, 2, values, 197, 2, registers);
        break;
    case 3:
        result = readRegisters(ctx.get(), 197, 2, registers);
        break;
    case 4:
        result = readInputRegisters(ctx.get(), 197, 2, registers);
        break;
    case 16:
        result = writeRegisters(ctx.get(), 214, 2, values);
        break;
    }
    // These calls do not repeat a refused request; one call sends one request.
    QCOMPARE(peer.requests(), 1);
    if (error != 0) {
        QCOMPARE(result, -1);
        QCOMPARE(errno, error);
        QCOMPARE(registers[0], std::uint16_t(0xEEEE)); // nothing of a refused answer delivered
        return;
    }
    // Success returns the number of registers, read or written, and it is 2 in all these rows.
    QCOMPARE(result, 2);
    // Function 16 has no registers to deliver.
    if (function != 16) {
        QCOMPARE(registers[0], std::uint16_t(0x0102));
        QCOMPARE(registers[1], std::uint16_t(0x0304));
    }
}

// An answer that drips in slower than the time-out: the first try times out in the middle of
// it, and its rest, still coming, is dropped before the next try, whose own answer is read whole.
// Read as that answer's header, the rest would fail it as invalid data.
void TestRegisterTr::drippedAnswerIsDroppedWhole_data()
{
    QTest::addColumn<int>("msPerByte");
    QTest::newRow("cut in the body") << 20;   // 10 of 13 bytes within the time-out
    QTest::newRow("cut in the header") << 50; // 4 of them
}

void TestRegisterTr::drippedAnswerIsDroppedWhole()
{
    QFETCH(int, msPerByte);
    const QByteArray pdu = QByteArray::fromHex("03040102 0304");
    FakePeer peer([&](const ByteVector &request) { return answerTo(request, 0, 0, pdu, {}); });
    peer.drip(1, msPerByte);
    QVERIFY(peer.listen());
    Context ctx(modbus_new_tcp("127.0.0.1", peer.port()));
    QVERIFY(ctx && modbus_connect(ctx.get()) == 0);
    modbus_set_slave(ctx.get(), 1);
    // As the program sets it: the whole answer within the response time-out, no byte time-out.
    modbus_set_response_timeout(ctx.get(), 0, 200000);
    modbus_set_byte_timeout(ctx.get(), 0, 0);

    std::uint16_t registers[2] = {0xEEEE, 0xEEEE};
    errno = 0;
    QCOMPARE(modbus::register_tr::readRegisters(ctx.get(), 197, 2, registers), -1);
    QCOMPARE(errno, ETIMEDOUT);
    errno = 0;
    QCOMPARE(modbus::register_tr::readRegisters(ctx.get(), 197, 2, registers), 2);
    QCOMPARE(registers[0], std::uint16_t(0x0102));
    QCOMPARE(registers[1], std::uint16_t(0x0304));
    QCOMPARE(peer.requests(), 2);
}

QTEST_APPLESS_MAIN(TestRegisterTr)
#include "tst_register_tr.moc"
