#include "gui/csv_recorder.h"

#include "device/block_csv.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace gui {

namespace {

// Enough for a few seconds of blocks at the fastest loop seen, so taking blocks does not grow it.
constexpr std::size_t PENDING_RESERVE = 8192;
// A row is about this long; a guess that is short only costs one more allocation.
constexpr int ROW_BYTES_GUESS = 160;

} // namespace

CsvRecorder::CsvRecorder(QObject *parent) : QObject(parent), m_flushTimer(new QTimer(this))
{
    m_flushTimer->setInterval(FLUSH_INTERVAL_MS);
    connect(m_flushTimer, &QTimer::timeout, this, [this] {
        // The last interval's row, when no block came after it to end it.
        addRow(m_pacer.release(QDateTime::currentMSecsSinceEpoch()));
        collect();
        handOver();
    });
}

CsvRecorder::CsvRecorder(const device::main_data::MainData &source, QObject *parent)
    : CsvRecorder(parent)
{
    // Direct: the worker may already have the next exchange on the line, and its answer may be
    // stored before a queued call would run.
    connect(&source, &device::main_data::MainData::updated, this, [this, &source] {
        if (isRecording())
            add(QDateTime::currentMSecsSinceEpoch(), source.block());
    });
}

CsvRecorder::~CsvRecorder()
{
    stop();
}

bool CsvRecorder::start(const QString &path, QString *error)
{
    stop();
    m_path = path;
    m_rowsTaken = 0;
    m_rowsWritten = 0;
    m_writerRows = 0;
    m_writerError.reset();
    m_writerDeleted = false;
    m_pending.clear();
    m_pending.reserve(PENDING_RESERVE);
    m_pacer.reset(m_intervalMs);
    const bool existed = QFileInfo::exists(path);
    if (!m_file.open(path, error))
        return false;
    const support::RowFile::Appended header =
        m_file.append(device::main_data::csvHeader().toUtf8() + '\n');
    if (!header.error.isEmpty()) {
        if (error)
            *error = header.error;
        close();
        // A recording that never started leaves no empty file of its own behind (a full disk).
        const QFileInfo made(path);
        if (!existed && made.isFile() && !made.isSymLink() && made.size() == 0)
            QFile::remove(path);
        return false;
    }
    m_flushTimer->start();
    emit rowsWritten(0);
    return true;
}

void CsvRecorder::stop()
{
    if (!isRecording())
        return;
    addRow(m_pacer.finish());
    flush();
    if (isRecording()) { // a failed flush has closed it already
        close();
        emit stopped();
    }
}

void CsvRecorder::add(std::int64_t timeMs, const device::main_data::Block &block)
{
    if (isRecording())
        addRow(m_pacer.take(timeMs, block));
}

void CsvRecorder::addRow(const device::main_data::RowPacer::Row *row)
{
    if (!row)
        return;
    Pending pending{row->timeMs, {}};
    std::copy_n(row->block.begin(), std::min(row->block.size(), pending.registers.size()),
                pending.registers.begin());
    m_pending.push_back(pending);
    ++m_rowsTaken;
}

void CsvRecorder::flush()
{
    if (!isRecording())
        return;
    handOver();
    m_writer.waitForDone();
    collect();
}

void CsvRecorder::handOver()
{
    if (!isRecording())
        return;
    // Sent even when empty: the writer also looks whether the file is still there.
    Batch batch;
    batch.reserve(m_pending.capacity()); // the next batch is likely as long
    std::swap(batch, m_pending);
    m_writer.post([this, batch = std::move(batch)] { writeBatch(batch); });
}

void CsvRecorder::collect()
{
    if (!isRecording())
        return;
    std::int64_t rows = 0;
    std::optional<QString> error;
    bool deleted = false;
    {
        const std::lock_guard<std::mutex> lock(m_resultMutex);
        rows = m_writerRows;
        error = m_writerError;
        deleted = m_writerDeleted;
    }
    const bool progressed = rows != m_rowsWritten;
    m_rowsWritten = rows;
    if (error)
        fail(*error, deleted);
    else if (progressed)
        emit rowsWritten(m_rowsWritten);
}

void CsvRecorder::writeBatch(const Batch &batch)
{
    {
        const std::lock_guard<std::mutex> lock(m_resultMutex);
        if (m_writerError)
            return;
    }
    // A file deleted while open takes every write and keeps nothing.
    if (m_file.deleted()) {
        const std::lock_guard<std::mutex> lock(m_resultMutex);
        m_writerError = tr("файл удалён");
        m_writerDeleted = true;
        return;
    }
    if (batch.empty())
        return;
    QByteArray text;
    text.reserve(int(batch.size()) * ROW_BYTES_GUESS);
    device::main_data::Block block;
    for (const Pending &pending : batch) {
        block.assign(pending.registers.begin(), pending.registers.end());
        text += device::main_data::csvRow(QDateTime::fromMSecsSinceEpoch(pending.timeMs), block)
                    .toUtf8();
        text += '\n';
    }
    // Rows that fit before the disk filled stay; a row cut in the middle does not.
    const support::RowFile::Appended appended = m_file.append(text);
    const std::lock_guard<std::mutex> lock(m_resultMutex);
    m_writerRows += appended.rows;
    if (!appended.error.isEmpty())
        m_writerError = appended.error;
}

void CsvRecorder::fail(const QString &reason, bool deleted)
{
    m_pending.clear();
    close();
    m_rowsTaken = m_rowsWritten;
    const QString name = QFileInfo(m_path).fileName();
    if (deleted) {
        // Not one of them is anywhere now: saying they were kept would be a lie.
        emit failed(tr("Запись в %1 остановлена: файл удалён, записанные строки (%2) потеряны.")
                        .arg(name)
                        .arg(m_rowsWritten));
        m_rowsTaken = 0;
    } else {
        emit failed(tr("Запись в %1 остановлена: %2. Записанные строки (%3) сохранены.")
                        .arg(name, reason)
                        .arg(m_rowsWritten));
    }
    emit stopped();
}

void CsvRecorder::close()
{
    m_flushTimer->stop();
    // Nothing may be on its way to a closed file.
    m_writer.waitForDone();
    m_file.close();
}

} // namespace gui
