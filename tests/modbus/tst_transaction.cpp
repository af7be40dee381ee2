/*
 * Checks how modbus::Transaction prepares an exchange and reports its end. Request setters run on
 * new or already used objects, and the getters then show which fields were filled, replaced or
 * left alone. The user function codes, the slave id limit and the finished signal are covered too.
 * Each test makes its own Transaction, so no state is shared.
 */
#include "modbus/transaction.h"

#include <QSignalSpy>
#include <QtTest>

using modbus::Transaction;
using modbus::TransactionStatus;
using Words = std::vector<std::uint16_t>;

class TestTransaction : public QObject
{
    Q_OBJECT
private slots:
    void construction();
    void setterResetsPreviousExchange();
    void writeReadKeepsReadAddressFirst();
    void userRequestLeavesRegisterFields();
    void isUser_data();
    void isUser();
    void checkSlaveId_data();
    void checkSlaveId();
    void setFinishedEmitsAndChangesNothing();
};

void TestTransaction::construction()
{
    Transaction t;
    QCOMPARE(t.slaveId(), std::uint8_t(255));
    QCOMPARE(t.functionCode(), std::uint8_t(0));
    QCOMPARE(t.nRetries(), 3);
    QCOMPARE(t.errnum(), 0);
    QVERIFY(t.request().empty());
    QVERIFY(t.unitResponse().empty());
    QVERIFY(t.userRequest().empty());
    QVERIFY(t.userResponse().empty());
    QVERIFY(QMetaType::type("modbus::TransactionStatus") != QMetaType::UnknownType);
}

void TestTransaction::setterResetsPreviousExchange()
{
    Transaction t;
    t.setWritingHoldingRegistersRequest(300, {1, 2, 3}, 9);
    QCOMPARE(t.functionCode(), std::uint8_t(16));
    QCOMPARE(t.request(), (Words{300, 1, 2, 3}));
    QVERIFY(t.unitResponse().empty());

    // A quantity of 0 gives an empty response. The four words of the write before it must be gone,
    // leaving the address 100 alone.
    t.setReadingHoldingRegistersRequest(100, 0, 1);
    QCOMPARE(t.functionCode(), std::uint8_t(3));
    QCOMPARE(t.request(), Words{100});
    QVERIFY(t.unitResponse().empty());

    t.setReadingInputRegistersRequest(5, 19, 2);
    QCOMPARE(t.slaveId(), std::uint8_t(2));
    QCOMPARE(t.functionCode(), std::uint8_t(4));
    QCOMPARE(t.request(), Words{5});
    QCOMPARE(t.unitResponse(), Words(19, 0));
    QCOMPARE(t.nRetries(), 3);
}

void TestTransaction::writeReadKeepsReadAddressFirst()
{
    Transaction t;
    t.setNRetries(5);
    // The written block (214 and its values) is passed first and the read block (197, 19
    // registers) second, but the request stores 197 in front. The response is sized by the 19
    // registers read.
    t.setWritingReadingHoldingRegistersRequest(214, {0xA, 0xB}, 197, 19, 1);
    QCOMPARE(t.functionCode(), std::uint8_t(23));
    QCOMPARE(t.slaveId(), std::uint8_t(1));
    QCOMPARE(t.request(), (Words{197, 214, 0xA, 0xB}));
    QCOMPARE(t.unitResponse().size(), std::size_t(19));
    QCOMPARE(t.nRetries(), 5); // setters never touch the attempts
}

void TestTransaction::userRequestLeavesRegisterFields()
{
    Transaction t;
    t.setReadingInputRegistersRequest(7, 2, 3);
    // The slave id and function code come from the first two bytes, so 1 replaces the earlier 3
    // and 100 replaces 4. The response is 12 zero bytes.
    t.setUserRequest(device::Bytes{1, 100, 0, 16, 8}, 12);
    QCOMPARE(t.slaveId(), std::uint8_t(1));
    QCOMPARE(t.functionCode(), std::uint8_t(100));
    QCOMPARE(t.userRequest(), (device::Bytes{1, 100, 0, 16, 8}));
    QCOMPARE(t.userResponse(), std::vector<std::uint8_t>(12, 0));
    QCOMPARE(t.request(), Words{7});
    QCOMPARE(t.unitResponse().size(), std::size_t(2));
}

void TestTransaction::isUser_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("user");
    // 65 to 72 and 100 to 110 are the user ranges, tested at their ends. 193 and 228 are 65 and
    // 100 plus 128, the exception bit, which must not hide the user code.
    for (int code : {65, 72, 100, 110, 193, 228})
        QTest::addRow("%d", code) << code << true;
    // 64, 73, 99 and 111 lie just outside the ranges; 128 is code 0 with the exception bit.
    for (int code : {3, 4, 16, 23, 64, 73, 99, 111, 128})
        QTest::addRow("%d", code) << code << false;
}

void TestTransaction::isUser()
{
    QFETCH(int, code);
    QFETCH(bool, user);
    Transaction t;
    t.setUserRequest(device::Bytes{1, std::uint8_t(code)}, 0);
    QCOMPARE(t.isUser(), user);
}

void TestTransaction::checkSlaveId_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("valid");
    QTest::newRow("0") << 0 << true;
    QTest::newRow("247") << 247 << true;
    QTest::newRow("248") << 248 << false;
    QTest::newRow("255") << 255 << false;
}

void TestTransaction::checkSlaveId()
{
    QFETCH(int, id);
    QFETCH(bool, valid);
    QCOMPARE(Transaction().checkSlaveId(std::uint8_t(id)), valid);
}

void TestTransaction::setFinishedEmitsAndChangesNothing()
{
    Transaction t;
    t.setReadingHoldingRegistersRequest(10, 2, 4);
    // The spy has to be connected before setFinished(), as it records only later emissions.
    QSignalSpy spy(&t, &Transaction::finished);
    t.setFinished(TransactionStatus::Cancelled);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<TransactionStatus>(), TransactionStatus::Cancelled);
    QCOMPARE(int(spy.at(0).at(0).value<TransactionStatus>()), 1);
    QCOMPARE(t.request(), Words{10});
    QCOMPARE(t.unitResponse().size(), std::size_t(2));
    QCOMPARE(t.slaveId(), std::uint8_t(4));
}

QTEST_APPLESS_MAIN(TestTransaction)
#include "tst_transaction.moc"
