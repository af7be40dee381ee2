#include "app/application.h"
#include "common/isolated_settings.h"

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
        m_settings = std::make_unique<IsolatedSettings>();
        m_application = std::make_unique<app::Application>(m_argc, m_argv);
    }
    void cleanupTestCase()
    {
        m_application.reset();
        m_settings.reset();
    }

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
        QCOMPARE(QImageReader::imageFormat(path), format);
        QImageReader reader(path);
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        const QIcon icon(path);
        QVERIFY(!icon.isNull());
        QVERIFY(!icon.pixmap(32, 32).isNull());
    }

    void translations()
    {
        for (const QString &name : {QStringLiteral("ru_RU"), QStringLiteral("en_US")})
            QVERIFY2(QFile::exists(QStringLiteral(":/i18n/RVT52.%1.qm").arg(name)),
                     qPrintable(name));
    }

private:
    int m_argc = 1;
    char m_name[6] = "rvt52";
    char *m_argv[2] = {m_name, nullptr};
    std::unique_ptr<IsolatedSettings> m_settings;
    std::unique_ptr<app::Application> m_application;
};

QTEST_APPLESS_MAIN(TestResources)
#include "tst_resources.moc"
