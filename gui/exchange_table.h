#pragma once
#include "modbus/exchange_log.h"

#include <QAbstractTableModel>

#include <cstddef>
#include <deque>
#include <vector>

namespace gui {

// The traffic monitor's exchanges, newest last, in a ring that keeps the most recent ones:
// memory stays bounded however long the monitor runs. Texts are made only for the cells a
// view asks for, so a batch of exchanges costs the table no more than storing them.
class ExchangeTable : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr std::size_t CAPACITY = 10000;
    static constexpr std::size_t FAILURES_CAPACITY = 1000; // the ring of failed exchanges

    enum Column : int {
        Time,
        Function,
        Request,
        Answer,
        Meaning,
        Result,
        RoundTrip,
        COLUMN_COUNT,
    };

    explicit ExchangeTable(QObject *parent = nullptr) : ExchangeTable(CAPACITY, parent) {}
    ExchangeTable(std::size_t capacity, QObject *parent);

    std::size_t capacity() const { return m_capacity; }
    // The time from the oldest row's exchange to the newest's; 0 with fewer than two rows.
    qint64 spanMs() const;

    // One batch: the oldest rows go when the ring is full.
    void append(std::deque<modbus::ExchangeRecord> records);
    void clear();
    const modbus::ExchangeRecord &record(int row) const;

    // The text of a cell, as shown and as saved.
    static QString cellText(const modbus::ExchangeRecord &record, int column);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    void dropOldest(std::size_t count);
    void push(modbus::ExchangeRecord record);

    std::size_t m_capacity = CAPACITY;
    std::vector<modbus::ExchangeRecord> m_ring; // grows up to the capacity, then is reused
    std::size_t m_first = 0;                    // where row 0 is in m_ring
    std::size_t m_count = 0;
};

} // namespace gui
