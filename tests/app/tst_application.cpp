/*
 * Runs the program inside the test process and checks its exit codes, its look, and how it copes
 * with broken, unwritable or shared settings files. Some tests build an app::Application directly;
 * the others go through app::runRestartLoop, whose callback gets the application and its window
 * for each pass. That callback has to schedule the exit, or the loop would not come back. What it
 * sees is largely copied into locals and compared after the loop returns. Settings files are
 * prepared before the program starts, in a folder that belongs to the running test.
 */
#include "app/application.h"
#include "app/core.h"
#include "common/isolated_settings.h"
#include "common/message_box_answerer.h"
#include "common/program_arguments.h"
#include "common/simulator.h"
#include "device/device.h"
#include "gui/mainwindow.h"
#include "modbus/async_modbus.h"
#include "settings/dialog.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace {
// Messages logged while a handler of ours is installed.
QStringList g_messages;
void collect(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_messages << text;
}

// The folder QSettings uses for the program: it has no organization name.
const QString ORGANIZATION_FOLDER = QStringLiteral("Unknown Organization");
// This one is compared with message box titles, the next with the status bar's text.
const QString NOT_SAVED_TITLE = QStringLiteral("Настройки не сохранены");
const QString SETTINGS_REFUSED = QStringLiteral("Настройки связи не приняты");
// How long each pass of the program runs in these tests.
constexpr int PASS_MS = 2500;

// What one pass of the whole program showed while it ran.
struct PassRecord
{
    QString status;          // the status bar's message at the end of the window
    int connectAttempts = 0; // connected or not-connected states: one per connect
    QStringList warnings;    // titles of the message boxes shown
};

// One pass of the program, started as a user starts it, ended after PASS_MS; `during` runs once
// the window is up.
PassRecord runPass(const std::function<void(app::Application &)> &during = {})
{
    PassRecord record;
    ProgramArguments args;
    // Declared out here because the callback returns before the pass is over: the object has to
    // live on until the timer below reads it.
    std::unique_ptr<MessageBoxAnswerer> answerer;
    app::runRestartLoop(args.argc, args.argv, [&](app::Application &application, QWidget &window) {
        answerer = std::make_unique<MessageBoxAnswerer>(QMessageBox::Ok);
        QObject::connect(application.client(), &modbus::AsyncModbus::stateUpdate, &application,
                         [&record](const modbus::State &state) {
                             // A bool adds 1 or 0, so any status other than these two leaves the
                             // count alone.
                             record.connectAttempts += state.status == modbus::Status::NoConnection
                                                       || state.status == modbus::Status::Connected;
                         });
        // Comes after the answerer and the counter, so that boxes and states caused by `during`
        // are recorded too.
        if (during)
            during(application);
        // Fires long after the callback has returned. The captured references still hold: record
        // and answerer belong to runPass, and window refers to an object of the running pass.
        QTimer::singleShot(PASS_MS, &application, [&] {
            record.status = static_cast<QMainWindow &>(window).statusBar()->currentMessage();
            // The titles are copied first, since reset() destroys the object that holds them.
            for (const MessageBoxAnswerer::Question &q : answerer->questions())
                record.warnings << q.title;
            answerer.reset();
            QCoreApplication::exit(0);
        });
    });
    return record;
}
} // namespace

// A test with a _data() twin runs once per row, and init() and cleanup() go around every row, so
// no row sees the settings another one left.
class TestApplication : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_settings = std::make_unique<IsolatedSettings>(); }
    void cleanup() { m_settings.reset(); }

    void restartLoopExitCodes_data()
    {
        // The exit codes of successive passes, and what the loop must return in the end. Across
        // the rows 1 asks for another pass, while 0, 2 and -1 end the loop and come back
        // unchanged.
        QTest::addColumn<std::vector<int>>("codes");
        QTest::addColumn<int>("expected");
        QTest::newRow("normal close") << std::vector<int>{0} << 0;
        QTest::newRow("two restarts then close") << std::vector<int>{1, 1, 0} << 0;
        QTest::newRow("restart then 2") << std::vector<int>{1, 2} << 2;
        QTest::newRow("minus one") << std::vector<int>{-1} << -1;
    }
    void restartLoopExitCodes()
    {
        QFETCH(std::vector<int>, codes);
        QFETCH(int, expected);
        ProgramArguments args;
        std::size_t passes = 0;
        std::vector<app::Application *> seen;
        const int result = app::runRestartLoop(
            args.argc, args.argv, [&](app::Application &application, QWidget &window) {
                QVERIFY(window.isVisible());
                QCOMPARE(app::Application::instance(), &application);
                QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("RVT52"));
                seen.push_back(&application);
                // For {1, 1, 0} the passes get 1, 1 and 0. A pass too many would get the last code
                // again instead of an exception from at(), and the count below would show it.
                const int code = codes.at(std::min(passes, codes.size() - 1));
                ++passes;
                // exit() does nothing before the event loop runs, so it is put off to the loop's
                // first turn.
                QTimer::singleShot(0, &application, [code] { QCoreApplication::exit(code); });
            });
        QCOMPARE(result, expected);
        // The result alone would not show a skipped restart: {1, 1, 0} has to take three passes.
        QCOMPARE(passes, codes.size());
    }

    void identityAndStyle()
    {
        ProgramArguments args;
        app::Application application(args.argc, args.argv);
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("RVT52"));
        QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.1.1"));
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("RVT-5-2"));
        QCOMPARE(QSettings::defaultFormat(), QSettings::IniFormat);
        QCOMPARE(application.style()->objectName().toLower(), QStringLiteral("fusion"));
        // Read before setPreferredStyle() is called: the constructor alone must have set these
        // colours.
        const QPalette palette = QApplication::palette();
        QCOMPARE(palette.color(QPalette::Active, QPalette::Window), QColor(222, 222, 222));
        QCOMPARE(palette.color(QPalette::Inactive, QPalette::Window), QColor(212, 212, 212));

        // The default size differs between systems, so the test checks the step of one point and
        // not a fixed size.
        const QFont before = QApplication::font();
        application.setPreferredStyle();
        QCOMPARE(QApplication::font().pointSizeF(), before.pointSizeF() + 1);
    }

    // Only a regular file within bounds is applied; any other leaves the normal look, says why,
    // and never blocks or fills the memory.
    void loadQss_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("use");
        QTest::addColumn<QString>("problem"); // empty: applied, or not asked for
        QTest::newRow("regular") << "file" << true << QString();
        QTest::newRow("regular, but off") << "file" << false << QString();
        QTest::newRow("too large") << "large" << true << "файл больше 4 МиБ";
        // Opening a FIFO for reading normally waits for a writer, and /dev/zero has no end:
        // reading either like a plain file would not come back.
        QTest::newRow("FIFO nobody writes") << "fifo" << true << "это не обычный файл";
        QTest::newRow("/dev/zero") << "/dev/zero" << true << "это не обычный файл";
        QTest::newRow("missing") << "gone" << true << "нет такого файла или папки";
    }
    void loadQss()
    {
        QFETCH(QString, source);
        QFETCH(bool, use);
        QFETCH(QString, problem);
        ProgramArguments args;
        app::Application application(args.argc, args.argv);
        QTemporaryDir dir;
        const QString sheet = QStringLiteral("QLabel { color: #123456; }");
        const QString good = dir.filePath(QStringLiteral("style.qss"));
        QVERIFY(write(good, sheet.toUtf8()));
        // Words such as "large" become names in the temporary folder, while a path from the root
        // is taken as it is. "gone" is not created at all. The large file is the valid sheet of 26
        // bytes plus 4 MiB of spaces, so its size is the one thing to refuse.
        QString path = source.startsWith('/') ? source : dir.filePath(source);
        if (source == "file")
            path = good;
        else if (source == "large")
            QVERIFY(write(path, sheet.toUtf8() + QByteArray(4 * 1024 * 1024, ' ')));
        else if (source == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

        // A sheet applied before is taken away by one that is refused.
        app::saveGuiSettings(app::GuiSettings{true, true, good});
        // This first load makes sure there is a sheet to lose; otherwise an empty sheet after the
        // second load would prove nothing.
        application.loadQss();
        QCOMPARE(application.styleSheet(), sheet);

        // Made after the first load, so that it counts the signals of the second one only.
        QSignalSpy loaded(&application, &app::Application::styleSheetLoaded);
        app::saveGuiSettings(app::GuiSettings{true, use, path});
        application.loadQss();
        QCOMPARE(application.styleSheet(), use && problem.isEmpty() ? sheet : QString());
        QCOMPARE(application.styleSheetProblem(), problem);
        // The signal comes once whatever the outcome, even with the sheet switched off, and its
        // second argument carries the same text as styleSheetProblem().
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded.at(0).at(1).toString(), problem);
    }

    // A style sheet that would crash or hang the start: the window comes, with its normal look,
    // and its status bar says why.
    void startsWithAnUnreadableStyleSheet()
    {
        app::saveGuiSettings(app::GuiSettings{true, true, QStringLiteral("/dev/zero")});
        QString notice;
        // A value that no outcome gives: if the callback did not run, the comparison with an empty
        // sheet would fail instead of passing by chance.
        QString sheet = QStringLiteral("not looked at");
        ProgramArguments args;
        app::runRestartLoop(
            args.argc, args.argv, [&](app::Application &application, QWidget &window) {
                sheet = application.styleSheet();
                // Three failures can be told apart: no such label leaves the notice empty, an
                // invisible one gives "hidden", and a wrong text shows itself.
                if (auto *label = window.findChild<QLabel *>(QStringLiteral("styleSheetNoticeL")))
                    notice = label->isVisible()
                                 ? label->text() + QStringLiteral(" | ") + label->toolTip()
                                 : QStringLiteral("hidden");
                QTimer::singleShot(0, &application, [] { QCoreApplication::exit(0); });
            });
        QCOMPARE(sheet, QString());
        QCOMPARE(notice, QStringLiteral("Таблица стилей не применена | Таблица стилей /dev/zero не "
                                        "применена: это не обычный файл. Программа выглядит как "
                                        "обычно; выберите другой файл в настройках."));
    }

    // The look saved in the program's settings dialog takes effect at once, without a restart.
    void settingsDialogAppliesTheLook()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("style.qss"));
        const QString sheet = QStringLiteral("QLabel { color: #654321; }");
        QVERIFY(write(path, sheet.toUtf8()));
        QString applied = QStringLiteral("not looked at");
        ProgramArguments args;
        app::runRestartLoop(
            args.argc, args.argv, [&](app::Application &application, QWidget &window) {
                static_cast<MainWindow &>(window).showSettingsDialog(
                    settings::DialogMenu::Interface);
                // Looked up right after the call, so showSettingsDialog() has to return while the
                // dialog is open. If none is found, `applied` keeps its start value and the test
                // fails.
                if (auto *dialog = window.findChild<settings::Dialog *>()) {
                    dialog->findChild<QGroupBox *>(QStringLiteral("qssBox"))->setChecked(true);
                    dialog->findChild<QLineEdit *>(QStringLiteral("qssPathEdit"))->setText(path);
                    dialog->apply();
                    // Read straight after apply(), with no turn of the event loop between: the
                    // sheet must be in place when apply() returns.
                    applied = application.styleSheet();
                }
                QTimer::singleShot(0, &application, [] { QCoreApplication::exit(0); });
            });
        QCOMPARE(applied, sheet);
    }

    // Broken settings files: the program starts, says in the status bar where it stands, and
    // tries at most one connection a second.
    void badSettingsFile_data()
    {
        QTest::addColumn<QByteArray>("content"); // %PORT% and %PTY% name the simulator
        QTest::addColumn<QString>("simulator");
        QTest::addColumn<QString>("status");
        // At one try a second, a pass of 2.5 s has room for tries at about 0, 1 and 2 s; a limit
        // of 4 leaves one to spare. A limit of 1 means no second try, either because the
        // connection holds or because the settings were refused.
        QTest::addColumn<int>("maxAttempts");
        // Ends inside the [communication] section, so a row can add its slave_id line at the end.
        const QByteArray tcp = "[communication]\nconnection_type=0\ntcp_address=127.0.0.1\n"
                               "tcp_port=%PORT%\n";
        QTest::newRow("non-numeric port")
            << QByteArray("[communication]\nconnection_type=0\ntcp_address=127.0.0.1\n"
                          "tcp_port=five\n")
            << ""
            << "нет подключения" << 4;
        // In this row and the next two the address is out of range, yet the program must connect
        // at the first try and report a good state.
        QTest::newRow("slave address 0") << tcp + "slave_id=0\n"
                                         << "tcp"
                                         << "ок" << 1;
        QTest::newRow("slave address 300") << tcp + "slave_id=300\n"
                                           << "tcp"
                                           << "ок" << 1;
        QTest::newRow("slave address -1") << tcp + "slave_id=-1\n"
                                          << "tcp"
                                          << "ок" << 1;
        // The simulator does run here, so the refusal comes from the empty address and not from a
        // missing server.
        QTest::newRow("empty host")
            << QByteArray("[communication]\nconnection_type=0\ntcp_address=\ntcp_port=%PORT%\n")
            << "tcp" << SETTINGS_REFUSED << 1;
        // Modbus device addresses on a serial line end at 247, so 250 is out of range.
        QTest::newRow("RTU slave address the library refuses")
            << QByteArray("[communication]\nconnection_type=1\nserial_port=%PTY%\nslave_id=250\n")
            << "pty" << SETTINGS_REFUSED << 1;
        QTest::newRow("unknown connection type")
            << QByteArray("[communication]\nconnection_type=7\n") << ""
            << "нет подключения" << 4;
        QTest::newRow("missing serial port")
            << QByteArray("[communication]\nconnection_type=1\nserial_port=/nonexistent/tty0\n")
            << ""
            << "нет подключения" << 4;
        // Fixed bytes, so that a failure can be repeated: 11, 48, 85 and so on. As 37 is odd, 256
        // steps meet every byte value once, and the 512 bytes hold each value twice, zeros and
        // line ends included.
        QByteArray garbage;
        for (int i = 0; i < 512; ++i)
            garbage.append(char((i * 37 + 11) & 0xFF));
        QTest::newRow("binary garbage") << garbage << ""
                                        << "нет подключения" << 4;
        // Empty content is the sign for badSettingsFile() to make a folder in place of the file.
        QTest::newRow("a folder where the file should be") << QByteArray() << ""
                                                           << "нет подключения" << 4;
    }
    void badSettingsFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, simulator);
        QFETCH(QString, status);
        QFETCH(int, maxAttempts);
        // Outside the block below, so that it keeps running until the pass has been checked.
        Simulator sim;
        if (!simulator.isEmpty()) {
            const bool tcp = simulator == QLatin1String("tcp");
            QVERIFY2(tcp ? sim.startTcp({"--static"}) : sim.startPty({"--static"}),
                     qPrintable(sim.errorString()));
            // Possible only now: the port and the serial device are asked of the simulator after
            // it has started.
            content.replace("%PORT%", QByteArray::number(sim.port()));
            content.replace("%PTY%", QFile::encodeName(sim.serialPort()));
        }
        const QDir folder(settingsFolder());
        // Makes the folder itself, with any parents it lacks.
        QVERIFY(folder.mkpath(QStringLiteral(".")));
        if (content.isEmpty()) {
            QVERIFY(folder.mkdir(QStringLiteral("RVT52.ini")));
        } else {
            // Closed at the end of this block, which puts the buffered text into the file before
            // the program reads it.
            QFile file(folder.filePath(QStringLiteral("RVT52.ini")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }

        const PassRecord pass = runPass();
        QVERIFY2(pass.status.contains(status), qPrintable(pass.status));
        // The lower bound shows that the client reported a result at all; the upper one catches
        // retries that come too fast.
        QVERIFY2(pass.connectAttempts >= 1 && pass.connectAttempts <= maxAttempts,
                 qPrintable(QString::number(pass.connectAttempts)));
        QCOMPARE(pass.warnings, QStringList());
    }

    // A settings file that cannot be written is said once, however many saves fail.
    void unsavableSettingsAreSaidOnce_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("the file is a folder") << "folder";
        QTest::newRow("the settings folder is a file") << "file";
        QTest::newRow("read-only settings folder") << "read-only";
    }
    void unsavableSettingsAreSaidOnce()
    {
        QFETCH(QString, obstacle);
        const QString folder = settingsFolder();
        // The blocker leaves an empty file under the folder's name, so no settings file can be
        // made below it.
        if (obstacle == QLatin1String("file")) {
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir().mkpath(folder));
            if (obstacle == QLatin1String("folder"))
                QVERIFY(QDir(folder).mkdir(QStringLiteral("RVT52.ini")));
            else
                QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        }
        // Permission bits do not hold back root, so the saves would succeed and there would be no
        // warning to count.
        if (obstacle == QLatin1String("read-only") && QFileInfo(folder).isWritable())
            QSKIP("this user writes into read-only folders (root)");

        // Three saves from three parts of the program, the look, the device and the connection,
        // all meet the same obstacle; together they may show one box.
        const PassRecord pass = runPass([](app::Application &application) {
            app::saveGuiSettings(app::loadGuiSettings());
            application.device()->saveSlaveId();
            modbus::AsyncModbus::saveSettings(modbus::AsyncModbus::loadSettings());
        });
        // Restored before the comparison, because a failed QCOMPARE leaves the function at once
        // and the folder would stay read-only.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(pass.warnings, QStringList{NOT_SAVED_TITLE});
    }

    // Saving its own keys leaves every other key of the file as it was.
    void foreignKeysSurviveASave()
    {
        QVERIFY(QDir().mkpath(settingsFolder()));
        QFile file(QDir(settingsFolder()).filePath(QStringLiteral("RVT52.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Two kinds of foreign keys: an unknown one in a section the program writes itself, and a
        // whole section it does not know. The serial port does not exist, so no real device is
        // touched.
        file.write("[communication]\nconnection_type=1\nserial_port=/nonexistent/tty0\n"
                   "baud_of_a_later_version=9600\n[another_tool]\nkey=value\n");
        // Closed by hand, since `file` lives to the end of the test and the program must find the
        // text on disk.
        file.close();

        const PassRecord pass = runPass([](app::Application &application) {
            // New values, not just the loaded ones, so that the checks below prove that the saves
            // reached the file.
            app::saveGuiSettings(app::GuiSettings{false, true, QStringLiteral("x.qss")});
            application.device()->setSlaveId(7);
            application.device()->saveSlaveId();
            modbus::AsyncModbus::saveSettings(modbus::AsyncModbus::loadSettings());
        });
        QCOMPARE(pass.warnings, QStringList());
        // Built without arguments, it goes by Qt's process-wide application name and default
        // format, and so opens the same RVT52.ini.
        QSettings settings;
        QCOMPARE(settings.value(QStringLiteral("communication/baud_of_a_later_version")).toInt(),
                 9600);
        QCOMPARE(settings.value(QStringLiteral("another_tool/key")).toString(),
                 QStringLiteral("value"));
        QCOMPARE(settings.value(QStringLiteral("communication/slave_id")).toInt(), 7);
        QCOMPARE(settings.value(QStringLiteral("gui/qss_file_path")).toString(),
                 QStringLiteral("x.qss"));
    }

private:
    static bool write(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        // A short write counts as a failure too. The file closes on return, so the caller can have
        // it read at once.
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }
    // Gives the path only and creates nothing: tests need the folder missing, present or replaced
    // by a file. Valid between init() and cleanup(), while m_settings is set.
    QString settingsFolder() const
    {
        return QDir(m_settings->path()).filePath(ORGANIZATION_FOLDER);
    }

    std::unique_ptr<IsolatedSettings> m_settings;
};

// The variant that creates no application object: Qt allows one at a time, and the tests make
// their own.
QTEST_APPLESS_MAIN(TestApplication)
#include "tst_application.moc"
