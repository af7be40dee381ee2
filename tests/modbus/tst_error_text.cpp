/*
 * Checks the messages shown to the user for error numbers, connection states, late answers, port
 * permissions and files that fail to open. The expected texts are the Russian source strings,
 * compared whole, so a change of wording has to be made here too. Two tests work with a
 * translator: it must be installed before a text is made, because the lookup happens inside the
 * call. The last test sends whole ranges of numbers through the same functions with the English
 * catalogue loaded and searches the results for Cyrillic letters.
 */
#include "common/context_translator.h"
#include "modbus/error_text.h"
#include "resources/resources.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <modbus.h>

#include <cerrno>
#include <optional>

// Neither type is known to QVariant by itself, and both serve as test columns below.
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(QIODevice::OpenMode)

class TestErrorText : public QObject
{
    Q_OBJECT
private slots:
    void errnumMeaning_data()
    {
        QTest::addColumn<modbus::ErrNum>("errnum");
        QTest::addColumn<QString>("expected");
        // Zero gives no words at all. QString compares null and empty as equal, so either would
        // pass.
        QTest::newRow("no error") << 0 << QString();
        QTest::newRow("time-out") << ETIMEDOUT << QStringLiteral("нет ответа (тайм-аут)");
        QTest::newRow("refused") << ECONNREFUSED << QStringLiteral("соединение отклонено");
        QTest::newRow("host not found") << modbus::UNKNOWN_HOST << QStringLiteral("узел не найден");
        // A connection attempt that ran out of time has its own number and words, apart from
        // ETIMEDOUT, which reads as a missing answer.
        QTest::newRow("connect not taken in time")
            << modbus::CONNECT_TIMED_OUT << QStringLiteral("устройство не ответило на подключение");
        QTest::newRow("no port") << ENOENT << QStringLiteral("порт не найден");
        QTest::newRow("no access") << EACCES << QStringLiteral("нет доступа к порту");
        QTest::newRow("adapter pulled") << ENXIO << QStringLiteral("устройство отключено");
        QTest::newRow("reset") << ECONNRESET << QStringLiteral("соединение сброшено");
        QTest::newRow("broken pipe") << EPIPE << QStringLiteral("соединение разорвано");
        // Not a link's number, but the system's table still has words for it.
        QTest::newRow("other system") << ENOSPC << QStringLiteral("на диске нет места");
        // EDOM has no words in the table, so it gets the general pattern with its number. The
        // number is filled in from the macro, as its value belongs to the platform.
        QTest::newRow("unknown system") << EDOM << QStringLiteral("системная ошибка %1").arg(EDOM);
        QTest::newRow("negative") << -1 << QStringLiteral("системная ошибка -1");
        // One past the last protocol error, 112345690 + 5 = 112345695, so it falls back to the
        // general pattern.
        QTest::newRow("past protocol") << 112345696 << QStringLiteral("системная ошибка 112345696");
        // The position in this array is the exception code, so the order must not change. Code 9
        // has no meaning of its own but still shows its number, unlike code 0.
        const char *const exceptions[] = {
            "недопустимый код исключения 0", // no exception is numbered 0
            "исключение 01: недопустимая функция",
            "исключение 02: недопустимый адрес данных",
            "исключение 03: недопустимое значение данных",
            "исключение 04: отказ устройства",
            "исключение 05: запрос принят, выполняется",
            "исключение 06: устройство занято",
            "исключение 07: запрос не может быть выполнен",
            "исключение 08: ошибка чётности памяти",
            "исключение 09: неизвестное исключение",
            "исключение 10: путь через шлюз недоступен",
            "исключение 11: устройство за шлюзом не отвечает",
        };
        // Exception numbers are 112345678 plus the code: code 2 is 112345680 and reads "исключение
        // 02". The bound 12 is the array's length and has to grow with it.
        for (int code = 0; code < 12; ++code) {
            QTest::addRow("exception %d", code)
                << 112345678 + code << QString::fromUtf8(exceptions[code]);
        }
        // These follow the twelve exceptions without a gap: 112345678 + 12 = 112345690 is the CRC
        // error.
        const char *const protocol[] = {
            "ошибка CRC",
            "неверные данные в ответе",
            "недопустимый код исключения",
            "неизвестный код исключения",
            "слишком много данных",
            "ответ от другого устройства",
        };
        // The bound 6 is the length of the array above.
        for (int i = 0; i < 6; ++i)
            QTest::addRow("protocol %d", i) << 112345690 + i << QString::fromUtf8(protocol[i]);
    }
    void errnumMeaning()
    {
        QFETCH(modbus::ErrNum, errnum);
        QFETCH(QString, expected);
        QCOMPARE(modbus::errnumMeaning(errnum), expected);
    }

    // In the user's language: the words and the exception pattern come from the translation.
    void errnumMeaningTranslated()
    {
        // The pattern and the words put into it are separate entries, so the exception text comes
        // out in English only if both are looked up. A pattern left untranslated would give a
        // mixture of the two languages.
        ContextTranslator translator(
            "Communication",
            {{QStringLiteral("исключение %1: %2"), QStringLiteral("exception %1: %2")},
             {QStringLiteral("недопустимый адрес данных"), QStringLiteral("illegal data address")},
             {QStringLiteral("нет ответа (тайм-аут)"), QStringLiteral("no answer (time-out)")}});
        QVERIFY(QCoreApplication::installTranslator(&translator));
        // 112345680 - 112345678 = 2, padded to "02" in the text.
        const QString exception = modbus::errnumMeaning(112345680);
        const QString timeout = modbus::errnumMeaning(ETIMEDOUT);
        // The two texts are finished strings by now, so they can be compared after the translator
        // is gone. Removing it gives the following slots the Russian texts back.
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(exception, QStringLiteral("exception 02: illegal data address"));
        QCOMPARE(timeout, QStringLiteral("no answer (time-out)"));
    }

    // The number only where support reads it; an exception's code is in its words already.
    void errnumWithNumber_data()
    {
        QTest::addColumn<modbus::ErrNum>("errnum");
        QTest::addColumn<QString>("expected");
        QTest::newRow("time-out") << ETIMEDOUT
                                  << QStringLiteral("нет ответа (тайм-аут), код %1").arg(ETIMEDOUT);
        QTest::newRow("protocol") << 112345690 << QStringLiteral("ошибка CRC, код 112345690");
        // No ", код 112345680" is added here, in contrast to the protocol row above.
        QTest::newRow("exception")
            << 112345680 << QStringLiteral("исключение 02: недопустимый адрес данных");
        // Zero stays empty; the number must not be appended to a text that is not there.
        QTest::newRow("no error") << 0 << QString();
    }
    void errnumWithNumber()
    {
        QFETCH(modbus::ErrNum, errnum);
        QFETCH(QString, expected);
        QCOMPARE(modbus::errnumWithNumber(errnum), expected);
    }

    void stateText_data()
    {
        using modbus::ErrorSource;
        using modbus::Status;
        // A state is written as status, {error number, source} and a last number. That last number
        // differs from row to row and does not appear in the expected texts.
        QTest::addColumn<modbus::State>("state");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain disconnect")
            << modbus::State{Status::NoConnection, {0, ErrorSource::None}, 0}
            << QStringLiteral("нет подключения");
        // A failed state reads as the status, a dash and the meaning of the error; without an
        // error number, as in the row above, the dash is dropped too.
        QTest::newRow("refused") << modbus::State{Status::NoConnection,
                                                  {ECONNREFUSED, ErrorSource::Connection},
                                                  3}
                                 << QStringLiteral("нет подключения — соединение отклонено");
        QTest::newRow("exception")
            << modbus::State{Status::TransactionError, {112345680, ErrorSource::Transaction}, 4}
            << QStringLiteral("ошибка — исключение 02: недопустимый адрес данных");
        // An error left in the state is not shown while the status is a good one.
        QTest::newRow("connected ignores error")
            << modbus::State{Status::Connected, {5, ErrorSource::Settings}, 2}
            << QStringLiteral("подключено");
        QTest::newRow("ok ignores error")
            << modbus::State{Status::TransactionOk, {112345690, ErrorSource::Transaction}, 9}
            << QStringLiteral("ок");
    }
    void stateText()
    {
        QFETCH(modbus::State, state);
        QFETCH(QString, expected);
        QCOMPARE(modbus::stateText(state), expected);
    }

    void lateAnswerHint_data()
    {
        QTest::addColumn<std::optional<int>>("answerMs");
        QTest::addColumn<QString>("expected");
        // The time is rounded to tens of milliseconds: 307 becomes 310.
        QTest::newRow("measured")
            << std::optional<int>(307)
            << QStringLiteral(
                   "ответ приходит позже тайм-аута (≈ 310 мс) — увеличьте время ожидания ответа");
        // Exactly half goes up: 1255 becomes 1260, not 1250.
        QTest::newRow("half way up") << std::optional<int>(1255)
                                     << QStringLiteral("ответ приходит позже тайм-аута (≈ 1260 мс) "
                                                       "— увеличьте время ожидания ответа");
        // With no measured time the whole bracket is left out, rather than showing a zero.
        QTest::newRow("not measured")
            << std::optional<int>()
            << QStringLiteral("ответ приходит позже тайм-аута — увеличьте время ожидания ответа");
    }
    void lateAnswerHint()
    {
        QFETCH(std::optional<int>, answerMs);
        QFETCH(QString, expected);
        QCOMPARE(modbus::lateAnswerHint(answerMs), expected);
    }

    // The node's own owner, group and mode decide what the user is told to do.
    void noAccessText_data()
    {
        QTest::addColumn<QString>("group");
        // Octal permission bits, so the leading 0 of the literals has to stay.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("groupMayUse");
        // True when the user already belongs to the group although the running session does not
        // have it yet.
        QTest::addColumn<bool>("joined");
        QTest::addColumn<QString>("expected");
        // Mode 0660 lets the group in and the user is not a member, so joining it is the remedy,
        // and the text gives the command.
        QTest::newRow("join the group")
            << "uucp" << 0660 << true << false
            << "нет доступа к /dev/ttyUSB0: порт принадлежит группе uucp — выполните sudo "
               "usermod -aG uucp $USER и войдите заново";
        // Membership is already there, so repeating the command would not help; a new login is
        // what is still needed.
        QTest::newRow("joined, not yet logged in again")
            << "dialout" << 0660 << true << true
            << "нет доступа к /dev/ttyUSB0: порт принадлежит группе dialout, а этот сеанс начат "
               "до вступления в неё — войдите заново";
        // Mode 0600 gives the group nothing, so joining it would be useless advice. The text names
        // mode, owner and group for the administrator instead.
        QTest::newRow("the group may not use it")
            << "root" << 0600 << false << false
            << "нет доступа к /dev/ttyUSB0: права 0600 (владелец root, группа root) не пускают к "
               "порту — обратитесь к администратору";
        // Without a group and mode there is nothing to explain, so only the bare message is left.
        QTest::newRow("node not readable")
            << "" << 0 << false << false << "нет доступа к /dev/ttyUSB0";
    }
    void noAccessText()
    {
        QFETCH(QString, group);
        QFETCH(int, mode);
        QFETCH(bool, groupMayUse);
        QFETCH(bool, joined);
        QFETCH(QString, expected);
        // Owner, group and mode are plain arguments, so no real port is looked at and the result
        // does not depend on the machine's devices or groups.
        QCOMPARE(modbus::noAccessText(QStringLiteral("/dev/ttyUSB0"), QStringLiteral("root"), group,
                                      unsigned(mode), groupMayUse, joined),
                 expected);
    }

    // Qt hands on the C library's English text; the words come from our table instead.
    void fileErrorText_data()
    {
        // Relative to a fresh temporary folder; "." stands for that folder itself.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QIODevice::OpenMode>("mode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing file")
            << "missing/file.csv" << QIODevice::OpenMode(QIODevice::ReadOnly)
            << QStringLiteral("нет такого файла или папки");
        // Opened for writing, which the system refuses for a folder.
        QTest::newRow("a folder") << "." << QIODevice::OpenMode(QIODevice::WriteOnly)
                                  << QStringLiteral("это папка, а не файл");
        // "file" is the ordinary file that the test creates first, so the path goes through
        // something that is not a folder.
        QTest::newRow("under a file")
            << "file/inside.csv" << QIODevice::OpenMode(QIODevice::WriteOnly)
            << QStringLiteral("часть пути не является папкой");
    }
    void fileErrorText()
    {
        QFETCH(QString, name);
        QFETCH(QIODevice::OpenMode, mode);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        // Opening for writing is what creates the file on disk; it stays empty, as only its
        // presence counts.
        QFile plain(dir.filePath(QStringLiteral("file")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QFile file(name == QLatin1String(".") ? dir.path() : dir.filePath(name));
        // The failure has to come first and on this same object, since the text is made from the
        // error that the QFile holds.
        QVERIFY(!file.open(mode));
        QCOMPARE(modbus::fileErrorText(file), expected);
    }

    // Every text these functions can make, in the English window: no Russian word is left in
    // any of them, whichever number comes.
    void englishHasNoRussian()
    {
        // Comes before the load, which looks for the English catalogue under the resource path
        // :/i18n.
        resources::initTranslations();
        QTranslator english;
        // Stops the test if the catalogue is not found; otherwise every Russian source text would
        // be reported as a missing translation.
        QVERIFY(english.load(QStringLiteral("RVT52.en_US"), QStringLiteral(":/i18n")));
        QVERIFY(QCoreApplication::installTranslator(&english));
        QStringList texts;
        // Numbers outside the two ranges added below: a negative one and two of the program's own.
        QList<modbus::ErrNum> numbers{-1, modbus::UNKNOWN_HOST, modbus::BAD_IPV4_ADDRESS};
        // Goes past the end of the usual Linux errno values, so numbers without words of their own
        // are included.
        for (modbus::ErrNum e = 0; e < 140; ++e)
            numbers << e;
        // Offsets 0 to 11 are the exceptions, 12 to 17 the protocol errors, and 18 and 19 already
        // get the general pattern.
        for (modbus::ErrNum e = MODBUS_ENOBASE; e < MODBUS_ENOBASE + 20; ++e)
            numbers << e;
        for (const modbus::ErrNum e : numbers) {
            texts << modbus::errnumMeaning(e) << modbus::errnumWithNumber(e)
                  << modbus::systemErrorText(e);
            // Every number is combined with all four statuses, so the status words are checked
            // along with the error words.
            for (const modbus::Status status :
                 {modbus::Status::NoConnection, modbus::Status::Connected,
                  modbus::Status::TransactionError, modbus::Status::TransactionOk})
                texts << modbus::stateText({status, {e, modbus::ErrorSource::Transaction}, 1});
        }
        // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would
        // not end.
        for (int code = 0; code < 256; ++code)
            texts << modbus::exceptionName(std::uint8_t(code));
        // Both forms of the hint, with and without a time, and the silent address text for both
        // connection types.
        texts << modbus::lateAnswerHint(300) << modbus::lateAnswerHint(std::nullopt)
              << modbus::silentAddressHint(7, modbus::ConnectionType::Rtu)
              << modbus::silentAddressHint(7, modbus::ConnectionType::Tcp);
        QCoreApplication::removeTranslator(&english);
        const QRegularExpression cyrillic(QStringLiteral("\\p{Cyrillic}"));
        // The failing text is printed with the failure; without it nobody could tell which of the
        // many collected texts still needs a translation.
        for (const QString &text : texts)
            QVERIFY2(!text.contains(cyrillic), qPrintable(text));
    }
};

// Creates a QCoreApplication, which installing a translator requires, but no GUI, so the test runs
// without a display.
QTEST_GUILESS_MAIN(TestErrorText)
#include "tst_error_text.moc"
