#include "gui/mainwindow.h"

#include "app/application.h"
#include "app/core.h"
#include "app/version.h"
#include "device/core.h"
#include "device/eeprom_widget.h"
#include "device/main_data.h"
#include "gui/label_holder.h"
#include "gui/status_colors.h"
#include "modbus/async_modbus.h"
#include "modbus/indicator.h"
#include "modbus/port_indicator.h"
#include "settings/dialog.h"
#include "ui_mainwindow.h"

#include <QCloseEvent>
#include <QDir>
#include <QMessageBox>
#include <QSettings>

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

modbus::AsyncModbus *client()
{
    return app::Application::instance()->client();
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent, Qt::WindowFlags()), m_ui(std::make_unique<Ui_MainWindow>())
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

    connect(m_ui->r1CB, &QCheckBox::clicked, this, &MainWindow::setRelayToWrite);
    connect(m_ui->r2CB, &QCheckBox::clicked, this, &MainWindow::setRelayToWrite);
    // Queued: the poller hands the next exchange to the worker first, and the window draws this
    // block while the line carries the next one. Every block is still drawn, in order, before
    // the next one is stored.
    connect(device::main_data::mainData(), &device::main_data::MainData::updated, this,
            &MainWindow::handleMainDataUpdate, Qt::QueuedConnection);

    setPreferredWindowSettings();
}

MainWindow::~MainWindow()
{
    writeWindowSettings();
}

void MainWindow::showSettingsDialog()
{
    showSettingsDialog(settings::DialogMenu::I18n);
}

void MainWindow::showSettingsDialog(settings::DialogMenu m)
{
    if (!m_settingsDialog) {
        auto *dialog = new settings::Dialog(this);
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
    QMessageBox::about(this, tr("О приложении"),
                       tr("<b>Версия</b>: %2").arg(QString::fromLatin1(app::VERSION)));
}

void MainWindow::showAboutQtDialog()
{
    QApplication::aboutQt();
}

void MainWindow::showEepromWidget()
{
    // Kept once made: closing only hides it, and reopening shows the values it already has.
    if (!m_eepromWidget)
        m_eepromWidget = new device::eeprom::EepromWidget(this, Qt::Dialog);
    m_eepromWidget->show();
    m_eepromWidget->raise();
    m_eepromWidget->activateWindow();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    const QMessageBox::StandardButton answer = QMessageBox::warning(
        this, tr("Выход"), tr("Закрыть программу?"), QMessageBox::Yes | QMessageBox::Cancel);
    if (answer == QMessageBox::Yes)
        event->accept();
    else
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
    device::main_data::mainData()->setRelayToWrite(index, box->checkState() == Qt::Checked);
}

void MainWindow::handleClientStateChanged(modbus::State state, std::optional<quint8> /*slaveId*/)
{
    // The "C" of "Cоединение" is Latin, as the design fixes the text; kept on purpose.
    const QString text = QStringLiteral("%1: %2").arg(tr("Cоединение"), state.description());
    if (state.error.errnum != 0 && state.error.source == modbus::ErrorSource::Settings) {
        // Nothing is tried again until the settings change, so the message stays until then.
        statusBar()->showMessage(
            QStringLiteral("%1. %2").arg(text, tr("Настройки связи не приняты: исправьте их.")));
        return;
    }
    statusBar()->showMessage(text, STATUS_MESSAGE_MS);
}

void MainWindow::handleMainDataUpdate()
{
    const device::main_data::MainData &data = *device::main_data::mainData();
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
}

void MainWindow::handleSettingsNotSaved(const QString &fileName)
{
    QMessageBox::warning(this, tr("Настройки не сохранены"),
                         tr("Не удаётся записать файл настроек %1. Изменения действуют до "
                            "закрытия программы.")
                             .arg(QDir::toNativeSeparators(fileName)));
}

void MainWindow::initCommunicationUi()
{
    connect(client(), &modbus::AsyncModbus::stateUpdate, this,
            &MainWindow::handleClientStateChanged);
    // Queued: told after the save that failed has returned, and never by a window that is
    // being destroyed (the last save of its geometry).
    connect(app::Application::instance(), &app::Application::settingsNotSaved, this,
            &MainWindow::handleSettingsNotSaved, Qt::QueuedConnection);

    auto *indicator = new modbus::Indicator;
    statusBar()->addPermanentWidget(indicator, 0);
    auto *portIndicator = new modbus::PortIndicator;
    statusBar()->addPermanentWidget(portIndicator, 0);
    connect(portIndicator, &QPushButton::clicked, this,
            [this] { showSettingsDialog(settings::DialogMenu::Network); });
}

void MainWindow::initIndicators()
{
    const QList<QColor> colors{QColor::fromRgba(gui::STATUS_GREY),
                               QColor::fromRgba(gui::STATUS_GREEN)};
    for (const auto &entry : LAMPS)
        (m_ui.get()->*entry.second)->setStatusColors(colors);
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
    app::syncSettings(settings);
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
