#pragma once
#include "device/main_data.h"
#include "device/row_pacer.h"
#include "support/job_thread.h"
#include "support/row_file.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

class QTimer;

namespace gui {

// Records good main-data blocks as CSV rows (the command-line tool's watch writes the same rows):
// every block, or the last block of each interval. Taking a block only copies its registers. Twice
// a second the blocks taken go to a thread of the recorder's own, which formats and writes them:
// the exchange loop runs ahead of the GUI thread by one exchange only, so work done there at every
// block can still slow it, while the other core is mostly idle. A failed write stops the recording,
// cut back to the last whole row that reached the file; the rows before it stay. The file is
// opened as every save's target is (support::FileSave): a folder is refused, a FIFO gets the rows
// as they come.
class CsvRecorder : public QObject
{
    Q_OBJECT
public:
    static constexpr int FLUSH_INTERVAL_MS = 500;

    // Takes blocks through add() alone.
    explicit CsvRecorder(QObject *parent = nullptr);
    // Takes every block that `source` reports while recording, from its updated() on.
    explicit CsvRecorder(const device::main_data::MainData &source, QObject *parent = nullptr);
    ~CsvRecorder() override; // stops: what was taken is written

    // Creates or empties the file and writes the header. False, with the reason in `error` (in
    // words), when the file cannot be written; a recording in progress is stopped first.
    bool start(const QString &path, QString *error);
    // The rate of the next start's rows: RowPacer::EVERY_BLOCK, or one row per `ms`.
    void setIntervalMs(int ms) { m_intervalMs = ms; }
    int intervalMs() const { return m_intervalMs; }
    // Writes what is pending and closes the file. Does nothing when not recording.
    void stop();
    bool isRecording() const { return m_file.isOpen(); }
    QString path() const { return m_path; }
    // Rows taken since the start: written ones and those still on their way (a block held for
    // its interval's row not yet among them). After a failure, the rows the file keeps.
    std::int64_t rows() const { return m_rowsTaken; }

    // One good block, with its time in milliseconds since the epoch. Ignored when not
    // recording. At an interval it becomes a row once the interval is over.
    void add(std::int64_t timeMs, const device::main_data::Block &block);
    // Formats and writes the rows taken, and waits until they are written; stops with failed()
    // when that does not work.
    void flush();

signals:
    // After each flush that wrote rows, and at the start.
    void rowsWritten(std::int64_t rows);
    // The recording has stopped by itself; `message` says why, for the user.
    void failed(const QString &message);
    // Any end of a recording, by stop() or by a failure.
    void stopped();

private:
    struct Pending
    {
        std::int64_t timeMs;
        std::array<std::uint16_t, device::main_data::MainData::READ_COUNT> registers;
    };
    using Batch = std::vector<Pending>;

    // Window's thread.
    void handOver();
    void addRow(const device::main_data::RowPacer::Row *row);
    void collect();
    void fail(const QString &reason, bool deleted);
    void close();
    // Writer's thread, one batch after the other; the window's thread touches the file only
    // while no batch is on its way.
    void writeBatch(const Batch &batch);

    support::RowFile m_file;
    QString m_path;
    QTimer *m_flushTimer;
    Batch m_pending;
    int m_intervalMs = device::main_data::RowPacer::EVERY_BLOCK;
    device::main_data::RowPacer m_pacer;
    std::int64_t m_rowsTaken = 0;
    std::int64_t m_rowsWritten = 0; // as last collected from the writer

    // What the writer reports, under m_resultMutex.
    std::mutex m_resultMutex;
    std::int64_t m_writerRows = 0;
    std::optional<QString> m_writerError; // set once; later batches are dropped
    bool m_writerDeleted = false;         // the file was deleted: no row is kept anywhere

    // Last, so that it is gone (its thread joined) before what its batches use. One thread: the
    // batches reach the file in order.
    support::JobThread m_writer;
};

} // namespace gui
