/*
 * Sends requests of the functions 0x64 (read) and 0x65 (write) through libmodbus to a simulated
 * device, over TCP and over a serial line, and checks the bytes or the errno that come back. A
 * test calls open, which starts the simulator with the faults to play, gives the context its
 * steppers and connects it. The steppers tell libmodbus how long a response of these functions is.
 * perform then sends one raw request and receives into a guarded Buffer. The context is local to
 * the test and goes before cleanup destroys the simulator.
 */
#include "common/simulator.h"
#include "modbus/custom.h"
#include "modbus/register_tr.h"
#include "modbus/user_tr.h"

#include <QtTest>

#include <modbus.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

using ByteVector = std::vector<std::uint8_t>;

namespace {

constexpr std::uint8_t SLAVE = 1;
// Fills the whole buffer at first, so a byte that differs from it has been written.
constexpr std::uint8_t GUARD = 0xCD;
constexpr int GUARD_SIZE = 16;

// Two stages like the real ones, but the first one answers a byte short: the frame it describes
// does not fit what the device sends.
int shortStepAfterFunctionCode(std::uint8_t index, const std::uint8_t *received)
{
    // The step comes out one byte too small, so the last byte of the frame is left out of the
    // computed length.
    return modbus::libmodbus_cb::computeStepAfterFunctionCode(index, received) - 1;
}

// Frees the context last, since the two calls before it still need it. In
// releasedSteppersAreForgotten the steppers are already released, so that call may be the second
// for one context. unique_ptr does not run the deleter on a null pointer, so a failed open needs
// no care.
struct ContextDeleter
{
    void operator()(modbus_t *ctx) const
    {
        modbus_close(ctx);
        modbus_release_rsp_steppers(ctx);
        modbus_free(ctx);
    }
};
using Context = std::unique_ptr<modbus_t, ContextDeleter>;

// A response buffer with guard bytes behind its room, to catch a write past it.
struct Buffer
{
    // For a room of 14 this makes 30 bytes, of which libmodbus is told about the first 14 only.
    explicit Buffer(int room) : room(room), bytes(std::size_t(room + GUARD_SIZE), GUARD) {}
    // With a room of 0 this covers the entire buffer.
    bool guardIntact() const
    {
        return std::all_of(bytes.begin() + room, bytes.end(),
                           [](std::uint8_t b) { return b == GUARD; });
    }
    // The length must not be negative or go past the guard bytes, so the tests compare the result
    // of perform before they ask for the content.
    ByteVector content(int length) const
    {
        return ByteVector(bytes.begin(), bytes.begin() + length);
    }
    int room;
    ByteVector bytes;
};

// The frame as the caller sees it, without MBAP header or CRC, with the address high byte first:
// address 0x0121 and count 3 give 01 64 01 21 03.
ByteVector readRequest(std::uint16_t address, std::uint8_t count)
{
    return {SLAVE, 0x64, std::uint8_t(address >> 8), std::uint8_t(address), count};
}

// The size goes into a single byte, so the data may be at most 255 bytes long; 256 would be sent
// as 0. Five bytes for 0x0120 give a request of ten, beginning 01 65 01 20 05.
ByteVector writeRequest(std::uint16_t address, const ByteVector &data)
{
    ByteVector r(5 + data.size());
    r[0] = SLAVE;
    r[1] = 0x65;
    r[2] = std::uint8_t(address >> 8);
    r[3] = std::uint8_t(address);
    r[4] = std::uint8_t(data.size());
    std::copy(data.begin(), data.end(), r.begin() + 5);
    return r;
}

// Passes the room alone, not the real size of the vector, so that a write past it lands in the
// guard bytes. Returns the length of the response, counted from its function code, or -1 with the
// reason in errno.
int perform(modbus_t *ctx, const ByteVector &request, Buffer &buffer)
{
    return modbus_perform_user_tr(ctx, request.data(), int(request.size()), buffer.bytes.data(),
                                  buffer.room);
}

} // namespace

class TestUserTr : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void writeThenRead_data();
    void writeThenRead();
    void failures_data();
    void failures();
    void answersFromAnotherUnit_data();
    void answersFromAnotherUnit();
    void lateAnswerIsSkipped();
    void closedConnection();
    void stepperArguments();
    void releasedSteppersAreForgotten();
    void notConnected();

private:
    // Starts the simulator with the arguments and connects a context to it with the real
    // steppers (or the given ones).
    Context open(const QString &transport, const QStringList &arguments,
                 std::vector<modbus_rsp_stepper_t> steppers = {});

    std::unique_ptr<Simulator> m_sim;
};

// A new simulator for each row keeps the faults of one row out of the next.
void TestUserTr::init()
{
    m_sim = std::make_unique<Simulator>();
}

void TestUserTr::cleanup()
{
    m_sim.reset();
}

// Returns null when any step fails, so callers check the result before using it. The simulator has
// to be started first, because its port number or serial device is needed to create the context.
Context TestUserTr::open(const QString &transport, const QStringList &arguments,
                         std::vector<modbus_rsp_stepper_t> steppers)
{
    const bool tcp = transport == QLatin1String("tcp");
    const bool started = tcp ? m_sim->startTcp(arguments) : m_sim->startPty(arguments);
    if (!started) {
        qWarning("%s", qPrintable(m_sim->errorString()));
        return nullptr;
    }
    // The temporary byte arrays live until the whole expression ends, so their pointers stay valid
    // during the call.
    Context ctx(tcp ? modbus_new_tcp_pi("127.0.0.1", QByteArray::number(m_sim->port()))
                    : modbus_new_rtu(m_sim->serialPort().toLocal8Bit(), 115200, 'E', 8, 1));
    if (!ctx)
        return nullptr;
    // Seconds and microseconds: 250 ms. lateAnswerIsSkipped depends on this being shorter than the
    // simulator's delay of 400 ms.
    modbus_set_response_timeout(ctx.get(), 0, 250000);
    // An empty list means the real steppers, so open cannot be used to get a context without any.
    if (steppers.empty()) {
        for (auto s : modbus::libmodbus_cb::userFunctionSteppers())
            steppers.push_back(s);
    }
    if (modbus_set_rsp_steppers(ctx.get(), steppers.data(), int(steppers.size())) != 0)
        return nullptr;
    if (modbus_connect(ctx.get()) == -1) {
        qWarning("connect: %s", modbus_strerror(errno));
        return nullptr;
    }
    return ctx;
}

void TestUserTr::writeThenRead_data()
{
    QTest::addColumn<QString>("transport");
    QTest::newRow("tcp") << "tcp";
    QTest::newRow("rtu") << "rtu";
}

void TestUserTr::writeThenRead()
{
    QFETCH(QString, transport);
    Context ctx = open(transport, {});
    QVERIFY(ctx);

    const ByteVector data{0x11, 0x22, 0x33, 0x44, 0x55};
    // The response repeats function, address and count before the data: 4 + 5 = 9 bytes. The slave
    // address is not part of it.
    Buffer written(int(data.size()) + 4);
    QCOMPARE(perform(ctx.get(), writeRequest(0x0120, data), written), int(data.size()) + 4);
    QCOMPARE(written.content(written.room),
             (ByteVector{0x65, 0x01, 0x20, 5, 0x11, 0x22, 0x33, 0x44, 0x55}));
    QVERIFY(written.guardIntact());

    Buffer read(3 + 4);
    // Starts one byte into the data just written, so 0x22 comes first, not 0x11.
    QCOMPARE(perform(ctx.get(), readRequest(0x0121, 3), read), 7);
    QCOMPARE(read.content(7), (ByteVector{0x64, 0x01, 0x21, 3, 0x22, 0x33, 0x44}));
    QVERIFY(read.guardIntact());

    // More room than needed: the length tells where the response ends.
    Buffer roomy(64);
    QCOMPARE(perform(ctx.get(), readRequest(0x0120, 1), roomy), 5);
    QCOMPARE(roomy.content(5), (ByteVector{0x64, 0x01, 0x20, 1, 0x11}));
    // The first byte behind the response is untouched, so on RTU the CRC does not end up in the
    // caller's buffer.
    QCOMPARE(roomy.bytes[5], GUARD);
}

void TestUserTr::failures_data()
{
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("shortStepper");
    // The request asks for 10 bytes, so its response takes 4 + 10 = 14: a room of 14 fits exactly
    // and 13 is one too few.
    QTest::addColumn<int>("room");
    QTest::addColumn<int>("expected"); // errno, or 0 for success

    const QStringList none;
    for (const QString transport : {"tcp", "rtu"}) {
        const QByteArray t = transport.toLatin1();
        QTest::addRow("%s: time-out", t.data())
            << transport << QStringList{"--drop-every", "1"} << false << 14 << ETIMEDOUT;
        // The argument gives function and exception code; 100 is 0x64, the read function. Code 2
        // comes back as the libmodbus base number plus 2.
        QTest::addRow("%s: exception", t.data()) << transport << QStringList{"--exception", "100:2"}
                                                 << false << 14 << MODBUS_ENOBASE + 2;
        // libmodbus has no error number for code 99, so it reports the code itself as bad.
        QTest::addRow("%s: unknown exception code", t.data())
            << transport << QStringList{"--exception", "100:99"} << false << 14 << EMBBADEXC;
        QTest::addRow("%s: response longer than the room", t.data())
            << transport << none << false << 13 << EMBMDATA;
        QTest::addRow("%s: no room at all", t.data())
            << transport << none << false << 0 << EMBMDATA;
    }
    QTest::newRow("rtu: bad CRC") << "rtu" << QStringList{"--corrupt-crc-every", "1"} << false << 14
                                  << EMBBADCRC;
    QTest::newRow("rtu: wrong slave")
        << "rtu" << QStringList{"--wrong-slave-every", "1"} << false << 14 << EMBBADSLAVE;
    QTest::newRow("tcp: other unit id")
        << "tcp" << QStringList{"--wrong-slave-every", "1"} << false << 14 << EMBBADSLAVE;
    // The same short stepper shows up differently on the two transports. Over TCP the computed
    // length disagrees with the one in the header; on RTU there is no length to compare, and the
    // CRC is checked over the wrong bytes.
    QTest::newRow("tcp: frame does not fit the steppers")
        << "tcp" << none << true << 14 << EMBBADDATA;
    QTest::newRow("rtu: frame does not fit the steppers")
        << "rtu" << none << true << 14 << EMBBADCRC;
}

void TestUserTr::failures()
{
    QFETCH(QString, transport);
    QFETCH(QStringList, arguments);
    QFETCH(bool, shortStepper);
    QFETCH(int, room);
    QFETCH(int, expected);

    std::vector<modbus_rsp_stepper_t> steppers;
    // Otherwise the list stays empty and open takes the real steppers.
    if (shortStepper)
        steppers = {&shortStepAfterFunctionCode,
                    &modbus::libmodbus_cb::computeStepAfterDataFirstPortion};
    Context ctx = open(transport, arguments, steppers);
    QVERIFY(ctx);

    Buffer buffer(room);
    // Cleared so that the number compared below can only come from this call.
    errno = 0;
    const int result = perform(ctx.get(), readRequest(0x0101, 10), buffer);
    if (expected == 0) {
        QCOMPARE(result, 14);
    } else {
        QCOMPARE(result, -1);
        QCOMPARE(errno, expected);
    }
    QVERIFY(buffer.guardIntact());
    // A failed exchange must leave the room untouched too, even where a whole response was
    // received and then refused. With no room, the guard check above has already covered every
    // byte.
    if (expected != 0 && room > 0)
        QVERIFY(std::all_of(buffer.bytes.begin(), buffer.bytes.end(),
                            [](std::uint8_t b) { return b == GUARD; }));
}

// Over TCP every function's answer must come from the unit id asked, as on RTU from the slave
// address: the simulator answers by turns from unit 0, 255 and 2 for the request to 1. A gateway's
// own 255 is taken when the request went to 255.
void TestUserTr::answersFromAnotherUnit_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("unit");       // asked
    QTest::addColumn<bool>("wrongUnit"); // every answer from another one
    // 23 and 3 go through the register calls, 100 and 101 through the raw requests.
    for (const int function : {23, 3, 100, 101}) {
        QTest::addRow("%d from other units", function) << function << 1 << true;
        QTest::addRow("%d to 255 from 255", function) << function << 255 << false;
    }
}

void TestUserTr::answersFromAnotherUnit()
{
    QFETCH(int, function);
    QFETCH(int, unit);
    QFETCH(bool, wrongUnit);
    Context ctx = open("tcp", wrongUnit ? QStringList{"--wrong-unit-every", "1"} : QStringList{});
    QVERIFY(ctx);
    // The register calls have no argument for the unit and take it from the context, while a raw
    // request carries it in its first byte. Both have to be set.
    modbus_set_slave(ctx.get(), unit);
    // Three turns meet each of the wrong units once. They share one connection, so a refused
    // answer must not disturb the next exchange.
    for (int turn = 0; turn < 3; ++turn) {
        std::uint16_t registers[2] = {0, 0};
        const std::uint16_t relays[2] = {0, 1};
        Buffer buffer(16);
        ByteVector request =
            function == 100 ? readRequest(0x0101, 2) : writeRequest(0x0101, ByteVector{0x64, 0x64});
        // The helpers fill in SLAVE; the row may ask for 255 instead.
        request[0] = std::uint8_t(unit);
        errno = 0;
        int result = -1;
        if (function == 23)
            result = modbus::register_tr::writeAndReadRegisters(ctx.get(), 214, 2, relays, 197, 2,
                                                                registers);
        else if (function == 3)
            result = modbus::register_tr::readRegisters(ctx.get(), 197, 2, registers);
        else
            result = perform(ctx.get(), request, buffer);
        if (wrongUnit) {
            QCOMPARE(result, -1);
            QCOMPARE(errno, EMBBADSLAVE);
        } else {
            // The results differ by function: 2 registers for 23 and 3, but 4 + 2 = 6 bytes for
            // 100 and 101.
            QVERIFY2(result > 0, modbus_strerror(errno));
        }
    }
}

void TestUserTr::lateAnswerIsSkipped()
{
    // Every second answer comes 400 ms late, after the 250 ms time-out.
    Context ctx = open("tcp", {"--late-every", "2"});
    QVERIFY(ctx);
    Buffer buffer(64);
    // The first answer is on time and leaves 1, 2, 3, 4 at 0x0130 to 0x0133.
    QCOMPARE(perform(ctx.get(), writeRequest(0x0130, {1, 2, 3, 4}), buffer), 8);
    // This is the second answer, the late one. It arrives about 150 ms into the wait of the next
    // request, still within that one's time-out.
    QCOMPARE(perform(ctx.get(), readRequest(0x0130, 2), buffer), -1);
    QCOMPARE(errno, ETIMEDOUT);
    // The late answer (address 0x0130, two bytes) arrives while this request waits; it must not
    // be taken for this one (address 0x0132, one byte).
    QCOMPARE(perform(ctx.get(), readRequest(0x0132, 1), buffer), 5);
    // 3 is the byte at 0x0132. The skipped answer would have brought address 0x0130 and the bytes
    // 1 and 2.
    QCOMPARE(buffer.content(5), (ByteVector{0x64, 0x01, 0x32, 1, 3}));
}

void TestUserTr::closedConnection()
{
    Context ctx = open("tcp", {"--close-after", "1"});
    QVERIFY(ctx);
    Buffer buffer(64);
    QCOMPARE(perform(ctx.get(), readRequest(0x0101, 2), buffer), 6);
    // The peer has gone: every later exchange fails with the system's number, and writing to the
    // reset socket must not raise SIGPIPE (which would end this process).
    for (int i = 0; i < 3; ++i) {
        errno = 0;
        QCOMPARE(perform(ctx.get(), readRequest(0x0101, 2), buffer), -1);
        // Which of the two appears depends on whether the loss is noticed while reading or while
        // writing.
        QVERIFY2(errno == ECONNRESET || errno == EPIPE, qPrintable(QString::number(errno)));
    }
    // The room still holds the first response, so only the bytes behind it are checked.
    QVERIFY(buffer.guardIntact());
}

void TestUserTr::stepperArguments()
{
    // Creating a context opens no connection, so nothing has to listen on this port.
    Context ctx(modbus_new_tcp_pi("127.0.0.1", "1"));
    QVERIFY(ctx);
    const modbus_rsp_stepper_t good[] = {&modbus::libmodbus_cb::computeStepAfterFunctionCode};
    const modbus_rsp_stepper_t withNull[] = {&modbus::libmodbus_cb::computeStepAfterFunctionCode,
                                             nullptr};
    QCOMPARE(modbus_set_rsp_steppers(ctx.get(), good, 1), 0);
    // A null list is accepted with a count of 0, but refused below with a count of 2.
    QCOMPARE(modbus_set_rsp_steppers(ctx.get(), nullptr, 0), 0);
    errno = 0;
    QCOMPARE(modbus_set_rsp_steppers(nullptr, good, 1), -1);
    QCOMPARE(errno, EINVAL);
    errno = 0;
    QCOMPARE(modbus_set_rsp_steppers(ctx.get(), nullptr, 2), -1);
    QCOMPARE(errno, EINVAL);
    errno = 0;
    // One null entry is enough to refuse the list, even behind a valid one.
    QCOMPARE(modbus_set_rsp_steppers(ctx.get(), withNull, 2), -1);
    QCOMPARE(errno, EINVAL);
}

void TestUserTr::releasedSteppersAreForgotten()
{
    Context ctx = open("tcp", {});
    QVERIFY(ctx);
    Buffer buffer(64);
    // Shows that the exchange works with the steppers in place, so the failure below comes from
    // their release.
    QCOMPARE(perform(ctx.get(), readRequest(0x0101, 2), buffer), 6);
    // Without its steppers the layer cannot tell the length of a memory response: the frame no
    // longer fits its header.
    modbus_release_rsp_steppers(ctx.get());
    errno = 0;
    QCOMPARE(perform(ctx.get(), readRequest(0x0101, 2), buffer), -1);
    QCOMPARE(errno, EMBBADDATA);
    QVERIFY(buffer.guardIntact());
}

void TestUserTr::notConnected()
{
    Context ctx(modbus_new_tcp_pi("127.0.0.1", "1"));
    QVERIFY(ctx);
    Buffer buffer(14);
    errno = 0;
    // The context has no socket yet, so the call fails at once and does not wait for the time-out.
    QCOMPARE(perform(ctx.get(), readRequest(0x0101, 10), buffer), -1);
    QCOMPARE(errno, EBADF);
}

QTEST_APPLESS_MAIN(TestUserTr)
#include "tst_user_tr.moc"
