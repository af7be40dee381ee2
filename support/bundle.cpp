/*
 * Gathers diagnostics as a list of named text files and packs them into one zip archive, returned
 * as bytes for the caller to store. Each helper renders one topic to text, Bundle::files puts the
 * results in order, and Bundle::archive places them under a single folder. The content depends on
 * the BundleInput and on what the system reports while the helpers run. A source that is absent is
 * told in words or left out, so the rest of the bundle is still made.
 */
#include "support/bundle.h"

#include "app/build_commit.h"
#include "app/version.h"
#include "modbus/error_text.h"
#include "support/file_read.h"
#include "support/zip_archive.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

#include <modbus.h>

#include <algorithm>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace support {

namespace {

// A settings file is a few kilobytes; anything far larger is not one worth mailing.
constexpr qint64 SETTINGS_LIMIT = 1024 * 1024;

QString stamp(const QDateTime &now)
{
    return now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

// Ends the last line too: {a, b} becomes "a\nb\n". An empty list still gives one line feed, which
// files() avoids for an empty log.
QByteArray lines(const QStringList &list)
{
    return (list.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

// The Qt and libmodbus lines pair the version loaded at run time with the one compiled against, so
// a library replaced after the build shows as two different numbers.
QByteArray versions(const BundleInput &input)
{
    const QString commit = QString::fromLatin1(app::BUILD_COMMIT);
    return lines({
        QStringLiteral("program: RVT52 %1").arg(QString::fromLatin1(app::VERSION)),
        QStringLiteral("commit: %1")
            .arg(commit.isEmpty() ? QStringLiteral("unknown (not built from git)") : commit),
        QStringLiteral("Qt: %1 (built with %2)")
            .arg(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR)),
        QStringLiteral("libmodbus: %1.%2.%3 (built with %4)")
            .arg(libmodbus_version_major)
            .arg(libmodbus_version_minor)
            .arg(libmodbus_version_micro)
            .arg(QStringLiteral(LIBMODBUS_VERSION_STRING)),
        QStringLiteral("OS: %1, kernel %2 %3, %4")
            .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion(),
                 QSysInfo::currentCpuArchitecture()),
        QStringLiteral("settings file: %1").arg(input.settingsFile),
        // With the offset from UTC: support compares it with log lines from elsewhere.
        QStringLiteral("created: %1")
            .arg(input.now.toOffsetFromUtc(input.now.offsetFromUtc()).toString(Qt::ISODateWithMs)),
    });
}

// A dash keeps a missing value apart from a measured zero; 1.256 with two decimals gives 1.26.
QString optionalNumber(const std::optional<double> &value, int decimals)
{
    return value ? QString::number(*value, 'f', decimals) : QStringLiteral("-");
}

// What a serial port made of a mode, for support: "on", "refused (25)", "not asked".
QString modeWord(modbus::ModeState state, modbus::ErrNum errnum)
{
    switch (state) {
    case modbus::ModeState::On:
        return QStringLiteral("on");
    case modbus::ModeState::Refused:
        // Zero drops the parentheses. link() passes 0 for low latency, so a refusal there is the
        // bare word.
        return errnum == 0 ? QStringLiteral("refused") : QStringLiteral("refused (%1)").arg(errnum);
    case modbus::ModeState::NotAsked:
        break;
    }
    return QStringLiteral("not asked");
}

QByteArray link(const BundleInput &input)
{
    QStringList text{QStringLiteral("connection: %1").arg(input.connection)};
    if (!input.state.isEmpty())
        text << QStringLiteral("state: %1").arg(input.state);
    // Tests only whether figures are there: counters that are all zero are still printed, and an
    // absent health gives the line about no connection.
    if (const auto &h = input.health) {
        using modbus::ExchangeClass;
        text << QStringLiteral("good exchanges: %1").arg(h->count(ExchangeClass::Good))
             << QStringLiteral("no answer: %1").arg(h->count(ExchangeClass::Timeout))
             << QStringLiteral("CRC or frame errors: %1").arg(h->count(ExchangeClass::Frame))
             << QStringLiteral("exception answers: %1").arg(h->count(ExchangeClass::Exception))
             << QStringLiteral("connection errors: %1").arg(h->count(ExchangeClass::Connection))
             << QStringLiteral("exchanges per second: %1")
                    .arg(QString::number(h->exchangesPerSecond, 'f', 1))
             << QStringLiteral("last round trip, ms: %1").arg(optionalNumber(h->lastRoundTripMs, 2))
             << QStringLiteral("average round trip, ms: %1")
                    .arg(optionalNumber(h->averageRoundTripMs, 2))
             << QStringLiteral("last good block, s ago: %1")
                    .arg(optionalNumber(h->lastGoodBlockAgeS, 1))
             << QStringLiteral("last error: %1")
                    .arg(h->lastError == 0 ? QStringLiteral("-")
                                           : modbus::errnumWithNumber(h->lastError));
        if (h->lineModes.serial)
            text << QStringLiteral("serial port: low latency %1, RS-485 mode %2")
                        .arg(modeWord(h->lineModes.lowLatency, 0),
                             modeWord(h->lineModes.rs485, h->lineModes.rs485Errnum));
    } else {
        text << QStringLiteral("link statistics: none, no connection was made");
    }
    text << (input.traffic ? QStringLiteral("traffic: traffic.tsv, the last %1 exchanges captured "
                                            "while the traffic monitor was open")
                                 .arg(Bundle::TRAFFIC_ROWS)
                           : QStringLiteral("traffic: not captured, the traffic monitor was not "
                                            "opened"));
    return lines(text);
}

QString access(const QString &path)
{
    const modbus::NodeAccess a = modbus::nodeAccess(path);
    if (!a.exists)
        return QStringLiteral("absent");
    // The mode is padded to four octal digits, so a node of root and group dialout with bits 0660
    // reads "root:dialout 0660".
    return QStringLiteral("%1:%2 %3").arg(a.owner, a.group).arg(a.mode, 4, 8, QLatin1Char('0'));
}

// Whoever runs the program, with the groups that open ports for them.
QString user()
{
    QStringList groups;
    // The first call, with size 0, only asks for the number of groups; the second fills the
    // vector, and its result trims it. A -1 from either becomes 0, so a failure leaves an empty
    // list that still receives the primary group below.
    std::vector<gid_t> ids(std::max(0, ::getgroups(0, nullptr)));
    ids.resize(std::max(0, ::getgroups(int(ids.size()), ids.data())));
    // The supplementary list may leave out the primary group.
    if (std::find(ids.begin(), ids.end(), ::getegid()) == ids.end())
        ids.insert(ids.begin(), ::getegid());
    for (const gid_t id : ids) {
        // The entry lies in storage that a later getgrgid() may overwrite, so its name is copied
        // at once. A group without an entry is shown by its number.
        const ::group *entry = ::getgrgid(id);
        groups << (entry ? QString::fromLocal8Bit(entry->gr_name) : QString::number(id));
    }
    const ::passwd *entry = ::getpwuid(::geteuid());
    return QStringLiteral("user: %1, groups: %2")
        .arg(entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(::geteuid()),
             groups.join(QLatin1Char(' ')));
}

QByteArray serialPorts(const BundleInput &input)
{
    QStringList text{user()};
    if (!input.serialPort.isEmpty()) {
        // The permissions shown are those of the device behind the configured name, which may
        // differ from the name itself.
        const QString device = modbus::portDevice(input.serialPort);
        text << QStringLiteral("configured port: %1 -> %2, %3")
                    .arg(input.serialPort, device, access(device));
    }
    text << QStringLiteral("ports (location, stable name, description, owner:group mode):");
    const auto ports = modbus::serialPorts(input.byIdDir);
    for (const modbus::SerialPort &port : ports) {
        // A dash holds the place of an empty column, so the tab-separated columns stay aligned.
        text << QStringLiteral("%1\t%2\t%3\t%4")
                    .arg(port.location,
                         port.stableName.isEmpty() ? QStringLiteral("-") : port.stableName,
                         port.description.isEmpty() ? QStringLiteral("-") : port.description,
                         access(port.location));
    }
    if (ports.empty())
        text << QStringLiteral("none");
    text << QStringLiteral("stable names in %1:").arg(input.byIdDir);
    const auto names = modbus::stableNames(input.byIdDir);
    for (const auto &[name, node] : names)
        text << QStringLiteral("%1 -> %2").arg(name, node);
    if (names.empty())
        text << QStringLiteral("none");
    return lines(text);
}

QByteArray lastBackup(const BundleInput &input)
{
    // QDir::Time puts the most recently modified file first, so first() is the newest. A folder
    // that does not exist gives an empty list, and so the same text as one without .json files.
    const QFileInfoList backups =
        QDir(input.backupFolder).entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Time);
    return lines({backups.isEmpty()
                      ? QStringLiteral("no calibration backup in %1").arg(input.backupFolder)
                      : QStringLiteral("newest calibration backup: %1 (in %2)")
                            .arg(backups.first().fileName(), input.backupFolder)});
}

std::optional<QByteArray> settings(const QString &path)
{
    // The null pointer discards the reason: a file that is missing, not regular or over 1 MiB
    // gives nullopt, and files() then leaves settings.ini out.
    return FileRead::read(path, SETTINGS_LIMIT, nullptr);
}

} // namespace

std::vector<std::pair<QString, QByteArray>> Bundle::files(const BundleInput &input)
{
    std::vector<std::pair<QString, QByteArray>> files{
        {QStringLiteral("versions.txt"), versions(input)},
    };
    if (const auto content = settings(input.settingsFile))
        files.emplace_back(QStringLiteral("settings.ini"), *content);
    files.emplace_back(QStringLiteral("link.txt"), link(input));
    if (input.traffic)
        files.emplace_back(QStringLiteral("traffic.tsv"), lastRows(*input.traffic, TRAFFIC_ROWS));
    QStringList log;
    for (const QString &line : input.logLines)
        log << line;
    files.emplace_back(QStringLiteral("log.txt"), log.isEmpty() ? QByteArray() : lines(log));
    files.emplace_back(QStringLiteral("serial-ports.txt"), serialPorts(input));
    files.emplace_back(QStringLiteral("calibration-backup.txt"), lastBackup(input));
    return files;
}

QByteArray Bundle::archive(const BundleInput &input)
{
    const QString folder = QStringLiteral("rvt52-diagnostics-%1/").arg(stamp(input.now));
    ZipArchive zip;
    for (const auto &[name, content] : files(input))
        zip.add(folder + name, content, input.now);
    return zip.bytes();
}

// Shares its stamp with archive(): the name matches the folder inside only if `now` is the time
// given in BundleInput::now.
QString Bundle::fileName(const QDateTime &now)
{
    return QStringLiteral("rvt52-diagnostics-%1.zip").arg(stamp(now));
}

// Steps back from the end by one line feed per row. For "h\na\nb\nc\n" and a count of 2, `start`
// goes from 7 to 5 to 3, and the result is the header plus what follows index 3: "h\nb\nc\n".
QByteArray Bundle::lastRows(const QByteArray &table, int count)
{
    const int headerEnd = table.indexOf('\n');
    if (headerEnd < 0)
        return table;
    // Counted back from the end; a last row without its line end counts as a row.
    int start = table.size();
    // The final line feed closes the last row; counted as a separator, it would add an empty row
    // and cost a real one.
    if (table.endsWith('\n'))
        --start;
    for (int rows = 0; rows < count; ++rows) {
        const int previous = table.lastIndexOf('\n', start - 1);
        // The header's own line feed, or none at all (-1), means that no more than `count` rows
        // exist, so the whole table is returned.
        if (previous <= headerEnd) {
            start = headerEnd;
            break;
        }
        start = previous;
    }
    return table.left(headerEnd + 1) + table.mid(start + 1);
}

} // namespace support
