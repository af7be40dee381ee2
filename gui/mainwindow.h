#pragma once
#include "modbus/core.h"

#include <QMainWindow>

#include <memory>
#include <optional>

class QGroupBox;
class Ui_MainWindow;

namespace modbus {
class Indicator;
class PortIndicator;
} // namespace modbus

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
    void showAboutDialog();
    void showAboutQtDialog();
    void showEepromWidget();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void setRelayToWrite();
    void handleClientStateChanged(modbus::State state, std::optional<quint8> slaveId);
    void handleMainDataUpdate();
    void initCommunicationUi();
    void initIndicators();
    static void adaptMinSize(QGroupBox &box);
    void writeWindowSettings() const;
    void setPreferredWindowSettings();

    std::unique_ptr<Ui_MainWindow> m_ui;
};
