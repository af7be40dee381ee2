#include "gui/csv_recorder.h"

#include "device/block_csv.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

namespace gui {

namespace {

// Enough for a few seconds of blocks at the fastest loop seen, so a flush does not grow it.
constexpr std::size_t PENDING_RESERVE = 8192;

} // namespace

CsvRecorder::CsvRecorder(QObject *parent) : QObject(parent), m_flushTimer(new QTimer(this))
{
    m_flushTimer->setInterval(FLUSH_INTERVAL_MS);
    connect(m_flushTimer, &QTimer::timeout, this, &CsvRecorder::flush);
}

CsvRecorder::~CsvRecorder()
{
    stop();
}

bool CsvRecorder::start(const QString &path, QString *error)
{
    stop();
    m_path = path;
    m_file.setFileName(path);
    m_rowsWritten = 0;
    m_goodSize = 0;
    m_pending.clear();
    m_pending.reserve(PENDING_RESERVE);
    // Unbuffered: a write reaches the system at once, so its failure is seen where it happens.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        if (error)
            *error = m_file.errorString();
        return false;
    }
    if (!write(device::main_data::csvHeader().toUtf8() + '\n')) {
        if (error)
            *error = m_file.errorString();
        close();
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
    flush();
    if (isRecording()) { // a failed flush has closed it already
        close();
        emit stopped();
    }
}

void CsvRecorder::add(std::int64_t timeMs, const device::main_data::Block &block)
{
    if (!isRecording())
        return;
    Pending pending{timeMs, {}};
    std::copy_n(block.begin(), std::min(block.size(), pending.registers.size()),
                pending.registers.begin());
    m_pending.push_back(pending);
}

void CsvRecorder::flush()
{
    if (!isRecording())
        return;
    // An open file that was removed takes every write and keeps nothing.
    if (!QFileInfo::exists(m_path)) {
        fail(tr("файл удалён"));
        return;
    }
    if (m_pending.empty())
        return;
    m_text.clear();
    for (const Pending &pending : m_pending) {
        m_block.assign(pending.registers.begin(), pending.registers.end());
        m_text += device::main_data::csvRow(QDateTime::fromMSecsSinceEpoch(pending.timeMs), m_block)
                      .toUtf8();
        m_text += '\n';
    }
    if (!write(m_text)) {
        fail(m_file.errorString());
        return;
    }
    m_rowsWritten += std::int64_t(m_pending.size());
    m_pending.clear();
    emit rowsWritten(m_rowsWritten);
}

bool CsvRecorder::write(const QByteArray &bytes)
{
    if (m_file.write(bytes) != bytes.size())
        return false;
    m_goodSize = m_file.pos();
    return true;
}

void CsvRecorder::fail(const QString &reason)
{
    m_pending.clear();
    // A row cut in the middle would be read as a wrong value: the file ends with whole rows.
    m_file.resize(m_goodSize);
    close();
    emit failed(tr("Запись в %1 остановлена: %2. Записанные строки (%3) сохранены.")
                    .arg(QFileInfo(m_path).fileName(), reason)
                    .arg(m_rowsWritten));
    emit stopped();
}

void CsvRecorder::close()
{
    m_flushTimer->stop();
    m_file.close();
}

} // namespace gui
