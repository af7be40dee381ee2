#include "gui/mainwindow.h"

#include "app/build_commit.h"
#include "app/core.h"
#include "app/version.h"
#include "device/core.h"
#include "device/device.h"
#include "device/eeprom_widget.h"
#include "device/main_data.h"
#include "gui/csv_recorder.h"
#include "gui/frame_pacer.h"
#include "gui/label_holder.h"
#include "gui/link_health_field.h"
#include "gui/service_report.h"
#include "gui/traffic_monitor.h"
#include "gui/trend_charts.h"
#include "gui/trend_window.h"
#include "modbus/async_modbus.h"
#include "modbus/indicator.h"
#include "modbus/port_indicator.h"
#include "modbus/status_colors.h"
#include "settings/dialog.h"
#include "settings/sync.h"
#include "ui_mainwindow.h"
#include "units/unit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <modbus.h>

#include <array>
#include <utility>

namespace {

using device::main_data::DiscreteSginal;
using device::main_data::Param;

const QString SETTINGS_GROUP = QStringLiteral("main_window");
const QString GEOMETRY_KEY = QStringLiteral("geometry");
const QString STATE_KEY = QStringLiteral("state");
constexpr int STATE_VERSION = 0;
constexpr int STATUS_MESSAGE_MS = 5000;
constexpr std::int64_t REPORT_TRENDS_MS = 10 * 60 * 1000;
// As wide as the text of an A4 page with its margins, so the PDF shows it whole.
const QSize REPORT_TRENDS_SIZE(600, 690);
// How visible stale values and lamps stay: still readable, plainly not live.
constexpr qreal STALE_OPACITY = 0.35;

// Which label shows which register, in the order the labels are filled.
using LabelOfForm = QLabel *Ui_MainWindow::*;
constexpr std::array<std::pair<Param, LabelOfForm>, 13> VALUE_LABELS{{
    {Param::ProductCode, &Ui_MainWindow::productL},
    {Param::ProtocolVersion, &Ui_MainWindow::sVersionL},
    {Param::SoftwareVersion, &Ui_MainWindow::cVersionL},
    {Param::VoltageA, &Ui_MainWindow::voltageA},
    {Param::VoltageB, &Ui_MainWindow::voltageB},
    {Param::VoltageC, &Ui_MainWindow::voltageC},
    {Param::CurrentA, &Ui_MainWindow::currentA},
    {Param::CurrentB, &Ui_MainWindow::currentB},
    {Param::CurrentC, &Ui_MainWindow::currentC},
    {Param::Frequency, &Ui_MainWindow::freqA},
    {Param::PowerActive, &Ui_MainWindow::powerActiveL},
    {Param::PowerFull, &Ui_MainWindow::powerFullL},
    {Param::PowerReactive, &Ui_MainWindow::powerReactL},
}};

constexpr std::array<std::pair<Param, LabelOfForm>, 4> CODE_LABELS{{
    {Param::AdditionalChannel1, &Ui_MainWindow::aC1L},
    {Param::AdditionalChannel2, &Ui_MainWindow::aC2L},
    {Param::KeyCode, &Ui_MainWindow::bCL},
    {Param::TransactionCode, &Ui_MainWindow::tCL},
}};

using LampOfForm = qindicator::Label *Ui_MainWindow::*;
constexpr std::array<std::pair<DiscreteSginal, LampOfForm>, 7> LAMPS{{
    {DiscreteSginal::J2, &Ui_MainWindow::j2LI},
    {DiscreteSginal::J3, &Ui_MainWindow::j3LI},
    {DiscreteSginal::J4, &Ui_MainWindow::j4LI},
    {DiscreteSginal::DiscreteOutput1, &Ui_MainWindow::dI1LI},
    {DiscreteSginal::DiscreteOutput2, &Ui_MainWindow::dI2LI},
    {DiscreteSginal::PhaseSequenceReliable, &Ui_MainWindow::pADRLI},
    {DiscreteSginal::PhaseSequenceDirect, &Ui_MainWindow::pADLI},
}};

// What a value or code label shows: the register's name and number, and its unit or form.
QString registerToolTip(Param param)
{
    const QString name = device::main_data::paramName(param);
    const QString reg = QString::number(static_cast<int>(param));
    if (const ::units::Unit *unit = device::main_data::paramUnit(param))
        return MainWindow::tr("%1\nРегистр %2, единица: %3").arg(name, reg, unit->shownSymbol());
    switch (param) {
    case Param::ProductCode:
        return MainWindow::tr("%1\nРегистр %2, десятичное число").arg(name, reg);
    case Param::ProtocolVersion:
    case Param::SoftwareVersion:
        return MainWindow::tr("%1\nРегистр %2: старший байт — основной номер версии, младший — "
                              "дополнительный")
            .arg(name, reg);
    default:
        break;
    }
    return MainWindow::tr("%1\nРегистр %2, шестнадцатеричный код").arg(name, reg);
}

QString lampToolTip(DiscreteSginal signal)
{
    return MainWindow::tr("%1\nРегистр %2, бит %3: зелёный — 1, серый — 0")
        .arg(device::main_data::signalName(signal),
             QString::number(static_cast<int>(Param::DiscreteSignals)),
             QString::number(static_cast<int>(signal)));
}

QString relayToolTip(int index)
{
    return MainWindow::tr("Реле %1\nРегистр %2, бит %3: отмечено — устройство сообщает, что реле "
                          "включено. Щелчок посылает команду со следующим обменом.")
        .arg(QString::number(index + 1), QString::number(static_cast<int>(Param::Relays)),
             QString::number(index));
}

} // namespace

MainWindow::MainWindow(modbus::AsyncModbus &client, device::Device &device, QWidget *parent)
    : QMainWindow(parent, Qt::WindowFlags()), m_client(client), m_device(device),
      m_ui(std::make_unique<Ui_MainWindow>())
{
    m_ui->setupUi(this);
    // The product name, not the form's working title.
    setWindowTitle(QStringLiteral("%1").arg(QStringLiteral("RVT-5-2")));

    initCommunicationUi();
    initIndicators();
    // A value label's new text then repaints the label alone, after every block.
    for (const auto &entry : VALUE_LABELS)
        gui::LabelHolder::hold(*(m_ui.get()->*entry.second));
    for (const auto &entry : CODE_LABELS)
        gui::LabelHolder::hold(*(m_ui.get()->*entry.second));
    adaptMinSize(*m_ui->networkGB);
    adaptMinSize(*m_ui->controlGB);
    gui::FramePacer::pace(*this);

    connect(m_ui->r1CB, &QCheckBox::clicked, this, &MainWindow::setRelayToWrite);
    connect(m_ui->r2CB, &QCheckBox::clicked, this, &MainWindow::setRelayToWrite);
    // Direct: the worker may already have the next exchange on the line, and its answer may be
    // stored before a queued call would run. Drawn at once, every block is drawn, in order.
    connect(m_device.mainData(), &device::main_data::MainData::updated, this,
            &MainWindow::handleMainDataUpdate);
    initServiceUi();

    setPreferredWindowSettings();
}

MainWindow::~MainWindow()
{
    // Before the form goes: the end of a recording updates the window.
    m_recorder->stop();
    writeWindowSettings();
}

void MainWindow::showSettingsDialog()
{
    showSettingsDialog(settings::DialogMenu::I18n);
}

void MainWindow::showSettingsDialog(settings::DialogMenu m)
{
    if (!m_settingsDialog) {
        auto *dialog = new settings::Dialog(m_client, m_device, this);
        m_settingsDialog = dialog;
        // A fresh dialog at every opening reads the settings as they are stored then.
        connect(dialog, &QDialog::finished, this, [this, dialog] {
            dialog->deleteLater();
            if (m_settingsDialog == dialog)
                m_settingsDialog = nullptr;
        });
    }
    m_settingsDialog->setCurrentMenu(m);
    m_settingsDialog->show();
    m_settingsDialog->raise();
    m_settingsDialog->activateWindow();
}

void MainWindow::showAboutDialog()
{
    const QString commit = QString::fromLatin1(app::BUILD_COMMIT);
    const QString libmodbus = QStringLiteral("%1.%2.%3")
                                  .arg(libmodbus_version_major)
                                  .arg(libmodbus_version_minor)
                                  .arg(libmodbus_version_micro);
    // One line each, as support asks for them; the path is the file the program really uses.
    const QStringList lines{
        tr("<b>Версия</b>: %2").arg(QString::fromLatin1(app::VERSION)),
        tr("<b>Сборка</b>: %1")
            .arg(commit.isEmpty() ? tr("неизвестна (собрано не из репозитория git)") : commit),
        tr("<b>Qt</b>: %1").arg(QString::fromLatin1(qVersion())),
        tr("<b>libmodbus</b>: %1").arg(libmodbus),
        tr("<b>Файл настроек</b>: %1")
            .arg(QDir::toNativeSeparators(QSettings().fileName()).toHtmlEscaped()),
    };
    QMessageBox::about(this, tr("О приложении"), lines.join(QStringLiteral("<br>")));
}

void MainWindow::showAboutQtDialog()
{
    QApplication::aboutQt();
}

void MainWindow::showEepromWidget()
{
    // Kept once made: closing only hides it, and reopening shows the values it already has.
    if (!m_eepromWidget)
        m_eepromWidget = new device::eeprom::EepromWidget(m_client, m_device, this, Qt::Dialog);
    m_eepromWidget->show();
    m_eepromWidget->raise();
    m_eepromWidget->activateWindow();
}

void MainWindow::showTrafficMonitor()
{
    // Kept once made: closing only hides it (and stops its capture); reopening shows the
    // exchanges it already has.
    if (!m_trafficMonitor)
        m_trafficMonitor =
            new gui::TrafficMonitor(m_client.linkStatistics()->exchangeLog(), this, Qt::Window);
    m_trafficMonitor->show();
    m_trafficMonitor->raise();
    m_trafficMonitor->activateWindow();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    const QMessageBox::StandardButton answer = QMessageBox::warning(
        this, tr("Выход"), tr("Закрыть программу?"), QMessageBox::Yes | QMessageBox::Cancel);
    if (answer == QMessageBox::Yes) {
        m_recorder->stop();
        event->accept();
    } else
        event->ignore();
}

void MainWindow::setRelayToWrite()
{
    const auto *box = qobject_cast<const QCheckBox *>(sender());
    quint8 index = 0;
    if (box == m_ui->r1CB)
        index = 0;
    else if (box == m_ui->r2CB)
        index = 1;
    else
        return;
    m_device.mainData()->setRelayToWrite(index, box->checkState() == Qt::Checked);
}

void MainWindow::handleClientStateChanged(modbus::State state, std::optional<quint8> /*slaveId*/)
{
    // The text follows from the status and the error number alone.
    const std::pair<modbus::Status, modbus::ErrNum> of{state.status, state.error.errnum};
    if (m_stateMessageOf != of) {
        // The "C" of "Cоединение" is Latin, as the design fixes the text; kept on purpose.
        m_stateMessage = QStringLiteral("%1: %2").arg(tr("Cоединение"), state.explained());
        m_stateMessageOf = of;
    }
    if (state.error.errnum != 0 && state.error.source == modbus::ErrorSource::Settings) {
        // Nothing is tried again until the settings change, so the message stays until then.
        m_stateMessageExpiry->stop();
        statusBar()->showMessage(QStringLiteral("%1. %2").arg(
            m_stateMessage, tr("Настройки связи не приняты: исправьте их.")));
        return;
    }
    // The loop reports a state after every exchange; the status bar changes only when the text
    // does.
    m_sinceStateMessage.start();
    if (statusBar()->currentMessage() != m_stateMessage)
        statusBar()->showMessage(m_stateMessage);
    if (!m_stateMessageExpiry->isActive())
        m_stateMessageExpiry->start(STATUS_MESSAGE_MS);
}

void MainWindow::handleStateMessageExpiry()
{
    const qint64 left = STATUS_MESSAGE_MS - m_sinceStateMessage.elapsed();
    if (left > 0)
        m_stateMessageExpiry->start(int(left));
    else if (statusBar()->currentMessage() == m_stateMessage)
        statusBar()->clearMessage();
}

void MainWindow::handleMainDataUpdate()
{
    const device::main_data::MainData &data = *m_device.mainData();
    const device::main_data::Block &block = data.block();
    // A register that kept its value keeps its text: only the others are formatted again.
    const auto changed = [&](Param param) {
        const std::size_t at =
            static_cast<std::size_t>(param) - device::main_data::MainData::READ_ADDRESS;
        return at >= block.size() || at >= m_shownBlock.size() || block[at] != m_shownBlock[at];
    };
    for (const auto &[param, label] : VALUE_LABELS) {
        if (changed(param))
            (m_ui.get()->*label)->setText(data.paramStr(param, false));
    }

    const device::main_data::DiscreteSginalsWord signals_ = data.discreteSginalsWord();
    for (const auto &[signal, lamp] : LAMPS)
        (m_ui.get()->*lamp)->setStatus(signals_.flag(signal) ? 1 : 0);

    for (const auto &[param, label] : CODE_LABELS) {
        if (changed(param))
            (m_ui.get()->*label)->setText(data.paramStr(param, false));
    }
    m_shownBlock = block;

    // setChecked() does not emit clicked(): showing the reported state sends no command.
    m_ui->r1CB->setChecked(data.relay(0));
    m_ui->r2CB->setChecked(data.relay(1));

    // Both only copy the block: charts and rows are made later, for many blocks at once.
    if (m_trendWindow || m_recorder->isRecording()) {
        const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
        if (m_trendWindow)
            m_trendWindow->add(now, data.block());
        m_recorder->add(now, data.block());
    }
}

void MainWindow::showSettingsNotSaved(const QString &fileName)
{
    QMessageBox::warning(this, tr("Настройки не сохранены"),
                         tr("Не удаётся записать файл настроек %1. Изменения действуют до "
                            "закрытия программы.")
                             .arg(QDir::toNativeSeparators(fileName)));
}

void MainWindow::handleStaleChanged(bool stale)
{
    // The values themselves stay: the last good block is never cleared, only shown as old.
    const auto mark = [stale](QWidget *widget) {
        if (!stale) {
            widget->setGraphicsEffect(nullptr);
            return;
        }
        auto *effect = new QGraphicsOpacityEffect(widget);
        effect->setOpacity(STALE_OPACITY);
        widget->setGraphicsEffect(effect);
    };
    for (const auto &entry : VALUE_LABELS)
        mark(m_ui.get()->*entry.second);
    for (const auto &entry : CODE_LABELS)
        mark(m_ui.get()->*entry.second);
    for (const auto &entry : LAMPS)
        mark(m_ui.get()->*entry.second);
}

void MainWindow::initCommunicationUi()
{
    m_stateMessageExpiry = new QTimer(this);
    m_stateMessageExpiry->setSingleShot(true);
    connect(m_stateMessageExpiry, &QTimer::timeout, this, &MainWindow::handleStateMessageExpiry);
    connect(&m_client, &modbus::AsyncModbus::stateUpdate, this,
            &MainWindow::handleClientStateChanged);

    auto *health = new gui::LinkHealthField(*m_client.linkStatistics());
    statusBar()->addPermanentWidget(health, 0);
    connect(health, &QPushButton::clicked, this, &MainWindow::showTrafficMonitor);
    connect(health, &gui::LinkHealthField::staleChanged, this, &MainWindow::handleStaleChanged);
    auto *indicator = new modbus::Indicator(m_client);
    statusBar()->addPermanentWidget(indicator, 0);
    auto *portIndicator = new modbus::PortIndicator(m_client);
    statusBar()->addPermanentWidget(portIndicator, 0);
    connect(portIndicator, &QPushButton::clicked, this,
            [this] { showSettingsDialog(settings::DialogMenu::Network); });
}

void MainWindow::initIndicators()
{
    const QList<QColor> colors{QColor::fromRgba(modbus::STATUS_GREY),
                               QColor::fromRgba(modbus::STATUS_GREEN)};
    for (const auto &entry : LAMPS)
        (m_ui.get()->*entry.second)->setStatusColors(colors);
    initToolTips();
}

void MainWindow::initToolTips()
{
    for (const auto &[param, label] : VALUE_LABELS)
        (m_ui.get()->*label)->setToolTip(registerToolTip(param));
    for (const auto &[param, label] : CODE_LABELS)
        (m_ui.get()->*label)->setToolTip(registerToolTip(param));
    for (const auto &[signal, lamp] : LAMPS)
        (m_ui.get()->*lamp)->setToolTip(lampToolTip(signal));
    m_ui->r1CB->setToolTip(relayToolTip(0));
    m_ui->r2CB->setToolTip(relayToolTip(1));
}

void MainWindow::adaptMinSize(QGroupBox &box)
{
    box.adjustSize();
    box.setMinimumWidth(box.width() + 30);
}

void MainWindow::writeWindowSettings() const
{
    if (!app::loadGuiSettings().restoring_windows_geometry)
        return;
    QSettings settings;
    settings.beginGroup(SETTINGS_GROUP);
    settings.setValue(GEOMETRY_KEY, saveGeometry());
    settings.setValue(STATE_KEY, saveState(STATE_VERSION));
    ::settings::sync(settings);
}

void MainWindow::setPreferredWindowSettings()
{
    const app::GuiSettings gui = app::loadGuiSettings();
    QSettings settings;
    settings.beginGroup(SETTINGS_GROUP);
    const QByteArray geometry = settings.value(GEOMETRY_KEY, QByteArray()).toByteArray();
    if (gui.restoring_windows_geometry && !geometry.isEmpty()) {
        restoreGeometry(geometry);
        const QByteArray state = settings.value(STATE_KEY, QByteArray()).toByteArray();
        if (!state.isEmpty())
            restoreState(state, STATE_VERSION);
        return;
    }
    adjustSize();
}

void MainWindow::initServiceUi()
{
    m_recorder = new gui::CsvRecorder(this);
    m_recordingL = new QLabel;
    m_recordingL->hide();
    statusBar()->addPermanentWidget(m_recordingL, 0);
    connect(m_recorder, &gui::CsvRecorder::rowsWritten, this, &MainWindow::showRecordingState);
    connect(m_recorder, &gui::CsvRecorder::stopped, this, &MainWindow::showRecordingState);
    connect(m_recorder, &gui::CsvRecorder::failed, this, &MainWindow::handleRecordingFailed);
    connect(m_ui->actionTrends, &QAction::triggered, this, &MainWindow::showTrendWindow);
    connect(m_ui->actionStartRecording, &QAction::triggered, this,
            qOverload<>(&MainWindow::startRecording));
    connect(m_ui->actionStopRecording, &QAction::triggered, this, &MainWindow::stopRecording);
    connect(m_ui->actionReport, &QAction::triggered, this, qOverload<>(&MainWindow::saveReport));
    connect(m_device.eeprom(), &device::eeprom::Eeprom::updated, this,
            [this](device::eeprom::ParamAddress address, std::optional<double> value) {
                const std::size_t index = std::size_t(address) - device::eeprom::FIRST_ADDRESS;
                if (index < m_calibration.size())
                    m_calibration[index] = value;
            });
}

void MainWindow::showTrendWindow()
{
    // Kept once made: it goes on collecting while hidden.
    if (!m_trendWindow)
        m_trendWindow = new gui::TrendWindow(this, Qt::Window);
    m_trendWindow->show();
    m_trendWindow->raise();
    m_trendWindow->activateWindow();
}

void MainWindow::startRecording()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString name =
        QStringLiteral("rvt52-%1.csv")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Начать запись"), QDir(folder).filePath(name), tr("Файлы CSV (*.csv)"));
    if (!path.isEmpty())
        startRecording(path);
}

bool MainWindow::startRecording(const QString &path)
{
    QString error;
    if (!m_recorder->start(path, &error)) {
        QMessageBox::warning(this, tr("Запись"),
                             tr("Не удалось начать запись в %1: %2").arg(path, error));
        showRecordingState();
        return false;
    }
    showRecordingState();
    return true;
}

void MainWindow::stopRecording()
{
    m_recorder->stop();
}

void MainWindow::handleRecordingFailed(const QString &message)
{
    showRecordingState();
    QMessageBox::warning(this, tr("Запись"), message);
}

void MainWindow::showRecordingState()
{
    const bool recording = m_recorder->isRecording();
    m_ui->actionStartRecording->setEnabled(!recording);
    m_ui->actionStopRecording->setEnabled(recording);
    m_recordingL->setVisible(recording);
    if (!recording)
        return;
    m_recordingL->setText(tr("Запись: %1, строк: %2")
                              .arg(QFileInfo(m_recorder->path()).fileName())
                              .arg(m_recorder->rows()));
    m_recordingL->setToolTip(QDir::toNativeSeparators(m_recorder->path()));
}

void MainWindow::saveReport()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString pdf = tr("Документ PDF (*.pdf)");
    const QString html = tr("Страница HTML (*.html)");
    QString filter = pdf;
    const QString name =
        QStringLiteral("rvt52-report-%1")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    QString path = QFileDialog::getSaveFileName(this, tr("Отчёт"), QDir(folder).filePath(name),
                                                pdf + QStringLiteral(";;") + html, &filter);
    if (path.isEmpty())
        return;
    if (!gui::ServiceReport::formatOf(path))
        path += filter == html ? QStringLiteral(".html") : QStringLiteral(".pdf");
    saveReport(path);
}

bool MainWindow::saveReport(const QString &path)
{
    const std::optional<gui::ServiceReport::Format> format = gui::ServiceReport::formatOf(path);
    QString error = tr("выберите файл .pdf или .html");
    if (format && gui::ServiceReport::save(reportData(), path, *format, &error)) {
        statusBar()->showMessage(tr("Отчёт сохранён: %1").arg(QDir::toNativeSeparators(path)),
                                 STATUS_MESSAGE_MS);
        return true;
    }
    QMessageBox::warning(this, tr("Отчёт"), tr("Отчёт не сохранён в %1: %2").arg(path, error));
    return false;
}

gui::ServiceReportData MainWindow::reportData() const
{
    gui::ServiceReportData data;
    data.time = QDateTime::currentDateTime();
    data.version = QString::fromLatin1(app::VERSION);
    data.connection = modbus::connectionStr(m_client.settings());
    data.slaveId = m_device.slaveId();
    data.block = m_device.mainData()->block();
    data.calibration = m_calibration;
    data.link = m_client.linkStatistics()->health();
    if (m_trendWindow && !m_trendWindow->history().isEmpty()) {
        const std::int64_t now = data.time.toMSecsSinceEpoch();
        data.trends = gui::TrendCharts::picture(m_trendWindow->history(), now - REPORT_TRENDS_MS,
                                                now, REPORT_TRENDS_SIZE);
    }
    return data;
}
