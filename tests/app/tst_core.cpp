/*
 * Checks that the GUI settings survive a save and a load, which keys they are stored under and
 * what is read when nothing is stored. Each row works on a new IsolatedSettings, so the defaults
 * test really finds no file.
 */
#include "app/core.h"
#include "common/isolated_settings.h"

#include <QCoreApplication>
#include <QSettings>
#include <QtTest>

#include <memory>

// Lets QVariant hold the struct, which addColumn() and QFETCH need.
Q_DECLARE_METATYPE(app::GuiSettings)

class TestCore : public QObject
{
    Q_OBJECT
private slots:
    // A default QSettings takes its file name from this. The name is static, so it can be set
    // without an application object.
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("RVT52")); }
    void init() { m_settings = std::make_unique<IsolatedSettings>(); }
    void cleanup() { m_settings.reset(); }

    void defaultsWithoutFile()
    {
        const app::GuiSettings s = app::loadGuiSettings();
        QCOMPARE(s.restoring_windows_geometry, true);
        QCOMPARE(s.use_qss, false);
        QCOMPARE(s.qss_file_path, QString());
    }

    void roundTrip_data()
    {
        QTest::addColumn<app::GuiSettings>("settings");
        QTest::newRow("defaults") << app::GuiSettings{};
        QTest::newRow("all off") << app::GuiSettings{false, false, QString()};
        QTest::newRow("qss on") << app::GuiSettings{true, true,
                                                    QStringLiteral("/tmp/a b/style.qss")};
        // Switching qss off must not lose the path the user chose.
        QTest::newRow("path kept while qss off")
            << app::GuiSettings{false, false, QStringLiteral("C:/styles/dark.qss")};
        QTest::newRow("non-latin path")
            << app::GuiSettings{true, true, QStringLiteral("/home/инженер/стиль.qss")};
    }
    void roundTrip()
    {
        QFETCH(app::GuiSettings, settings);
        app::saveGuiSettings(settings);
        QCOMPARE(app::loadGuiSettings(), settings);
    }

    void storedUnderGroupGui()
    {
        // All three values differ from the defaults, so a key that was not written cannot pass
        // unnoticed.
        app::saveGuiSettings(app::GuiSettings{false, true, QStringLiteral("x.qss")});
        QSettings s;
        QCOMPARE(s.value(QStringLiteral("gui/restoring_windows_geometry")).toBool(), false);
        QCOMPARE(s.value(QStringLiteral("gui/use_qss")).toBool(), true);
        QCOMPARE(s.value(QStringLiteral("gui/qss_file_path")).toString(), QStringLiteral("x.qss"));
    }

    void unconvertibleValuesReadAsFalse()
    {
        {
            QSettings s;
            // Stored as text, the form an INI file gives back. Both values are the opposite of
            // their defaults, so falling back to a default would fail.
            s.setValue(QStringLiteral("gui/restoring_windows_geometry"), QStringLiteral("false"));
            s.setValue(QStringLiteral("gui/use_qss"), QStringLiteral("true"));
        }
        const app::GuiSettings r = app::loadGuiSettings();
        QCOMPARE(r.restoring_windows_geometry, false);
        QCOMPARE(r.use_qss, true);
    }

private:
    std::unique_ptr<IsolatedSettings> m_settings;
};

// QSettings needs no application object or event loop here.
QTEST_APPLESS_MAIN(TestCore)
#include "tst_core.moc"
