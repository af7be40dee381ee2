#pragma once
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QSortFilterProxyModel;
class QTableView;
class QTimer;

namespace modbus {
class ExchangeLog;
} // namespace modbus

namespace gui {

class ExchangeTable;

// The traffic monitor: the most recent exchanges with the device, their frames and what they
// mean, and the failed ones a second time in a ring of their own, which the errors filter shows,
// so that a rare fault outlives the thousands of good exchanges after it. It captures only while
// it is shown; closed, the worker keeps nothing but its counters.
class TrafficMonitor : public QWidget
{
    Q_OBJECT
public:
    // Which exchanges the table shows.
    enum class Filter : int {
        All,
        Errors,
        MainData,
        Calibration,
    };

    explicit TrafficMonitor(modbus::ExchangeLog &log, QWidget *parent = nullptr,
                            Qt::WindowFlags flags = Qt::Window);
    ~TrafficMonitor() override;

    // The rows the filter shows, as tab-separated text with a header line, saved as every file
    // is (support::FileSave); false, with the reason in `error`, when it cannot be.
    bool saveTo(const QString &fileName, QString *error = nullptr) const;
    // The header row and the newest `count` rows of all those captured, whatever the filter
    // shows, tab-separated as saveTo() writes them.
    QByteArray lastRows(int count) const;

    // "1,2 с", "45 с", "3 мин 5 с", "2 ч 10 мин": how long a stretch of exchanges took.
    static QString spanText(qint64 ms);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildUi();
    void handleTick();
    void handleSaveClicked();
    void handleFilterChanged();
    void handleClearClicked();
    void showSpan();
    // The table the filter reads: the failures' own for the errors filter, else all exchanges.
    const ExchangeTable &shownTable() const;

    modbus::ExchangeLog &m_log;
    ExchangeTable *m_table = nullptr;
    ExchangeTable *m_failures = nullptr;
    QSortFilterProxyModel *m_filtered = nullptr;
    QTableView *m_view = nullptr;
    QCheckBox *m_pause = nullptr;
    QComboBox *m_filter = nullptr;
    QLabel *m_span = nullptr;
    QTimer *m_timer = nullptr;
};

} // namespace gui
