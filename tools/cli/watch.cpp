/*
 * Reads the device's main-data registers again and again and writes the rows to standard output,
 * to a CSV file or to both. run() sends the first request; after that handleFinished() sends the
 * next one as soon as an exchange ends, so no timer drives the reading. Each good block goes
 * through the pacer, which hands back the row due, if any, for writeRow(). CSV rows collect in
 * m_csvRows until flushCsv() appends them. Signals, the time limit and file errors all go through
 * stopSoon(), which lets a pending exchange finish first.
 */
#include "tools/cli/watch.h"

#include "device/block_csv.h"
#include "modbus/async_modbus.h"
#include "modbus/error_text.h"
#include "tools/cli/link.h"
#include "tools/cli/options.h"
#include "tools/cli/output.h"
#include "tools/cli/stop_signals.h"

#include <QDateTime>
#include <QTimer>

namespace cli {

namespace {

// Rows reach the file at least once a second; a failed write ends the watch.
constexpr int FLUSH_INTERVAL_MS = 1000;

} // namespace

Watch::Watch(modbus::AsyncModbus *client, const Options &options, QTextStream &out,
             QTextStream &err)
    : m_client(client), m_options(options), m_out(out), m_err(err),
      m_transaction(new modbus::Transaction(this)), m_pacer(options.intervalMs)
{
    connect(m_transaction, &modbus::Transaction::finished, this, &Watch::handleFinished);
    connect(m_client, &modbus::AsyncModbus::stateUpdate, this, &Watch::handleStateUpdate);
}

int Watch::run()
{
    if (!m_options.csv.isEmpty() && !openCsv())
        return EXIT_DEVICE;
    if (m_options.csv.isEmpty() && !m_options.json)
        m_out << device::main_data::csvHeader() << '\n';

    {
        const StopSignals stop;
        QTimer signalPoll;
        connect(&signalPoll, &QTimer::timeout, this, [this, &stop] {
            if (stop.requested())
                stopSoon();
            // An interval that no later block ends, while the link fails, still gets its row.
            writeRow(m_pacer.release(QDateTime::currentMSecsSinceEpoch()));
        });
        signalPoll.start(StopSignals::POLL_MS);
        QTimer flush;
        connect(&flush, &QTimer::timeout, this, &Watch::flushCsv);
        flush.start(FLUSH_INTERVAL_MS);
        if (m_options.seconds)
            QTimer::singleShot(qRound(*m_options.seconds * 1000), this, &Watch::stopSoon);

        request();
        m_loop.exec();
    }
    // The pacer's last row has to be queued before the final flush, and m_csvError is checked
    // after it because that flush can fail too.
    writeRow(m_pacer.finish());
    flushCsv();
    m_out.flush();

    if (!m_csvError.isEmpty())
        return printError(m_err, m_csvError, EXIT_DEVICE);
    // The last completed exchange decides: good, failed, good ends with EXIT_DONE, while good,
    // good, failed ends with EXIT_DEVICE.
    if (m_goodBlocks == 0 || m_failing)
        return EXIT_DEVICE; // the reason was printed when the exchanges began to fail
    return EXIT_DONE;
}

bool Watch::openCsv()
{
    QString error;
    if (!m_csvFile.open(m_options.csv, &error)) {
        printError(m_err, tr("не удалось открыть %1: %2").arg(m_options.csv, error), EXIT_DEVICE);
        return false;
    }
    // The header waits in the same buffer as the rows, so the first flush writes it even if no
    // block has arrived.
    m_csvRows = device::main_data::csvHeader().toUtf8() + '\n';
    return true;
}

void Watch::request()
{
    // The one transaction object is reused, so it must not be set up again during an exchange.
    if (m_pending)
        return;
    m_transaction->setReadingHoldingRegistersRequest(device::main_data::MainData::READ_ADDRESS,
                                                     device::main_data::MainData::READ_COUNT,
                                                     m_options.slaveId);
    m_transaction->setNRetries(m_client->settings().attempts);
    // Set before enqueueing: a refusal calls handleFinished before enqueueTransaction returns.
    m_pending = true;
    m_client->enqueueTransaction(*m_transaction);
}

void Watch::handleFinished(modbus::TransactionStatus status)
{
    m_pending = false;
    if (status == modbus::TransactionStatus::Cancelled) {
        // The client is reconnecting: asking again now would only be refused again at once.
        m_waitingForConnection = true;
    } else if (m_transaction->errnum() != 0) {
        // Only the first failure in a row is printed; a good block rearms the message.
        if (!m_failing)
            printError(
                m_err,
                Link::tr("обмен не удался: %1").arg(modbus::errnumMeaning(m_transaction->errnum())),
                EXIT_DEVICE);
        m_failing = true;
    } else {
        m_failing = false;
        ++m_goodBlocks;
        device::main_data::Block block = m_transaction->unitResponse();
        block.resize(device::main_data::MainData::READ_COUNT);
        writeRow(m_pacer.take(QDateTime::currentMSecsSinceEpoch(), block));
    }
    if (m_stopping)
        m_loop.quit();
    else if (!m_waitingForConnection)
        request();
}

void Watch::handleStateUpdate(modbus::State state)
{
    // The flag is cleared before request(), since a refusal there sets it again at once; clearing
    // it afterwards would leave the watch waiting forever.
    if (state.status != modbus::Status::Connected || !m_waitingForConnection)
        return;
    m_waitingForConnection = false;
    if (!m_stopping)
        request();
}

void Watch::writeRow(const device::main_data::RowPacer::Row *row)
{
    if (!row)
        return;
    // The block's own time: at an interval the row is written after its moment.
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(row->timeMs);
    if (m_options.json) {
        m_out << jsonLine(blockJson(time, row->block)) << '\n';
        m_out.flush();
    } else if (!m_csvFile.isOpen()) {
        m_out << device::main_data::csvRow(time, row->block) << '\n';
        m_out.flush();
    }
    if (m_csvFile.isOpen())
        m_csvRows += device::main_data::csvRow(time, row->block).toUtf8() + '\n';
}

void Watch::flushCsv()
{
    if (!m_csvFile.isOpen() || !m_csvError.isEmpty())
        return;
    // On Unix an open file still accepts writes after its deletion, so append() alone need not
    // report the loss.
    if (m_csvFile.deleted()) {
        m_csvError = tr("запись в %1 не удалась: файл удалён, записанные строки потеряны")
                         .arg(m_options.csv);
    } else {
        const support::RowFile::Appended appended = m_csvFile.append(m_csvRows);
        if (!appended.error.isEmpty())
            m_csvError = tr("запись в %1 не удалась: %2; файл оканчивается последней целой "
                            "строкой")
                             .arg(m_options.csv, appended.error);
    }
    m_csvRows.clear();
    if (!m_csvError.isEmpty())
        stopSoon();
}

void Watch::stopSoon()
{
    // With no exchange pending, as during a reconnect, no handleFinished() would come to quit the
    // loop, so it is ended here.
    m_stopping = true;
    if (!m_pending)
        m_loop.quit();
}

} // namespace cli
