#pragma once
#include "device/main_data.h"

#include <QJsonObject>
#include <QString>
#include <QTextStream>

class QDateTime;

namespace cli {

// Prints the one line of an error on standard error and returns the exit code it goes with.
int printError(QTextStream &err, const QString &message, int exitCode);

// A JSON object on one line.
QString jsonLine(const QJsonObject &object);

// A block as JSON: the time and every column of the CSV line under its header name, numbers
// as numbers and the hexadecimal codes as text.
QJsonObject blockJson(const QDateTime &time, const device::main_data::Block &block);

} // namespace cli
