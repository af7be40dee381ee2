/*
 * Moves captured exchanges from the log into two bounded tables, all exchanges and failures alone,
 * and shows one of them through a filter. Showing the window starts capture and a timer; each tick
 * takes what the log has gathered and appends it to both tables, unless paused. The filter combo
 * box decides which table the proxy model reads, and shownTable() works out the same choice for
 * saving and for the label. The two must agree, because saveTo() uses the proxy's row numbers to
 * index the table from shownTable().
 */
#include "gui/traffic_monitor.h"

#include "gui/exchange_table.h"
#include "gui/file_dialogs.h"
#include "modbus/exchange_log.h"
#include "modbus/framing.h"
#include "support/file_save.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace gui {

namespace {

// Often enough to look live, rarely enough that a fast line costs one batch per tick.
constexpr int TICK_MS = 200;

// Decides row by row for the proxy. The switch covers every enumerator, so the last return serves
// only a value outside the enum and lets the row through.
bool accepted(TrafficMonitor::Filter filter, const modbus::ExchangeRecord &record)
{
    namespace framing = modbus::framing;
    switch (filter) {
    case TrafficMonitor::Filter::All:
        return true;
    case TrafficMonitor::Filter::Errors:
        return record.errnum != 0;
    case TrafficMonitor::Filter::MainData:
        return record.functionCode == 23;
    case TrafficMonitor::Filter::Calibration:
        return record.functionCode == framing::FC_EEPROM_READ
               || record.functionCode == framing::FC_EEPROM_WRITE;
    }
    return true;
}

// Keeps its own typed pointer to the source table, because filterAcceptsRow() needs the whole
// record and not just the cells a model offers. The pointer must name the same table as
// sourceModel().
class FilterModel : public QSortFilterProxyModel
{
public:
    FilterModel(ExchangeTable &table, QObject *parent)
        : QSortFilterProxyModel(parent), m_table(&table)
    {
        setSourceModel(&table);
    }
    // The failures' ring holds failures alone; `table` is what the filter picks rows from.
    void setFilter(TrafficMonitor::Filter filter, ExchangeTable &table)
    {
        // The filter and the pointer are set before setSourceModel(), since the proxy may ask
        // filterAcceptsRow() about the new table's rows from then on; with the old pointer, those
        // row numbers would index the wrong ring.
        m_filter = filter;
        if (m_table != &table) {
            m_table = &table;
            setSourceModel(&table);
        }
        // Needed when the table stays the same, as from all exchanges to function 23: no source
        // changes then, so only this makes the rows be judged again.
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex & /*sourceParent*/) const override
    {
        return accepted(m_filter, m_table->record(sourceRow));
    }

private:
    ExchangeTable *m_table;
    TrafficMonitor::Filter m_filter = TrafficMonitor::Filter::All;
};

} // namespace

TrafficMonitor::TrafficMonitor(modbus::ExchangeLog &log, QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_log(log), m_table(new ExchangeTable(this)),
      m_failures(new ExchangeTable(ExchangeTable::FAILURES_CAPACITY, this)),
      m_timer(new QTimer(this))
{
    // Must come before buildUi(), which hands this model to the view. The timer is only prepared
    // here; showEvent() starts it.
    m_filtered = new FilterModel(*m_table, this);
    buildUi();
    m_timer->setInterval(TICK_MS);
    connect(m_timer, &QTimer::timeout, this, &TrafficMonitor::handleTick);
}

TrafficMonitor::~TrafficMonitor()
{
    // Once this destructor has run, a hide during QWidget's own destruction no longer reaches
    // hideEvent() here, so capture is ended explicitly. The log is held by reference and must
    // outlive the window.
    m_log.setCapturing(false);
}

void TrafficMonitor::buildUi()
{
    setWindowTitle(tr("Монитор обмена"));
    m_pause = new QCheckBox(tr("Пауза"), this);
    auto *clear = new QPushButton(tr("Очистить"), this);
    clear->setObjectName(QStringLiteral("clearButton"));
    // Each entry carries its Filter value as data, and the handlers read that rather than the
    // index. The first entry must still be the one FilterModel starts with, since adding it
    // selects it before the signal is connected.
    m_filter = new QComboBox(this);
    m_filter->addItem(tr("Все обмены"), int(Filter::All));
    m_filter->addItem(tr("Только ошибки"), int(Filter::Errors));
    m_filter->addItem(tr("Функция 23"), int(Filter::MainData));
    m_filter->addItem(tr("Только калибровка"), int(Filter::Calibration));
    auto *save = new QPushButton(tr("Сохранить..."), this);
    save->setObjectName(QStringLiteral("saveButton"));
    m_span = new QLabel(this);
    m_span->setObjectName(QStringLiteral("spanLabel"));
    m_span->setToolTip(tr("Таблица хранит последние %1 обменов, а неудачные обмены ещё и "
                          "отдельно, последние %2: их показывает фильтр «Только ошибки».")
                           .arg(QLocale().toString(qulonglong(ExchangeTable::CAPACITY)),
                                QLocale().toString(qulonglong(ExchangeTable::FAILURES_CAPACITY))));

    auto *tools = new QHBoxLayout;
    tools->addWidget(m_pause);
    tools->addWidget(clear);
    tools->addWidget(m_filter);
    tools->addWidget(m_span);
    tools->addStretch(1);
    tools->addWidget(save);

    m_view = new QTableView(this);
    m_view->setModel(m_filtered);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->hide();
    // Fixed row heights and column widths: a batch of rows then lays out nothing.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    m_view->horizontalHeader()->setStretchLastSection(false);
    const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // Widths in digits of the present font: at 8 pixels a digit, 56 gives 448 pixels. A column
    // added to ExchangeTable needs its number here, or its width becomes 0.
    const int widths[ExchangeTable::COLUMN_COUNT] = {13, 9, 18, 18, 56, 22, 16};
    for (int column = 0; column < ExchangeTable::COLUMN_COUNT; ++column)
        m_view->setColumnWidth(column, widths[column] * digit);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(m_view);
    resize(1200, 500);

    connect(clear, &QPushButton::clicked, this, &TrafficMonitor::handleClearClicked);
    connect(save, &QPushButton::clicked, this, &TrafficMonitor::handleSaveClicked);
    connect(m_filter, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &TrafficMonitor::handleFilterChanged);
    showSpan();
}

bool TrafficMonitor::saveTo(const QString &fileName, QString *error) const
{
    QStringList lines;
    QStringList cells;
    for (int column = 0; column < ExchangeTable::COLUMN_COUNT; ++column)
        cells << m_table->headerData(column, Qt::Horizontal).toString();
    lines << cells.join(QLatin1Char('\t'));
    // Goes through the proxy's rows, so the file has what the filter lets through, in the order
    // shown. Each row is mapped back to the source table to reach its record.
    for (int row = 0; row < m_filtered->rowCount(); ++row) {
        const modbus::ExchangeRecord &record =
            shownTable().record(m_filtered->mapToSource(m_filtered->index(row, 0)).row());
        cells.clear();
        for (int column = 0; column < ExchangeTable::COLUMN_COUNT; ++column)
            cells << ExchangeTable::cellText(record, column);
        lines << cells.join(QLatin1Char('\t'));
    }
    lines << QString(); // the last row ends with its line end too
    return support::FileSave::save(fileName, lines.join(QLatin1Char('\n')).toUtf8(), error);
}

QByteArray TrafficMonitor::lastRows(int count) const
{
    QStringList lines;
    QStringList cells;
    for (int column = 0; column < ExchangeTable::COLUMN_COUNT; ++column)
        cells << m_table->headerData(column, Qt::Horizontal).toString();
    lines << cells.join(QLatin1Char('\t'));
    // With 500 rows and a count of 50 this starts at row 450; with 30 rows it starts at 0 and
    // gives them all. An empty table gives the header alone.
    for (int row = std::max(0, m_table->rowCount() - count); row < m_table->rowCount(); ++row) {
        cells.clear();
        for (int column = 0; column < ExchangeTable::COLUMN_COUNT; ++column)
            cells << ExchangeTable::cellText(m_table->record(row), column);
        lines << cells.join(QLatin1Char('\t'));
    }
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

void TrafficMonitor::showEvent(QShowEvent *event)
{
    m_log.setCapturing(true);
    m_timer->start();
    QWidget::showEvent(event);
}

void TrafficMonitor::hideEvent(QHideEvent *event)
{
    // Closed, nothing more is kept than the counters; the table keeps what it shows.
    m_timer->stop();
    m_log.setCapturing(false);
    QWidget::hideEvent(event);
}

void TrafficMonitor::handleTick()
{
    if (m_pause->isChecked())
        return; // the log keeps capturing, bounded, and the table takes it all on resuming
    std::deque<modbus::ExchangeRecord> records = m_log.takeCaptured();
    std::deque<modbus::ExchangeRecord> failures = m_log.takeCapturedFailures();
    if (records.empty() && failures.empty())
        return;
    // Following the newest rows only while the user has not scrolled up to read older ones.
    QScrollBar *bar = m_view->verticalScrollBar();
    // Read before appending, because new rows raise the maximum and the bar would then no longer
    // be at its end. While the rows still fit, both values are equal, so following is on from the
    // start.
    const bool following = bar->value() == bar->maximum();
    // Both tables are fed whichever is shown, so a change of filter finds the other one up to
    // date.
    m_table->append(std::move(records));
    m_failures->append(std::move(failures));
    if (following)
        m_view->scrollToBottom();
    showSpan();
}

void TrafficMonitor::handleSaveClicked()
{
    const QString name =
        QStringLiteral("rvt52-traffic-%1.txt")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString fileName =
        FileDialogs::askSave(this, QStringLiteral("traffic"), tr("Сохранить обмен"), name,
                             {tr("Текстовые файлы (*.txt)")});
    if (fileName.isEmpty())
        return;
    QString error;
    if (!saveTo(fileName, &error))
        QMessageBox::warning(
            this, tr("Монитор обмена"),
            tr("Не удаётся записать файл %1: %2.").arg(QDir::toNativeSeparators(fileName), error));
}

void TrafficMonitor::handleFilterChanged()
{
    const auto filter = Filter(m_filter->currentData().toInt());
    // The cast holds because the constructor puts nothing but a FilterModel in m_filtered.
    static_cast<FilterModel *>(m_filtered)
        ->setFilter(filter, filter == Filter::Errors ? *m_failures : *m_table);
    showSpan();
}

void TrafficMonitor::handleClearClicked()
{
    // What a pause held back goes too.
    m_log.takeCaptured();
    m_log.takeCapturedFailures();
    // Both tables are emptied, whatever the filter shows. The log was drained first, or the next
    // tick would bring back exchanges from before the clearing.
    m_table->clear();
    m_failures->clear();
    showSpan();
}

const ExchangeTable &TrafficMonitor::shownTable() const
{
    return Filter(m_filter->currentData().toInt()) == Filter::Errors ? *m_failures : *m_table;
}

void TrafficMonitor::showSpan()
{
    // The label counts the whole table behind the filter, not the rows let through: with function
    // 23 chosen it still gives all exchanges held. A span needs two records, so one alone shows
    // just the count.
    const ExchangeTable &table = shownTable();
    const QString count = QLocale().toString(table.rowCount());
    QString text = &table == m_failures ? tr("Неудачных обменов в памяти: %1").arg(count)
                                        : tr("Обменов в памяти: %1").arg(count);
    if (table.rowCount() >= 2)
        text = tr("%1, за %2").arg(text, spanText(table.spanMs()));
    m_span->setText(text);
}

QString TrafficMonitor::spanText(qint64 ms)
{
    ms = std::max<qint64>(ms, 0);
    if (ms < 10000)
        return tr("%1 с").arg(QLocale().toString(double(ms) / 1000, 'f', 1));
    // Rounded to whole seconds before the unit is chosen, so that 59600 ms becomes 60 and reads as
    // 1 minute 0 seconds, never as 60 seconds.
    const qint64 seconds = (ms + 500) / 1000;
    if (seconds < 60)
        return tr("%1 с").arg(seconds);
    if (seconds < 3600)
        return tr("%1 мин %2 с").arg(seconds / 60).arg(seconds % 60);
    // Seconds are dropped from an hour on: 7830 s gives 2 hours, and the remaining 630 s give 10
    // minutes.
    return tr("%1 ч %2 мин").arg(seconds / 3600).arg(seconds % 3600 / 60);
}

} // namespace gui
