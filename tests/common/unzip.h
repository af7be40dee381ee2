#pragma once
// The system's own unzip reads what the program writes: an archive that another program cannot
// open is of no use to support.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

namespace unzip {

inline std::optional<QByteArray> run(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), arguments);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return p.readAllStandardOutput();
}

// The entries' names in the archive's order.
inline QStringList names(const QString &archive)
{
    const auto out = run({QStringLiteral("-Z1"), archive});
    return out ? QString::fromUtf8(*out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
               : QStringList();
}

inline std::optional<QByteArray> content(const QString &archive, const QString &name)
{
    return run({QStringLiteral("-p"), archive, name});
}

// Every entry's CRC checked.
inline bool intact(const QString &archive)
{
    return run({QStringLiteral("-tq"), archive}).has_value();
}

} // namespace unzip
