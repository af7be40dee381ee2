/*
 * A read-only table model over a ring buffer of exchanges, which turns records into text only when
 * asked. Callers hand append() whole batches: it trims the batch, frees room through dropOldest()
 * and stores each record with push(), so a view hears of at most one removal and one insertion per
 * batch. Rows are positions relative to m_first, and record() maps them to slots for every reader.
 */
#include "gui/exchange_table.h"

#include "device/exchange_meaning.h"
#include "modbus/error_text.h"

#include <QDateTime>

#include <algorithm>
#include <utility>

namespace gui {

namespace {

QString hex(const QByteArray &pdu)
{
    return QString::fromLatin1(pdu.toHex(' ').toUpper());
}

} // namespace

// A capacity of 0 becomes 1, because the slot arithmetic takes remainders by m_capacity.
ExchangeTable::ExchangeTable(std::size_t capacity, QObject *parent)
    : QAbstractTableModel(parent), m_capacity(std::max<std::size_t>(capacity, 1))
{}

qint64 ExchangeTable::spanMs() const
{
    if (m_count < 2)
        return 0;
    return record(int(m_count) - 1).msecsSinceEpoch - record(0).msecsSinceEpoch;
}

void ExchangeTable::append(std::deque<modbus::ExchangeRecord> records)
{
    if (records.empty())
        return;
    // Keeps the newest m_capacity records of an oversized batch, which also ensures that
    // dropOldest() is never asked for more rows than there are.
    if (records.size() > m_capacity)
        records.erase(records.begin(), records.end() - std::ptrdiff_t(m_capacity));
    const std::size_t free = m_capacity - m_count;
    // With capacity 1000, 990 rows and a batch of 25, 10 slots are free and 15 old rows go. The
    // removal must be over before the insertion is announced, and `first` is read from the reduced
    // m_count.
    if (records.size() > free)
        dropOldest(records.size() - free);
    const int first = int(m_count);
    beginInsertRows(QModelIndex(), first, first + int(records.size()) - 1);
    for (modbus::ExchangeRecord &record : records)
        push(std::move(record));
    endInsertRows();
}

void ExchangeTable::clear()
{
    beginResetModel();
    m_ring.clear();
    m_first = 0;
    m_count = 0;
    endResetModel();
}

const modbus::ExchangeRecord &ExchangeTable::record(int row) const
{
    // The row is not checked and must lie in 0..m_count-1. With capacity 1000 and m_first 15, row
    // 990 is in slot 1005 % 1000 = 5.
    return m_ring[(m_first + std::size_t(row)) % m_capacity];
}

void ExchangeTable::dropOldest(std::size_t count)
{
    beginRemoveRows(QModelIndex(), 0, int(count) - 1);
    // No record is destroyed here; the old ones stay in their slots until push() overwrites them.
    m_first = (m_first + count) % m_capacity;
    m_count -= count;
    endRemoveRows();
}

// Needs a free slot and an insertion already announced, both arranged by append(); with m_count at
// capacity the write would land on row 0.
void ExchangeTable::push(modbus::ExchangeRecord record)
{
    if (m_ring.size() < m_capacity) {
        // Still growing: nothing has wrapped, so row m_count is at the end.
        m_ring.push_back(std::move(record));
    } else {
        m_ring[(m_first + m_count) % m_capacity] = std::move(record);
    }
    ++m_count;
}

QString ExchangeTable::cellText(const modbus::ExchangeRecord &record, int column)
{
    switch (column) {
    case Time:
        return QDateTime::fromMSecsSinceEpoch(record.msecsSinceEpoch)
            .toString(QStringLiteral("HH:mm:ss.zzz"));
    case Function:
        // A connection attempt sends no request.
        return record.functionCode == 0 ? QString() : QString::number(record.functionCode);
    case Request:
        return hex(record.request);
    case Answer:
        return hex(record.answer);
    case Meaning:
        return device::ExchangeMeaning::of(record.functionCode, record.request, record.answer)
            .join(QStringLiteral("; "));
    case Result:
        return record.errnum == 0 ? tr("ок") : modbus::errnumWithNumber(record.errnum);
    case RoundTrip:
        // The count is divided by 1000 for a column in milliseconds: 8100 shows as "8.1", with a
        // point in any locale.
        return record.functionCode == 0
                   ? QString()
                   : QString::number(double(record.roundTrip.count()) / 1000.0, 'f', 1);
    default:
        return QString();
    }
}

int ExchangeTable::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_count);
}

int ExchangeTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

QVariant ExchangeTable::data(const QModelIndex &index, int role) const
{
    // record() does not check its row, so an index past the end is stopped here.
    if (!index.isValid() || index.row() >= int(m_count))
        return QVariant();
    // The long cells in full when the column is too narrow for them.
    const bool longCell =
        index.column() == Request || index.column() == Answer || index.column() == Meaning;
    if (role == Qt::DisplayRole || (role == Qt::ToolTipRole && longCell))
        return cellText(record(index.row()), index.column());
    if (role == Qt::TextAlignmentRole && index.column() == RoundTrip)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return QVariant();
}

QVariant ExchangeTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case Time:
        return tr("Время");
    case Function:
        return tr("Функция");
    case Request:
        return tr("Запрос");
    case Answer:
        return tr("Ответ");
    case Meaning:
        return tr("Значение");
    case Result:
        return tr("Результат");
    case RoundTrip:
        return tr("Время ответа, мс");
    default:
        return QVariant();
    }
}

} // namespace gui
