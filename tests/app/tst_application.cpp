#include "app/application.h"
#include "app/core.h"
#include "common/isolated_settings.h"

#include <QFile>
#include <QStyle>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <vector>

namespace {
// Messages logged while a handler of ours is installed.
QStringList g_messages;
void collect(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_messages << text;
}
} // namespace

class TestApplication : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_settings = std::make_unique<IsolatedSettings>(); }
    void cleanup() { m_settings.reset(); }

    void restartLoopExitCodes_data()
    {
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
        int argc = 1;
        char name[] = "rvt52";
        char *argv[] = {name, nullptr};
        std::size_t passes = 0;
        std::vector<app::Application *> seen;
        const int result =
            app::runRestartLoop(argc, argv, [&](app::Application &application, QWidget &window) {
                QVERIFY(window.isVisible());
                QCOMPARE(app::Application::instance(), &application);
                QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("RVT52"));
                seen.push_back(&application);
                const int code = codes.at(std::min(passes, codes.size() - 1));
                ++passes;
                QTimer::singleShot(0, &application, [code] { QCoreApplication::exit(code); });
            });
        QCOMPARE(result, expected);
        QCOMPARE(passes, codes.size());
    }

    void identityAndStyle()
    {
        int argc = 1;
        char name[] = "rvt52";
        char *argv[] = {name, nullptr};
        app::Application application(argc, argv);
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("RVT52"));
        QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.1.1"));
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("RVT-5-2"));
        QCOMPARE(QSettings::defaultFormat(), QSettings::IniFormat);
        QCOMPARE(application.style()->objectName().toLower(), QStringLiteral("fusion"));
        const QPalette palette = QApplication::palette();
        QCOMPARE(palette.color(QPalette::Active, QPalette::Window), QColor(222, 222, 222));
        QCOMPARE(palette.color(QPalette::Inactive, QPalette::Window), QColor(212, 212, 212));

        const QFont before = QApplication::font();
        application.setPreferredStyle();
        QCOMPARE(QApplication::font().pointSizeF(), before.pointSizeF() + 1);
    }

    void loadQss()
    {
        int argc = 1;
        char name[] = "rvt52";
        char *argv[] = {name, nullptr};
        app::Application application(argc, argv);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("style.qss"));
        const QString sheet = QStringLiteral("QLabel { color: #123456; }");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(sheet.toUtf8());
        }

        app::saveGuiSettings(app::GuiSettings{true, false, path});
        application.loadQss();
        QCOMPARE(application.styleSheet(), QString()); // a readable file, but qss is off

        app::saveGuiSettings(app::GuiSettings{true, true, path});
        application.loadQss();
        QCOMPARE(application.styleSheet(), sheet);

        // A missing file clears the sheet applied before, silently.
        g_messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collect);
        app::saveGuiSettings(
            app::GuiSettings{true, true, dir.filePath(QStringLiteral("gone.qss"))});
        application.loadQss();
        qInstallMessageHandler(previous);
        QCOMPARE(application.styleSheet(), QString());
        QCOMPARE(g_messages, QStringList());
    }

private:
    std::unique_ptr<IsolatedSettings> m_settings;
};

QTEST_APPLESS_MAIN(TestApplication)
#include "tst_application.moc"
