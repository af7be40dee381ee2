#pragma once
#include "device/main_data.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class QTimer;

namespace gui {

// Records every good main-data block as one CSV row (the command-line tool's watch writes the
// same rows). Taking a block only copies its registers: the rows are formatted and written
// together, at least once a second. A failed write stops the recording, cut back to the last
// whole row written; the rows before it stay.
class CsvRecorder : public QObject
{
    Q_OBJECT
public:
    static constexpr int FLUSH_INTERVAL_MS = 500;

    explicit CsvRecorder(QObject *parent = nullptr);
    ~CsvRecorder() override; // stops: what was taken is written

    // Creates or empties the file and writes the header. False, with the reason in `error`,
    // when the file cannot be written; a recording in progress is stopped first.
    bool start(const QString &path, QString *error);
    // Writes what is pending and closes the file. Does nothing when not recording.
    void stop();
    bool isRecording() const { return m_file.isOpen(); }
    QString path() const { return m_path; }
    // Rows taken since the start: written ones and those waiting for the next flush. After a
    // failure, the rows the file keeps.
    std::int64_t rows() const { return m_rowsWritten + std::int64_t(m_pending.size()); }

    // One good block, with its time in milliseconds since the epoch. Ignored when not
    // recording.
    void add(std::int64_t timeMs, const device::main_data::Block &block);
    // Formats and writes the pending rows now; stops with failed() when that does not work.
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

    bool write(const QByteArray &bytes);
    void fail(const QString &reason);
    void close();

    QFile m_file;
    QString m_path;
    QTimer *m_flushTimer;
    std::vector<Pending> m_pending;
    device::main_data::Block m_block; // reused for each row
    QByteArray m_text;                // reused for each flush
    std::int64_t m_rowsWritten = 0;
    qint64 m_goodSize = 0; // file size after the last whole row written
};

} // namespace gui
