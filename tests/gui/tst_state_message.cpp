/*
 * Runs the real main window against a simulated device, over TCP or a pseudo-terminal, provokes
 * one fault per data row and waits for the status bar to explain it. Each row names the language,
 * the transport, the simulator's arguments, the address and host to ask, and the patterns
 * expected. The test starts the simulator, then the fixture and window in the row's language, and
 * connects last, so the window is there to see the connection's states from the beginning. Window
 * and fixture are members, which lets cleanup() take them down after a failed check too.
 */
#include "common/app_fixture.h"
#include "common/modbus_settings.h"
#include "common/simulator.h"
#include "gui/link_health_field.h"
#include "gui/mainwindow.h"
#include "i18n/core.h"

#include <QRegularExpression>
#include <QStatusBar>
#include <QtTest>

#include <memory>

namespace {

// A host name that resolves nowhere, and whose look-up never leaves the machine: longer than
// any name the name system can carry, so the C library refuses it before asking a server.
QString unresolvableHost()
{
    // Five labels of 60 letters and four dots make 304 characters, above the 255 a name may have.
    // Each label stays within its own limit of 63, so it is the total length that is refused.
    const QString label(60, QLatin1Char('a'));
    return QStringList{label, label, label, label, label}.join(QLatin1Char('.'));
}

} // namespace

// What the status bar says after a fault, in words that lead to the cause, in both languages;
// never the error's number.
class TestStateMessage : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        // The window was built on references to the fixture's client and device, so it has to go
        // first.
        m_window.reset();
        m_fixture.reset();
    }

    void faultSaysWhatToDo_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("transport"); // "tcp" or "rtu"
        QTest::addColumn<QStringList>("simulator");
        QTest::addColumn<int>("slave");
        QTest::addColumn<QString>("host"); // empty: the simulator's
        // A regular expression that must match the whole message; the tool tip's pattern below may
        // match anywhere in its text.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("toolTip"); // of the link-health field; empty: not looked at

        const QStringList slow{"--static", "--delay-ms", "300"};
        // The simulator listens at address 5 while the rows using this ask for 7, so nobody
        // answers.
        const QStringList otherAddress{"--static", "--slave", "5"};
        const QStringList exception{"--static", "--exception", "23:2"};
        // The window's line is 115200 8E1.
        const QStringList otherLine{"--static", "--baud", "9600", "--parity", "O"};
        // One language's expected texts. The entries below fill it by position, so a new field
        // needs its text at the same place in both.
        struct Language
        {
            const char *name;
            const char *late;
            const char *lateTip;
            const char *silentRtu;
            const char *silentTcp;
            const char *garbled;
            const char *exception;
            const char *host;
            const char *badIp;
        };
        // These are patterns: literal brackets and full stops are escaped, \\d+ stands for the
        // measured delay, which varies from run to run, and [1-9] demands a count that is not
        // zero.
        const Language languages[] = {
            {"ru_RU",
             "Cоединение: ответ приходит позже тайм-аута \\(≈ \\d+ мс\\) — увеличьте время "
             "ожидания ответа",
             "ответов позже тайм-аута: [1-9]",
             "Cоединение: адрес 7 не отвечает — проверьте адрес устройства, скорость и чётность",
             "Cоединение: адрес 7 не отвечает — проверьте адрес устройства",
             "Cоединение: ответ искажён — проверьте скорость и чётность",
             "Cоединение: ошибка — исключение 02: недопустимый адрес данных",
             "Cоединение: нет подключения — узел не найден",
             "Cоединение: нет подключения — недопустимый IPv4-адрес\\. Настройки связи не "
             "приняты: исправьте их\\."},
            {"en_US",
             "Connection: the answer comes after the time-out \\(≈ \\d+ ms\\) — increase the "
             "response time-out",
             "answers after the time-out: [1-9]",
             "Connection: address 7 does not answer — check the device's address, baud rate and "
             "parity",
             "Connection: address 7 does not answer — check the device's address",
             "Connection: the answer is garbled — check the baud rate and parity",
             "Connection: error — exception 02: illegal data address",
             "Connection: no connection — host not found",
             "Connection: no connection — invalid IPv4 address\\. The communication settings "
             "were refused: correct them\\."},
        };
        for (const Language &l : languages) {
            const QString lang = QString::fromLatin1(l.name);
            QTest::addRow("%s, late answers over TCP", l.name)
                << lang << "tcp" << slow << 1 << QString() << l.late << l.lateTip;
            QTest::addRow("%s, late answers on a serial line", l.name)
                << lang << "rtu" << slow << 1 << QString() << l.late << l.lateTip;
            QTest::addRow("%s, silent address on a serial line", l.name)
                << lang << "rtu" << otherAddress << 7 << QString() << l.silentRtu << QString();
            // The TCP text leaves out baud rate and parity, which mean nothing there. It is the
            // beginning of the serial text, so only a match of the whole message tells the two
            // apart.
            QTest::addRow("%s, silent address over TCP", l.name)
                << lang << "tcp" << otherAddress << 7 << QString() << l.silentTcp << QString();
            QTest::addRow("%s, another line setting on a serial line", l.name)
                << lang << "rtu" << otherLine << 1 << QString() << l.garbled << QString();
            QTest::addRow("%s, exception", l.name)
                << lang << "tcp" << exception << 1 << QString() << l.exception << QString();
            // The simulator runs here as well, since its port goes into the settings, but the host
            // name keeps the client from reaching it.
            QTest::addRow("%s, host not found", l.name)
                << lang << "tcp" << QStringList{"--static"} << 1 << unresolvableHost() << l.host
                << QString();
            // Four numbers with dots must be reported as a bad address, not as a host that was not
            // found.
            QTest::addRow("%s, octet above 255", l.name)
                << lang << "tcp" << QStringList{"--static"} << 1 << "192.168.0.300" << l.badIp
                << QString();
        }
    }
    void faultSaysWhatToDo()
    {
        QFETCH(QString, language);
        QFETCH(QString, transport);
        QFETCH(QStringList, simulator);
        QFETCH(int, slave);
        QFETCH(QString, host);
        QFETCH(QString, message);
        QFETCH(QString, toolTip);
        Simulator sim;
        const bool tcp = transport == QLatin1String("tcp");
        // Started before the settings are made, because they need the port or the serial device it
        // got.
        QVERIFY2(tcp ? sim.startTcp(simulator) : sim.startPty(simulator),
                 qPrintable(sim.errorString()));
        startWindow(language);
        m_fixture->device()->setSlaveId(std::uint8_t(slave));
        // The host column counts for TCP only; a serial row connects to the simulator's
        // pseudo-terminal.
        m_fixture->client()->createConnection(
            tcp ? tcpSettings(sim.port(), host.isEmpty() ? QStringLiteral("127.0.0.1") : host)
                : rtuSettings(sim.serialPort()));

        QStatusBar *bar = m_window->statusBar();
        const QRegularExpression whole(QRegularExpression::anchoredPattern(message));
        // Other states may show before the expected one, so the message is read again until it
        // matches or 30 seconds pass; a failure prints the last text seen.
        QTRY_VERIFY2_WITH_TIMEOUT(whole.match(bar->currentMessage()).hasMatch(),
                                  qPrintable(bar->currentMessage()), 30000);
        if (!toolTip.isEmpty()) {
            auto *field = bar->findChild<gui::LinkHealthField *>();
            QVERIFY(field);
            // Waited for separately: the message matching does not mean that the field has its
            // count yet.
            QTRY_VERIFY2_WITH_TIMEOUT(
                QRegularExpression(toolTip).match(field->toolTip()).hasMatch(),
                qPrintable(field->toolTip()), 10000);
        }
    }

private:
    // The language is saved before the fixture starts and before the window is built, so that the
    // window's texts come out in the row's language.
    void startWindow(const QString &language)
    {
        m_fixture = std::make_unique<AppFixture>();
        i18n::saveSettings(i18n::Settings{QLocale(language)});
        m_fixture->start();
        m_window = std::make_unique<MainWindow>(*m_fixture->client(), *m_fixture->device());
    }

    std::unique_ptr<AppFixture> m_fixture;
    std::unique_ptr<MainWindow> m_window;
};

// No application object is made here; each row gets its own surroundings from AppFixture, which is
// why the language can change between rows.
QTEST_APPLESS_MAIN(TestStateMessage)
#include "tst_state_message.moc"
