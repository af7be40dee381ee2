#include "app/application.h"

#include "app/core.h"
#include "device/device.h"
#include "gui/mainwindow.h"
#include "i18n/core.h"
#include "modbus/async_modbus.h"
#include "resources/resources.h"

#include <QCommandLineParser>
#include <QDebug>
#include <QFile>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QSettings>
#include <QStyleFactory>
#include <QTextStream>
#include <QTranslator>

#include <memory>

namespace app {

namespace {
constexpr int RESTART_EXIT_CODE = 1;
const char *const SOURCE_LOCALE = "ru_RU";

void logInstalledLocale()
{
    qInfo().nospace() << "Intalled locale: " << QLocale().name();
}
} // namespace

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    // The icon set below and the translations come from these collections.
    resources::init();
    setIdentity();
    m_client = new modbus::AsyncModbus(this);
    QSettings::setDefaultFormat(QSettings::IniFormat);
    setPreferredTranslationAndLocale();
    logInstalledLocale();
    m_device = new device::Device(this);
    m_device->setClient(m_client);
    setPreferredStyle();
}

Application::~Application() = default;

Application *Application::instance()
{
    return qobject_cast<Application *>(QCoreApplication::instance());
}

void Application::setIdentity()
{
    setApplicationName(QStringLiteral("RVT52"));
    setApplicationVersion(QStringLiteral("1.1.1"));
    setOrganizationDomain(QString());
    setApplicationDisplayName(QStringLiteral("RVT-5-2"));
    setWindowIcon(QIcon(QStringLiteral(":/app.ico")));

    // The program takes no options of its own; Qt's standard arguments were consumed by
    // QApplication already. Answer --help and --version, which anyone may try.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("RVT52"));
    parser.addHelpOption();
    parser.addVersionOption();
    if (parser.parse(arguments())) {
        if (parser.isSet(QStringLiteral("version")))
            parser.showVersion();
        if (parser.isSet(QStringLiteral("help")))
            parser.showHelp();
    }
}

void Application::setPreferredTranslationAndLocale()
{
    // Children of the application: they stay installed for this pass and go with it.
    auto *translator = new QTranslator(this);
    auto *qtTranslator = new QTranslator(this);

    const QStringList candidates = i18n::preferredLanguages();
    qInfo().nospace() << "Preferred language: " << candidates;

    const QString qtDirectory = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    bool installed = false;
    for (const QString &candidate : candidates) {
        const QLocale locale(candidate);
        const QString name = locale.name();
        if (!translator->load(i18n::qmName(name, QStringLiteral("RVT52.%1")),
                              QStringLiteral(":/i18n"))) {
            // Russian is the source language: reaching it ends the search, untranslated.
            if (name == QLatin1String(SOURCE_LOCALE))
                break;
            continue;
        }
        // Half a translation (our texts in one language, Qt's dialogs in another) is worse than
        // the next candidate.
        if (!qtTranslator->load(QStringLiteral("qtbase_%1").arg(name), qtDirectory))
            continue;
        // Qt's own texts are English, so its English file holds no message, and Qt refuses to
        // install an empty translator: there is nothing to install then, which is no failure.
        const bool qtInstalled = qtTranslator->isEmpty() || installTranslator(qtTranslator);
        if (qtInstalled && installTranslator(translator)) {
            QLocale::setDefault(locale);
            installed = true;
            break;
        }
        qWarning() << "Translation installation error.";
        // Qt's half alone would show its dialogs in a language the rest of the program is not in.
        removeTranslator(qtTranslator);
    }
    if (!installed)
        QLocale::setDefault(QLocale(QString::fromLatin1(SOURCE_LOCALE)));
    logInstalledLocale();
}

void Application::setPreferredStyle()
{
    QFont font = QApplication::font();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() + 1);
    else
        font.setPixelSize(font.pixelSize() + 1);
    QApplication::setFont(font);

    setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    QPalette palette;
    palette.setBrush(QPalette::Active, QPalette::Window, QBrush(QColor::fromRgba(0xFFDEDEDE)));
    palette.setBrush(QPalette::Inactive, QPalette::Window, QBrush(QColor::fromRgba(0xFFD4D4D4)));
    QApplication::setPalette(palette);

    loadQss();
}

void Application::loadQss()
{
    const GuiSettings settings = loadGuiSettings();
    if (settings.use_qss) {
        QFile file(settings.qss_file_path);
        if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            QTextStream stream(&file);
            setStyleSheet(stream.readAll());
            return;
        }
    }
    setStyleSheet(QString());
}

int runRestartLoop(int &argc, char **argv, const PassHook &hook)
{
    for (;;) {
        int code = 0;
        {
            Application application(argc, argv);
            auto window = std::make_unique<MainWindow>();
            application.client()->createConnection(application.client()->loadSettings());
            window->show();
            if (hook)
                hook(application, *window);
            code = application.exec();
            window.reset(); // the window goes before the application object
        }
        if (code != RESTART_EXIT_CODE)
            return code;
    }
}

} // namespace app
