/*
 * Formats what the commands print: one-line errors, and JSON built from the same CSV header and
 * row as the plain output. The functions keep no state.
 */
#include "tools/cli/output.h"

#include "device/block_csv.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QStringList>

namespace cli {

int printError(QTextStream &err, const QString &message, int exitCode)
{
    err << QStringLiteral("rvt52-cli: ") << message << '\n';
    // Flushed at once, so the message does not wait in the stream's buffer.
    err.flush();
    return exitCode;
}

QString jsonLine(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject blockJson(const QDateTime &time, const device::main_data::Block &block)
{
    // The CSV line is the one home of the columns; its first field is the time.
    const QStringList names = device::main_data::csvHeader().split(QLatin1Char(','));
    const QStringList fields = device::main_data::csvRow(time, block).split(QLatin1Char(','));
    QJsonObject object;
    for (int i = 0; i < names.size() && i < fields.size(); ++i) {
        bool number = false;
        const double value = fields[i].toDouble(&number);
        const bool code = names[i].endsWith(QLatin1String("(hex)"));
        // The time at index 0 and the hexadecimal columns stay text even if they parse: a code
        // "10" must not turn into the number ten.
        object.insert(names[i], number && !code && i > 0 ? QJsonValue(value) : fields[i]);
    }
    return object;
}

} // namespace cli
