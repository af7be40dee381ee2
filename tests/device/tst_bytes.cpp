/*
 * Pins down how device::Bytes numbers, shifts, slices, prints and converts its bytes. Byte 0 is
 * the least significant and bit 0 is the lowest bit of byte 0, so the hex strings in the tables
 * read low byte first. Most tests are table-driven, with expected bytes worked out by hand; the
 * slice test over an irregular pattern instead uses getBit as its reference, so it relies on the
 * single-bit test holding.
 */
#include "device/bytes.h"

#include <QByteArray>
#include <QtTest>

class TestBytes : public QObject
{
    Q_OBJECT
private slots:
    void bits_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<unsigned int>("bit");
        QTest::addColumn<QByteArray>("set"); // the bytes with only this bit set
        // Bit 9 is bit 1 of byte 1 (9 = 8 + 1), hence 0x02 in the second byte.
        QTest::newRow("bit 9 of two bytes") << 2 << 9u << QByteArray::fromHex("0002");
        QTest::newRow("lowest bit") << 2 << 0u << QByteArray::fromHex("0100");
        QTest::newRow("top of first byte") << 2 << 7u << QByteArray::fromHex("8000");
        QTest::newRow("bottom of second byte") << 2 << 8u << QByteArray::fromHex("0001");
        QTest::newRow("highest bit") << 3 << 23u << QByteArray::fromHex("000080");
    }
    void bits()
    {
        QFETCH(int, size);
        QFETCH(unsigned int, bit);
        QFETCH(QByteArray, set);

        device::Bytes bytes(static_cast<std::size_t>(size), 0);
        bytes.setBit(bit);
        QCOMPARE(QByteArray(bytes), set);
        // Reading back every bit, not just the one set, catches a write that also touches a
        // neighbour or the same position in another byte.
        for (unsigned int i = 0; i < 8u * unsigned(size); ++i)
            QCOMPARE(int(bytes.getBit(i)), i == bit ? 1 : 0);
        bytes.setBit(bit); // setting twice keeps it set
        QCOMPARE(QByteArray(bytes), set);
        bytes.resetBit(bit);
        QCOMPARE(QByteArray(bytes), QByteArray(size, '\0'));

        // From all ones, resetting clears this bit alone.
        device::Bytes ones(static_cast<std::size_t>(size), 0xFF);
        // Starting from ones shows that the other bits survive; the reset above, on a byte with a
        // single bit set, would also pass if the whole byte were cleared.
        ones.resetBit(bit);
        for (unsigned int i = 0; i < 8u * unsigned(size); ++i)
            QCOMPARE(int(ones.getBit(i)), i == bit ? 0 : 1);
        ones.setBit(bit);
        QCOMPARE(QByteArray(ones), QByteArray(size, '\xFF'));
    }

    void toString_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        // Bytes print in storage order, lowest first, as two uppercase digits each, with colons
        // only between them.
        QTest::newRow("three bytes") << QByteArray::fromHex("0aff12") << QStringLiteral("0A:FF:12");
        QTest::newRow("one byte") << QByteArray::fromHex("05") << QStringLiteral("05");
        QTest::newRow("zeros kept") << QByteArray::fromHex("0000") << QStringLiteral("00:00");
        QTest::newRow("no bytes") << QByteArray() << QString();
    }
    void toString()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QCOMPARE(device::Bytes(bytes).toString(), expected);
    }

    void shiftRight_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<unsigned int>("n");
        QTest::addColumn<QByteArray>("expected");
        // Bytes 34 12 hold 0x1234; shifted by 4 that is 0x0123, stored as 23 01. The low digit of
        // the second byte moves down into the first.
        QTest::newRow("by 4") << QByteArray::fromHex("3412") << 4u << QByteArray::fromHex("2301");
        QTest::newRow("by 0") << QByteArray::fromHex("3412") << 0u << QByteArray::fromHex("3412");
        // A shift by a whole byte keeps the length: the vacated high byte becomes 00 instead of
        // being dropped.
        QTest::newRow("by 8") << QByteArray::fromHex("3412") << 8u << QByteArray::fromHex("1200");
        // 0xFF8001 >> 1 is 0x7FC000, so a bit crosses both byte borders.
        QTest::newRow("across three bytes")
            << QByteArray::fromHex("0180ff") << 1u << QByteArray::fromHex("00c07f");
        QTest::newRow("one byte") << QByteArray::fromHex("f0") << 4u << QByteArray::fromHex("0f");
        QTest::newRow("no bytes") << QByteArray() << 3u << QByteArray();
    }
    void shiftRight()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(unsigned int, n);
        QFETCH(QByteArray, expected);
        QCOMPARE(QByteArray(device::Bytes(bytes) >> n), expected);
    }

    void bitSlice_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<unsigned int>("begin");
        QTest::addColumn<unsigned int>("end");
        QTest::addColumn<QByteArray>("expected");
        // The range is half-open: begin is included, end is not. Here 0x03B4 >> 2 is 0xED, and
        // bits 2 to 9 fill exactly one byte.
        QTest::newRow("across a byte border")
            << QByteArray::fromHex("b403") << 2u << 10u << QByteArray::fromHex("ed");
        QTest::newRow("inside one byte")
            << QByteArray::fromHex("ff") << 4u << 7u << QByteArray::fromHex("07");
        QTest::newRow("whole second byte")
            << QByteArray::fromHex("1122") << 8u << 16u << QByteArray::fromHex("22");
        // begin equal to end yields no bytes at all, not one zero byte.
        QTest::newRow("empty slice") << QByteArray::fromHex("1122") << 5u << 5u << QByteArray();
        QTest::newRow("nothing of nothing") << QByteArray() << 0u << 0u << QByteArray();
        QTest::newRow("everything")
            << QByteArray::fromHex("3412") << 0u << 16u << QByteArray::fromHex("3412");
        // Ten bits need two bytes; the six unused high bits of the second must be zero, giving
        // 0x03FF rather than leftovers of the source.
        QTest::newRow("ten bits, top cleared")
            << QByteArray::fromHex("ffff") << 3u << 13u << QByteArray::fromHex("ff03");
        // The source range touches three bytes but the result fits in two: 0x030201 >> 1 is
        // 0x018100, whose low 16 bits are stored as 00 81.
        QTest::newRow("sixteen bits from three bytes")
            << QByteArray::fromHex("010203") << 1u << 17u << QByteArray::fromHex("0081");
    }
    void bitSlice()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(unsigned int, begin);
        QFETCH(unsigned int, end);
        QFETCH(QByteArray, expected);
        QCOMPARE(QByteArray(device::Bytes(bytes).bitSlice(begin, end)), expected);
    }

    // Every slice of an irregular pattern agrees with reading the bits one by one.
    void bitSliceMatchesSingleBits()
    {
        const device::Bytes bytes(QByteArray::fromHex("b4035ac1"));
        const unsigned int bitCount = 8u * unsigned(bytes.size());
        for (unsigned int begin = 0; begin <= bitCount; ++begin) {
            // Both bounds include bitCount, so empty slices are tried at every position, the very
            // end among them, as well as the full 32 bits.
            for (unsigned int end = begin; end <= bitCount; ++end) {
                const device::Bytes slice = bytes.bitSlice(begin, end);
                const unsigned int length = end - begin;
                // The size is rounded up to whole bytes: 0 bits need 0, 8 need 1 and 9 need 2.
                QCOMPARE(slice.size(), std::size_t((length + 7) / 8));
                for (unsigned int j = 0; j < 8u * unsigned(slice.size()); ++j) {
                    // Bits past the slice's length are padding in its last byte and must read 0;
                    // they must not be looked up in the source, where begin + j could run past the
                    // end.
                    const int expected = j < length ? bytes.getBit(begin + j) : 0;
                    if (slice.getBit(j) != expected)
                        QFAIL(qPrintable(QStringLiteral("bitSlice(%1, %2) bit %3 is wrong")
                                             .arg(begin)
                                             .arg(end)
                                             .arg(j)));
                }
            }
        }
    }

    void byteArrayRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("zero and high bit") << QByteArray::fromHex("0080");
        // Zeros inside and at the end would be lost by a conversion that treats the data as a C
        // string.
        QTest::newRow("zeros inside") << QByteArray::fromHex("41000042");
        QTest::newRow("trailing zero") << QByteArray::fromHex("ff00");
        QTest::newRow("no bytes") << QByteArray();
    }
    void byteArrayRoundTrip()
    {
        QFETCH(QByteArray, bytes);
        const device::Bytes converted(bytes);
        QCOMPARE(converted.size(), std::size_t(bytes.size()));
        // QByteArray::at returns char, which may be signed; without the cast to uint8_t, 0x80
        // could compare as -128 against 128.
        for (int i = 0; i < bytes.size(); ++i)
            QCOMPARE(int(converted[std::size_t(i)]), int(std::uint8_t(bytes.at(i))));
        QCOMPARE(QByteArray(converted), bytes);
    }

    void builtFromByteList()
    {
        // Braces list the bytes themselves in storage order, unlike the size-and-fill form in
        // parentheses used in bits().
        const device::Bytes bytes{0x01, 0x64, 0x00, 0x10, 0x02};
        QCOMPARE(QByteArray(bytes), QByteArray::fromHex("0164001002"));
    }
};

QTEST_APPLESS_MAIN(TestBytes)
#include "tst_bytes.moc"
