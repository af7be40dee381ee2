/*
 * Exercises a simulated Modbus TCP device from the client side, over real sockets on the loopback
 * address. Each test starts a simulator of its own with the command-line options under test,
 * connects to the port it reports, and compares the answers with fixed values, so no state passes
 * from one test to the next. Ordinary register access goes through libmodbus; user function codes,
 * malformed frames and checks on unit ids or timing go through Wire, which takes bare PDUs and
 * adds the TCP header itself. Functions ending in _data fill the tables from which the test of the
 * same name draws its rows. The simulator is declared before its clients, so they are closed
 * before it is destroyed.
 */
#include "common/simulator.h"
#include "wire.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <modbus.h>

#include <cerrno>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// The main-data block of a --static simulator, registers 197..215.
const std::vector<quint16> STATIC_BLOCK = {
    52, 0x0102, 0x0107, 0x0060, 2300, 2300, 2300, 100, 100, 100, 65, 69, 24, 5000, 0, 0, 0, 0, 0};

// Lets unique_ptr own a libmodbus context. The socket is closed before the context is freed,
// because modbus_free releases the memory but does not close the connection.
struct ContextDeleter
{
    void operator()(modbus_t *ctx) const
    {
        modbus_close(ctx);
        modbus_free(ctx);
    }
};
using Context = std::unique_ptr<modbus_t, ContextDeleter>;

// Returns a connected context, or a null one when creation, unit selection or connection fails;
// callers must check it before use. On a failed step the deleter still frees the half-prepared
// context.
Context connectTo(quint16 port, int slave = 1)
{
    Context ctx(modbus_new_tcp("127.0.0.1", port));
    if (!ctx || modbus_set_slave(ctx.get(), slave) != 0 || modbus_connect(ctx.get()) != 0)
        return nullptr;
    // One second and zero microseconds for each answer, so that an unanswered request makes the
    // call return -1 instead of holding up the test.
    modbus_set_response_timeout(ctx.get(), 1, 0);
    return ctx;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data is not
// a test of its own: it is called before its namesake, which then runs once per row. The class has
// no fields; everything a test needs lives in its local variables.
class TestTcp : public QObject
{
    Q_OBJECT
private slots:
    void readsTheMainDataBlock_data();
    void readsTheMainDataBlock();
    void writesRelayWordAndTransactionCode();
    void pinnedRegistersStayPinned();
    void relayWordStartsGivenAndFollowsWrites();
    void liveValuesArePlausible();
    void readingsFollowSourceAndCalibration_data();
    void readingsFollowSourceAndCalibration();
    void rawExchanges_data();
    void rawExchanges();
    void badFramesDoNotDisturbTheNextExchange_data();
    void badFramesDoNotDisturbTheNextExchange();
    void servesSeveralClientsAtOnce();
    void idleConnectionsGiveWay();
    void unknownUnitIdIsIgnored();
    void severalUnitsOnOnePort_data();
    void severalUnitsOnOnePort();
    void eachUnitKeepsItsOwnRelays();
    void unansweredRequests_data();
    void unansweredRequests();
    void lateAndDelayedAnswers_data();
    void lateAndDelayedAnswers();
    void alteredAnswers();
    void answersFromOtherUnits();
    void otherEchoedData();
    void forgottenWrites();
    void forcedException();
    void closesAfterRequests();
    void memoryFileSurvivesARestart();
    void verboseLogsEachRequest();
};

void TestTcp::readsTheMainDataBlock_data()
{
    QTest::addColumn<int>("function");
    QTest::newRow("holding registers (3)") << 3;
    QTest::newRow("input registers (4)") << 4;
    QTest::newRow("write and read (23)") << 23;
}

// Reads the same 19 registers by three function codes and expects identical content. The libmodbus
// calls return the number of registers read, or -1 with errno set.
void TestTcp::readsTheMainDataBlock()
{
    QFETCH(int, function);
    Simulator sim;
    QVERIFY2(sim.startTcp({"--static"}), qPrintable(sim.errorString()));
    Context ctx = connectTo(sim.port());
    QVERIFY(ctx);
    // Filled with a marker that does not occur in the expected block, so a register the call left
    // untouched shows up in the comparison.
    std::vector<quint16> regs(19, 0xDEAD);
    int n = -1;
    if (function == 3)
        n = modbus_read_registers(ctx.get(), 197, 19, regs.data());
    else if (function == 4)
        n = modbus_read_input_registers(ctx.get(), 197, 19, regs.data());
    else {
        // Function 23 cannot read without writing. Zeros are what registers 214 and 215 hold
        // already, so the block still equals the static one afterwards.
        const quint16 nothingYet[2] = {0, 0};
        n = modbus_write_and_read_registers(ctx.get(), 214, 2, nothingYet, 197, 19, regs.data());
    }
    QCOMPARE(n, 19);
    QCOMPARE(regs, STATIC_BLOCK);

    // A part of the block, ending on its last register.
    quint16 tail[3] = {};
    QCOMPARE(modbus_read_registers(ctx.get(), 213, 3, tail), 3);
    QCOMPARE(tail[0], quint16(0));
}

void TestTcp::writesRelayWordAndTransactionCode()
{
    Simulator sim;
    QVERIFY2(sim.startTcp({"--static"}), qPrintable(sim.errorString()));
    Context ctx = connectTo(sim.port());
    QVERIFY(ctx);

    // Function 23 applies its write before its read: the block already holds the new words.
    const quint16 words[2] = {0x0002, 0x1234};
    std::vector<quint16> regs(19);
    QCOMPARE(modbus_write_and_read_registers(ctx.get(), 214, 2, words, 197, 19, regs.data()), 19);
    // The index is the register number minus 197: 214 lands at 17 and 215 at 18.
    QCOMPARE(regs[17], quint16(0x0002));
    QCOMPARE(regs[18], quint16(0x1234));

    // Function 16, then a plain read, shows the words last written.
    const quint16 others[2] = {0x0003, 0xFFFF};
    QCOMPARE(modbus_write_registers(ctx.get(), 214, 2, others), 2);
    quint16 back[2] = {};
    QCOMPARE(modbus_read_registers(ctx.get(), 214, 2, back), 2);
    QCOMPARE(back[0], quint16(0x0003));
    QCOMPARE(back[1], quint16(0xFFFF));

    // The measurements are the device's own: not writable.
    const quint16 voltage = 1;
    // The refusal comes back as exception 02, illegal data address, which libmodbus turns into -1
    // and EMBXILADD. The read that follows shows that the voltage kept its value of 2300.
    QCOMPARE(modbus_write_registers(ctx.get(), 201, 1, &voltage), -1);
    QCOMPARE(errno, int(EMBXILADD));
    QCOMPARE(modbus_read_registers(ctx.get(), 201, 1, back), 1);
    QCOMPARE(back[0], quint16(2300));
}

void TestTcp::pinnedRegistersStayPinned()
{
    Simulator sim;
    // Live values, but three registers held, one of them writable.
    QVERIFY2(sim.startTcp({"--set", "201=2305", "--set", "207=-100", "--set", "214=0x0001"}),
             qPrintable(sim.errorString()));
    Context ctx = connectTo(sim.port());
    QVERIFY(ctx);
    // Register 214 is pinned and 215 is not, so one write covers both cases: it must succeed as a
    // whole, yet only the 7 for register 215 may show.
    const quint16 words[2] = {0x0002, 7};
    std::vector<quint16> regs(19);
    // Repeated because the other values move over time: a pin that held for the first read only
    // would be caught in a later round.
    for (int round = 0; round < 3; ++round) {
        QCOMPARE(modbus_write_and_read_registers(ctx.get(), 214, 2, words, 197, 19, regs.data()),
                 19);
        QCOMPARE(regs[201 - 197], quint16(2305));
        // -100 given on the command line appears as its 16-bit two's complement: 65536 - 100 =
        // 65436 = 0xFF9C.
        QCOMPARE(regs[207 - 197], quint16(0xFF9C));
        QCOMPARE(regs[214 - 197], quint16(0x0001));
        QCOMPARE(regs[215 - 197], quint16(7));
    }
}

void TestTcp::relayWordStartsGivenAndFollowsWrites()
{
    Simulator sim;
    QVERIFY2(sim.startTcp({"--static", "--relays", "0x0003"}), qPrintable(sim.errorString()));
    Context ctx = connectTo(sim.port());
    QVERIFY(ctx);
    quint16 relays = 0;
    QCOMPARE(modbus_read_registers(ctx.get(), 214, 1, &relays), 1);
    QCOMPARE(relays, quint16(0x0003));

    // Unlike a pinned register, the word takes what is written, as the device's relays do.
    const quint16 words[2] = {0x0001, 9};
    std::vector<quint16> regs(19);
    QCOMPARE(modbus_write_and_read_registers(ctx.get(), 214, 2, words, 197, 19, regs.data()), 19);
    QCOMPARE(regs[214 - 197], quint16(0x0001));
    QCOMPARE(modbus_read_registers(ctx.get(), 214, 1, &relays), 1);
    QCOMPARE(relays, quint16(0x0001));
}

// Live values cannot be compared with constants, so this checks ranges and the relations between
// registers of one read. It also requires at least three different voltages on the first phase,
// which proves that the values move.
void TestTcp::liveValuesArePlausible()
{
    Simulator sim;
    QVERIFY2(sim.startTcp({"--seed", "7"}), qPrintable(sim.errorString()));
    Context ctx = connectTo(sim.port());
    QVERIFY(ctx);
    QSet<quint16> voltagesSeen;
    QElapsedTimer timer;
    timer.start();
    // Bounded: the values move every fraction of a second.
    while (timer.elapsed() < 3000 && voltagesSeen.size() < 3) {
        std::vector<quint16> regs(19);
        QCOMPARE(modbus_read_registers(ctx.get(), 197, 19, regs.data()), 19);
        for (int phase = 0; phase < 3; ++phase) {
            QVERIFY2(regs[4 + phase] >= 2200 && regs[4 + phase] <= 2400,
                     qPrintable(QString::number(regs[4 + phase])));
            QVERIFY(regs[7 + phase] <= 600);
        }
        // Voltages and currents are both in tenths, so their product is in hundredths of a
        // volt-ampere, and dividing by 1e5 gives kVA. With the static block: 3 * 2300 * 100 / 1e5
        // = 6.9, which matches its register 208 of 69 tenths.
        const double voltAmps = (regs[4] * regs[7] + regs[5] * regs[8] + regs[6] * regs[9]) / 1e5;
        // Register 207 is the signed one here, so it must go through qint16 first; otherwise a
        // value such as 0xFF9C would count as 6543.6 instead of -10.0.
        const double active = qint16(regs[10]) / 10.0;
        const double full = regs[11] / 10.0;
        const double reactive = regs[12] / 10.0;
        QVERIFY(qAbs(full - voltAmps) <= 0.2);
        // Apparent power is the root of the squared active and reactive parts. Each register is
        // rounded to a tenth, hence the tolerance: the static block's 6.5 and 2.4 give 6.93
        // against a stored 6.9.
        QVERIFY(qAbs(std::sqrt(active * active + reactive * reactive) - full) <= 0.2);
        QVERIFY(regs[13] >= 4950 && regs[13] <= 5050);
        // Only the low seven bits of register 200 may be set; the 0x0060 of the static block fits
        // this.
        QCOMPARE(regs[3] & ~0x7F, 0);
        voltagesSeen.insert(regs[4]);
        QTest::qWait(50);
    }
    QVERIFY(voltagesSeen.size() >= 3);
}

void TestTcp::readingsFollowSourceAndCalibration_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("calibration"); // written to 257..262 first; empty: none
    QTest::addColumn<QVector<int>>("readings");  // registers 201..206: Ua..Uc, Ia..Ic
    // With noise at 0 the readings are exact: 230 V and 100 A appear as 2300 and 1000, in tenths.
    const QStringList source{"--source", "230,100", "--noise", "0"};
    const QByteArray sixPercent = QByteArray::fromHex("5f6a64646a5f"); // 95 106 100 100 106 95
    QTest::newRow("steady source")
        << source << QByteArray() << QVector<int>{2300, 2300, 2300, 1000, 1000, 1000};
    // A bare phase letter changes both its voltage and its current, while a prefixed one changes a
    // single channel. A:+2 gives 2346 and 1020, ib:-1.5 gives 985, and Uc:-0.4 gives 2290.8, shown
    // as 2291.
    QTest::newRow("each channel's own error")
        << source + QStringList{"--gain-error", "A:+2,ib:-1.5,Uc:-0.4"} << QByteArray()
        << QVector<int>{2346, 2300, 2291, 1020, 985, 1000};
    // The gain error and the calibration percentage multiply. Ua is 2300 * 1.02 * 0.95 = 2228.7,
    // shown as 2229; Ia is 1000 * 1.02 * 1.00 = 1020. Phases B and C have only their percentages,
    // as in 2300 * 1.06 = 2438.
    QTest::newRow("calibration scales the readings")
        << source + QStringList{"--gain-error", "A:+2"} << sixPercent
        << QVector<int>{2229, 2438, 2300, 1020, 1060, 950};
    QTest::newRow("frozen values follow the calibration too")
        << source + QStringList{"--static"} << sixPercent
        << QVector<int>{2185, 2438, 2300, 1000, 1060, 950};
    QTest::newRow("calibration ignored")
        << source + QStringList{"--gain-error", "A:+2", "--unresponsive-calibration"} << sixPercent
        << QVector<int>{2346, 2300, 2300, 1020, 1000, 1000};
}

void TestTcp::readingsFollowSourceAndCalibration()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, calibration);
    QFETCH(QVector<int>, readings);
    Simulator sim;
    QVERIFY2(sim.startTcp(arguments), qPrintable(sim.errorString()));
    if (!calibration.isEmpty()) {
        // [101, address 257, 6 bytes, the six phase calibrations]
        Wire wire;
        QVERIFY(wire.connectTcp(sim.port()));
        const QByteArray write = QByteArray::fromHex("65010106") + calibration;
        // A successful write with function 101 is answered by an echo of the whole request, so one
        // array serves as both request and expected answer.
        QCOMPARE(wire.tcpExchange(write).toHex(), write.toHex());
    }
    Context ctx = connectTo(sim.port());
    QVERIFY(ctx);
    // Returns an empty vector when the read fails. That never equals six readings, so the retrying
    // comparison below simply tries again instead of ending the test.
    const auto shown = [&ctx] {
        std::vector<quint16> regs(6);
        return modbus_read_registers(ctx.get(), 201, 6, regs.data()) == 6
                   ? QVector<int>(regs.begin(), regs.end())
                   : QVector<int>();
    };
    // A new calibration shows from the model's next step on, as a device's next measurement.
    QTRY_COMPARE_WITH_TIMEOUT(shown(), readings, 5000);
    if (arguments.contains("--unresponsive-calibration")) {
        // Here the expected readings are the ones shown before the write too, so the first
        // comparison can succeed before the calibration had a chance to act. Only a second look
        // after some steps proves that it is ignored.
        QTest::qWait(3 * 200); // a few of the model's steps: the readings stay where they were
        QCOMPARE(shown(), readings);
    }
}

// Each row is a request PDU and its answer PDU, without unit id or header. A refusal is the
// function code with its top bit set, then the exception code: 0x03 becomes 0x83 and 0x65 becomes
// 0xe5. Here 01 stands for an unknown function, 02 for an address out of range and 03 for a
// malformed count or length.
void TestTcp::rawExchanges_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");
    const auto hex = [](const char *text) { return QByteArray::fromHex(text); };
    // Calibration memory: factory values at 257..266, bytes beyond answer 0xFF until written.
    QTest::newRow("100 read calibration") << hex("6401010a") << hex("6401010a6464646464647b18e803");
    // 0x03ff is 1023, the last address that answers: asking for two bytes from here is refused
    // further down.
    QTest::newRow("100 read last byte") << hex("6403ff01") << hex("6403ff01ff");
    QTest::newRow("101 write echoes") << hex("65010802aabb") << hex("65010802aabb");
    QTest::newRow("101 one byte") << hex("6501080119") << hex("6501080119");
    QTest::newRow("unknown function 1") << hex("0100000001") << hex("8101");
    QTest::newRow("unknown function 102") << hex("66010101") << hex("e601");
    // 0x00c4 is 196, one below the block. The next row starts at 215, the last register, and asks
    // for two. Even a partial overlap is refused as a whole.
    QTest::newRow("read below block") << hex("0300c40002") << hex("8302");
    QTest::newRow("read past block") << hex("0300d70002") << hex("8302");
    QTest::newRow("read count 0") << hex("0300c50000") << hex("8303");
    // 126 registers is one more than the standard allows in a read. The range would run past the
    // block as well, but the expected code is 03, so the count must be judged before the address.
    QTest::newRow("read count 126") << hex("0300c5007e") << hex("8303");
    QTest::newRow("read with a byte too many") << hex("0300c5000100") << hex("8303");
    QTest::newRow("read truncated") << hex("0300c5") << hex("8303");
    // Two registers need four data bytes, but the byte count says two. The next row has the right
    // byte count of four and only three bytes behind it.
    QTest::newRow("16 byte count disagrees") << hex("1000d60002020001") << hex("9003");
    QTest::newRow("16 frame shorter than count") << hex("1000d6000204000100") << hex("9003");
    QTest::newRow("16 outside writable") << hex("1000c5000102abcd") << hex("9002");
    // The read half of this request is valid on its own; register 197 as the write target is
    // enough to refuse the whole exchange.
    QTest::newRow("23 write outside") << hex("1700c5001300c50001020000") << hex("9702");
    QTest::newRow("23 read count 0") << hex("1700c5000000d60001020000") << hex("9703");
    QTest::newRow("100 count 0") << hex("64010100") << hex("e403");
    QTest::newRow("100 past the memory") << hex("6403ff02") << hex("e402");
    QTest::newRow("100 address 0xFFFF") << hex("64ffff01") << hex("e402");
    // 0xfa is 250 bytes. With the function code, address and count, the answer would take 254
    // bytes, one more than the 253 a Modbus PDU may have, so the count is at fault and not the
    // address.
    QTest::newRow("100 count too large") << hex("640000fa") << hex("e403");
    QTest::newRow("100 with a byte too many") << hex("6401010a00") << hex("e403");
    QTest::newRow("101 fewer bytes than N") << hex("65010803aabb") << hex("e503");
    QTest::newRow("101 more bytes than N") << hex("65010801aabb") << hex("e503");
    QTest::newRow("101 N = 0") << hex("65010800") << hex("e503");
    QTest::newRow("101 past the memory") << hex("6503ff02aabb") << hex("e502");
}

// Sends one row's request on a fresh connection and compares the answer byte for byte. Two more
// requests then go over the same connection, one to be refused and one to be served, so leftovers
// of a malformed frame would show there.
void TestTcp::rawExchanges()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    Simulator sim;
    QVERIFY2(sim.startTcp({"--static"}), qPrintable(sim.errorString()));
    Wire wire;
    QVERIFY(wire.connectTcp(sim.port()));
    QCOMPARE(wire.tcpExchange(request).toHex(), answer.toHex());
    // Whatever came before, the connection still serves the main exchange.
    QCOMPARE(wire.tcpExchange(QByteArray::fromHex("0300d80001")).toHex(), QByteArray("8302"));
    // Register 197 holds 52, so the answer is function 03, two data bytes, 0x0034. Many tests
    // below use this exchange as their sign of a working device.
    QCOMPARE(wire.tcpExchange(QByteArray::fromHex("0300c50001")).toHex(), QByteArray("03020034"));
}

// Rows are raw TCP bytes, header included: transaction id, protocol id and length, two bytes each,
// then the unit id. The length counts the unit id and the PDU, so a well-formed request has at
// least 2 there, and the protocol id of Modbus is 0.
void TestTcp::badFramesDoNotDisturbTheNextExchange_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const auto hex = [](const char *text) { return QByteArray::fromHex(text); };
    QTest::newRow("protocol id 1") << hex("000100010006010300c50001");
    QTest::newRow("length 0") << hex("000100000000");
    QTest::newRow("length 1, no PDU") << hex("00010000000101");
    // 0x012c announces 300 bytes, beyond the 254 that a unit id and the longest PDU can take. The
    // filler makes sure that at least as many bytes really arrive, so the frame is oversized and
    // not merely incomplete.
    QTest::newRow("oversized length") << hex("00010000012c0103") + QByteArray(300, '\x55');
    // The length promises six bytes after it and only three follow. The next request must not be
    // taken for the missing rest.
    QTest::newRow("truncated frame") << hex("000100000006010300");
    QTest::newRow("garbage") << QByteArray(1000, '\xff');
    QTest::newRow("header only") << hex("00010000");
}

void TestTcp::badFramesDoNotDisturbTheNextExchange()
{
    QFETCH(QByteArray, bytes);
    Simulator sim;
    QVERIFY2(sim.startTcp({"--static"}), qPrintable(sim.errorString()));
    Wire wire;
    QVERIFY(wire.connectTcp(sim.port()));
    QVERIFY(wire.send(bytes));
    // No answer within a client's time-out, as from a device that could not make sense of it.
    QCOMPARE(wire.receive(1, 300).toHex(), QByteArray());
    // An empty result from receive() can mean a time-out or a closed connection. This check tells
    // them apart: the simulator must stay silent and keep the connection open.
    QVERIFY(!wire.peerClosed());
    // Sent over the same connection, so it is answered only if the simulator has dropped the bad
    // bytes and found the start of a new frame.
    QCOMPARE(wire.tcpExchange(QByteArray::fromHex("6401010a")).toHex(),
             QByteArray("6401010a6464646464647b18e803"));
    QVERIFY(sim.isRunning());
}

void TestTcp::servesSeveralClientsAtOnce()
{
    Simulator sim;
    QVERIFY2(sim.startTcp({"--static"}), qPrintable(sim.errorString()));
    Context first = connectTo(sim.port());
    Context second = connectTo(sim.port());
    QVERIFY(first && second);
    Wire idle; // a client that connects and says nothing must not hold the others up
    QVERIFY(idle.connectTcp(sim.port()));
    // The code changes in every round, so the second client cannot pass with a value left from the
    // round before.
    for (quint16 code = 1; code <= 5; ++code) {
        const quint16 words[2] = {0, code};
        std::vector<quint16> regs(19);
        QCOMPARE(modbus_write_and_read_registers(first.get(), 214, 2, words, 197, 19, regs.data()),
                 19);
        QCOMPARE(regs[18], code);
        quint16 seen = 0;
        QCOMPARE(modbus_read_registers(second.get(), 215, 1, &seen), 1);
        QCOMPARE(seen, code); // one device behind both connections
    }
}

// Masters that went away without closing (40 of them, more than the simulator keeps) must not
// lock a new one out: once one has been idle for 10 s, it gives way, and the log says so.
void TestTcp::idleConnectionsGiveWay()
{
    Simulator sim;
    QVERIFY2(sim.startTcp({"--static"}), qPrintable(sim.errorString()));
    // Wire closes its socket when destroyed, so the vector has to keep all 40 alive for the whole
    // test. They are held by pointer because a Wire can be neither copied nor moved.
    std::vector<std::unique_ptr<Wire>> idle;
    for (int i = 0; i < 40; ++i) {
        idle.push_back(std::make_unique<Wire>());
        QVERIFY(idle.back()->connectTcp(sim.port()));
    }
    const QByteArray read = QByteArray::fromHex("0300c50001");
    QByteArray answer;
    QElapsedTimer waited;
    waited.start();
    // Each try on a connection of its own: a refused one is closed at once.
    while (answer.isEmpty() && waited.elapsed() < 60000) {
        Wire master;
        QVERIFY(master.connectTcp(sim.port()));
        answer = master.tcpExchange(read, 1000);
        if (answer.isEmpty())
            QTest::qWait(250);
    }
    QCOMPARE(answer.toHex(), QByteArray("03020034"));
    QVERIFY2(sim.stderrText().contains(QLatin1String("to make room for a new connection")),
             qPrintable(sim.stderrText()));
}

// A simulator set to unit 5 leaves a request for unit 1 unanswered, without an exception, and then
// serves unit 5 on the same connection. It also accepts 0xFF, and the answer carries the unit id
// that was asked, not the simulator's own.
void TestTcp::unknownUnitIdIsIgnored()
{
    Simulator sim;
    QVERIFY2(sim.startTcp({"--static", "--slave", "5"}), qPrintable(sim.errorString()));
    Wire wire;
    QVERIFY(wire.connectTcp(sim.port()));
    const QByteArray read = QByteArray::fromHex("0300c50001");
    QCOMPARE(wire.tcpExchange(read, 300, 1).toHex(), QByteArray());
    quint8 unit = 0;
    QCOMPARE(wire.tcpExchange(read, 1000, 5, &unit).toHex(), QByteArray("03020034"));
    QCOMPARE(unit, quint8(5));
    QCOMPARE(wire.tcpExchange(read, 1000, 0xFF, &unit).toHex(), QByteArray("03020034"));
    QCOMPARE(unit, quint8(0xFF));
}

void TestTcp::severalUnitsOnOnePort_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QByteArray>("request"); // PDU
    QTest::addColumn<QByteArray>("answer");  // PDU; empty: no answer at all
    const QStringList three{"--slaves", "1,17,200"};
    const QByteArray product = QByteArray::fromHex("0300c50001");
    const QByteArray memory = QByteArray::fromHex("6401010a");
    QTest::newRow("a listed unit") << three << 17 << product << QByteArray("03020034");
    QTest::newRow("its memory") << three << 200 << memory
                                << QByteArray("6401010a6464646464647b18e803");
    QTest::newRow("an unlisted unit") << three << 5 << product << QByteArray();
    QTest::newRow("255 is the first device") << three << 255 << product << QByteArray("03020034");
    QTest::newRow("a range of units")
        << QStringList{"--slaves", "3-6"} << 6 << product << QByteArray("03020034");
    const QStringList gateway = three + QStringList{"--gateway"};
    // With --gateway an unlisted unit gets exception 0x0b, the standard code for a gateway whose
    // target device did not respond, where it would otherwise get silence. Unit 255 then loses its
    // special meaning and counts as unlisted.
    QTest::newRow("gateway: unlisted unit") << gateway << 5 << product << QByteArray("830b");
    QTest::newRow("gateway: 255 is just a unit") << gateway << 255 << product << QByteArray("830b");
    QTest::newRow("gateway: listed unit") << gateway << 200 << product << QByteArray("03020034");
    const QStringList other{"--other-device", "9"};
    // In this device each register read here holds its own number: 0x00c5, 0x00c6 and 0x00c7 are
    // 197, 198 and 199. It does not know function 100, hence the e401 in the next row.
    QTest::newRow("other kind: its registers")
        << other << 9 << QByteArray::fromHex("0300c50003") << QByteArray("030600c500c600c7");
    QTest::newRow("other kind: no memory") << other << 9 << memory << QByteArray("e401");
    QTest::newRow("other kind beside the device")
        << other << 1 << product << QByteArray("03020034");
}

void TestTcp::severalUnitsOnOnePort()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, unit);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    Simulator sim;
    QVERIFY2(sim.startTcp(QStringList{"--static"} + arguments), qPrintable(sim.errorString()));
    Wire wire;
    QVERIFY(wire.connectTcp(sim.port()));
    quint8 answeredBy = 0;
    // Where silence is expected, the wait is cut to 300 ms, since it is always spent in full.
    // Where an answer is due, the long limit costs nothing unless something is wrong.
    QCOMPARE(
        wire.tcpExchange(request, answer.isEmpty() ? 300 : 5000, quint8(unit), &answeredBy).toHex(),
        answer);
    if (!answer.isEmpty())
        QCOMPARE(int(answeredBy), unit);
}

void TestTcp::eachUnitKeepsItsOwnRelays()
{
    Simulator sim;
    QVERIFY2(sim.startTcp({"--static", "--slaves", "1,17"}), qPrintable(sim.errorString()));
    Context at17 = connectTo(sim.port(), 17);
    Context at1 = connectTo(sim.port(), 1);
    QVERIFY(at17 && at1);
    const quint16 relays = 0x0003;
    QCOMPARE(modbus_write_registers(at17.get(), 214, 1, &relays), 1);
    // Starts at a value that neither read should return, so a read that stored nothing would not
    // pass as a result.
    quint16 seen = 0xFFFF;
    QCOMPARE(modbus_read_registers(at17.get(), 214, 1, &seen), 1);
    QCOMPARE(seen, relays);
    QCOMPARE(modbus_read_registers(at1.get(), 214, 1, &seen), 1);
    QCOMPARE(seen, quint16(0));
}

void TestTcp::unansweredRequests_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("answered"); // per request: y answered, n not
    // The simulator's count runs on after a dropped answer, so the third and the sixth request are
    // the silent ones.
    QTest::newRow("drop every 3rd") << QStringList{"--drop-every", "3"} << "yynyyn";
    QTest::newRow("silent after 2") << QStringList{"--silent-after", "2"} << "yynnnn";
    QTest::newRow("silent after 0") << QStringList{"--silent-after", "0"} << "nnn";
}

void TestTcp::unansweredRequests()
{
    QFETCH(QStringList, options);
    QFETCH(QString, answered);
    Simulator sim;
    QVERIFY2(sim.startTcp(options << "--static"), qPrintable(sim.errorString()));
    Wire wire;
    QVERIFY(wire.connectTcp(sim.port()));
    QString seen;
    for (int i = 0; i < answered.size(); ++i) {
        // Each exchange has a new transaction id. An answer that was merely late would be read by
        // the next exchange and reported as a mismatch, which the comparison below rejects.
        const QByteArray pdu = wire.tcpExchange(QByteArray::fromHex("0300c50001"), 300);
        seen += pdu.isEmpty() ? 'n' : 'y';
        if (!pdu.isEmpty())
            QCOMPARE(pdu.toHex(), QByteArray("03020034"));
    }
    QCOMPARE(seen, answered);
}

void TestTcp::lateAndDelayedAnswers_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("onTime"); // per request: y within 250 ms, n later
    QTest::newRow("every 2nd late") << QStringList{"--late-every", "2"} << "ynyn";
    QTest::newRow("all delayed") << QStringList{"--delay-ms", "350"} << "nn";
}

// Tells answers that are late from answers that are lost. It sends a ready-made frame and reads
// the bytes itself, because tcpExchange() gives up at its time-out and would leave a late answer
// in the socket for the next request.
void TestTcp::lateAndDelayedAnswers()
{
    QFETCH(QStringList, options);
    QFETCH(QString, onTime);
    Simulator sim;
    QVERIFY2(sim.startTcp(options << "--static"), qPrintable(sim.errorString()));
    Wire wire;
    QVERIFY(wire.connectTcp(sim.port()));
    QString seen;
    const QByteArray request = QByteArray::fromHex("000900000006010300c50001");
    for (int i = 0; i < onTime.size(); ++i) {
        QVERIFY(wire.send(request));
        // A whole answer is 11 bytes: seven of header and four of PDU. The length field in it is
        // 5, the unit id plus the PDU.
        QByteArray answer = wire.receive(11, 250);
        seen += answer.size() == 11 ? 'y' : 'n';
        // A late answer still comes, whole, once the client has given up on it.
        answer += wire.receive(11 - answer.size(), 2000);
        QCOMPARE(answer.toHex(), QByteArray("0009000000050103020034"));
    }
    QCOMPARE(seen, onTime);
}

// Combines two faults in three exchanges whose order matters: --wrong-slave-every counts answers
// of any function, so only the second of the three carries the wrong unit id.
void TestTcp::alteredAnswers()
{
    Simulator sim;
    QVERIFY2(sim.startTcp({"--static", "--mismatch", "--wrong-slave-every", "2"}),
             qPrintable(sim.errorString()));
    Wire wire;
    QVERIFY(wire.connectTcp(sim.port()));
    quint8 unit = 0;
    // --mismatch: the echoed address is off by one, the data is right.
    QCOMPARE(wire.tcpExchange(QByteArray::fromHex("6401010a"), 1000, 1, &unit).toHex(),
             QByteArray("6401020a6464646464647b18e803"));
    QCOMPARE(unit, quint8(1));
    // --wrong-slave-every 2: the second answer names unit 2.
    QCOMPARE(wire.tcpExchange(QByteArray::fromHex("65010901aa"), 1000, 1, &unit).toHex(),
             QByteArray("65010a01aa"));
    QCOMPARE(unit, quint8(2));
    // Standard functions keep their addresses.
    QCOMPARE(wire.tcpExchange(QByteArray::fromHex("0300c50001"), 1000, 1, &unit).toHex(),
             QByteArray("03020034"));
    QCOMPARE(unit, quint8(1));
}

// --wrong-unit-every: the answer's header names another unit id by turns, 0 and 255 (a
// gateway's own) among them, never the one asked; its PDU is the right one.
void TestTcp::answersFromOtherUnits()
{
    Simulator sim;
    QVERIFY2(sim.startTcp({"--static", "--wrong-unit-every", "1"}), qPrintable(sim.errorString()));
    Wire wire;
    QVERIFY(wire.connectTcp(sim.port()));
    const QByteArray read = QByteArray::fromHex("0300c50001");
    QList<int> units;
    for (const quint8 asked : {1, 1, 1, 255}) {
        // Starts as the unit that was asked, so if no header arrived it would keep that value and
        // fail the comparison of the list.
        quint8 unit = asked;
        QCOMPARE(wire.tcpExchange(read, 1000, asked, &unit).toHex(), QByteArray("03020034"));
        units << unit;
    }
    // The turns are 0, 255, 2 and then 0 again. The fourth request asks for 255, and the 0 it gets
    // still differs from it.
    QCOMPARE(units, (QList<int>{0, 255, 2, 0}));
}

// --echo-other-data: a write is stored as asked, but its echo carries other data bytes.
void TestTcp::otherEchoedData()
{
    Simulator sim;
    QVERIFY2(sim.startTcp({"--static", "--echo-other-data"}), qPrintable(sim.errorString()));
    Wire wire;
    QVERIFY(wire.connectTcp(sim.port()));
    // Each echoed data byte is one higher than the byte sent, and 0xff wraps to 0x00, so aa ff
    // comes back as ab 00. Function and address and count stay right, and the read after it finds
    // the bytes as sent.
    QCOMPARE(wire.tcpExchange(QByteArray::fromHex("65010902aaff"), 1000, 1).toHex(),
             QByteArray("65010902ab00"));
    QCOMPARE(wire.tcpExchange(QByteArray::fromHex("64010902"), 1000, 1).toHex(),
             QByteArray("64010902aaff"));
    // Reads are answered truly.
    QCOMPARE(wire.tcpExchange(QByteArray::fromHex("64010101"), 1000, 1).toHex(),
             QByteArray("6401010164"));
}

void TestTcp::forgottenWrites()
{
    Simulator sim;
    QVERIFY2(sim.startTcp({"--static", "--forget-writes"}), qPrintable(sim.errorString()));
    Wire wire;
    QVERIFY(wire.connectTcp(sim.port()));
    // Confirmed with the echo a good device gives...
    QCOMPARE(wire.tcpExchange(QByteArray::fromHex("650107035a5b5c")).toHex(),
             QByteArray("650107035a5b5c"));
    // ...and nothing kept: the memory reads as before.
    QCOMPARE(wire.tcpExchange(QByteArray::fromHex("64010703")).toHex(),
             QByteArray("640107037b18e8"));
}

// Each option pairs a function code with the exception code to answer: 23 gets 6, server busy,
// which libmodbus reports as EMBXSBUSY, and 100 gets 4, seen on the wire as e404.
void TestTcp::forcedException()
{
    Simulator sim;
    QVERIFY2(sim.startTcp({"--static", "--exception", "23:6", "--exception", "100:4"}),
             qPrintable(sim.errorString()));
    Context ctx = connectTo(sim.port());
    QVERIFY(ctx);
    const quint16 words[2] = {1, 1};
    std::vector<quint16> regs(19);
    QCOMPARE(modbus_write_and_read_registers(ctx.get(), 214, 2, words, 197, 19, regs.data()), -1);
    QCOMPARE(errno, int(EMBXSBUSY));
    // The refused write was not applied; other functions are served.
    QCOMPARE(modbus_read_registers(ctx.get(), 214, 1, regs.data()), 1);
    QCOMPARE(regs[0], quint16(0));
    Wire wire;
    QVERIFY(wire.connectTcp(sim.port()));
    QCOMPARE(wire.tcpExchange(QByteArray::fromHex("6401010a")).toHex(), QByteArray("e404"));
}

void TestTcp::closesAfterRequests()
{
    Simulator sim;
    QVERIFY2(sim.startTcp({"--static", "--close-after", "2"}), qPrintable(sim.errorString()));
    Wire wire;
    QVERIFY(wire.connectTcp(sim.port()));
    const QByteArray read = QByteArray::fromHex("0300c50001");
    QCOMPARE(wire.tcpExchange(read).toHex(), QByteArray("03020034"));
    QCOMPARE(wire.tcpExchange(read).toHex(), QByteArray("03020034"));
    // No answer is pending here, so this read serves to notice the end of the connection:
    // peerClosed() is set only when a read finds it.
    QCOMPARE(wire.receive(1, 2000), QByteArray());
    QVERIFY(wire.peerClosed());
    // A new connection is served again.
    QVERIFY(wire.connectTcp(sim.port()));
    QCOMPARE(wire.tcpExchange(read).toHex(), QByteArray("03020034"));
}

void TestTcp::memoryFileSurvivesARestart()
{
    // Declared before the simulator, so it is destroyed after it: the folder is removed only once
    // the process using the memory file is gone.
    QTemporaryDir dir;
    const QString file = dir.filePath("memory.bin");
    Simulator sim;
    QVERIFY2(sim.startTcp({"--eeprom", file}), qPrintable(sim.errorString()));
    {
        // A missing file starts with the factory memory and is created at once.
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.size() >= 512);
        // The file is a plain image of the memory, in which the offset equals the address. The ten
        // bytes at 257 are the same factory values that function 100 returns.
        QCOMPARE(f.readAll().mid(257, 10).toHex(), QByteArray("6464646464647b18e803"));
    }
    Wire wire;
    QVERIFY(wire.connectTcp(sim.port()));
    // Changes three bytes from address 0x0107 = 263 on. After the restart, the read of 257..266
    // must show them between the six untouched 0x64 bytes and the old last byte, 03.
    QCOMPARE(wire.tcpExchange(QByteArray::fromHex("6501070365667b")).toHex(),
             QByteArray("6501070365667b"));
    QCOMPARE(sim.stop(), 0);
    // Written through a temporary file and a rename: nothing else is left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"memory.bin"});

    // The second start may get another port, so the client asks for it again; connectTcp() closes
    // the old socket first.
    QVERIFY2(sim.startTcp({"--eeprom", file}), qPrintable(sim.errorString()));
    QVERIFY(wire.connectTcp(sim.port()));
    QCOMPARE(wire.tcpExchange(QByteArray::fromHex("6401010a")).toHex(),
             QByteArray("6401010a64646464646465667b03"));
}

void TestTcp::verboseLogsEachRequest()
{
    Simulator sim;
    QVERIFY2(sim.startTcp({"--static", "-v"}), qPrintable(sim.errorString()));
    Context ctx = connectTo(sim.port());
    QVERIFY(ctx);
    const quint16 words[2] = {0, 1};
    std::vector<quint16> regs(19);
    QCOMPARE(modbus_write_and_read_registers(ctx.get(), 214, 2, words, 197, 19, regs.data()), 19);
    // Register 300 lies outside the block. The request is made to fail so that the log has a
    // refused request to show beside the served one.
    QCOMPARE(modbus_read_registers(ctx.get(), 300, 1, regs.data()), -1);
    QCOMPARE(sim.stop(), 0);
    // The log is looked at only after the simulator has ended, when no further lines can follow.
    const QString log = sim.stderrText();
    QVERIFY2(log.contains("fc=23 addr=197 count=19 write=214 count=2 -> ok"), qPrintable(log));
    QVERIFY2(log.contains("fc=3 addr=300 count=1 -> exception 02"), qPrintable(log));
}

// Provides main() without creating an application object. The moc file included after it is needed
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_APPLESS_MAIN(TestTcp)
#include "tst_tcp.moc"
