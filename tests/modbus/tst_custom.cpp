/*
 * Checks the two EEPROM functions, read (code 100) and write (code 101), from the request bytes to
 * the parsed answer, with no device attached. The parse and mismatch tests first build a request,
 * then let TransactionTestAccess::respond put an answer and an error number into the same
 * Transaction, and only then parse. That order matters because an answer is judged against the
 * request it belongs to. The stepper tests leave Transaction out and hand raw buffers to the
 * callbacks that work out how many more bytes to receive. Qt Test pairs each _data slot with the
 * slot of the same name and runs the latter once per row.
 */
#include "common/transaction_access.h"
#include "modbus/custom.h"
#include "modbus/transaction.h"

#include <QtTest>

using namespace modbus;
using ByteVector = std::vector<std::uint8_t>;

// QFETCH and addColumn carry values through QVariant, so a column type Qt does not know has to be
// declared here before use.
Q_DECLARE_METATYPE(ByteVector)
Q_DECLARE_METATYPE(eeprom::ReadResponseError)
Q_DECLARE_METATYPE(eeprom::WriteResponseError)

class TestCustom : public QObject
{
    Q_OBJECT
private slots:
    void readRequest();
    void writeRequest_data();
    void writeRequest();
    void parseRead_data();
    void parseRead();
    void parseWrite_data();
    void parseWrite();
    void mismatch_data();
    void mismatch();
    void steppers_data();
    void steppers();
    void stepperOrder();
};

void TestCustom::readRequest()
{
    Transaction t;
    eeprom::setReadRequest(t, 0x0101, 10, 1);
    // The request starts with the slave ID, then code 100 (0x64), the address high byte first, and
    // the count 10 (0x0A). There is no checksum in it.
    QCOMPARE(t.userRequest(), (device::Bytes{0x01, 0x64, 0x01, 0x01, 0x0A}));
    QCOMPARE(t.slaveId(), std::uint8_t(1));
    QCOMPARE(t.functionCode(), std::uint8_t(100));
    // Room for the whole answer without a slave ID: 1 code + 2 address + 1 count + 10 data bytes =
    // 14.
    QCOMPARE(t.userResponse().size(), std::size_t(14));
}

void TestCustom::writeRequest_data()
{
    QTest::addColumn<ByteVector>("data");
    QTest::addColumn<ByteVector>("expected");
    QTest::addColumn<int>("responseLength");
    // The answer to a write is an echo without the slave ID, so its length is 4 header bytes + 2
    // data bytes = 6.
    QTest::newRow("two bytes") << ByteVector{0xAA, 0xBB}
                               << ByteVector{0x07, 0x65, 0x01, 0x20, 0x02, 0xAA, 0xBB} << 6;
    // An empty write still makes a complete request with count 0, and its echo is just the 4
    // header bytes.
    QTest::newRow("no bytes") << ByteVector{} << ByteVector{0x07, 0x65, 0x01, 0x20, 0x00} << 4;
}

void TestCustom::writeRequest()
{
    QFETCH(ByteVector, data);
    QFETCH(ByteVector, expected);
    QFETCH(int, responseLength);
    Transaction t;
    eeprom::setWriteRequest(t, 0x0120, data, 7);
    QCOMPARE(ByteVector(t.userRequest()), expected);
    QCOMPARE(t.slaveId(), std::uint8_t(7));
    QCOMPARE(t.functionCode(), std::uint8_t(101));
    QCOMPARE(int(t.userResponse().size()), responseLength);
}

void TestCustom::parseRead_data()
{
    QTest::addColumn<std::uint8_t>("count");
    QTest::addColumn<std::uint16_t>("address");
    QTest::addColumn<ByteVector>("response");
    QTest::addColumn<ErrNum>("errnum");
    QTest::addColumn<eeprom::ReadResponseError>("error");
    QTest::addColumn<ByteVector>("data");
    // Code 100, address 0x0101, count 2, then the data 5 and 6. Several rows keep this answer and
    // change the request instead.
    const ByteVector ok{0x64, 0x01, 0x01, 0x02, 0x05, 0x06};
    using E = eeprom::ReadResponseError;
    QTest::newRow("ok") << std::uint8_t(2) << std::uint16_t(0x0101) << ok << 0 << E::Ok
                        << ByteVector{5, 6};
    // The answer agrees with itself, but the request asked for 3 bytes and it announces 2.
    QTest::newRow("count differs") << std::uint8_t(3) << std::uint16_t(0x0101) << ok << 0
                                   << E::ProtocolMismatch << ByteVector{};
    QTest::newRow("address differs") << std::uint8_t(2) << std::uint16_t(0x0102) << ok << 0
                                     << E::ProtocolMismatch << ByteVector{};
    // Code, address and count all match; only the total length gives it away, 7 bytes where 4 + 2
    // = 6 are due.
    QTest::newRow("byte more") << std::uint8_t(2) << std::uint16_t(0x0101)
                               << ByteVector{0x64, 0x01, 0x01, 0x02, 0x05, 0x06, 0x07} << 0
                               << E::ProtocolMismatch << ByteVector{};
    QTest::newRow("byte less") << std::uint8_t(2) << std::uint16_t(0x0101)
                               << ByteVector{0x64, 0x01, 0x01, 0x02, 0x05} << 0
                               << E::ProtocolMismatch << ByteVector{};
    // Shorter than the 4-byte header, so there is no count byte to read.
    QTest::newRow("three bytes") << std::uint8_t(2) << std::uint16_t(0x0101)
                                 << ByteVector{0x64, 0x01, 0x01} << 0 << E::ProtocolMismatch
                                 << ByteVector{};
    QTest::newRow("empty") << std::uint8_t(2) << std::uint16_t(0x0101) << ByteVector{} << 0
                           << E::ProtocolMismatch << ByteVector{};
    // A non-zero error number outranks the bytes, even when they would parse as a correct answer.
    QTest::newRow("failed, valid bytes") << std::uint8_t(2) << std::uint16_t(0x0101) << ok
                                         << int(ETIMEDOUT) << E::TransactionFailed << ByteVector{};
}

void TestCustom::parseRead()
{
    QFETCH(std::uint8_t, count);
    QFETCH(std::uint16_t, address);
    QFETCH(ByteVector, response);
    QFETCH(ErrNum, errnum);
    QFETCH(eeprom::ReadResponseError, error);
    QFETCH(ByteVector, data);
    Transaction t;
    eeprom::setReadRequest(t, address, count, 1);
    TransactionTestAccess::respond(t, response, errnum);
    const eeprom::ReadResponse r = eeprom::parseReadResponse(t);
    QCOMPARE(r.error, error);
    QCOMPARE(r.data, data);
    // On an error the address falls back to 0 and the data stays empty, so nothing of a rejected
    // answer reaches the caller.
    QCOMPARE(r.address, error == eeprom::ReadResponseError::Ok ? address : std::uint16_t(0));
}

// What an answer that does not fit says: the request's address and count, and the answer's.
void TestCustom::mismatch_data()
{
    // Picks the request in mismatch(): a write of AA BB or a read of 2 bytes, both at 0x0120.
    QTest::addColumn<bool>("write");
    QTest::addColumn<ByteVector>("response");
    QTest::addColumn<int>("answeredAddress"); // -1: the answer is too short to say
    QTest::addColumn<int>("answeredCount");
    QTest::addColumn<bool>("otherData");
    QTest::newRow("read, other address")
        << false << ByteVector{0x64, 0x01, 0x21, 0x02, 0x05, 0x06} << 0x0121 << 2 << false;
    QTest::newRow("read, other count")
        << false << ByteVector{0x64, 0x01, 0x20, 0x01, 0x05} << 0x0120 << 1 << false;
    // Both address bytes have arrived, yet no answered address is expected, as the header is not
    // complete without its count byte.
    QTest::newRow("read, three bytes")
        << false << ByteVector{0x64, 0x01, 0x20} << -1 << -1 << false;
    // The header matches the request, so the last byte, 0xBC for 0xBB, is the sole difference and
    // sets otherData.
    QTest::newRow("write, other data")
        << true << ByteVector{0x65, 0x01, 0x20, 0x02, 0xAA, 0xBC} << 0x0120 << 2 << true;
    // The two announced bytes equal those written, so otherData stays false; the surplus shows in
    // the received size, 7 instead of 6.
    QTest::newRow("write, longer than announced")
        << true << ByteVector{0x65, 0x01, 0x20, 0x02, 0xAA, 0xBB, 0xCC} << 0x0120 << 2 << false;
}

void TestCustom::mismatch()
{
    QFETCH(bool, write);
    QFETCH(ByteVector, response);
    QFETCH(int, answeredAddress);
    QFETCH(int, answeredCount);
    QFETCH(bool, otherData);
    Transaction t;
    if (write)
        eeprom::setWriteRequest(t, 0x0120, {0xAA, 0xBB}, 7);
    else
        eeprom::setReadRequest(t, 0x0120, 2, 7);
    TransactionTestAccess::respond(t, response, 0);
    const eeprom::Mismatch m = eeprom::mismatchOf(t);
    QCOMPARE(m.functionCode, std::uint8_t(write ? 101 : 100));
    QCOMPARE(m.address, std::uint16_t(0x0120));
    QCOMPARE(m.count, std::uint8_t(2));
    QCOMPARE(m.received, response.size());
    QCOMPARE(m.answeredAddress.has_value(), answeredAddress >= 0);
    // A failed QCOMPARE returns from the slot, so the optionals are dereferenced only after
    // has_value has been confirmed above.
    if (answeredAddress >= 0) {
        QCOMPARE(int(*m.answeredAddress), answeredAddress);
        QCOMPARE(int(*m.answeredCount), answeredCount);
    }
    QCOMPARE(m.otherData, otherData);
}

void TestCustom::parseWrite_data()
{
    QTest::addColumn<ByteVector>("response");
    QTest::addColumn<ErrNum>("errnum");
    QTest::addColumn<eeprom::WriteResponseError>("error");
    using E = eeprom::WriteResponseError;
    // The request from its function code on, without the slave ID.
    QTest::newRow("echo") << ByteVector{0x65, 0x01, 0x20, 0x02, 0xAA, 0xBB} << 0 << E::Ok;
    QTest::newRow("three bytes") << ByteVector{0x65, 0x01, 0x20} << 0 << E::ProtocolMismatch;
    QTest::newRow("other address")
        << ByteVector{0x65, 0x01, 0x21, 0x02, 0xAA, 0xBB} << 0 << E::ProtocolMismatch;
    QTest::newRow("short") << ByteVector{0x65, 0x01, 0x20, 0x02, 0xAA} << 0 << E::ProtocolMismatch;
    // Only the exact echo confirms a write.
    QTest::newRow("other data") << ByteVector{0x65, 0x01, 0x20, 0x02, 0xAA, 0xBC} << 0
                                << E::ProtocolMismatch;
    // Together with the row above, which changes the last byte, this shows that the comparison
    // covers the data from its first byte to its last.
    QTest::newRow("other first data byte")
        << ByteVector{0x65, 0x01, 0x20, 0x02, 0x00, 0xBB} << 0 << E::ProtocolMismatch;
    QTest::newRow("other function code")
        << ByteVector{0x64, 0x01, 0x20, 0x02, 0xAA, 0xBB} << 0 << E::ProtocolMismatch;
    // Count 1 with one data byte is consistent in itself, but two bytes were written.
    QTest::newRow("other count, data to match")
        << ByteVector{0x65, 0x01, 0x20, 0x01, 0xAA} << 0 << E::ProtocolMismatch;
    QTest::newRow("failed") << ByteVector{0x65, 0x01, 0x20, 0x02, 0xAA, 0xBB} << int(112345679)
                            << E::TransactionFailed;
}

void TestCustom::parseWrite()
{
    QFETCH(ByteVector, response);
    QFETCH(ErrNum, errnum);
    QFETCH(eeprom::WriteResponseError, error);
    Transaction t;
    eeprom::setWriteRequest(t, 0x0120, {0xAA, 0xBB}, 7);
    TransactionTestAccess::respond(t, response, errnum);
    const eeprom::WriteResponse r = eeprom::parseWriteResponse(t);
    QCOMPARE(r.error, error);
    if (error == eeprom::WriteResponseError::Ok) {
        QCOMPARE(r.address, std::uint16_t(0x0120));
        QCOMPARE(r.data, (ByteVector{0xAA, 0xBB}));
    } else {
        QCOMPARE(r.address, std::uint16_t(0));
        QVERIFY(r.data.empty());
    }
}

void TestCustom::steppers_data()
{
    QTest::addColumn<ByteVector>("received");
    // Position of the function code in the buffer: 1 after the RTU slave ID, 7 after the TCP
    // header.
    QTest::addColumn<int>("index");
    // Bytes still to come after the code: 3 for the EEPROM functions (2 address + 1 count), 0 for
    // other codes.
    QTest::addColumn<int>("afterCode");
    QTest::addColumn<int>("afterFirstPortion");
    // The count sits 3 bytes past the code, at 1 + 3 = 4, and its value 0x02 is the next step.
    QTest::newRow("read, RTU") << ByteVector{0x01, 0x64, 0x01, 0x01, 0x02} << 1 << 3 << 2;
    QTest::newRow("write, RTU") << ByteVector{0x01, 0x65, 0x01, 0x20, 0x09} << 1 << 3 << 9;
    // The count is at 7 + 3 = 10. 0xFF has to come out as 255, so the byte must be read as
    // unsigned.
    QTest::newRow("read, TCP header")
        << ByteVector{0, 1, 0, 0, 0, 9, 1, 0x64, 0x00, 0x10, 0xFF} << 7 << 3 << 255;
    QTest::newRow("standard code") << ByteVector{0x01, 0x03, 0x02, 0x00, 0x00} << 1 << 0 << 0;
    // 0xE4 is 0x64 with the exception bit 0x80 set. It must not be taken for a read answer, which
    // would wait for an address and count that an exception does not carry.
    QTest::newRow("exception of read") << ByteVector{0x01, 0xE4, 0x02, 0x00, 0x00} << 1 << 0 << 0;
}

void TestCustom::steppers()
{
    QFETCH(ByteVector, received);
    QFETCH(int, index);
    QFETCH(int, afterCode);
    QFETCH(int, afterFirstPortion);
    QCOMPARE(libmodbus_cb::computeStepAfterFunctionCode(std::uint8_t(index), received.data()),
             afterCode);
    QCOMPARE(libmodbus_cb::computeStepAfterDataFirstPortion(std::uint8_t(index), received.data()),
             afterFirstPortion);
}

void TestCustom::stepperOrder()
{
    // The second callback reads the count byte that arrives with the 3 bytes asked for by the
    // first, so their order in the list is part of the contract.
    const std::vector<libmodbus_cb::Stepper> s = libmodbus_cb::userFunctionSteppers();
    QCOMPARE(s.size(), std::size_t(2));
    QVERIFY(s[0] == &libmodbus_cb::computeStepAfterFunctionCode);
    QVERIFY(s[1] == &libmodbus_cb::computeStepAfterDataFirstPortion);
}

// Runs without an application object, as no slot here uses an event loop. The moc output is
// included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestCustom)
#include "tst_custom.moc"
