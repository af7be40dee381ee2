#pragma once
#include "device/main_data.h"
#include "device/row_pacer.h"
#include "modbus/core.h"
#include "modbus/transaction.h"
#include "support/row_file.h"

#include <QByteArray>
#include <QEventLoop>
#include <QObject>
#include <QTextStream>

namespace modbus {
class AsyncModbus;
} // namespace modbus

namespace cli {

struct Options;

// Reads the main-data block over and over, without pause, with function 3 (so it writes
// nothing), and gives the last good block of each --interval (or every one) as one line: CSV on
// standard output or into a file, JSON lines on standard output with --json. Runs for
// --seconds, or until SIGINT or SIGTERM.
// The file ends on a whole row whatever stops the writing (a full disk, say).
class Watch : public QObject
{
    Q_OBJECT
public:
    Watch(modbus::AsyncModbus *client, const Options &options, QTextStream &out, QTextStream &err);

    // Expects a connected client; returns the exit code.
    int run();

private:
    bool openCsv();
    void request();
    void handleFinished(modbus::TransactionStatus status);
    void handleStateUpdate(modbus::State state);
    void writeRow(const device::main_data::RowPacer::Row *row);
    void flushCsv();
    void stopSoon();

    modbus::AsyncModbus *m_client = nullptr;
    const Options &m_options;
    QTextStream &m_out;
    QTextStream &m_err;
    modbus::Transaction *m_transaction = nullptr;
    QEventLoop m_loop;
    support::RowFile m_csvFile;
    QByteArray m_csvRows; // rows not yet handed to the file
    QString m_csvError;
    device::main_data::RowPacer m_pacer;
    int m_goodBlocks = 0;
    bool m_pending = false;
    bool m_stopping = false;
    bool m_failing = false; // the last exchange failed; its reason was printed once
    bool m_waitingForConnection = false;
};

} // namespace cli
