#include "device/eeprom_widget.h"

#include "device/calibration_file.h"
#include "device/core.h"
#include "device/device.h"
#include "device/main_data.h"
#include "device/write_outcome.h"
#include "gui/double_spin_box_delegate.h"
#include "gui/file_dialogs.h"
#include "modbus/async_modbus.h"
#include "modbus/error_text.h"
#include "modbus/framing.h"
#include "modbus/status_colors.h"
#include "ui_eeprom_widget.h"
#include "units/unit.h"

#include <QColor>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QTime>
#include <QUrl>

#include <algorithm>
#include <array>

namespace device {
namespace eeprom {

namespace {

QRgb stateColor(CellState state)
{
    switch (state) {
    case CellState::Confirmed:
        return modbus::STATUS_GREEN;
    case CellState::Edited:
        return modbus::STATUS_GREY;
    case CellState::Unknown:
        break;
    }
    return modbus::STATUS_RED;
}

std::optional<CellState> itemState(const QTableWidgetItem &item)
{
    const QVariant state = item.data(STATE_ROLE);
    if (!state.isValid())
        return std::nullopt;
    return static_cast<CellState>(state.toInt());
}

// A value cell: its background is its state's colour, never set on its own. A cell that has no
// state yet (before the first read) keeps the table's own background. An unknown cell that still
// holds a number shows it struck through and grey, and its tool tip says what it is: the last
// value known, which nobody may take for the device's.
class ValueItem : public QTableWidgetItem
{
public:
    using QTableWidgetItem::QTableWidgetItem;

    QVariant data(int role) const override
    {
        if (role != Qt::BackgroundRole && role != Qt::FontRole && role != Qt::ForegroundRole
            && role != Qt::ToolTipRole)
            return QTableWidgetItem::data(role);
        const std::optional<CellState> state = itemState(*this);
        if (role == Qt::BackgroundRole && state)
            return QBrush(QColor::fromRgba(stateColor(*state)));
        const bool old = state == CellState::Unknown
                         && QTableWidgetItem::data(Qt::DisplayRole).userType() == QMetaType::Double;
        if (!old)
            return QTableWidgetItem::data(role);
        switch (role) {
        case Qt::FontRole: {
            QFont font = QTableWidgetItem::data(role).value<QFont>();
            font.setStrikeOut(true);
            return font;
        }
        case Qt::ForegroundRole:
            return QBrush(Qt::darkGray);
        case Qt::ToolTipRole:
            return QStringLiteral("%1\n\n%2")
                .arg(EepromWidget::tr("последнее известное значение, не подтверждено"),
                     QTableWidgetItem::data(role).toString());
        default:
            break;
        }
        return QTableWidgetItem::data(role);
    }
};

// The cell addresses are counted up from these two starts, 257 for the phase table and 263 for the
// filter table.
constexpr int FIRST_PHASE_ADDRESS = static_cast<int>(ParamAddress::UCalibrationA);
constexpr int FIRST_FILTER_ADDRESS = static_cast<int>(ParamAddress::UFilter);

// A cell holds a number once the device reported one or the user entered one. Before that its
// text is empty; and an unknown cell shows a number that is no longer known to be the device's (a
// request for it is pending or failed, or the device may have changed). Neither is ever written:
// the device would get a value nobody chose for it.
std::optional<double> knownValue(const QTableWidgetItem &item)
{
    const QVariant data = item.data(Qt::DisplayRole);
    if (data.userType() != QMetaType::Double || itemState(item) == CellState::Unknown)
        return std::nullopt;
    return data.toDouble();
}

// Relies on the address that newValueItem() stored in the item; an item made in another way would
// yield 0, which is no parameter.
ParamAddress itemAddress(const QTableWidgetItem &item)
{
    return static_cast<ParamAddress>(item.data(ADDRESS_ROLE).toInt());
}

// Qt measures a view for AdjustToContentsOnFirstShow when the window is sized, before the view's
// row header has been laid out (it is then 0 wide), so the long Russian row labels would push the
// value column out of sight. The headers' own hints are right at any time.
void fitToHeaders(QTableWidget &table)
{
    const QHeaderView &rows = *table.verticalHeader();
    const QHeaderView &columns = *table.horizontalHeader();
    // The frame counts twice, for the left and right edges here and for the top and bottom ones in
    // the height.
    int width = 2 * table.frameWidth() + rows.sizeHint().width();
    for (int column = 0; column < table.columnCount(); ++column)
        width += columns.sectionSizeHint(column);
    int height = 2 * table.frameWidth() + columns.sizeHint().height();
    for (int row = 0; row < table.rowCount(); ++row)
        height += rows.sectionSizeHint(row);
    // Set as a minimum, so the layout cannot shrink the table below its headers later either.
    table.setMinimumSize(width, height);
}

// What each row's parameter does, in the order of the rows: the two of the phase table, then
// the three of the filter table.
constexpr std::array<const char *, 5> ROW_PURPOSES{
    QT_TRANSLATE_NOOP("device::eeprom::EepromWidget",
                      "Поправочный коэффициент измерения напряжения каждой фазы, в процентах."),
    QT_TRANSLATE_NOOP("device::eeprom::EepromWidget",
                      "Поправочный коэффициент измерения тока каждой фазы, в процентах."),
    QT_TRANSLATE_NOOP("device::eeprom::EepromWidget",
                      "Фильтр измерения напряжения: сглаживает показания напряжения."),
    QT_TRANSLATE_NOOP("device::eeprom::EepromWidget",
                      "Фильтр измерения тока: сглаживает показания тока."),
    QT_TRANSLATE_NOOP("device::eeprom::EepromWidget",
                      "Номинальный первичный ток трансформатора тока, по которому устройство "
                      "пересчитывает измеренный ток."),
};

// What the row's parameter does and the values its unit allows.
QString rowToolTip(int rowOfBoth, const ::units::Unit &unit)
{
    // The row counts through both tables, so it must lie in 0..4: the phase rows come first, the
    // filter rows after them. The step is the reciprocal of the unit's scale; a scale of 10 would
    // give 0.1. All four texts go in with one arg() call, so a percent sign inside one of them is
    // not taken for a placeholder.
    return EepromWidget::tr("%1\nДиапазон: от %2 до %3, шаг %4.")
        .arg(EepromWidget::tr(ROW_PURPOSES[std::size_t(rowOfBoth)]), unit.str(unit.lowest(), true),
             unit.str(unit.highest(), true), unit.str(1.0 / unit.scale, true));
}

QTableWidgetItem *newValueItem(int address, const QString &rowHelp)
{
    auto *item = new ValueItem(QString());
    item->setData(Qt::TextAlignmentRole, int(Qt::AlignCenter));
    item->setData(ADDRESS_ROLE, address);
    // A double click opens the editor, so nothing else would tell how one cell is written.
    item->setToolTip(
        QStringLiteral("%1\n\n%2")
            .arg(rowHelp, EepromWidget::tr("Enter: записать значение в устройство. Правая кнопка "
                                           "мыши: меню ячейки.")));
    return item;
}

// Numbers as the main window shows them: a point whatever the language, no group separator.
// The editors take the locale of their table too, so a value is typed as it is shown.
QLocale pointLocale()
{
    // With the separator left out, 1234.5 reads "1234.5" and not "1,234.5".
    QLocale locale = QLocale::c();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

// The number a cell shows, and beside it the device's, for a value loaded from a file that
// differs from what the device holds.
class CellDelegate : public DoubleSpinBoxDelegate
{
public:
    using DoubleSpinBoxDelegate::DoubleSpinBoxDelegate;

    QString shownText(const QModelIndex &index, const QLocale &locale) const
    {
        const QString own = displayText(index.data(Qt::DisplayRole), locale);
        const QVariant device = index.data(DEVICE_VALUE_ROLE);
        if (!device.isValid())
            return own;
        // Compared as shown: two numbers the unit's decimals cannot tell apart are one value.
        const QString held = displayText(device, locale);
        return held == own ? own : EepromWidget::tr("%1 (в устройстве %2)").arg(own, held);
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        DoubleSpinBoxDelegate::initStyleOption(option, index);
        if (index.data(DEVICE_VALUE_ROLE).isValid())
            option->text = shownText(index, option->locale);
    }
};

} // namespace

EepromWidget::EepromWidget(modbus::AsyncModbus &client, Device &device, QWidget *parent,
                           Qt::WindowFlags flags)
    : QWidget(parent, flags), m_client(client), m_device(device), m_store(*device.eeprom()),
      m_ui(std::make_unique<Ui::EepromWidget>())
{
    m_ui->setupUi(this);
    initLegend(); // before the window takes its size
    if (isWindow()) {
        fitToHeaders(*m_ui->phaseTW);
        fitToHeaders(*m_ui->filterTW);
        adjustSize();
        show();
    }
    initPhaseTW();
    initFilterTW();

    Eeprom *store = &m_store;
    connect(store, &Eeprom::updated, this, &EepromWidget::handleUpdate);
    connect(store, &Eeprom::readResponseErrorOccurred, this,
            &EepromWidget::handleReadResponseError);
    connect(store, &Eeprom::writeResponseErrorOccurred, this,
            &EepromWidget::handleWriteResponseError);
    connect(store, &Eeprom::writeFinished, this, &EepromWidget::handleWriteFinished);
    connect(store, &Eeprom::undoAvailableChanged, m_ui->undoB, &QWidget::setEnabled);
    m_ui->undoB->setEnabled(store->canUndo());
    connect(&m_device, &Device::deviceChanged, this, &EepromWidget::handleDeviceChange);
    connect(store, &Eeprom::requestCancelled, this, &EepromWidget::handleRequestCancelled);
    connect(store, &Eeprom::readFailed, this, &EepromWidget::handleReadFailed);
    initFileMenu();
    m_ui->statusL->setTextFormat(Qt::RichText);
    connect(m_ui->statusL, &QLabel::linkActivated, this, &EepromWidget::handleStatusLink);

    sendReadAllRequest();
}

EepromWidget::~EepromWidget() = default;

void EepromWidget::sendReadAllRequest()
{
    if (hasUnwrittenEdits()
        && QMessageBox::question(this, tr("Прочитать параметры"),
                                 tr("Изменённые значения (серые ячейки) ещё не записаны в "
                                    "устройство. Прочитать параметры и заменить их значениями "
                                    "устройства?"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               != QMessageBox::Yes)
        return;
    clearStatus();
    m_store.sendReadAllRequest();
}

void EepromWidget::sendWriteAllRequest()
{
    std::vector<double> values;
    for (const QTableWidgetItem *item : valueItems()) {
        const std::optional<double> value = knownValue(*item);
        if (!value) {
            QMessageBox::warning(this, tr("Запись невозможна"),
                                 tr("Значения не всех параметров известны. Прочитайте их из "
                                    "устройства или введите перед записью."));
            return;
        }
        values.push_back(*value);
    }
    clearStatus();
    m_store.sendWriteRequest(ParamAddress::UCalibrationA, values);
}

void EepromWidget::sendWriteItemRequest(QTableWidgetItem *item)
{
    if (!item)
        return;
    const std::optional<double> value = knownValue(*item);
    if (!value)
        return;
    clearStatus();
    m_store.sendWriteRequest(itemAddress(*item), {*value});
}

void EepromWidget::sendUndoRequest()
{
    clearStatus();
    m_store.sendUndoRequest();
}

bool EepromWidget::saveToFile(const QString &path)
{
    CalibrationFile file;
    for (const QTableWidgetItem *item : valueItems()) {
        const std::optional<double> value = knownValue(*item);
        if (!value) {
            QMessageBox::warning(this, tr("Сохранение невозможно"),
                                 tr("Значения не всех параметров известны. Прочитайте их из "
                                    "устройства перед сохранением."));
            return false;
        }
        file.values.push_back(*value);
    }
    const std::optional<Identity> identity =
        Identity::fromBlock(m_device.mainData()->block(), m_device.slaveId(),
                            modbus::connectionStr(m_client.settings()));
    if (!identity) {
        QMessageBox::warning(this, tr("Сохранение невозможно"),
                             tr("Устройство ещё не прислало свои данные: файл не может назвать "
                                "изделие."));
        return false;
    }
    file.identity = *identity;
    file.saved = QDateTime::currentDateTime();
    QString error;
    if (!file.save(path, &error)) {
        QMessageBox::warning(this, tr("Сохранение невозможно"), error);
        return false;
    }
    clearOutdatedStatus();
    showDone(tr("%1: сохранено в файл %2")
                 .arg(file.saved.toString(QStringLiteral("HH:mm:ss")),
                      QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()))
                 .toHtmlEscaped());
    return true;
}

bool EepromWidget::loadFromFile(const QString &path)
{
    QString error;
    const std::optional<CalibrationFile> file = CalibrationFile::load(path, &error);
    if (!file) {
        QMessageBox::warning(this, tr("Файл не загружен"),
                             QStringLiteral("%1\n\n%2").arg(QDir::toNativeSeparators(path), error));
        return false;
    }
    if (!acceptIdentity(file->identity) || !acceptMismatches(file->rawMismatches))
        return false;
    // Edits like typed ones: grey, and written only by "Записать". A value equal to the one
    // shown changes no data, so the state is set as well.
    // What the device holds stays in sight beside each value that differs from it.
    const std::vector<QTableWidgetItem *> items = valueItems();
    for (std::size_t i = 0; i < items.size() && i < file->values.size(); ++i) {
        const bool fromDevice = itemState(*items[i]) == CellState::Confirmed;
        items[i]->setData(DEVICE_VALUE_ROLE,
                          fromDevice ? items[i]->data(Qt::DisplayRole) : QVariant());
        items[i]->setData(Qt::DisplayRole, file->values[i]);
        setState(*items[i], CellState::Edited);
    }
    return true;
}

QString EepromWidget::shownText(const QTableWidgetItem &item) const
{
    const QTableWidget *table = item.tableWidget();
    if (!table)
        return QString();
    const QModelIndex index = table->model()->index(item.row(), item.column());
    const auto *delegate = dynamic_cast<const CellDelegate *>(table->itemDelegate(index));
    return delegate ? delegate->shownText(index, table->locale()) : item.text();
}

bool EepromWidget::acceptIdentity(const Identity &file)
{
    const std::optional<Identity> connected =
        Identity::fromBlock(m_device.mainData()->block(), m_device.slaveId(), QString());
    if (connected && connected->sameProduct(file))
        return true;
    const QString text = tr("%1. Загрузить его?").arg(WriteOutcome::otherProduct(file, connected));
    return QMessageBox::question(this, tr("Файл другого устройства"), text,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

bool EepromWidget::acceptMismatches(const std::vector<RawMismatch> &mismatches)
{
    if (mismatches.empty())
        return true;
    QMessageBox box(QMessageBox::Question, tr("Байты не совпадают со значениями"),
                    tr("В файле байты «raw» говорят не то, что значения:\n\n%1\n\nВзять значения "
                       "из файла или отказаться от загрузки?")
                        .arg(CalibrationFile::mismatchLines(mismatches).join(QLatin1Char('\n'))),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.button(QMessageBox::Yes)->setText(tr("Взять значения"));
    box.button(QMessageBox::No)->setText(tr("Отказаться"));
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void EepromWidget::chooseFileToSave()
{
    const QString path = gui::FileDialogs::askSave(
        this, QStringLiteral("calibration"), tr("Сохранить калибровочные параметры"),
        QStringLiteral("calibration.json"), {tr("Калибровочные параметры (*.json)")});
    if (!path.isEmpty())
        saveToFile(path);
}

void EepromWidget::chooseFileToLoad()
{
    const QString path = gui::FileDialogs::askOpen(this, QStringLiteral("calibration"),
                                                   tr("Загрузить калибровочные параметры"),
                                                   {tr("Калибровочные параметры (*.json)")});
    if (!path.isEmpty())
        loadFromFile(path);
}

void EepromWidget::initFileMenu()
{
    // The button is made the parent because setMenu() does not take ownership of the menu.
    auto *menu = new QMenu(m_ui->fileB);
    QAction *save =
        menu->addAction(tr("Сохранить в файл..."), this, &EepromWidget::chooseFileToSave);
    save->setToolTip(tr("Значения таблиц с данными устройства в файл JSON"));
    QAction *load =
        menu->addAction(tr("Загрузить из файла..."), this, &EepromWidget::chooseFileToLoad);
    load->setToolTip(tr("Значения из файла в таблицы; записывает их кнопка «Записать»"));
    // A QMenu does not show the tool tips of its actions unless told to.
    menu->setToolTipsVisible(true);
    m_ui->fileB->setMenu(menu);
}

void EepromWidget::handleWriteFinished(const WriteResult &result)
{
    switch (result.outcome) {
    case WriteResult::Outcome::VerificationFailed:
        clearOutdatedStatus();
        showDifferences(result.differences);
        break;
    case WriteResult::Outcome::BackupFailed:
        clearOutdatedStatus();
        QMessageBox::warning(this, tr("Запись не выполнена"), WriteOutcome::text(result, {}));
        break;
    case WriteResult::Outcome::WriteFailed:
    case WriteResult::Outcome::ReadBeforeFailed:
    case WriteResult::Outcome::ReadBackFailed:
        showStatus(WriteOutcome::text(result, {}));
        break;
    case WriteResult::Outcome::Verified:
        clearOutdatedStatus();
        showVerifiedWrite();
        break;
    case WriteResult::Outcome::Cancelled:
        // Otherwise the cancellation's line or the new device says why.
        if (result.confirmed)
            showSwitchedWrite(WriteOutcome::text(result, {}));
        break;
    }
}

void EepromWidget::handleReadFailed(modbus::ErrNum errnum)
{
    showStatus(tr("Параметры не прочитаны: %1.").arg(WriteOutcome::failureCause(errnum)));
}

void EepromWidget::showDifferences(const std::vector<Difference> &differences)
{
    QStringList lines;
    for (const Difference &d : differences)
        lines << WriteOutcome::difference(d, parameterLabel(d.address));
    QMessageBox::warning(this, tr("Проверка записи не пройдена"),
                         tr("Устройство подтвердило запись, но хранит другие значения:\n%1")
                             .arg(lines.join(QLatin1Char('\n'))));
}

// Builds the name from the table headers, so it matches what the user sees. The phase table has
// several columns and gives row plus column; the filter table has one, whose heading would add
// nothing, and gives the row alone. An address found in no cell gives an empty string.
QString EepromWidget::parameterLabel(ParamAddress address) const
{
    for (const QTableWidget *table : {m_ui->phaseTW, m_ui->filterTW}) {
        for (int row = 0; row < table->rowCount(); ++row) {
            for (int column = 0; column < table->columnCount(); ++column) {
                if (itemAddress(*table->item(row, column)) != address)
                    continue;
                const QString rowName = table->verticalHeaderItem(row)->text();
                return table->columnCount() > 1 ? QStringLiteral("%1 %2").arg(
                           rowName, table->horizontalHeaderItem(column)->text())
                                                : rowName;
            }
        }
    }
    return QString();
}

void EepromWidget::handleUpdate(ParamAddress address, std::optional<double> value)
{
    for (QTableWidgetItem *item : valueItems()) {
        if (itemAddress(*item) != address)
            continue;
        // The value goes in first: setting it marks the cell as an edit, the state below then
        // says that the device confirmed it. What the device held before is no longer news.
        item->setData(DEVICE_VALUE_ROLE, QVariant());
        if (value)
            item->setData(Qt::DisplayRole, *value);
        setState(*item, value ? CellState::Confirmed : CellState::Unknown);
        break;
    }
    // Every cell green after a read: a line about a request before it is no longer true.
    const std::vector<QTableWidgetItem *> items = valueItems();
    if (value && std::all_of(items.begin(), items.end(), [](const QTableWidgetItem *item) {
            return itemState(*item) == CellState::Confirmed;
        }))
        clearOutdatedStatus();
}

void EepromWidget::handleDeviceChange()
{
    // The numbers stay in sight, but they may be another device's or another moment's now.
    for (QTableWidgetItem *item : valueItems()) {
        item->setData(DEVICE_VALUE_ROLE, QVariant());
        setState(*item, CellState::Unknown);
    }
    // Read past the window's own slot: what the line under the tables says about a request the
    // reconnect dropped, or about a write the previous device confirmed, stays until this read
    // ends well (the write's line until the user asks for something again).
    if (isVisible())
        m_store.sendReadAllRequest();
}

void EepromWidget::showCellMenu(QTableWidget &table, const QPoint &position)
{
    // The position is in viewport coordinates, which itemAt() expects and from which the global
    // position below is computed; using the table itself would shift the menu by the size of the
    // headers.
    QTableWidgetItem *item = table.itemAt(position);
    if (!item)
        return;
    auto *menu = new QMenu(this);
    // popup() returns at once, so the menu has to outlive this call; it deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *write = menu->addAction(tr("Записать значение"), this,
                                     [this, item] { sendWriteItemRequest(item); });
    // An entry left enabled on an empty or red cell would do nothing when chosen.
    write->setEnabled(knownValue(*item).has_value());
    menu->addAction(tr("Прочитать все"), this, &EepromWidget::sendReadAllRequest);
    menu->popup(table.viewport()->mapToGlobal(position));
}

void EepromWidget::handleDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                     const QVector<int> &roles)
{
    if (!roles.isEmpty() && !roles.contains(Qt::EditRole))
        return;
    QAbstractItemModel *model = const_cast<QAbstractItemModel *>(topLeft.model());
    if (!model)
        return;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        for (int column = topLeft.column(); column <= bottomRight.column(); ++column) {
            model->setData(model->index(row, column, topLeft.parent()), int(CellState::Edited),
                           STATE_ROLE);
        }
    }
}

// The cells of a cancelled request are already red; the line under the tables says why they
// stay so, without a message box for each of several requests dropped at once.
void EepromWidget::handleRequestCancelled(modbus::AsyncModbus::Cancellation cancellation)
{
    QString text;
    if (cancellation.reason == modbus::AsyncModbus::CancelReason::Reconnect) {
        text = tr("Запрос отменён: связь с устройством прервалась: %1. Она восстанавливается; "
                  "повторите запрос после подключения.")
                   .arg(cancellation.cause.meaning());
    } else if (cancellation.reason == modbus::AsyncModbus::CancelReason::Paused) {
        text = tr("Запрос отменён: идёт поиск устройств. Повторите запрос после него.");
    } else if (cancellation.reason == modbus::AsyncModbus::CancelReason::SettingsRefused) {
        text = tr("Запрос отменён: настройки связи не приняты: %1. Исправьте их.")
                   .arg(cancellation.cause.meaning());
    } else {
        text = tr("Запрос отменён: подключение изменено. Повторите запрос после подключения.");
    }
    showStatus(text);
}

void EepromWidget::showStatus(const QString &text)
{
    m_status = text;
    m_done.clear(); // a failure since says more than a success before
    showStatusLine();
}

void EepromWidget::showDone(const QString &html)
{
    m_done = html;
    showStatusLine();
}

void EepromWidget::showVerifiedWrite()
{
    const QString time = QTime::currentTime().toString(QStringLiteral("HH:mm:ss")).toHtmlEscaped();
    const QString backup = m_store.backupPath();
    if (backup.isEmpty()) {
        showDone(tr("%1: записано и проверено.").arg(time));
        return;
    }
    const QFileInfo file(backup);
    const QString link =
        QStringLiteral("<a href=\"%1\">%2</a>")
            .arg(QUrl::fromLocalFile(file.absolutePath()).toString().toHtmlEscaped(),
                 file.fileName().toHtmlEscaped());
    showDone(tr("%1: записано и проверено. Резервная копия: %2").arg(time, link));
}

void EepromWidget::handleStatusLink(const QString &link)
{
    QDesktopServices::openUrl(QUrl(link));
}

void EepromWidget::showSwitchedWrite(const QString &text)
{
    m_switchedWrite = text;
    showStatusLine();
}

void EepromWidget::clearStatus()
{
    m_status.clear();
    m_switchedWrite.clear();
    m_done.clear();
    showStatusLine();
}

void EepromWidget::clearOutdatedStatus()
{
    m_status.clear();
    showStatusLine();
}

void EepromWidget::showStatusLine()
{
    // Rich text, for the backup's link: every plain line is escaped.
    QStringList lines;
    for (const QString *text : {&m_switchedWrite, &m_status}) {
        if (!text->isEmpty())
            lines << text->toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
    }
    if (!m_done.isEmpty())
        lines << m_done;
    m_ui->statusL->setText(lines.join(QLatin1String("<br>")));
    m_ui->statusL->setVisible(!lines.isEmpty());
}

// Only a protocol mismatch gets a box here. How the read itself ended is told by readFailed().
void EepromWidget::handleReadResponseError(modbus::eeprom::ReadResponseError error)
{
    if (error == modbus::eeprom::ReadResponseError::ProtocolMismatch)
        showProtocolMismatch();
}

// The counterpart for writes, whose outcome is told by writeFinished().
void EepromWidget::handleWriteResponseError(modbus::eeprom::WriteResponseError error)
{
    if (error == modbus::eeprom::WriteResponseError::ProtocolMismatch)
        showProtocolMismatch();
}

void EepromWidget::showProtocolMismatch()
{
    // The title and the text as the design gives them; what came, and what to do, below them.
    QMessageBox box(QMessageBox::Warning, tr("Несоответствие протокола"),
                    tr("Проверьте версию программного обеспечения"), QMessageBox::Ok, this);
    box.setInformativeText(mismatchDetails(m_store.lastMismatch()));
    box.exec();
}

QString EepromWidget::mismatchDetails(const modbus::eeprom::Mismatch &m)
{
    const QString asked =
        m.functionCode == modbus::framing::FC_EEPROM_WRITE
            ? tr("Запрошена запись памяти с адреса %1, %2 байт.").arg(m.address).arg(m.count)
            : tr("Запрошено чтение памяти с адреса %1, %2 байт.").arg(m.address).arg(m.count);
    QString came;
    if (!m.answeredAddress || !m.answeredCount)
        came = tr("Пришёл ответ из %1 байт, короче любого ответа на этот запрос.").arg(m.received);
    else if (m.otherData)
        came = tr("Устройство подтвердило запись, но не тех данных, что были отправлены.");
    else if (*m.answeredCount + 4u != m.received)
        came = tr("Пришёл ответ из %1 байт, а в нём объявлено %2 байт данных.")
                   .arg(m.received)
                   .arg(*m.answeredCount);
    else
        came =
            tr("Пришёл ответ про адрес %1, %2 байт.").arg(*m.answeredAddress).arg(*m.answeredCount);
    const QString advice = tr("Убедитесь, что по этому адресу подключено устройство RVT-5-2, а не "
                              "другое, и что его версия протокола (в главном окне) поддерживается; "
                              "затем повторите запрос.");
    return QStringList{asked, came, advice}.join(QLatin1Char('\n'));
}

DoubleSpinBoxDelegate *EepromWidget::createDelegate(const ::units::Unit &unit)
{
    auto *delegate = new CellDelegate(this);
    delegate->setDecimals(unit.decimals);
    delegate->setMinimum(unit.lowest());
    delegate->setMaximum(unit.highest());
    delegate->setSingleStep(1.0 / unit.scale);
    delegate->setSuffix(QStringLiteral(" %1").arg(unit.shownSymbol()));
    delegate->setAlignment(Qt::AlignCenter);
    delegate->setColored(false);
    // A text that is no number of the cell stays in its editor; the line says why.
    connect(delegate, &DoubleSpinBoxDelegate::inputRefused, this, &EepromWidget::showStatus);
    return delegate;
}

void EepromWidget::initPhaseTW()
{
    QTableWidget *table = m_ui->phaseTW;
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int row = 0; row < table->rowCount(); ++row) {
        const QString help = rowToolTip(row, device::units::PHASE_CALIBRATION);
        for (int column = 0; column < table->columnCount(); ++column) {
            // Rows follow each other without gaps. With three columns, row 1, column 2 gives 257 +
            // 3 * 1 + 2 = 262, the last of the current coefficients. Another number of columns in
            // the form would shift the cells to the wrong parameters.
            const int address = FIRST_PHASE_ADDRESS + table->columnCount() * row + column;
            table->setItem(row, column, newValueItem(address, help));
        }
        table->verticalHeaderItem(row)->setToolTip(help);
    }
    table->setLocale(pointLocale());
    // One delegate serves the whole table, since all its cells share a unit.
    table->setItemDelegate(createDelegate(device::units::PHASE_CALIBRATION));
    // Connected after the cells are in place; otherwise putting them in could count as an edit and
    // paint them grey.
    connectTable(*table);
}

void EepromWidget::initFilterTW()
{
    QTableWidget *table = m_ui->filterTW;
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int row = 0; row < table->rowCount(); ++row) {
        // One address per row works because the two-byte parameter comes last: rows 0, 1 and 2
        // give 263, 264 and 265. A parameter placed after it would start at 267, not 266.
        const int address = FIRST_FILTER_ADDRESS + row;
        const ::units::Unit &unit = getUnit(static_cast<ParamAddress>(address));
        // The help texts of the phase rows come first in the list, so the filter rows start after
        // them: with two phase rows, row 0 here takes entry 2.
        const QString toolTip = rowToolTip(m_ui->phaseTW->rowCount() + row, unit);
        table->setItem(row, 0, newValueItem(address, toolTip));
        table->verticalHeaderItem(row)->setToolTip(toolTip);
        // Each row has a unit of its own, and so its own range, step and suffix.
        table->setItemDelegateForRow(row, createDelegate(unit));
    }
    table->setLocale(pointLocale());
    connectTable(*table);
}

void EepromWidget::connectTable(QTableWidget &table)
{
    connect(&table, &QTableWidget::itemActivated, this, &EepromWidget::sendWriteItemRequest);
    connect(table.model(), &QAbstractItemModel::dataChanged, this,
            &EepromWidget::handleDataChanged);
    table.setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal does not say which table sent it, so the table is captured. It is a child of this
    // widget, and the connection ends with either of them.
    connect(&table, &QWidget::customContextMenuRequested, this,
            [this, &table](const QPoint &position) { showCellMenu(table, position); });
}

bool EepromWidget::hasUnwrittenEdits() const
{
    for (const QTableWidgetItem *item : valueItems()) {
        if (itemState(*item) == CellState::Edited)
            return true;
    }
    return false;
}

void EepromWidget::setState(QTableWidgetItem &item, CellState state)
{
    item.setData(STATE_ROLE, int(state));
}

void EepromWidget::initLegend()
{
    struct Entry
    {
        CellState state;
        QString text;
        QString toolTip;
    };
    const std::array<Entry, 3> entries{{
        {CellState::Confirmed, tr("из устройства"),
         tr("Значение прочитано из устройства или подтверждено им после записи")},
        {CellState::Edited, tr("изменено, не записано"),
         tr("Значение изменено здесь и ещё не записано в устройство")},
        {CellState::Unknown, tr("неизвестно"),
         tr("Значение неизвестно: запрос ещё выполняется или не удался. Такие ячейки не "
            "записываются")},
    }};
    auto *legend = new QHBoxLayout;
    for (const Entry &entry : entries) {
        auto *swatch = new QLabel(this);
        swatch->setFixedSize(swatch->fontMetrics().height(), swatch->fontMetrics().height());
        swatch->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid gray;")
                                  .arg(QColor::fromRgba(stateColor(entry.state)).name()));
        auto *text = new QLabel(entry.text, this);
        swatch->setToolTip(entry.toolTip);
        text->setToolTip(entry.toolTip);
        legend->addWidget(swatch);
        legend->addWidget(text);
        legend->addSpacing(swatch->fontMetrics().height());
    }
    legend->addStretch();
    // Under the tables, above the line that says why a request failed.
    m_ui->verticalLayout->insertLayout(m_ui->verticalLayout->indexOf(m_ui->filterTW) + 1, legend);
}

// Returns the phase cells row by row and then the filter cells, which is the order of the
// addresses. Writing all, saving and loading match values to parameters by this order alone, so it
// must not change. The tables must be filled first, as an unset cell would come back as a null
// pointer that callers do not check.
std::vector<QTableWidgetItem *> EepromWidget::valueItems() const
{
    std::vector<QTableWidgetItem *> items;
    for (const QTableWidget *table : {m_ui->phaseTW, m_ui->filterTW}) {
        for (int row = 0; row < table->rowCount(); ++row) {
            for (int column = 0; column < table->columnCount(); ++column)
                items.push_back(table->item(row, column));
        }
    }
    return items;
}

} // namespace eeprom
} // namespace device
