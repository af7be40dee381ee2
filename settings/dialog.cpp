/*
 * Moves stored settings into the widgets of a dialog and back: interface options, the Modbus link
 * with its slave address, and the language. The constructor fills the choice lists and then loads
 * the first two groups. Apply and accept both go through applyAll, which checks the communication
 * fields before anything is written, then saves the groups in turn and hands the new link to the
 * Modbus client and the slave address to the device. Serial ports are listed afresh at each load,
 * save and refresh, while the port chosen so far is kept.
 */
#include "settings/dialog.h"

#include "app/core.h"
#include "device/device.h"
#include "gui/whole_spin_box.h"
#include "i18n/core.h"
#include "modbus/async_modbus.h"
#include "modbus/link_settings.h"
#include "modbus/serial_ports.h"
#include "ui_dialog.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QIntValidator>
#include <QMessageBox>
#include <QStandardPaths>
#include <QUrl>

#include <utility>

namespace settings {

namespace {

// Has to equal the context literal inside the QT_TRANSLATE_NOOP marks below, since a translation
// is looked up by context and source text together.
const char *const RESTART_CONTEXT = "i18n";
// Marked for the translation tools; translated at run time in the language just chosen, which is
// not the one installed.
const char *const RESTART_TITLE = QT_TRANSLATE_NOOP("i18n", "Требуется перезагрузка");
const char *const RESTART_TEXT =
    QT_TRANSLATE_NOOP("i18n", "Требуется перезапуск приложени. Перезапустить сейчас?");
const QString TRANSLATION_PATTERN = QStringLiteral("RVT52.%1");

// Only the rates offered in the list. What is accepted is decided by modbus::BAUD_RANGE in
// communicationProblem.
const int BAUD_RATES[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};

QString hostOf(const QString &typed)
{
    return QUrl::fromUserInput(typed).host(QUrl::FullyDecoded);
}

// Asked in the language just chosen, buttons included: that is the one the user reads, and the
// running program's translators speak the old one.
bool askRestart(QWidget *parent, const QString &localeName)
{
    const QString title = i18n::translate(localeName, RESTART_CONTEXT, RESTART_TITLE, nullptr, -1,
                                          TRANSLATION_PATTERN);
    const QString text = i18n::translate(localeName, RESTART_CONTEXT, RESTART_TEXT, nullptr, -1,
                                         TRANSLATION_PATTERN);
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    // Qt names its standard buttons in this context.
    box.button(QMessageBox::Yes)->setText(i18n::translateQt(localeName, "QPlatformTheme", "&Yes"));
    box.button(QMessageBox::No)->setText(i18n::translateQt(localeName, "QPlatformTheme", "&No"));
    // Anything but Yes, closing the box included, counts as a refusal.
    return box.exec() == QMessageBox::Yes;
}

} // namespace

Dialog::Dialog(modbus::AsyncModbus &client, device::Device &device,
               std::function<void()> reloadStyleSheet, QWidget *parent)
    : QDialog(parent), m_client(client), m_device(device),
      m_reloadStyleSheet(std::move(reloadStyleSheet)), m_ui(std::make_unique<Ui::Dialog>())
{
    m_ui->setupUi(this);
    // Must come before readCommunicationSettings: readSerialLine selects entries by their data and
    // would find none in empty lists.
    fillSerialLineChoices();
    connect(m_ui->serialRefreshPB, &QPushButton::clicked, this, &Dialog::refreshSerialPorts);
    readGuiSettings();
    readCommunicationSettings();
    m_ui->menuLW->setCurrentRow(static_cast<int>(DialogMenu::I18n));
}

// Defined here, where ui_dialog.h makes Ui::Dialog a complete type, as the unique_ptr needs in
// order to delete it.
Dialog::~Dialog() = default;

// The result of applyAll can be dropped because the dialog stays open either way, and the user has
// already been told of a bad field.
void Dialog::apply()
{
    applyAll();
}

// Closes the dialog only once everything is saved; after a refusal it stays open with the
// offending field focused.
void Dialog::accept()
{
    if (applyAll())
        QDialog::accept();
}

// Nothing is saved while a communication field holds what the link cannot use: the user fixes
// it first, with every page as typed.
bool Dialog::applyAll()
{
    if (!communicationAcceptable())
        return false;
    applyGuiSettings();
    applyCommunicationSettings();
    // Last, because it may ask the application to exit; by then the other groups are already
    // stored.
    applyI18nSettings();
    return true;
}

void Dialog::setCurrentMenu(DialogMenu m)
{
    const int row = static_cast<int>(m);
    // A value without a row in the menu leaves the current page as it is.
    if (row >= 0 && row < m_ui->menuLW->count())
        m_ui->menuLW->setCurrentRow(row);
}

// Acts on Apply alone; a click on another button of the box has no effect here.
void Dialog::handleButtonBoxClick(QAbstractButton *button)
{
    if (m_ui->buttonBox->standardButton(button) == QDialogButtonBox::Apply)
        apply();
}

// Marks the language as touched. Without this mark applyI18nSettings neither saves nor asks for a
// restart.
void Dialog::setI18nSettingsChanged()
{
    m_i18nSettingsChanged = true;
}

void Dialog::browseQss()
{
    const QString text = m_ui->qssPathEdit->text();
    QString start = text;
    // An existing path opens the file dialog right at it. For a missing file such as
    // "/home/u/styles/old.qss" the folder "/home/u/styles/" decides: if it exists, the typed path
    // is still the start, otherwise the documents folder is.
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
    // An empty path means the file dialog was cancelled, so the field keeps its text.
    if (!path.isEmpty())
        m_ui->qssPathEdit->setText(path);
}

void Dialog::changeCommunicationType()
{
    // Works only as a slot of one of the two group boxes: sender() is null on a direct call, which
    // then does nothing. Should setChecked below lead back here, exactly one box is checked by
    // then, neither branch applies, and the recursion ends.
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
    // Built from scratch rather than from the stored settings, unlike the communication group: a
    // field added to GuiSettings without a line here would be saved with its default value.
    app::GuiSettings gui;
    gui.restoring_windows_geometry = m_ui->restorGeomCheckBox->isChecked();
    gui.use_qss = m_ui->qssBox->isChecked();
    gui.qss_file_path = m_ui->qssPathEdit->text();
    app::saveGuiSettings(gui);
    // Runs after the save, since it gets no arguments and nothing from this method is handed to
    // it. It may be empty.
    if (m_reloadStyleSheet)
        m_reloadStyleSheet();
}

void Dialog::readCommunicationSettings()
{
    const modbus::LinkSettings stored = modbus::LinkSettings::load();
    const modbus::Settings &s = stored.link;
    m_ui->tcpAddressLE->setText(QString::fromStdString(s.tcpAddress));
    m_ui->tcpPortSB->setValue(s.tcpPort);
    updateSerialPort(s.serialPort);
    readSerialLine(s);
    m_ui->responseTimeoutSB->setValue(modbus::responseTimeoutMs(s));
    m_ui->attemptsSB->setValue(s.attempts);
    m_ui->pollPeriodSB->setValue(s.pollPeriodMs);
    const bool tcp = s.connectionType == modbus::ConnectionType::Tcp;
    m_ui->tcpGB->setChecked(tcp);
    m_ui->serialGB->setChecked(!tcp);
    // The device takes the stored address as well, as when the program starts.
    m_device.setSlaveId(stored.slaveId);
    m_ui->slaveId->setValue(stored.slaveId);
}

void Dialog::applyCommunicationSettings()
{
    // The serial port's own modes (low latency, RS-485) have no field here: they stay as the
    // settings file holds them.
    modbus::Settings s = modbus::LinkSettings::load().link;

    // Users paste whole URLs ("tcp://10.0.0.7:502/"): keep the host alone; the port has a field
    // of its own.
    m_ui->tcpAddressLE->setText(hostOf(m_ui->tcpAddressLE->text()));
    s.tcpAddress = m_ui->tcpAddressLE->text().toStdString();
    s.tcpPort = m_ui->tcpPortSB->value();
    // Read before updateSerialPort, which clears the list this choice is taken from. The rebuilt
    // list then shows the chosen port under its description if it is present.
    s.serialPort = chosenSerialPort();
    updateSerialPort(s.serialPort);
    takeSerialLine(s);
    modbus::setResponseTimeoutMs(s, m_ui->responseTimeoutSB->value());
    s.attempts = m_ui->attemptsSB->value();
    s.pollPeriodMs = m_ui->pollPeriodSB->value();
    s.connectionType =
        m_ui->tcpGB->isChecked() ? modbus::ConnectionType::Tcp : modbus::ConnectionType::Rtu;

    // The cast keeps the low eight bits only (300 would become 44), so it relies on numberProblem
    // having checked the range first, as applyAll arranges.
    const modbus::LinkSettings chosen{s, static_cast<std::uint8_t>(m_ui->slaveId->value())};
    chosen.save();
    m_device.setSlaveId(chosen.slaveId);
    // The link is loaded back instead of passing s, so the connection is made from what the
    // settings store returns.
    m_client.createConnection(modbus::LinkSettings::load().link);
}

namespace {
// Uses Dialog::tr, though a free function, so that the text is looked up in the same translation
// context as the dialog's other messages.
QString outsideText(const QString &name, modbus::SettingRange range)
{
    return Dialog::tr("%1: допустимы значения от %2 до %3.")
        .arg(name)
        .arg(range.min)
        .arg(range.max);
}
} // namespace

// Returns the first problem found, with the field to focus; a null field means there is none.
// Address, port and line speed are checked only for the chosen connection type, so an empty serial
// port does not block a TCP link.
Dialog::FieldProblem Dialog::communicationProblem() const
{
    const auto outside = [](QWidget *field, const QString &name, modbus::SettingRange range) {
        return FieldProblem{field, outsideText(name, range)};
    };
    const bool tcp = m_ui->tcpGB->isChecked();
    if (tcp && hostOf(m_ui->tcpAddressLE->text()).isEmpty())
        return {m_ui->tcpAddressLE, tr("Адрес TCP не указан.")};
    if (tcp && modbus::isMalformedIpv4(hostOf(m_ui->tcpAddressLE->text()).toLatin1()))
        return {m_ui->tcpAddressLE, tr("Адрес TCP: %1 — не IPv4-адрес, в нём допустимы числа "
                                       "от 0 до 255.")
                                        .arg(hostOf(m_ui->tcpAddressLE->text()))};
    if (!tcp && chosenSerialPort().empty())
        return {m_ui->serialPortCB, tr("Последовательный порт не указан.")};
    // The validator still lets the field be empty or hold a number below the range, hence both
    // tests.
    bool baudIsNumber = false;
    const int baud = m_ui->baudCB->currentText().toInt(&baudIsNumber);
    if (!tcp && !(baudIsNumber && modbus::BAUD_RANGE.contains(baud)))
        return outside(m_ui->baudCB, tr("Скорость"), modbus::BAUD_RANGE);
    return numberProblem();
}

Dialog::FieldProblem Dialog::numberProblem() const
{
    const bool tcp = m_ui->tcpGB->isChecked();
    // The order of the rows is the order in which problems are reported. A row with used false is
    // skipped, as the TCP port is for a serial link; the slave address is checked for both types,
    // against the range of the chosen one.
    const struct
    {
        gui::WholeSpinBox *field;
        QString name;
        modbus::SettingRange range;
        bool used;
    } fields[] = {
        {m_ui->tcpPortSB, tr("Порт TCP"), modbus::TCP_PORT_RANGE, tcp},
        {m_ui->slaveId, tr("Адрес подчиненного"),
         modbus::slaveIdRange(tcp ? modbus::ConnectionType::Tcp : modbus::ConnectionType::Rtu),
         true},
        {m_ui->responseTimeoutSB, tr("Тайм-аут ответа"), modbus::RESPONSE_TIMEOUT_MS_RANGE, true},
        {m_ui->attemptsSB, tr("Число попыток"), modbus::ATTEMPTS_RANGE, true},
        {m_ui->pollPeriodSB, tr("Пауза между опросами"), modbus::POLL_PERIOD_MS_RANGE, true},
    };
    for (const auto &f : fields) {
        if (!f.used)
            continue;
        // What is typed counts: a text the field does not take would otherwise leave its last
        // value in place, unseen, and that value would be saved.
        const QString refusal = f.field->refusal();
        if (!refusal.isEmpty())
            return {f.field, tr("%1: %2").arg(f.name, refusal)};
        if (!f.range.contains(f.field->value()))
            return {f.field, outsideText(f.name, f.range)};
    }
    return {};
}

bool Dialog::communicationAcceptable()
{
    const FieldProblem problem = communicationProblem();
    if (!problem.field)
        return true;
    // The page is switched before the focus is set, so that the field is visible when it receives
    // it.
    setCurrentMenu(DialogMenu::Network);
    problem.field->setFocus();
    QMessageBox::warning(this, tr("Настройки связи"), problem.text);
    return false;
}

void Dialog::fillSerialLineChoices()
{
    // The lower bound 0 is looser than the real one, which communicationProblem enforces.
    m_ui->baudCB->setValidator(new QIntValidator(0, modbus::BAUD_RANGE.max, m_ui->baudCB));
    for (int baud : BAUD_RATES)
        m_ui->baudCB->addItem(QString::number(baud));
    // The attached data, not the translated text, is what gets stored, so the wording can change
    // freely. readSerialLine has to search with the same types: QChar here, int for the bit
    // counts.
    m_ui->parityCB->addItem(tr("нет (N)"), QChar(QLatin1Char('N')));
    m_ui->parityCB->addItem(tr("чётность (E)"), QChar(QLatin1Char('E')));
    m_ui->parityCB->addItem(tr("нечётность (O)"), QChar(QLatin1Char('O')));
    for (int bits = modbus::DATA_BITS_RANGE.min; bits <= modbus::DATA_BITS_RANGE.max; ++bits)
        m_ui->dataBitsCB->addItem(QString::number(bits), bits);
    for (int bits = modbus::STOP_BITS_RANGE.min; bits <= modbus::STOP_BITS_RANGE.max; ++bits)
        m_ui->stopBitsCB->addItem(QString::number(bits), bits);
}

void Dialog::readSerialLine(const modbus::Settings &s)
{
    m_ui->baudCB->setCurrentText(QString::number(s.baud));
    // findData returns -1 for a value that no entry carries, which leaves the box without a
    // selection.
    m_ui->parityCB->setCurrentIndex(m_ui->parityCB->findData(QChar(QLatin1Char(s.parity))));
    m_ui->dataBitsCB->setCurrentIndex(m_ui->dataBitsCB->findData(int(s.dataBits)));
    m_ui->stopBitsCB->setCurrentIndex(m_ui->stopBitsCB->findData(int(s.stopBits)));
}

void Dialog::takeSerialLine(modbus::Settings &s) const
{
    // Taken from the text rather than from an item, so a rate missing from the list, such as
    // 14400, is read too.
    s.baud = m_ui->baudCB->currentText().toInt();
    s.parity = m_ui->parityCB->currentData().toChar().toLatin1();
    s.dataBits = static_cast<std::uint8_t>(m_ui->dataBitsCB->currentData().toInt());
    s.stopBits = static_cast<std::uint8_t>(m_ui->stopBitsCB->currentData().toInt());
}

// A listed port is shown with its description but stored as its stable name, or its location
// where it has none; anything else is taken as typed.
std::string Dialog::chosenSerialPort() const
{
    const QComboBox *box = m_ui->serialPortCB;
    const QString text = box->currentText().trimmed();
    // Searched by text because editing the field does not move currentIndex, which could still
    // point at the item picked earlier. Typing exactly what an entry shows therefore counts as
    // choosing it.
    const int index = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0 && box->itemData(index).isValid())
        return box->itemData(index).toString().toStdString();
    return text.toStdString();
}

// The choice is read in full before updateSerialPort clears the list, so a typed or absent port
// survives the refresh.
void Dialog::refreshSerialPorts()
{
    updateSerialPort(chosenSerialPort());
}

void Dialog::updateSerialPort(std::string port)
{
    const QString name = QString::fromStdString(port);
    QComboBox *box = m_ui->serialPortCB;
    box->clear();
    int index = -1;
    for (const modbus::SerialPort &listed : modbus::serialPorts()) {
        const modbus::PortChoice choice = modbus::portChoice(listed);
        box->addItem(choice.text, choice.setting);
        // The first listed port that matches wins; later matches are added to the list but do not
        // move the selection.
        if (index < 0 && modbus::namesPort(name, listed))
            index = box->count() - 1;
    }
    if (index < 0) {
        // A stored port that is absent now (an unplugged adapter) stays the choice, grayed.
        box->addItem(name, name);
        index = box->count() - 1;
        box->setItemData(index, QColor(Qt::gray), Qt::BackgroundRole);
    }
    box->setCurrentIndex(index);
}

void Dialog::applyI18nSettings()
{
    if (!m_i18nSettingsChanged)
        return;
    const QLocale locale = m_ui->localeComboBox->currentLocale();
    i18n::Settings settings;
    settings.locale = locale;
    // Saved before the question, so the new language is kept even when the restart is declined.
    i18n::saveSettings(settings);
    if (locale != QLocale() && askRestart(this, locale.name()))
        QCoreApplication::exit(1);
    // Cleared after either answer, so another Apply does not ask again until the language is
    // touched once more. It is reached after exit() too, which only tells the event loop to end
    // and then returns.
    m_i18nSettingsChanged = false;
}

} // namespace settings
