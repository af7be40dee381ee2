#pragma once
#include "device/main_data.h"
#include "tools/cli/link.h"
#include "tools/cli/options.h"

#include <QObject>
#include <QTextStream>

class QCoreApplication;

namespace modbus {
class AsyncModbus;
} // namespace modbus

namespace cli {

// Runs one command against the device and tells its outcome by the exit code.
class Tool : public QObject
{
    Q_OBJECT
public:
    Tool(const Options &options, modbus::AsyncModbus *client, QTextStream &out, QTextStream &err);

    int run();

private:
    int info();
    int calibrationRead();
    int calibrationWrite();
    int watch();
    // Writes `data` to FILE through a temporary file, so a failure leaves no half file.
    bool save(const QString &path, const QByteArray &data, QString *error);
    QString connection() const;

    const Options &m_options;
    modbus::AsyncModbus *m_client = nullptr;
    QTextStream &m_out;
    QTextStream &m_err;
    Link m_link;
};

// The whole program: settings, translation, command line, one command. Returns the exit code.
int runProgram(QCoreApplication &application);

} // namespace cli
