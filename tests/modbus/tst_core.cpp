/*
 * Table-driven checks of the Modbus helpers that sort error numbers, word a connection state, and
 * tidy or name hosts, ports and connections. For nearly every test, a function ending in _data()
 * fills a table and its namesake runs once per row, fetching the columns by name. The rows share
 * no state; the one global change, a translator installed in description(), is undone before the
 * result is compared. The last test depends on the serial ports of the machine it runs on.
 */
#include "common/context_translator.h"
#include "modbus/core.h"

#include <QCoreApplication>
#include <QSerialPortInfo>
#include <QtTest>

#include <cerrno>
#include <limits>

// QtTest keeps column values by meta-type, so the enum has to be declared as one, outside any
// namespace and before its first use as a column.
Q_DECLARE_METATYPE(modbus::ErrNumCategory)

class TestModbusCore : public QObject
{
    Q_OBJECT
private slots:
    // The rows stand on both sides of each boundary. 112345678 to 112345689 are exceptions,
    // 112345690 to 112345695 are protocol errors, zero is no error, and any other number tried
    // counts as a system error.
    void errnumCategory_data()
    {
        using modbus::ErrNumCategory;
        QTest::addColumn<modbus::ErrNum>("errnum");
        QTest::addColumn<ErrNumCategory>("expected");
        QTest::newRow("no error") << 0 << ErrNumCategory::None;
        QTest::newRow("system number") << 110 << ErrNumCategory::System;
        QTest::newRow("just below the library base") << 112345677 << ErrNumCategory::System;
        QTest::newRow("first exception") << 112345678 << ErrNumCategory::ModbusException;
        QTest::newRow("last exception") << 112345689 << ErrNumCategory::ModbusException;
        QTest::newRow("first protocol") << 112345690 << ErrNumCategory::Protocol;
        QTest::newRow("last protocol") << 112345695 << ErrNumCategory::Protocol;
        QTest::newRow("past protocol") << 112345696 << ErrNumCategory::System;
        QTest::newRow("largest") << std::numeric_limits<modbus::ErrNum>::max()
                                 << ErrNumCategory::System;
        // Negative numbers are system errors too: the sign is not dropped to find a library
        // number.
        QTest::newRow("minus one") << -1 << ErrNumCategory::System;
        QTest::newRow("negated protocol") << -112345690 << ErrNumCategory::System;
        // This value has no positive counterpart in its type, so code that negated it first would
        // overflow.
        QTest::newRow("most negative")
            << std::numeric_limits<modbus::ErrNum>::min() << ErrNumCategory::System;
    }
    void errnumCategory()
    {
        QFETCH(modbus::ErrNum, errnum);
        QFETCH(modbus::ErrNumCategory, expected);
        QCOMPARE(modbus::errnumCategory(errnum), expected);
    }

    // The description is the bare decimal number, whatever the category, with zero and the minus
    // sign kept.
    void errnumDescription_data()
    {
        QTest::addColumn<modbus::ErrNum>("errnum");
        QTest::addColumn<QString>("expected");
        QTest::newRow("system") << 10060 << QStringLiteral("10060");
        QTest::newRow("protocol") << 112345690 << QStringLiteral("112345690");
        QTest::newRow("zero") << 0 << QStringLiteral("0");
        QTest::newRow("negative") << -5 << QStringLiteral("-5");
    }
    void errnumDescription()
    {
        QFETCH(modbus::ErrNum, errnum);
        QFETCH(QString, expected);
        QCOMPARE(modbus::errnumDescription(errnum), expected);
    }

    // Malformed means exactly four numbers with at least one above 255. Anything of another shape
    // is reported as not malformed, even when it is no valid address, since it may still be a host
    // name.
    void isMalformedIpv4_data()
    {
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<bool>("malformed");
        QTest::newRow("octet above 255") << QByteArray("192.168.0.300") << true;
        QTest::newRow("first octet") << QByteArray("256.1.1.1") << true;
        // The last number does not fit in 32 bits, so it has to count as too large even where
        // converting it to an int fails.
        QTest::newRow("huge number") << QByteArray("10.0.0.99999999999") << true;
        QTest::newRow("address") << QByteArray("192.168.0.255") << false;
        QTest::newRow("leading zeros") << QByteArray("010.000.000.001") << false;
        // 300 is above 255, but with three parts the text does not have the four-number shape.
        QTest::newRow("three numbers") << QByteArray("10.0.300") << false;
        QTest::newRow("five numbers") << QByteArray("1.2.3.4.500") << false;
        QTest::newRow("host name") << QByteArray("plc300.example") << false;
        // One part that is not a number is enough to make the whole a name, so the 300 in front
        // does not matter.
        QTest::newRow("digits in a name") << QByteArray("300.1.1.x") << false;
        QTest::newRow("IPv6") << QByteArray("::1") << false;
    }
    void isMalformedIpv4()
    {
        QFETCH(QByteArray, host);
        QFETCH(bool, malformed);
        QCOMPARE(modbus::isMalformedIpv4(host), malformed);
    }

    // The text is the state, the error number in brackets and, where something is known about the
    // number, a dash and the explanation. The last number in each State differs from row to row
    // and shows up in no expected text.
    void explained_data()
    {
        using modbus::ErrorSource;
        using modbus::Status;
        QTest::addColumn<modbus::State>("state");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain disconnect")
            << modbus::State{Status::NoConnection, {0, ErrorSource::None}, 0}
            << QStringLiteral("нет подключения (0)");
        // The value of ECONNREFUSED differs between platforms, so it is put into the expected text
        // instead of being written out.
        QTest::newRow("refused") << modbus::State{
            Status::NoConnection,
            {ECONNREFUSED, ErrorSource::Connection},
            3} << QStringLiteral("нет подключения (%1) — соединение отклонено").arg(ECONNREFUSED);
        // Exceptions count up from 112345678, so 112345679 is one above the base and reads as
        // exception 01.
        QTest::newRow("exception")
            << modbus::State{Status::TransactionError, {112345679, ErrorSource::Transaction}, 4}
            << QStringLiteral("ошибка (112345679) — исключение 01: недопустимая функция");
        // A leftover error must not leak into the text of a good state: neither the 5 nor its
        // source appears.
        QTest::newRow("connected ignores error")
            << modbus::State{Status::Connected, {5, ErrorSource::Settings}, 2}
            << QStringLiteral("подключено");
        QTest::newRow("ok ignores error")
            << modbus::State{Status::TransactionOk, {112345690, ErrorSource::Transaction}, 9}
            << QStringLiteral("ок");
        // What the worker found out says more than what the number means.
        QTest::newRow("detail")
            << modbus::State{Status::NoConnection,
                             {EBUSY, ErrorSource::Connection,
                              QStringLiteral("порт занят другой программой (/dev/ttyUSB0)")},
                             5}
            << QStringLiteral("нет подключения (%1) — порт занят другой программой (/dev/ttyUSB0)")
                   .arg(EBUSY);
    }

    void explained()
    {
        QFETCH(modbus::State, state);
        QFETCH(QString, expected);
        QCOMPARE(state.explained(), expected);
    }

    // The short form of the state: the number but no explanation. Each row gives the text twice,
    // as it stands in the source and as it must read with the English translator installed.
    void description_data()
    {
        using modbus::ErrorSource;
        using modbus::Status;
        QTest::addColumn<modbus::State>("state");
        QTest::addColumn<QString>("untranslated");
        QTest::addColumn<QString>("translated");
        QTest::newRow("plain disconnect")
            << modbus::State{Status::NoConnection, {0, ErrorSource::None}, 0}
            << QStringLiteral("нет подключения (0)") << QStringLiteral("no connection (0)");
        QTest::newRow("refused") << modbus::State{Status::NoConnection,
                                                  {111, ErrorSource::Connection},
                                                  3}
                                 << QStringLiteral("нет подключения (111)")
                                 << QStringLiteral("no connection (111)");
        QTest::newRow("bad CRC") << modbus::State{Status::TransactionError,
                                                  {112345690, ErrorSource::Transaction},
                                                  7}
                                 << QStringLiteral("ошибка (112345690)")
                                 << QStringLiteral("error (112345690)");
        // A failed transaction keeps its brackets even without an error number, so the reader sees
        // "(0)".
        QTest::newRow("error without number")
            << modbus::State{Status::TransactionError, {0, ErrorSource::None}, 1}
            << QStringLiteral("ошибка (0)") << QStringLiteral("error (0)");
        QTest::newRow("connected ignores error")
            << modbus::State{Status::Connected, {5, ErrorSource::Settings}, 2}
            << QStringLiteral("подключено") << QStringLiteral("connected");
        QTest::newRow("ok ignores error")
            << modbus::State{Status::TransactionOk, {112345690, ErrorSource::Transaction}, 9}
            << QStringLiteral("ок") << QStringLiteral("ok");
    }
    // Asks the same state twice, before and after the translator is installed, so the text has to
    // be looked up on each call and not stored in the state.
    void description()
    {
        QFETCH(modbus::State, state);
        QFETCH(QString, untranslated);
        QFETCH(QString, translated);
        QCOMPARE(state.description(), untranslated);

        // The state texts in English, in their own context only.
        ContextTranslator translator(
            "Communication", {{QStringLiteral("нет подключения"), QStringLiteral("no connection")},
                              {QStringLiteral("ошибка"), QStringLiteral("error")},
                              {QStringLiteral("подключено"), QStringLiteral("connected")},
                              {QStringLiteral("ок"), QStringLiteral("ok")}});
        QVERIFY(QCoreApplication::installTranslator(&translator));
        const QString text = state.description();
        // Removed before the comparison, because a failing QCOMPARE returns at once and would skip
        // anything placed after it.
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(text, translated);
    }

    void loggingCategories_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("expected");
        QTest::newRow("general") << 0 << QStringLiteral("Modbus");
        QTest::newRow("worker") << 1 << QStringLiteral("Modbus.WorkThread");
        QTest::newRow("client") << 2 << QStringLiteral("Modbus.ParentThread");
    }
    // Debug output is compared only when QT_LOGGING_RULES is empty, since such rules may switch it
    // either way. Otherwise it must be on exactly when RVT52_MODBUS_LOG is 1; an unset or
    // non-numeric variable counts as 0.
    void loggingCategories()
    {
        QFETCH(int, which);
        QFETCH(QString, expected);
        using CategoryFunction = const QLoggingCategory &(*)();
        // The order must match the "which" column: 0 general, 1 worker, 2 client. A new row needs
        // an entry here, or the index runs past the array.
        const CategoryFunction functions[] = {&modbus::ModbusLog, &modbus::WorkThreadLog,
                                              &modbus::ParentThreadLog};
        const CategoryFunction category = functions[which];
        QCOMPARE(&category(), &category()); // one category per name, not one per call
        QCOMPARE(QString::fromLatin1(category().categoryName()), expected);
        // Every step of every exchange: debug lines only when asked for.
        if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
            QCOMPARE(category().isDebugEnabled(),
                     qEnvironmentVariableIntValue("RVT52_MODBUS_LOG") == 1);
        // Info and warnings are required in every case, even if the environment sets its own
        // logging rules.
        QVERIFY(category().isInfoEnabled());
        QVERIFY(category().isWarningEnabled());
    }

    // A location that matches no port comes back unchanged, so the caller still has something to
    // show; an empty one stays empty.
    void portNameOfAbsentLocation_data()
    {
        QTest::addColumn<QString>("location");
        QTest::newRow("absent device") << QStringLiteral("/dev/rvt52-no-such-port");
        QTest::newRow("foreign name") << QStringLiteral("COM1");
        QTest::newRow("empty") << QString();
    }
    void portNameOfAbsentLocation()
    {
        QFETCH(QString, location);
        QCOMPARE(modbus::portName(location), location);
    }

    void connectionStr_data()
    {
        // Cast to modbus::ConnectionType in the test: the rows use 0 for TCP and 1 for RTU.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tcp") << 0 << "10.0.0.7" << 502 << "TCP 10.0.0.7:502";
        // Both fields in one step: a % in the address is not a place for the port.
        QTest::newRow("IPv6 zone") << 0 << "fe80::1%2" << 1502 << "TCP fe80::1%2:1502";
        // If the address were filled in first and the port in a second step, the %1 inside
        // "host%1" would take the 7 and give "host7".
        QTest::newRow("percent one") << 0 << "host%1" << 7 << "TCP host%1:7";
        // For RTU the address and TCP port are left out. The device does not exist, so its full
        // path stands where a present port could show its short name.
        QTest::newRow("rtu") << 1 << "" << 0 << "RTU /dev/rvt52-no-such-port";
    }
    void connectionStr()
    {
        QFETCH(int, type);
        QFETCH(QString, address);
        QFETCH(int, port);
        QFETCH(QString, expected);
        modbus::Settings s;
        s.connectionType = modbus::ConnectionType(type);
        s.tcpAddress = address.toStdString();
        s.tcpPort = port;
        // Set for every row, TCP ones included, which also shows that a TCP connection does not
        // mention the serial port.
        s.serialPort = "/dev/rvt52-no-such-port";
        QCOMPARE(modbus::connectionStr(s), expected);
    }

    // Reduces what a user may type or paste to the bare host: scheme, port, trailing slash and
    // IPv6 brackets go, and letters outside ASCII turn into the encoded form used in DNS.
    void tcpHost_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("host");
        QTest::newRow("IPv4") << "127.0.0.1" << QByteArray("127.0.0.1");
        QTest::newRow("name") << "localhost" << QByteArray("localhost");
        QTest::newRow("pasted URL") << "tcp://10.0.0.7:502/" << QByteArray("10.0.0.7");
        // The colons belong to the address here, so the part after the last one must not be cut
        // off as a port.
        QTest::newRow("IPv6") << "::1" << QByteArray("::1");
        QTest::newRow("IPv6 in brackets") << "[::1]" << QByteArray("::1");
        // Not "??????.??": the name the resolver knows.
        QTest::newRow("Cyrillic name") << "пример.рф" << QByteArray("xn--e1afmkfd.xn--p1ai");
        // Each label is encoded on its own: "münchen" changes while "de" stays as it is.
        QTest::newRow("Latin-1 letter") << "münchen.de" << QByteArray("xn--mnchen-3ya.de");
        QTest::newRow("empty") << "" << QByteArray();
    }
    void tcpHost()
    {
        QFETCH(QString, address);
        QFETCH(QByteArray, host);
        // toStdString() gives UTF-8, so tcpHost() receives the non-ASCII names as UTF-8 bytes.
        QCOMPARE(modbus::tcpHost(address.toStdString()), host);
    }

    // Counterpart of the absent-location test: for each port the system lists, its location must
    // give the short name Qt reports.
    void portNameOfPresentPorts()
    {
        const auto ports = QSerialPortInfo::availablePorts();
        // Without ports the loop would check nothing and still pass; QSKIP ends the test here and
        // reports it as skipped.
        if (ports.isEmpty())
            QSKIP("this machine reports no serial ports");
        for (const QSerialPortInfo &port : ports) {
            QCOMPARE(modbus::portName(port.systemLocation()), port.portName());
            // The comparison is exact: another spelling is not that port.
            const QString other = port.systemLocation().toUpper();
            // "/dev/ttyUSB0" becomes "/DEV/TTYUSB0", which must come back unchanged. A location
            // already in capitals is still the real port, so there is nothing to compare.
            if (other != port.systemLocation())
                QCOMPARE(modbus::portName(other), other);
        }
    }
};

QTEST_GUILESS_MAIN(TestModbusCore) // a translator needs an application
#include "tst_core.moc"
