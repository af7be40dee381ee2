#pragma once
#include "gui/placeholder_texts.h"
#include "modbus/core.h"

#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QGroupBox;
class QLabel;
class Ui_MainWindow;

namespace modbus {
class AsyncModbus;
} // namespace modbus
namespace settings {
enum class DialogMenu : int;
class Dialog;
} // namespace settings
namespace device {
class Device;
} // namespace device
namespace device::eeprom {
class EepromWidget;
} // namespace device::eeprom
namespace support {
class LogRing;
} // namespace support
namespace gui {
class CalibrationControl;
class CsvRecorder;
class DeviceSearch;
class DiagnosticsSaver;
class RecordingControl;
class ReportCollector;
class ReportSaver;
class StateMessage;
class TrafficMonitor;
class TrendCollector;
class TrendWindow;
} // namespace gui

// The program's one top-level window: the live main data, the relay switches, the connection
// indicators and the link's health, and the ways into the settings dialog, the calibration
// window, the trends, the recording to CSV, the service report and the traffic monitor.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Shows the device's data and the client's link, and hands both to the windows it opens. A
    // support bundle holds the lines of `log`, if given. The settings dialog calls
    // `reloadStyleSheet`, if given, once it has saved the look: without it the look changes at
    // the next start.
    MainWindow(modbus::AsyncModbus &client, device::Device &device,
               const support::LogRing *log = nullptr, std::function<void()> reloadStyleSheet = {},
               QWidget *parent = nullptr);
    ~MainWindow() override;

public slots:
    void showSettingsDialog();
    void showSettingsDialog(settings::DialogMenu m);
    void showAboutDialog();
    void showAboutQtDialog();
    void showEepromWidget();
    void showTrendWindow();
    // Asks for a file and the rate, then records into it.
    void startRecording();
    // Every block, or one row per `intervalMs`. False, after telling the user why, when the file
    // cannot be written.
    bool startRecording(const QString &path, int intervalMs = 0);
    void stopRecording();
    // Asks for a file and its format, then saves the report.
    void saveReport();
    // PDF or HTML as the suffix says; false, after telling the user why, when not saved.
    bool saveReport(const QString &path);
    void showTrafficMonitor();
    // Asks for a file, then saves the support bundle into it.
    void saveDiagnostics();
    // False, after telling the user why, when not saved.
    bool saveDiagnostics(const QString &path);
    // The settings file could not be written: the user is told that changes last until the
    // program ends.
    void showSettingsNotSaved(const QString &fileName);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void handleClientStateChanged(modbus::State state, std::optional<quint8> slaveId);
    void handleMainDataUpdate();
    // Another device's block is gone: every value, code and lamp back to its placeholder.
    void handleMainDataCleared();
    void handleStaleChanged(bool stale);
    void initCommunicationUi();
    void initIndicators();
    // What each value, code, lamp and relay box is: its register, and its unit or form.
    void initToolTips();
    static void adaptMinSize(QGroupBox &box);
    void initServiceUi();
    void initHelpUi();

    modbus::AsyncModbus &m_client;
    device::Device &m_device;
    const support::LogRing *m_log = nullptr;
    std::function<void()> m_reloadStyleSheet;
    std::unique_ptr<Ui_MainWindow> m_ui;
    // Children of the window: Qt deletes whichever still exists with it.
    settings::Dialog *m_settingsDialog = nullptr;           // only while it is open
    device::eeprom::EepromWidget *m_eepromWidget = nullptr; // from its first opening on
    gui::TrafficMonitor *m_trafficMonitor = nullptr;        // from its first opening on
    gui::DeviceSearch *m_deviceSearch = nullptr;
    std::vector<std::uint16_t> m_shownBlock;   // the registers the labels show
    gui::PlaceholderTexts m_placeholders;      // what the labels show before that
    gui::TrendWindow *m_trendWindow = nullptr; // from its first opening on
    // The three listen to the device themselves, from the window's making on.
    gui::TrendCollector *m_trends = nullptr;
    gui::CsvRecorder *m_recorder = nullptr;
    gui::ReportCollector *m_report = nullptr;
    gui::StateMessage *m_stateMessage = nullptr;
    // The menu entries that ask for a file, and what they do with it.
    gui::RecordingControl *m_recording = nullptr;
    gui::ReportSaver *m_reportSaver = nullptr;
    gui::DiagnosticsSaver *m_diagnostics = nullptr;
    gui::CalibrationControl *m_calibration = nullptr; // "Мастер калибровки..."
};
