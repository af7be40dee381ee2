/*
 * Checks how device::ExchangeMeaning::of turns a function code, a raw request and a raw answer
 * into lines of Russian text. Each table row holds one exchange and the exact list expected for
 * it, and a single test body runs them all, so no device or connection is needed. Frames begin
 * with the function code and carry no slave address or checksum. The rows cover register and
 * memory exchanges, truncated frames, exceptions and a code with no description.
 */
#include "device/exchange_meaning.h"

#include <QtTest>

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (const int v : values)
        b.append(char(v));
    return b;
}

// A main-data answer: 19 registers, the voltages and the transaction code set.
QByteArray blockAnswer()
{
    // 38 is the byte count of the 19 registers that follow, two bytes each.
    QByteArray answer = bytes({23, 38});
    // Index 0 is register 197, so index 17 is 214 and index 18 is 215, the two that the request
    // also writes.
    const int registers[19] = {0x0502, 0x0103, 0x0207, 0x0041, 2205, 2210, 2198, 51, 0,     0,
                               -12,    150,    30,     5000,   0,    0,    0,    3,  0x0BCD};
    for (const int r : registers)
        answer.append(bytes({(r >> 8) & 0xFF, r & 0xFF}));
    return answer;
}

} // namespace

class TestExchangeMeaning : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs this with frames() by the _data suffix and runs frames() once per row.
    void frames_data();
    void frames();
};

void TestExchangeMeaning::frames_data()
{
    QTest::addColumn<int>("functionCode");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("meaning");

    // Read start 197 and count 19, then write start 214, count 2, byte count 4 and the two words.
    // The meaning lists the write before the read, though the frame has them the other way round.
    const QByteArray blockRequest = bytes({23, 0, 197, 0, 19, 0, 214, 0, 2, 4, 0, 3, 0x0B, 0xCD});
    QTest::newRow("main data")
        << 23 << blockRequest << blockAnswer()
        << QStringList{
               "запись с 214, 2 рег.: Реле = 0003, Код транзакции = 0BCD", "чтение с 197, 19 рег.",
               "ответ: Код изделия = 1282, Версия протокола = 1.3, Версия ПО = 2.7, Дискретные "
               "сигналы = 0041, Напряжение A = 220.5 В, Напряжение B = 221.0 В, Напряжение C = "
               "219.8 В, Ток A = 5.1 А, Ток B = 0.0 А, Ток C = 0.0 А, Мощность активная = -1.2 "
               "кВт, Мощность полная = 15.0 кВ·А, Мощность реактивная = 3.0 квар, Частота = 50.00 "
               "Гц, Дополнительный канал 1 = 0000, Дополнительный канал 2 = 0000, Код нажатой "
               "клавиши = 0000, Реле = 0003, Код транзакции = 0BCD"};
    QTest::newRow("main data, no answer")
        << 23 << blockRequest << QByteArray()
        << QStringList{"запись с 214, 2 рег.: Реле = 0003, Код транзакции = 0BCD",
                       "чтение с 197, 19 рег."};
    // 0x97 is 23 with the top bit 0x80 set, which marks an exception; the next byte is its code.
    QTest::newRow("main data, exception")
        << 23 << blockRequest << bytes({0x97, 4})
        << QStringList{"запись с 214, 2 рег.: Реле = 0003, Код транзакции = 0BCD",
                       "чтение с 197, 19 рег.", "исключение 04: отказ устройства"};
    // Seven bytes end after the write address, so the read part is still described and the write
    // is not.
    QTest::newRow("main data, short request")
        << 23 << blockRequest.left(7) << QByteArray()
        << QStringList{"чтение с 197, 19 рег.", "неполный кадр: 7 байт"};
    // Nine bytes hold three whole registers and half of a fourth, yet no value is shown from a cut
    // answer.
    QTest::newRow("main data, short answer")
        << 23 << blockRequest << blockAnswer().left(9)
        << QStringList{"запись с 214, 2 рег.: Реле = 0003, Код транзакции = 0BCD",
                       "чтение с 197, 19 рег.", "неполный кадр: 9 байт"};
    // The address is high byte first (1, 1 is 257), but a two-byte parameter is low byte first: E8
    // 03 is 1000, shown as 100.0.
    QTest::newRow("memory read")
        << 100 << bytes({100, 1, 1, 10})
        << bytes({100, 1, 1, 10, 1, 2, 3, 4, 5, 6, 7, 8, 0xE8, 0x03})
        << QStringList{
               "чтение памяти с 257, 10 байт",
               "ответ: Калибровка напряжения фазы A = 1 %, Калибровка напряжения фазы B = 2 %, "
               "Калибровка напряжения фазы C = 3 %, Калибровка тока фазы A = 4 %, "
               "Калибровка тока фазы B = 5 %, Калибровка тока фазы C = 6 %, "
               "Фильтр напряжения = 0.7 В, Фильтр тока = 0.40 %, "
               "Номинал трансформатора тока = 100.0 А"};
    QTest::newRow("memory write")
        << 101 << bytes({101, 1, 9, 2, 0xE8, 0x03}) << bytes({101, 1, 9, 2, 0xE8, 0x03})
        << QStringList{"запись памяти с 265, 2 байт: Номинал трансформатора тока = 100.0 А",
                       "подтверждено: Номинал трансформатора тока = 100.0 А"};
    QTest::newRow("memory outside the parameters")
        << 101 << bytes({101, 1, 0x20, 2, 0xAA, 0xBB}) << bytes({101, 1, 0x20, 2, 0xAA, 0xBB})
        << QStringList{"запись памяти с 288, 2 байт: байт 288 = AA, байт 289 = BB",
                       "подтверждено: байт 288 = AA, байт 289 = BB"};
    // Address 266 is the second byte of the parameter at 265; alone it cannot give a value, so it
    // is shown raw.
    QTest::newRow("memory, half a parameter")
        << 100 << bytes({100, 1, 10, 1}) << bytes({100, 1, 10, 1, 0xE8})
        << QStringList{"чтение памяти с 266, 1 байт", "ответ: байт 266 = E8"};
    QTest::newRow("memory, short answer")
        << 100 << bytes({100, 1, 1, 10}) << bytes({100, 1, 1, 10, 1, 2})
        << QStringList{"чтение памяти с 257, 10 байт", "неполный кадр: 6 байт"};
    QTest::newRow("memory, exception")
        << 100 << bytes({100, 1, 1, 10}) << bytes({0xE4, 1})
        << QStringList{"чтение памяти с 257, 10 байт", "исключение 01: недопустимая функция"};
    QTest::newRow("read registers")
        << 3 << bytes({3, 0, 201, 0, 2}) << bytes({3, 4, 0x08, 0x9D, 0x08, 0xA2})
        << QStringList{"чтение с 201, 2 рег.",
                       "ответ: Напряжение A = 220.5 В, Напряжение B = 221.0 В"};
    // The answer repeats only the start and count, so the confirmation names the range without
    // values.
    QTest::newRow("write registers")
        << 16 << bytes({16, 0, 214, 0, 1, 2, 0, 1}) << bytes({16, 0, 214, 0, 1})
        << QStringList{"запись с 214, 1 рег.: Реле = 0001", "подтверждено: запись с 214, 1 рег."};
    // An unknown code yields an empty list, not an error line.
    QTest::newRow("unknown function") << 7 << bytes({7}) << bytes({7, 0x55}) << QStringList{};
    QTest::newRow("exception, no code")
        << 3 << bytes({3, 0, 201, 0, 2}) << bytes({0x83})
        << QStringList{"чтение с 201, 2 рег.", "неполный кадр: 1 байт"};
}

void TestExchangeMeaning::frames()
{
    QFETCH(int, functionCode);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, meaning);
    const QStringList got =
        device::ExchangeMeaning::of(std::uint8_t(functionCode), request, answer);
    QCOMPARE(got, meaning);
}

QTEST_MAIN(TestExchangeMeaning)
#include "tst_exchange_meaning.moc"
