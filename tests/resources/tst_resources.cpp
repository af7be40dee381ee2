/*
 * Checks that the compiled-in images and translations can be reached and used once the application
 * is running. One application, started before the first test and dropped after the last, serves
 * all the tests; they only read from it, so their order does not matter. The image rows go from
 * the content's format through a full decode to a drawn icon, and the translation rows from the
 * presence of the files to single texts looked up in them.
 */
#include "common/app_fixture.h"
#include "i18n/core.h"

#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QtTest>

#include <memory>

class TestResources : public QObject
{
    Q_OBJECT
private slots:
    // The application object alone makes the collections available: nothing here registers them.
    void initTestCase()
    {
        // Built here and not in the constructor, so the application starts inside the test run. It
        // has to stay alive until the last icon test, since QPixmap needs a running GUI
        // application.
        m_fixture = std::make_unique<AppFixture>();
        m_fixture->start();
    }
    void cleanupTestCase() { m_fixture.reset(); }

    void applicationIcon()
    {
        QVERIFY(!QApplication::windowIcon().isNull());
        QVERIFY(!QApplication::windowIcon().pixmap(32, 32).isNull());
    }

    void loads_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("format"); // what the content is, whatever the name says
        QTest::newRow("application") << ":/app.ico" << QByteArray("ico");
        QTest::newRow("exit") << ":/icons/exit.icns" << QByteArray("icns");
        QTest::newRow("settings") << ":/icons/settings.svg" << QByteArray("svg");
        QTest::newRow("calibration") << ":/icons/calibration.svg" << QByteArray("svg");
        QTest::newRow("language") << ":/icons/language.png" << QByteArray("png");
        QTest::newRow("connection") << ":/icons/connection.png" << QByteArray("png");
        QTest::newRow("interface") << ":/icons/gui.ico" << QByteArray("ico");
        QTest::newRow("russian flag") << ":/icons/flags/ru_RU.png" << QByteArray("png");
        QTest::newRow("english flag") << ":/icons/flags/en_US.png" << QByteArray("png");
    }
    void loads()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, format);
        // The format is found by reading the content, so a PNG stored under an .ico name would
        // give "png" and fail the row.
        QCOMPARE(QImageReader::imageFormat(path), format);
        QImageReader reader(path);
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        const QIcon icon(path);
        QVERIFY(!icon.isNull());
        // A QIcon loads its file on demand and may be non-null before anything was decoded. Asking
        // for a pixmap forces the drawing.
        QVERIFY(!icon.pixmap(32, 32).isNull());
    }

    void translations()
    {
        // Each name replaces %1, so ru_RU is looked for as :/i18n/RVT52.ru_RU.qm.
        for (const QString &name : {QStringLiteral("ru_RU"), QStringLiteral("en_US")})
            QVERIFY2(QFile::exists(QStringLiteral(":/i18n/RVT52.%1.qm").arg(name)),
                     qPrintable(name));
    }

    // Texts whose source stays as it was first written; the translation files give the words
    // the user reads.
    void mendedTexts_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QByteArray>("context");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("shown");
        QTest::newRow("language, ru") << "ru_RU" << QByteArray("settings::Dialog")
                                      << QByteArray("Выберите локаль") << "Выберите язык";
        QTest::newRow("language, en") << "en_US" << QByteArray("settings::Dialog")
                                      << QByteArray("Выберите локаль") << "Select language";
        QTest::newRow("style sheet, ru")
            << "ru_RU" << QByteArray("settings::Dialog") << QByteArray("Использовать qss")
            << "Использовать таблицу стилей (QSS)";
        QTest::newRow("style sheet, en")
            << "en_US" << QByteArray("settings::Dialog") << QByteArray("Использовать qss")
            << "Use a style sheet (QSS)";
        // The About box is titled as the menu item that opens it.
        QTest::newRow("about title, ru")
            << "ru_RU" << QByteArray("MainWindow") << QByteArray("О приложении") << "О программе";
        QTest::newRow("about menu, ru")
            << "ru_RU" << QByteArray("MainWindow") << QByteArray("О программе") << "О программе";
        QTest::newRow("about title, en")
            << "en_US" << QByteArray("MainWindow") << QByteArray("О приложении") << "About RVT52";
        QTest::newRow("about menu, en")
            << "en_US" << QByteArray("MainWindow") << QByteArray("О программе") << "About RVT52";
    }
    void mendedTexts()
    {
        QFETCH(QString, locale);
        QFETCH(QByteArray, context);
        QFETCH(QByteArray, source);
        QFETCH(QString, shown);
        // The locale is an argument, so rows of both languages run in one process without the test
        // changing the default locale.
        QCOMPARE(i18n::translate(locale, context.constData(), source.constData(), nullptr, -1,
                                 QStringLiteral("RVT52.%1")),
                 shown);
    }

private:
    std::unique_ptr<AppFixture> m_fixture;
};

// The macro creates no application object of its own, because Qt allows one at a time and the
// fixture provides it.
QTEST_APPLESS_MAIN(TestResources)
#include "tst_resources.moc"
