#pragma once
#include "modbus/core.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class QAbstractButton;
class QSerialPortInfo;

namespace modbus {
class AsyncModbus;
} // namespace modbus
namespace device {
class Device;
} // namespace device

namespace settings {

// The dialog's pages: the row in the menu list and the index in the stacked widget.
enum class DialogMenu : int {
    I18n = 0,
    Network = 1,
    Interface = 2,
};

namespace Ui {
class Dialog;
} // namespace Ui

// Edits the stored language, communication and interface settings and puts them into effect on
// Apply or OK. Keeps no settings of its own: it reads them when created and saves them through
// their owners.
class Dialog : public QDialog
{
    Q_OBJECT
public:
    // Applies the link settings to the client and the slave address to the device; once the look
    // is saved, `reloadStyleSheet` (if any) puts it into effect.
    Dialog(modbus::AsyncModbus &client, device::Device &device,
           std::function<void()> reloadStyleSheet, QWidget *parent = nullptr);
    ~Dialog() override;

public slots:
    void apply();
    void accept() override;
    void setCurrentMenu(settings::DialogMenu m);

private slots:
    void handleButtonBoxClick(QAbstractButton *button);
    void setI18nSettingsChanged();
    void browseQss();
    void changeCommunicationType();
    void refreshSerialPorts();

private:
    struct FieldProblem
    {
        QWidget *field = nullptr; // null when every field holds a usable value
        QString text;
    };

    bool applyAll();
    FieldProblem communicationProblem() const;
    // The numeric fields: a text each one takes, within the link's range.
    FieldProblem numberProblem() const;
    bool communicationAcceptable();
    void fillSerialLineChoices();
    void readSerialLine(const modbus::Settings &s);
    void takeSerialLine(modbus::Settings &s) const;
    std::string chosenSerialPort() const;
    void readGuiSettings();
    void applyGuiSettings();
    void readCommunicationSettings();
    void applyCommunicationSettings();
    void updateSerialPort(std::string port);
    void applyI18nSettings();

    modbus::AsyncModbus &m_client;
    device::Device &m_device;
    std::function<void()> m_reloadStyleSheet;
    std::unique_ptr<Ui::Dialog> m_ui;
    bool m_i18nSettingsChanged = false;
};

} // namespace settings
