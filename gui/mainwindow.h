#pragma once
#include "modbus/core.h"

#include <QMainWindow>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QGroupBox;
class Ui_MainWindow;

namespace settings {
enum class DialogMenu : int;
class Dialog;
} // namespace settings
namespace device::eeprom {
class EepromWidget;
} // namespace device::eeprom

// The program's one top-level window: the live main data, the relay switches, the connection
// indicators and the ways into the settings dialog and the calibration window.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

public slots:
    void showSettingsDialog();
    void showSettingsDialog(settings::DialogMenu m);
    void showAboutDialog();
    void showAboutQtDialog();
    void showEepromWidget();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void setRelayToWrite();
    void handleClientStateChanged(modbus::State state, std::optional<quint8> slaveId);
    void handleMainDataUpdate();
    void handleSettingsNotSaved(const QString &fileName);
    void initCommunicationUi();
    void initIndicators();
    static void adaptMinSize(QGroupBox &box);
    void writeWindowSettings() const;
    void setPreferredWindowSettings();

    std::unique_ptr<Ui_MainWindow> m_ui;
    // Children of the window: Qt deletes whichever still exists with it.
    settings::Dialog *m_settingsDialog = nullptr;           // only while it is open
    device::eeprom::EepromWidget *m_eepromWidget = nullptr; // from its first opening on
    std::vector<std::uint16_t> m_shownBlock;                // the registers the labels show
};
