#include "device/eeprom_widget.h"

#include "device/core.h"
#include "device/device.h"
#include "gui/double_spin_box_delegate.h"
#include "gui/status_colors.h"
#include "ui_eeprom_widget.h"
#include "units/unit.h"

#include <QColor>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QTableWidget>
#include <QTableWidgetItem>

namespace device {
namespace eeprom {

namespace {

constexpr QRgb CONFIRMED_COLOR = gui::STATUS_GREEN;
constexpr QRgb UNKNOWN_COLOR = gui::STATUS_RED;
constexpr QRgb EDITED_COLOR = gui::STATUS_GREY;

constexpr int FIRST_PHASE_ADDRESS = static_cast<int>(ParamAddress::UCalibrationA);
constexpr int FIRST_FILTER_ADDRESS = static_cast<int>(ParamAddress::UFilter);

// A cell holds a number once the device reported one or the user entered one. Before that its
// text is empty; and a red cell shows a number that is no longer known to be the device's (a
// request for it is pending or failed, or the device may have changed). Neither is ever written:
// the device would get a value nobody chose for it.
std::optional<double> knownValue(const QTableWidgetItem &item)
{
    const QVariant data = item.data(Qt::DisplayRole);
    if (data.userType() != QMetaType::Double
        || item.background().color() == QColor::fromRgba(UNKNOWN_COLOR))
        return std::nullopt;
    return data.toDouble();
}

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
    int width = 2 * table.frameWidth() + rows.sizeHint().width();
    for (int column = 0; column < table.columnCount(); ++column)
        width += columns.sectionSizeHint(column);
    int height = 2 * table.frameWidth() + columns.sizeHint().height();
    for (int row = 0; row < table.rowCount(); ++row)
        height += rows.sectionSizeHint(row);
    table.setMinimumSize(width, height);
}

QTableWidgetItem *newValueItem(int address)
{
    auto *item = new QTableWidgetItem(QString());
    item->setData(Qt::TextAlignmentRole, int(Qt::AlignCenter));
    item->setData(ADDRESS_ROLE, address);
    // A double click opens the editor, so nothing else would tell how one cell is written.
    item->setToolTip(EepromWidget::tr("Enter: записать значение в устройство. Правая кнопка "
                                      "мыши: меню ячейки."));
    return item;
}

} // namespace

EepromWidget::EepromWidget(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_ui(std::make_unique<Ui::EepromWidget>())
{
    m_ui->setupUi(this);
    if (isWindow()) {
        fitToHeaders(*m_ui->phaseTW);
        fitToHeaders(*m_ui->filterTW);
        adjustSize();
        show();
    }
    initPhaseTW();
    initFilterTW();

    Eeprom *store = eeprom();
    connect(store, &Eeprom::updated, this, &EepromWidget::handleUpdate);
    connect(store, &Eeprom::readResponseErrorOccurred, this,
            &EepromWidget::handleReadResponseError);
    connect(store, &Eeprom::writeResponseErrorOccurred, this,
            &EepromWidget::handleWriteResponseError);
    connect(device::device(), &Device::deviceChanged, this, &EepromWidget::handleDeviceChange);
    connect(store, &Eeprom::requestCancelled, this, &EepromWidget::handleRequestCancelled);

    sendReadAllRequest();
}

EepromWidget::~EepromWidget() = default;

void EepromWidget::sendReadAllRequest()
{
    clearStatus();
    eeprom()->sendReadAllRequest();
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
    eeprom()->sendWriteRequest(ParamAddress::UCalibrationA, values);
}

void EepromWidget::sendWriteItemRequest(QTableWidgetItem *item)
{
    if (!item)
        return;
    const std::optional<double> value = knownValue(*item);
    if (!value)
        return;
    clearStatus();
    eeprom()->sendWriteRequest(itemAddress(*item), {*value});
}

void EepromWidget::handleUpdate(ParamAddress address, std::optional<double> value)
{
    for (QTableWidgetItem *item : valueItems()) {
        if (itemAddress(*item) != address)
            continue;
        // The value goes in first: setting it paints the cell grey (an edit), the colour below
        // then says that the device confirmed it.
        if (value) {
            item->setData(Qt::DisplayRole, *value);
            item->setBackground(QColor::fromRgba(CONFIRMED_COLOR));
        } else {
            item->setBackground(QColor::fromRgba(UNKNOWN_COLOR));
        }
        return;
    }
}

void EepromWidget::handleDeviceChange()
{
    // The numbers stay in sight, but they may be another device's or another moment's now.
    for (QTableWidgetItem *item : valueItems())
        item->setBackground(QColor::fromRgba(UNKNOWN_COLOR));
    // Read past the window's own slot: what the line under the tables says about a request the
    // reconnect dropped stays until the user asks for something again.
    if (isVisible())
        eeprom()->sendReadAllRequest();
}

void EepromWidget::showCellMenu(QTableWidget &table, const QPoint &position)
{
    QTableWidgetItem *item = table.itemAt(position);
    if (!item)
        return;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *write = menu->addAction(tr("Записать значение"), this,
                                     [this, item] { sendWriteItemRequest(item); });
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
            model->setData(model->index(row, column, topLeft.parent()),
                           QColor::fromRgba(EDITED_COLOR), Qt::BackgroundRole);
        }
    }
}

// The cells of a cancelled request are already red; the line under the tables says why they
// stay so, without a message box for each of several requests dropped at once.
void EepromWidget::handleRequestCancelled(modbus::AsyncModbus::Cancellation cancellation)
{
    QString text;
    if (cancellation.reason == modbus::AsyncModbus::CancelReason::Reconnect) {
        text = tr("Запрос отменён: связь с устройством прервалась (ошибка %1) и "
                  "восстанавливается. Повторите запрос после подключения.")
                   .arg(modbus::errnumDescription(cancellation.cause.errnum));
    } else if (cancellation.reason == modbus::AsyncModbus::CancelReason::SettingsRefused) {
        text = tr("Запрос отменён: настройки связи не приняты (ошибка %1). Исправьте их.")
                   .arg(modbus::errnumDescription(cancellation.cause.errnum));
    } else {
        text = tr("Запрос отменён: подключение изменено. Повторите запрос после подключения.");
    }
    m_ui->statusL->setText(text);
    m_ui->statusL->show();
}

void EepromWidget::clearStatus()
{
    m_ui->statusL->clear();
    m_ui->statusL->hide();
}

void EepromWidget::handleReadResponseError(modbus::eeprom::ReadResponseError error)
{
    if (error == modbus::eeprom::ReadResponseError::ProtocolMismatch)
        showProtocolMismatch();
}

void EepromWidget::handleWriteResponseError(modbus::eeprom::WriteResponseError error)
{
    if (error == modbus::eeprom::WriteResponseError::ProtocolMismatch)
        showProtocolMismatch();
}

void EepromWidget::showProtocolMismatch()
{
    QMessageBox::warning(this, tr("Несоответствие протокола"),
                         tr("Проверьте версию программного обеспечения"));
}

DoubleSpinBoxDelegate *EepromWidget::createDelegate(const ::units::Unit &unit)
{
    auto *delegate = new DoubleSpinBoxDelegate(this);
    delegate->setDecimals(unit.decimals);
    delegate->setMinimum(unit.lowest());
    delegate->setMaximum(unit.highest());
    delegate->setSingleStep(1.0 / unit.scale);
    delegate->setSuffix(QStringLiteral(" %1").arg(QString::fromUtf8(unit.symbol)));
    delegate->setAlignment(Qt::AlignCenter);
    delegate->setColored(false);
    return delegate;
}

void EepromWidget::initPhaseTW()
{
    QTableWidget *table = m_ui->phaseTW;
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column) {
            const int address = FIRST_PHASE_ADDRESS + table->columnCount() * row + column;
            table->setItem(row, column, newValueItem(address));
        }
    }
    table->setItemDelegate(createDelegate(device::units::PHASE_CALIBRATION));
    connectTable(*table);
}

void EepromWidget::initFilterTW()
{
    QTableWidget *table = m_ui->filterTW;
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int row = 0; row < table->rowCount(); ++row) {
        const int address = FIRST_FILTER_ADDRESS + row;
        table->setItem(row, 0, newValueItem(address));
        table->setItemDelegateForRow(row,
                                     createDelegate(getUnit(static_cast<ParamAddress>(address))));
    }
    connectTable(*table);
}

void EepromWidget::connectTable(QTableWidget &table)
{
    connect(&table, &QTableWidget::itemActivated, this, &EepromWidget::sendWriteItemRequest);
    connect(table.model(), &QAbstractItemModel::dataChanged, this,
            &EepromWidget::handleDataChanged);
    table.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&table, &QWidget::customContextMenuRequested, this,
            [this, &table](const QPoint &position) { showCellMenu(table, position); });
}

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
