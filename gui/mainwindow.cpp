/*
 * Builds the main window from its form and keeps the form's labels and lamps in step with the
 * device's latest block. Three tables pair registers and signals with widgets, and the loops that
 * fill, explain and dim those widgets run over them. Signals from the device data, the client and
 * the link health field lead to the handlers here, while recording, reports, calibration and
 * diagnostics are handed to helper objects. Construction order matters, since several helpers take
 * objects that an earlier step made. The client and the device are held by reference and must
 * outlive the window.
 */
#include "gui/mainwindow.h"

#include "device/core.h"
#include "device/device.h"
#include "device/eeprom_widget.h"
#include "device/main_data.h"
#include "gui/about_text.h"
#include "gui/calibration_control.h"
#include "gui/connection_menu.h"
#include "gui/connection_release.h"
#include "gui/csv_recorder.h"
#include "gui/device_search.h"
#include "gui/diagnostics_saver.h"
#include "gui/frame_pacer.h"
#include "gui/label_holder.h"
#include "gui/link_health_field.h"
#include "gui/recording_control.h"
#include "gui/recording_field.h"
#include "gui/register_tool_tips.h"
#include "gui/relay_switches.h"
#include "gui/report_collector.h"
#include "gui/report_saver.h"
#include "gui/state_message.h"
#include "gui/status_bar.h"
#include "gui/status_bar_fields.h"
#include "gui/traffic_monitor.h"
#include "gui/trend_collector.h"
#include "gui/trend_window.h"
#include "gui/window_geometry.h"
#include "modbus/async_modbus.h"
#include "modbus/indicator.h"
#include "modbus/port_indicator.h"
#include "modbus/status_colors.h"
#include "settings/dialog.h"
#include "support/bundle.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QMessageBox>

#include <array>
#include <utility>

namespace {

using device::main_data::DiscreteSginal;
using device::main_data::Param;

// The constructor restores the geometry under this name and the destructor saves it there, so both
// must use the same one.
const QString SETTINGS_GROUP = QStringLiteral("main_window");
// How visible stale values and lamps stay: still readable, plainly not live.
constexpr qreal STALE_OPACITY = 0.35;

// Which label shows which register, in the order the labels are filled.
using LabelOfForm = QLabel *Ui_MainWindow::*;
// The size must match the rows: one row too many does not compile, but one too few leaves a pair
// with a null member pointer, which the loops below would dereference.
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
// A set flag gives its lamp status 1, a clear one status 0; initIndicators() supplies two colours,
// grey and then green.
constexpr std::array<std::pair<DiscreteSginal, LampOfForm>, 7> LAMPS{{
    {DiscreteSginal::J2, &Ui_MainWindow::j2LI},
    {DiscreteSginal::J3, &Ui_MainWindow::j3LI},
    {DiscreteSginal::J4, &Ui_MainWindow::j4LI},
    {DiscreteSginal::DiscreteOutput1, &Ui_MainWindow::dI1LI},
    {DiscreteSginal::DiscreteOutput2, &Ui_MainWindow::dI2LI},
    {DiscreteSginal::PhaseSequenceReliable, &Ui_MainWindow::pADRLI},
    {DiscreteSginal::PhaseSequenceDirect, &Ui_MainWindow::pADLI},
}};

} // namespace

// The recorder comes before initCommunicationUi(), which passes it on, and initServiceUi() comes
// after both, because it uses the recorder and m_stateMessage. Placeholders are kept before the
// data signals are connected, so no register value can be taken for one.
MainWindow::MainWindow(modbus::AsyncModbus &client, device::Device &device,
                       const support::LogRing *log, std::function<void()> reloadStyleSheet,
                       QWidget *parent)
    : QMainWindow(parent, Qt::WindowFlags()), m_client(client), m_device(device), m_log(log),
      m_reloadStyleSheet(std::move(reloadStyleSheet)), m_ui(std::make_unique<Ui_MainWindow>())
{
    m_ui->setupUi(this);
    // One that draws its message whole, on two lines where one is too short.
    auto *bar = new gui::StatusBar(this);
    // The name is read while statusBar() is still the form's own bar; after setStatusBar() the
    // same call returns the new one. Keeping the name lets style rules and lookups by name go on
    // finding the bar.
    bar->setObjectName(statusBar()->objectName());
    setStatusBar(bar);
    // The product name, not the form's working title.
    setWindowTitle(QStringLiteral("%1").arg(QStringLiteral("RVT-5-2")));

    // Before the status bar is built: its recording field shows the recorder.
    m_recorder = new gui::CsvRecorder(*m_device.mainData(), this);
    initCommunicationUi();
    initIndicators();
    // A value label's new text then repaints the label alone, after every block.
    for (const auto &entry : VALUE_LABELS) {
        m_placeholders.keep(*(m_ui.get()->*entry.second));
        gui::LabelHolder::hold(*(m_ui.get()->*entry.second));
    }
    for (const auto &entry : CODE_LABELS) {
        m_placeholders.keep(*(m_ui.get()->*entry.second));
        gui::LabelHolder::hold(*(m_ui.get()->*entry.second));
    }
    adaptMinSize(*m_ui->networkGB);
    adaptMinSize(*m_ui->controlGB);
    gui::FramePacer::pace(*this);

    // Direct: the worker may already have the next exchange on the line, and its answer may be
    // stored before a queued call would run. Drawn at once, every block is drawn, in order.
    connect(m_device.mainData(), &device::main_data::MainData::updated, this,
            &MainWindow::handleMainDataUpdate);
    connect(m_device.mainData(), &device::main_data::MainData::cleared, this,
            &MainWindow::handleMainDataCleared);
    initServiceUi();
    initHelpUi();

    gui::WindowGeometry::restore(*this, SETTINGS_GROUP);
}

// Defined here because m_ui is a unique_ptr to a type the header merely declares, and deleting it
// needs the full definition. The body runs while m_ui still exists; the child objects go later, in
// the base class's destructor. After a confirmed close stop() is called a second time, so it has
// to bear a call with no recording under way.
MainWindow::~MainWindow()
{
    // Before the form goes: the end of a recording updates the window.
    m_recorder->stop();
    gui::WindowGeometry::save(*this, SETTINGS_GROUP);
}

void MainWindow::showSettingsDialog()
{
    showSettingsDialog(settings::DialogMenu::I18n);
}

void MainWindow::showSettingsDialog(settings::DialogMenu m)
{
    // A dialog that is already open is used again, so there is at most one current dialog.
    if (!m_settingsDialog) {
        auto *dialog = new settings::Dialog(m_client, m_device, m_reloadStyleSheet, this);
        m_settingsDialog = dialog;
        // A fresh dialog at every opening reads the settings as they are stored then.
        connect(dialog, &QDialog::finished, this, [this, dialog] {
            // The dialog is still emitting finished() when this runs, so it is deleted later from
            // the event loop, not at once.
            dialog->deleteLater();
            // Forgetting the pointer makes the next call build a new dialog instead of showing one
            // that waits for deletion. The comparison keeps a newer dialog's pointer from being
            // wiped.
            if (m_settingsDialog == dialog)
                m_settingsDialog = nullptr;
        });
    }
    // Applies to an open dialog too: a click on the port indicator turns it to the Network page,
    // whatever page it showed.
    m_settingsDialog->setCurrentMenu(m);
    m_settingsDialog->show();
    // show() does nothing for a window already visible behind another, hence the raise and the
    // activation.
    m_settingsDialog->raise();
    m_settingsDialog->activateWindow();
}

void MainWindow::showAboutDialog()
{
    QMessageBox::about(this, tr("О приложении"), gui::aboutText());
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
    // The question runs its own event loop, so blocks go on arriving and being drawn while it is
    // open. Escape counts as Cancel.
    const QMessageBox::StandardButton answer = QMessageBox::warning(
        this, tr("Выход"), tr("Закрыть программу?"), QMessageBox::Yes | QMessageBox::Cancel);
    if (answer == QMessageBox::Yes) {
        // Accepting the event by itself merely hides a window that is not set to delete on close,
        // so the recording is ended here and not left to the destructor.
        m_recorder->stop();
        event->accept();
    } else
        event->ignore();
}

void MainWindow::handleClientStateChanged(modbus::State state, std::optional<quint8> slaveId)
{
    m_stateMessage->show(state, slaveId);
}

void MainWindow::handleMainDataUpdate()
{
    const device::main_data::MainData &data = *m_device.mainData();
    const device::main_data::Block &block = data.block();
    // A register that kept its value keeps its text: only the others are formatted again.
    const auto changed = [&](Param param) {
        // Turns a register address into an index into the block: a parameter at READ_ADDRESS + 5
        // gives 5. An address below READ_ADDRESS wraps round to a huge index and counts as
        // changed.
        const std::size_t at =
            static_cast<std::size_t>(param) - device::main_data::MainData::READ_ADDRESS;
        // The size checks come first and guard both lookups. With m_shownBlock empty, as before
        // the first block or after a clearing, each parameter counts as changed and its label is
        // filled.
        return at >= block.size() || at >= m_shownBlock.size() || block[at] != m_shownBlock[at];
    };
    for (const auto &[param, label] : VALUE_LABELS) {
        if (changed(param))
            (m_ui.get()->*label)->setText(data.paramStr(param, false));
    }

    const device::main_data::DiscreteSginalsWord signals_ = data.discreteSginalsWord();
    // Lamps are set from every block without a comparison.
    for (const auto &[signal, lamp] : LAMPS)
        (m_ui.get()->*lamp)->setStatus(signals_.flag(signal) ? 1 : 0);

    for (const auto &[param, label] : CODE_LABELS) {
        if (changed(param))
            (m_ui.get()->*label)->setText(data.paramStr(param, false));
    }
    // Has to follow both label loops: stored earlier, the block would be compared with itself and
    // no label would change.
    m_shownBlock = block;
}

void MainWindow::handleMainDataCleared()
{
    m_placeholders.restore();
    for (const auto &entry : LAMPS)
        (m_ui.get()->*entry.second)->setStatus(0);
    // Forgets the old registers, so that equal values are written again. If a register held 2300
    // before the clearing and holds 2300 in the next block, its label would otherwise stay on the
    // placeholder.
    m_shownBlock.clear();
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
    // The values themselves stay: the last good block is only shown as old, and goes only with
    // its device.
    const auto mark = [stale](QWidget *widget) {
        if (!stale) {
            // Removing the effect also deletes it, and the widget is drawn at full strength again.
            widget->setGraphicsEffect(nullptr);
            return;
        }
        // Each widget needs its own effect, since Qt lets an effect belong to one widget at a
        // time. The widget owns it and deletes the previous one when a new one is set, so repeated
        // stale marks do not add up.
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
    // Takes the bar the constructor has just installed and the recorder, so both must exist by
    // now.
    auto *fields = new gui::StatusBarFields(*statusBar(), m_client, *m_recorder, this);
    m_stateMessage = &fields->stateMessage();
    connect(&m_client, &modbus::AsyncModbus::stateUpdate, this,
            &MainWindow::handleClientStateChanged);

    gui::LinkHealthField *health = &fields->health();
    connect(health, &QPushButton::clicked, this, &MainWindow::showTrafficMonitor);
    connect(health, &gui::LinkHealthField::staleChanged, this, &MainWindow::handleStaleChanged);
    auto *relays =
        new gui::RelaySwitches({m_ui->r1CB, m_ui->r2CB}, *m_device.mainData(), m_client, this);
    // The relay boxes are not in the tables that handleStaleChanged() walks, so they are told of
    // staleness separately.
    connect(health, &gui::LinkHealthField::staleChanged, relays, &gui::RelaySwitches::setStale);
    connect(relays, &gui::RelaySwitches::commandFailed, m_stateMessage,
            &gui::StateMessage::showNotice);
    modbus::PortIndicator *portIndicator = &fields->port();
    auto *connection = new gui::ConnectionMenu(m_client, m_device, *this, *portIndicator);
    new gui::ConnectionRelease(m_client, *connection->menu(), this);
    // Set once by hand, because originChanged reports later changes and not the address already in
    // force.
    portIndicator->setSlaveId(m_device.slaveId());
    connect(&m_device, &device::Device::originChanged, portIndicator,
            [this, portIndicator] { portIndicator->setSlaveId(m_device.slaveId()); });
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
        (m_ui.get()->*label)->setToolTip(gui::registerToolTip(param));
    for (const auto &[param, label] : CODE_LABELS)
        (m_ui.get()->*label)->setToolTip(gui::registerToolTip(param));
    for (const auto &[signal, lamp] : LAMPS)
        (m_ui.get()->*lamp)->setToolTip(gui::lampToolTip(signal));
}

void MainWindow::adaptMinSize(QGroupBox &box)
{
    // Sizes the box to its contents first, so that width() is meaningful: a box that comes to 240
    // pixels gets a minimum width of 270.
    box.adjustSize();
    box.setMinimumWidth(box.width() + 30);
}

void MainWindow::initServiceUi()
{
    // Made first, as the report collector and later the trend window read its history.
    m_trends = new gui::TrendCollector(*m_device.mainData(), this);
    m_report = new gui::ReportCollector(m_client, m_device, m_trends->history(), this);
    m_recording = new gui::RecordingControl(*m_recorder, *m_ui->actionStartRecording,
                                            *m_ui->actionStopRecording, *this);
    m_reportSaver = new gui::ReportSaver(*m_report, *m_ui->actionReport, *this);
    m_calibration = new gui::CalibrationControl(m_client, m_device, *m_ui->menuServie, *this);
    // The report collector is made before the calibration control, so it gets the adjustment here
    // and not in its constructor.
    m_report->followAdjustment(m_calibration->adjustment());
    connect(m_ui->actionTrends, &QAction::triggered, this, &MainWindow::showTrendWindow);
    m_deviceSearch = new gui::DeviceSearch(m_client, m_device, *m_ui->menuServie, *this,
                                           m_stateMessage->silenceWatch());
}

void MainWindow::showTrendWindow()
{
    // Kept once made: reopening shows the span and the series as they were left.
    if (!m_trendWindow)
        m_trendWindow = new gui::TrendWindow(m_trends->history(), this, Qt::Window);
    m_trendWindow->show();
    m_trendWindow->raise();
    m_trendWindow->activateWindow();
}

void MainWindow::startRecording()
{
    m_recording->ask();
}

bool MainWindow::startRecording(const QString &path, int intervalMs)
{
    return m_recording->start(path, intervalMs);
}

void MainWindow::stopRecording()
{
    m_recording->stop();
}

void MainWindow::saveReport()
{
    m_reportSaver->ask();
}

bool MainWindow::saveReport(const QString &path)
{
    return m_reportSaver->save(path);
}

void MainWindow::initHelpUi()
{
    // The monitor keeps what it captured while it was open, closed again or not.
    const auto traffic = [this]() -> std::optional<QByteArray> {
        // Looks at the member at the time of the call. The monitor does not exist yet when this
        // lambda is made, so a copied pointer would stay null. No value means the monitor was
        // never opened, which differs from one with no rows.
        if (!m_trafficMonitor)
            return std::nullopt;
        return m_trafficMonitor->lastRows(support::Bundle::TRAFFIC_ROWS);
    };
    // m_log may be null, as the constructor's default allows, and is therefore passed as a
    // pointer.
    m_diagnostics = new gui::DiagnosticsSaver(m_client, m_device, m_log, traffic, *m_ui->menuHelp,
                                              m_ui->actionAbout, *this);
}

void MainWindow::saveDiagnostics()
{
    m_diagnostics->ask();
}

bool MainWindow::saveDiagnostics(const QString &path)
{
    return m_diagnostics->save(path);
}
