#include "common/simulator.h"
#include "modbus/framing.h"
#include "wire.h"

#include <QtTest>

#include <modbus.h>

#include <cerrno>
#include <memory>
#include <vector>

// Each test starts its own simulator and so its own pseudo-terminal pair: a pair that a client
// has left set to even parity may refuse that same setting again.
class TestRtu : public QObject
{
    Q_OBJECT
private slots:
    void standardFunctionsThroughLibmodbus();
    void rawFrames_data();
    void rawFrames();
    void broadcastIsAppliedButNotAnswered();
    void frameSplitAcrossWritesIsReassembled();
    void faultsOnTheLine();
    void lineRatePacesAnswers();
    void severalDevicesOnOneLine();
    void lineSetOtherwiseGetsNoise_data();
    void lineSetOtherwiseGetsNoise();
};

void TestRtu::standardFunctionsThroughLibmodbus()
{
    Simulator sim;
    QVERIFY2(sim.startPty({"--static", "--slave", "17"}), qPrintable(sim.errorString()));
    modbus_t *ctx = modbus_new_rtu(qPrintable(sim.serialPort()), 115200, 'E', 8, 1);
    QVERIFY(ctx);
    const auto release = qScopeGuard([ctx] {
        modbus_close(ctx);
        modbus_free(ctx);
    });
    QCOMPARE(modbus_set_slave(ctx, 17), 0);
    QCOMPARE(modbus_connect(ctx), 0);
    modbus_set_response_timeout(ctx, 1, 0);

    std::vector<quint16> regs(19);
    QCOMPARE(modbus_read_registers(ctx, 197, 19, regs.data()), 19);
    QCOMPARE(regs[0], quint16(52));
    QCOMPARE(regs[13], quint16(5000));
    QCOMPARE(modbus_read_input_registers(ctx, 201, 3, regs.data()), 3);
    QCOMPARE(regs[2], quint16(2300));

    const quint16 relays[1] = {0x0003};
    QCOMPARE(modbus_write_registers(ctx, 214, 1, relays), 1);
    const quint16 words[2] = {0x0001, 0xBEEF};
    QCOMPARE(modbus_write_and_read_registers(ctx, 214, 2, words, 197, 19, regs.data()), 19);
    QCOMPARE(regs[17], quint16(0x0001));
    QCOMPARE(regs[18], quint16(0xBEEF));

    QCOMPARE(modbus_read_registers(ctx, 100, 2, regs.data()), -1);
    QCOMPARE(errno, int(EMBXILADD));
    // Another address on the same line: nobody answers.
    modbus_set_slave(ctx, 1);
    modbus_set_response_timeout(ctx, 0, 300000);
    QCOMPARE(modbus_read_registers(ctx, 197, 1, regs.data()), -1);
    QCOMPARE(errno, ETIMEDOUT);
}

void TestRtu::rawFrames_data()
{
    QTest::addColumn<QByteArray>("request"); // PDU
    QTest::addColumn<int>("slave");
    QTest::addColumn<bool>("spoilCrc");
    QTest::addColumn<QByteArray>("answer"); // PDU; empty: no answer at all
    const auto hex = [](const char *text) { return QByteArray::fromHex(text); };
    QTest::newRow("100 read") << hex("6401010a") << 1 << false
                              << hex("6401010a6464646464647b18e803");
    QTest::newRow("101 write") << hex("65010802aabb") << 1 << false << hex("65010802aabb");
    QTest::newRow("100 past the memory") << hex("6403ff02") << 1 << false << hex("e402");
    QTest::newRow("101 N = 0") << hex("65010800") << 1 << false << hex("e503");
    QTest::newRow("known length, not served") << hex("07") << 1 << false << hex("8701");
    // No length rule for 0x42: the pause after the frame ends it.
    QTest::newRow("unknown length") << hex("42000102") << 1 << false << hex("c201");
    QTest::newRow("bad CRC") << hex("6401010a") << 1 << true << QByteArray();
    QTest::newRow("other slave") << hex("6401010a") << 2 << false << QByteArray();
}

void TestRtu::rawFrames()
{
    QFETCH(QByteArray, request);
    QFETCH(int, slave);
    QFETCH(bool, spoilCrc);
    QFETCH(QByteArray, answer);
    Simulator sim;
    QVERIFY2(sim.startPty({"--static"}), qPrintable(sim.errorString()));
    Wire wire;
    QVERIFY(wire.openSerial(sim.serialPort()));
    // Waiting for silence needs only a short bound; an answer gets a long one, so a loaded
    // machine that is slow to schedule the simulator is not taken for a missing answer.
    const int timeoutMs = answer.isEmpty() ? 400 : 5000;
    const QByteArray frame = wire.rtuExchange(request, quint8(slave), timeoutMs, spoilCrc);
    if (answer.isEmpty()) {
        QCOMPARE(frame.toHex(), QByteArray());
    } else {
        QVERIFY(Wire::crcOk(frame));
        QCOMPARE(quint8(frame.at(0)), quint8(slave));
        QCOMPARE(Wire::rtuPdu(frame).toHex(), answer.toHex());
    }
    // The line is in step for the next request.
    const QByteArray next = wire.rtuExchange(QByteArray::fromHex("0300c50001"));
    QVERIFY(Wire::crcOk(next));
    QCOMPARE(Wire::rtuPdu(next).toHex(), QByteArray("03020034"));
}

void TestRtu::broadcastIsAppliedButNotAnswered()
{
    Simulator sim;
    QVERIFY2(sim.startPty({"--static"}), qPrintable(sim.errorString()));
    Wire wire;
    QVERIFY(wire.openSerial(sim.serialPort()));
    QCOMPARE(wire.rtuExchange(QByteArray::fromHex("1000d6000102000b"), 0, 300).toHex(),
             QByteArray());
    QCOMPARE(Wire::rtuPdu(wire.rtuExchange(QByteArray::fromHex("0300d60001"))).toHex(),
             QByteArray("0302000b"));
}

void TestRtu::frameSplitAcrossWritesIsReassembled()
{
    Simulator sim;
    QVERIFY2(sim.startPty({"--static"}), qPrintable(sim.errorString()));
    Wire wire;
    QVERIFY(wire.openSerial(sim.serialPort()));
    auto adu = modbus::framing::buildRtuAdu(
        1, reinterpret_cast<const std::uint8_t *>("\x64\x01\x01\x0a"), 4);
    const QByteArray bytes(reinterpret_cast<const char *>(adu.data()), int(adu.size()));
    // As a USB adapter delivers it: in pieces, a little apart.
    QVERIFY(wire.send(bytes.left(3)));
    QCOMPARE(wire.receive(1, 20), QByteArray());
    QVERIFY(wire.send(bytes.mid(3)));
    QCOMPARE(Wire::rtuPdu(wire.receiveRtuFrame()).toHex(),
             QByteArray("6401010a6464646464647b18e803"));

    // A truncated frame is forgotten after the pause; the client's retry is answered.
    QVERIFY(wire.send(bytes.left(4)));
    QCOMPARE(wire.receive(1, 300), QByteArray());
    QVERIFY(wire.send(bytes));
    QCOMPARE(Wire::rtuPdu(wire.receiveRtuFrame()).toHex(),
             QByteArray("6401010a6464646464647b18e803"));
}

void TestRtu::faultsOnTheLine()
{
    Simulator sim;
    QVERIFY2(sim.startPty({"--static", "--corrupt-crc-every", "2", "--wrong-slave-every", "3"}),
             qPrintable(sim.errorString()));
    Wire wire;
    QVERIFY(wire.openSerial(sim.serialPort()));
    QStringList seen;
    for (int i = 0; i < 4; ++i) {
        const QByteArray frame = wire.rtuExchange(QByteArray::fromHex("0300c50001"));
        QCOMPARE(Wire::rtuPdu(frame).toHex(), QByteArray("03020034"));
        seen << QString("%1%2").arg(int(quint8(frame.at(0)))).arg(Wire::crcOk(frame) ? "" : "!");
    }
    // slave address, "!" for a spoiled CRC
    QCOMPARE(seen, (QStringList{"1", "1!", "2", "1!"}));
}

// However fast the master asks, the answers come no faster than a real line carries them.
void TestRtu::lineRatePacesAnswers()
{
    Simulator sim;
    QVERIFY2(sim.startPty({"--static", "--line-rate", "--baud", "9600"}),
             qPrintable(sim.errorString()));
    modbus_t *ctx = modbus_new_rtu(qPrintable(sim.serialPort()), 9600, 'E', 8, 1);
    QVERIFY(ctx);
    const auto release = qScopeGuard([ctx] {
        modbus_close(ctx);
        modbus_free(ctx);
    });
    QCOMPARE(modbus_set_slave(ctx, 1), 0);
    QCOMPARE(modbus_connect(ctx), 0);
    modbus_set_response_timeout(ctx, 2, 0);

    // The request (17 bytes), the silence after it and the answer (43 bytes), at 11 bits each.
    modbus::framing::SerialFormat line;
    line.baud = 9600;
    line.parity = 'E';
    const qint64 leastNs = modbus::framing::lineTime(line, 17 + 3.5 + 43).count();
    const quint16 words[2] = {0, 1};
    std::vector<quint16> regs(19);
    QElapsedTimer clock;
    clock.start();
    int answered = 0;
    while (clock.elapsed() < 500) {
        QCOMPARE(modbus_write_and_read_registers(ctx, 214, 2, words, 197, 19, regs.data()), 19);
        ++answered;
    }
    const qint64 elapsedNs = clock.nsecsElapsed();
    QVERIFY2(qint64(answered) * leastNs <= elapsedNs,
             qPrintable(QStringLiteral("%1 answers in %2 ms").arg(answered).arg(elapsedNs / 1e6)));
    QCOMPARE(regs[0], quint16(52));
}

void TestRtu::severalDevicesOnOneLine()
{
    Simulator sim;
    QVERIFY2(sim.startPty({"--static", "--slaves", "3,200", "--other-device", "7"}),
             qPrintable(sim.errorString()));
    Wire wire;
    QVERIFY(wire.openSerial(sim.serialPort()));
    const QByteArray product = QByteArray::fromHex("0300c50001");
    QCOMPARE(Wire::rtuPdu(wire.rtuExchange(product, 200)).toHex(), QByteArray("03020034"));
    QCOMPARE(Wire::rtuPdu(wire.rtuExchange(product, 7)).toHex(), QByteArray("030200c5"));
    QCOMPARE(Wire::rtuPdu(wire.rtuExchange(QByteArray::fromHex("6401010a"), 7)).toHex(),
             QByteArray("e401"));
    QCOMPARE(wire.rtuExchange(product, 1, 300).toHex(), QByteArray());
    QCOMPARE(Wire::rtuPdu(wire.rtuExchange(product, 3)).toHex(), QByteArray("03020034"));
}

// The simulator is at 9600 baud, odd parity, one stop bit; the master sets the pseudo-terminal
// as the row says. A pseudo-terminal keeps no parity bit, so even parity looks like none.
void TestRtu::lineSetOtherwiseGetsNoise_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("flags"); // PARODD, CSTOPB
    QTest::addColumn<int>("slave");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<bool>("noise");
    QTest::newRow("the simulator's own") << int(B9600) << int(PARODD) << 1 << true << false;
    QTest::newRow("another speed") << int(B115200) << int(PARODD) << 1 << false << true;
    QTest::newRow("another parity") << int(B9600) << 0 << 1 << false << true;
    QTest::newRow("two stop bits") << int(B9600) << int(PARODD | CSTOPB) << 1 << false << true;
    QTest::newRow("nobody at the address") << int(B115200) << 0 << 2 << false << false;
}

void TestRtu::lineSetOtherwiseGetsNoise()
{
    QFETCH(int, speed);
    QFETCH(int, flags);
    QFETCH(int, slave);
    QFETCH(bool, answered);
    QFETCH(bool, noise);
    Simulator sim;
    QVERIFY2(sim.startPty({"--static", "--baud", "9600", "--parity", "O"}),
             qPrintable(sim.errorString()));
    Wire wire;
    QVERIFY(wire.openSerial(sim.serialPort(), speed_t(speed), tcflag_t(flags)));
    const QByteArray got = wire.rtuExchange(QByteArray::fromHex("0300c50001"), quint8(slave),
                                            noise || answered ? 5000 : 300);
    QCOMPARE(Wire::crcOk(got) && Wire::rtuPdu(got) == QByteArray::fromHex("03020034"), answered);
    QCOMPARE(!got.isEmpty() && !Wire::crcOk(got), noise);
}

QTEST_APPLESS_MAIN(TestRtu)
#include "tst_rtu.moc"
