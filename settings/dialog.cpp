#include "settings/dialog.h"

#include "app/application.h"
#include "app/core.h"
#include "device/device.h"
#include "i18n/core.h"
#include "modbus/async_modbus.h"
#include "ui_dialog.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QSerialPortInfo>
#include <QStandardPaths>
#include <QUrl>

namespace settings {

namespace {

const char *const RESTART_CONTEXT = "i18n";
// Marked for the translation tools; translated at run time in the language just chosen, which is
// not the one installed.
const char *const RESTART_TITLE = QT_TRANSLATE_NOOP("i18n", "Требуется перезагрузка");
const char *const RESTART_TEXT =
    QT_TRANSLATE_NOOP("i18n", "Требуется перезапуск приложени. Перезапустить сейчас?");
const QString TRANSLATION_PATTERN = QStringLiteral("RVT52.%1");

} // namespace

Dialog::Dialog(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::Dialog>())
{
    m_ui->setupUi(this);
    readGuiSettings();
    readCommunicationSettings();
    m_ui->menuLW->setCurrentRow(static_cast<int>(DialogMenu::I18n));
}

Dialog::~Dialog() = default;

void Dialog::apply()
{
    applyGuiSettings();
    applyCommunicationSettings();
    applyI18nSettings();
}

void Dialog::accept()
{
    apply();
    QDialog::accept();
}

void Dialog::setCurrentMenu(DialogMenu m)
{
    const int row = static_cast<int>(m);
    if (row >= 0 && row < m_ui->menuLW->count())
        m_ui->menuLW->setCurrentRow(row);
}

void Dialog::handleButtonBoxClick(QAbstractButton *button)
{
    if (m_ui->buttonBox->standardButton(button) == QDialogButtonBox::Apply)
        apply();
}

void Dialog::setI18nSettingsChanged()
{
    m_i18nSettingsChanged = true;
}

void Dialog::browseQss()
{
    const QString text = m_ui->qssPathEdit->text();
    QString start = text;
    if (!QFile::exists(text)) {
        const QString folder = QUrl(text, QUrl::TolerantMode).toString(QUrl::RemoveFilename);
        // An empty folder would mean the working directory, which is no choice of the user's.
        if (folder.isEmpty() || !QDir(folder).exists()) {
            const QStringList documents =
                QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
            if (!documents.isEmpty())
                start = documents.first();
        }
    }
    const QString path = QFileDialog::getOpenFileName(this, tr("Выбор файла стилей"), start,
                                                      tr("Style sheet (*.qss)"));
    if (!path.isEmpty())
        m_ui->qssPathEdit->setText(path);
}

void Dialog::changeCommunicationType()
{
    QGroupBox *box = qobject_cast<QGroupBox *>(sender());
    if (!box)
        return;
    QGroupBox *other = box == m_ui->tcpGB ? m_ui->serialGB : m_ui->tcpGB;
    // The two boxes act as a pair of radio buttons: exactly one connection type is chosen.
    if (box->isChecked() && other->isChecked())
        other->setChecked(false);
    else if (!box->isChecked() && !other->isChecked())
        other->setChecked(true);
}

void Dialog::readGuiSettings()
{
    const app::GuiSettings gui = app::loadGuiSettings();
    m_ui->restorGeomCheckBox->setChecked(gui.restoring_windows_geometry);
    m_ui->qssBox->setChecked(gui.use_qss);
    m_ui->qssPathEdit->setText(gui.qss_file_path);
}

void Dialog::applyGuiSettings()
{
    app::GuiSettings gui;
    gui.restoring_windows_geometry = m_ui->restorGeomCheckBox->isChecked();
    gui.use_qss = m_ui->qssBox->isChecked();
    gui.qss_file_path = m_ui->qssPathEdit->text();
    app::saveGuiSettings(gui);
    app::Application::instance()->loadQss();
}

void Dialog::readCommunicationSettings()
{
    app::Application *application = app::Application::instance();
    const modbus::Settings s = application->client()->loadSettings();
    m_ui->tcpAddressLE->setText(QString::fromStdString(s.tcpAddress));
    m_ui->tcpPortSB->setValue(s.tcpPort);
    updateSerialPort(s.serialPort);
    const bool tcp = s.connectionType == modbus::ConnectionType::Tcp;
    m_ui->tcpGB->setChecked(tcp);
    m_ui->serialGB->setChecked(!tcp);
    application->device()->loadSlaveId();
    m_ui->slaveId->setValue(application->device()->slaveId());
}

void Dialog::applyCommunicationSettings()
{
    app::Application *application = app::Application::instance();
    modbus::AsyncModbus *client = application->client();
    modbus::Settings s = client->defaultSettings();

    // Users paste whole URLs ("tcp://10.0.0.7:502/"): keep the host alone; the port has a field
    // of its own.
    const QUrl url = QUrl::fromUserInput(m_ui->tcpAddressLE->text());
    m_ui->tcpAddressLE->setText(url.host(QUrl::FullyDecoded));
    s.tcpAddress = m_ui->tcpAddressLE->text().toStdString();
    s.tcpPort = m_ui->tcpPortSB->value();
    s.serialPort = m_ui->serialPortCB->currentText().toStdString();
    updateSerialPort(s.serialPort);
    s.connectionType =
        m_ui->tcpGB->isChecked() ? modbus::ConnectionType::Tcp : modbus::ConnectionType::Rtu;

    application->device()->setSlaveId(static_cast<quint8>(m_ui->slaveId->value()));
    application->device()->saveSlaveId();

    client->saveSettings(s);
    client->createConnection(client->loadSettings());
}

void Dialog::updateSerialPort(std::string port)
{
    const QString name = QString::fromStdString(port);
    m_ui->serialPortCB->clear();
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        m_ui->serialPortCB->addItem(info.portName());
    int index = m_ui->serialPortCB->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        // A stored port that is absent now (an unplugged adapter) stays the choice, grayed.
        m_ui->serialPortCB->addItem(name);
        index = m_ui->serialPortCB->count() - 1;
        m_ui->serialPortCB->setItemData(index, QColor(Qt::gray), Qt::BackgroundRole);
    }
    m_ui->serialPortCB->setCurrentIndex(index);
}

void Dialog::applyI18nSettings()
{
    if (!m_i18nSettingsChanged)
        return;
    const QLocale locale = m_ui->localeComboBox->currentLocale();
    i18n::Settings settings;
    settings.locale = locale;
    i18n::saveSettings(settings);
    if (locale != QLocale()) {
        // Asked in the language just chosen: that is the one the user reads.
        const QString name = locale.name();
        const QString title =
            i18n::translate(name, RESTART_CONTEXT, RESTART_TITLE, nullptr, -1, TRANSLATION_PATTERN);
        const QString text =
            i18n::translate(name, RESTART_CONTEXT, RESTART_TEXT, nullptr, -1, TRANSLATION_PATTERN);
        const QMessageBox::StandardButton answer =
            QMessageBox::warning(this, title, text, QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::Yes)
            QCoreApplication::exit(1);
    }
    m_i18nSettingsChanged = false;
}

} // namespace settings
