#include "app/application.h"

#include "app/core.h"
#include "app/version.h"
#include "device/device.h"
#include "gui/mainwindow.h"
#include "gui/style_sheet_notice.h"
#include "i18n/core.h"
#include "modbus/async_modbus.h"
#include "resources/resources.h"
#include "settings/sync.h"
#include "support/file_read.h"
#include "support/log_ring.h"

#include <QCommandLineParser>
#include <QDebug>
#include <QIcon>
#include <QLocale>
#include <QPalette>
#include <QSettings>
#include <QStatusBar>
#include <QStyleFactory>

#include <memory>

namespace app {

namespace {
constexpr int RESTART_EXIT_CODE = 1;
// A style sheet of a few kilobytes is large; one of megabytes is not one.
constexpr qint64 STYLE_SHEET_LIMIT = 4 * 1024 * 1024;

void logInstalledLocale()
{
    // "Intalled" is the log line as the design fixes it; kept on purpose.
    qInfo().nospace() << "Intalled locale: " << QLocale().name();
}
} // namespace

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    // The icon set below and the translations come from these collections.
    resources::init();
    setIdentity();
    auto *syncReporter = new settings::SyncReporter(this);
    connect(syncReporter, &settings::SyncReporter::notSaved, this, &Application::settingsNotSaved);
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
    // Null when there is no application object or it is of another class; callers must check.
    return qobject_cast<Application *>(QCoreApplication::instance());
}

void Application::setIdentity()
{
    setApplicationName(QStringLiteral("RVT52"));
    setApplicationVersion(QString::fromLatin1(VERSION));
    setOrganizationDomain(QString());
    setApplicationDisplayName(QStringLiteral("RVT-5-2"));
    // A desktop matches the window to its installed entry and icon by this name.
    setDesktopFileName(QString::fromLatin1(APP_ID));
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
    i18n::installPreferredTranslation(this);
    logInstalledLocale();
}

void Application::setPreferredStyle()
{
    QFont font = QApplication::font();
    // A font sized in pixels reports a point size of -1, hence the two branches: 9 pt becomes 10
    // pt, 12 px becomes 13 px.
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
    m_styleSheetPath = settings.qss_file_path;
    m_styleSheetProblem.clear();
    if (settings.use_qss) {
        const std::optional<QByteArray> sheet = support::FileRead::read(
            settings.qss_file_path, STYLE_SHEET_LIMIT, &m_styleSheetProblem);
        if (sheet) {
            setStyleSheet(QString::fromUtf8(*sheet));
            emit styleSheetLoaded(m_styleSheetPath, m_styleSheetProblem);
            return;
        }
    }
    // The normal look: a sheet refused now must not leave the last one applied.
    setStyleSheet(QString());
    emit styleSheetLoaded(m_styleSheetPath, m_styleSheetProblem);
}

int runRestartLoop(int &argc, char **argv, const PassHook &hook)
{
    // From before the first pass to the end of the last: the lines of a pass that ended in a
    // restart are wanted too.
    support::LogRing log;
    struct Installed
    {
        explicit Installed(support::LogRing &ring) { support::LogRing::install(ring); }
        ~Installed() { support::LogRing::uninstall(); }
    } installed(log);
    for (;;) {
        int code = 0;
        {
            Application application(argc, argv);
            auto window =
                std::make_unique<MainWindow>(*application.client(), *application.device(), &log,
                                             [&application] { application.loadQss(); });
            auto *notice = new gui::StyleSheetNotice;
            window->statusBar()->addPermanentWidget(notice);
            notice->setProblem(application.styleSheetPath(), application.styleSheetProblem());
            QObject::connect(&application, &Application::styleSheetLoaded, notice,
                             &gui::StyleSheetNotice::setProblem);
            // Queued: told after the save that failed has returned, and never by a window that
            // is being destroyed (the last save of its geometry).
            QObject::connect(&application, &Application::settingsNotSaved, window.get(),
                             &MainWindow::showSettingsNotSaved, Qt::QueuedConnection);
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
