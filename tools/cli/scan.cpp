/*
 * Searches a serial line or a TCP connection for devices and reports the outcome as text lines or
 * as one JSON object. The options become a scan request, the scan runs inside a local event loop,
 * and its signals drive the handlers; the finished one prints the summary, sets the exit code and
 * quits the loop. Results go to the output stream, while progress, doubts and errors of the text
 * form go to the error stream. Progress is redrawn in place on one terminal line, so the handlers
 * that print whole lines erase it first.
 */
#include "tools/cli/scan.h"

#include "device/bus_scan.h"
#include "tools/cli/options.h"
#include "tools/cli/output.h"
#include "tools/cli/stop_signals.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <QtMath>

#include <unistd.h>

namespace cli {

namespace {

// There is no default label, so a compiler can warn when an end is added; Failed leaves the switch
// and shares the final return.
const char *endName(device::scan::Summary::End end)
{
    switch (end) {
    case device::scan::Summary::End::Completed:
        return "completed";
    case device::scan::Summary::End::FirstFound:
        return "first_found";
    case device::scan::Summary::End::Gateway:
        return "gateway";
    case device::scan::Summary::End::Cancelled:
        return "cancelled";
    case device::scan::Summary::End::Failed:
        break;
    }
    return "failed";
}

// Without a line, as over TCP, the object is empty, so the callers' results lack these keys
// instead of holding nulls. 115200 8E1 gives baud 115200, parity "E" and stop_bits 1.
QJsonObject lineJson(const std::optional<device::scan::LineSetting> &line)
{
    if (!line)
        return {};
    return {{QStringLiteral("line"), line->text()},
            {QStringLiteral("baud"), line->baud},
            {QStringLiteral("parity"), QString(QLatin1Char(line->parity))},
            {QStringLiteral("stop_bits"), int(line->stopBits)}};
}

QJsonObject findingJson(const device::scan::Finding &f)
{
    QJsonObject object = lineJson(f.line);
    object.insert(QStringLiteral("slave_id"), int(f.address));
    object.insert(QStringLiteral("kind"), f.kind == device::scan::Kind::Rvt52
                                              ? QStringLiteral("rvt52")
                                              : QStringLiteral("other"));
    const auto words = device::scan::identityWords(f.identity);
    // Another kind's registers 197..199 are no product code and versions.
    if (words && f.kind == device::scan::Kind::Rvt52) {
        object.insert(QStringLiteral("product_code"), int((*words)[0]));
        object.insert(QStringLiteral("protocol_version"),
                      device::main_data::versionStr((*words)[1]));
        object.insert(QStringLiteral("software_version"),
                      device::main_data::versionStr((*words)[2]));
    }
    // The raw replies are kept for either kind, so a device that was not recognised can still be
    // examined.
    object.insert(QStringLiteral("identity"), f.identity.hex());
    object.insert(QStringLiteral("memory"), f.memory.hex());
    return object;
}

} // namespace

// Progress depends on standard error alone being a terminal: redirecting the results to a file
// does not hide it. Both streams must outlive this object.
Scan::Scan(const Options &options, QTextStream &out, QTextStream &err)
    : m_options(options), m_out(out), m_err(err), m_terminal(::isatty(STDERR_FILENO) == 1)
{}

device::scan::Request Scan::request(const Options &options)
{
    namespace scan = device::scan;
    scan::Request request;
    request.link = options.settings;
    request.stopAtFirst = options.scan.first;
    request.timing = scan::Timing::load();
    // An extra latency of 0 counts as given and replaces the loaded value; only an absent one
    // keeps it.
    if (options.scan.extraLatencyMs)
        request.timing.extraLatencyMs = *options.scan.extraLatencyMs;
    const std::vector<std::uint8_t> slaves =
        options.scan.slaves.empty()
            ? scan::addressRange(modbus::RTU_SLAVE_ID_RANGE.min, modbus::RTU_SLAVE_ID_RANGE.max)
            : options.scan.slaves;
    request.addresses = scan::addressOrder(slaves, options.slaveId);
    // TCP has no rate or parity to vary, so the request's lines stay unset.
    if (options.settings.connectionType == modbus::ConnectionType::Tcp)
        return request;
    const std::vector<std::int32_t> bauds =
        options.scan.bauds.empty()
            ? std::vector<std::int32_t>(scan::STANDARD_BAUDS.begin(), scan::STANDARD_BAUDS.end())
            : options.scan.bauds;
    const std::vector<char> parities =
        options.scan.parities.empty()
            ? std::vector<char>(scan::PARITIES.begin(), scan::PARITIES.end())
            : options.scan.parities;
    std::vector<scan::LineSetting> chosen = scan::combinations(bauds, parities);
    // The line as it is set now is tried first, two stop bits included, when its rate and
    // parity are among those asked for.
    const scan::LineSetting current = scan::LineSetting::of(options.settings);
    // With the line set to 115200 and only 9600 asked for, the current setting is not added: an
    // explicit list is never widened.
    if (std::find(bauds.begin(), bauds.end(), current.baud) != bauds.end()
        && std::find(parities.begin(), parities.end(), current.parity) != parities.end())
        chosen.push_back(current);
    request.lines = scan::lineOrder(chosen, current);
    return request;
}

// Blocks until the scan reports its end; the code returned is the one handleFinished() stored.
int Scan::run()
{
    device::BusScan busScan;
    connect(&busScan, &device::BusScan::progressed, this, &Scan::handleProgress);
    connect(&busScan, &device::BusScan::found, this, &Scan::handleFound);
    connect(&busScan, &device::BusScan::dubiousFound, this, &Scan::handleDubious);
    connect(&busScan, &device::BusScan::finished, this, &Scan::handleFinished);

    {
        // Declared before the timer, so it outlives the timer whose callback refers to it.
        const StopSignals stop;
        QTimer signalPoll;
        // A stop request only cancels the scan and leaves the loop running, so what was found up
        // to then is still printed by handleFinished().
        connect(&signalPoll, &QTimer::timeout, &busScan, [&busScan, &stop] {
            if (stop.requested())
                busScan.cancel();
        });
        signalPoll.start(StopSignals::POLL_MS);
        // The end must be signalled from within the event loop, not from inside start(): quitting
        // a loop that is not yet running has no effect.
        busScan.start(request(m_options));
        m_loop.exec();
    }
    m_out.flush();
    return m_code;
}

// "115200 8E1, адрес 17: 18 из 1976, 4 с, осталось не больше 40 с"
void Scan::handleProgress(const device::scan::Progress &p)
{
    // In a redirected log the carriage returns and escape codes would only be clutter.
    if (!m_terminal)
        return;
    const QString where = p.line ? p.line->text() : QStringLiteral("TCP");
    // The time left is rounded up so that "no more than" holds: 39.2 s shows as 40. No newline is
    // written, hence the explicit flush.
    m_err << '\r'
          << tr("%1, адрес %2: %3 из %4, %5 с, осталось не больше %6 с")
                 .arg(where)
                 .arg(p.address)
                 .arg(p.probesDone)
                 .arg(p.probesTotal)
                 .arg(qRound(p.elapsedS))
                 .arg(qCeil(p.leftS))
          << "\x1b[K"; // the rest of the line, left from a longer one
    m_err.flush();
    m_progressShown = true;
}

void Scan::clearProgress()
{
    if (!m_progressShown)
        return;
    m_err << "\r\x1b[K";
    m_err.flush();
    m_progressShown = false;
}

QString Scan::findingLine(const device::scan::Finding &f) const
{
    const QString where = f.line ? f.line->text() : modbus::connectionStr(m_options.settings);
    // The three texts are substituted in a single call, so a percent sign with a digit inside one
    // is not taken for a placeholder.
    return tr("адрес %1: %2, %3, %4").arg(f.address).arg(f.kindText(), where, f.description());
}

// A serial line's devices are told as they are found; over TCP all of them at the end, since
// only the whole tells a gateway that answers for every address from so many devices.
void Scan::handleFound(const device::scan::Finding &finding)
{
    if (m_options.json || m_options.settings.connectionType == modbus::ConnectionType::Tcp)
        return;
    clearProgress();
    m_out << findingLine(finding) << '\n';
    // Flushed at once, so that a reader of a pipe sees each device while the search goes on.
    m_out.flush();
}

// Once per setting: the line, not each address on it, is in doubt.
void Scan::handleDubious(const device::scan::Dubious &dubious)
{
    // Only the last setting is remembered, so settings coming as A, A, B, A give three messages.
    // JSON lists every doubtful address at the end instead.
    if (m_options.json || (m_lastDubious && *m_lastDubious == dubious.line))
        return;
    m_lastDubious = dubious.line;
    clearProgress();
    m_err << tr("сомнительно: %1 — %2")
                 .arg(dubious.line ? dubious.line->text() : QStringLiteral("TCP"),
                      dubious.description())
          << '\n';
    m_err.flush();
}

void Scan::handleFinished(const device::scan::Summary &summary)
{
    clearProgress();
    if (m_options.json)
        printJson(summary);
    else
        printLines(summary);
    if (summary.end == device::scan::Summary::End::Failed)
        printError(m_err, summary.error, EXIT_DEVICE);
    // The code follows the findings, not the way the scan ended: a cancelled search that found one
    // device gives 0, a completed one that found none gives 1.
    m_code = summary.findings.empty() ? EXIT_DEVICE : EXIT_DONE;
    m_loop.quit();
}

void Scan::printLines(const device::scan::Summary &summary)
{
    const bool tcp = m_options.settings.connectionType == modbus::ConnectionType::Tcp;
    // A gateway's text replaces the list of addresses. On a serial line nothing is listed here,
    // since handleFound() has already printed each device.
    if (summary.gateway)
        m_out << summary.gatewayText() << '\n';
    else if (tcp)
        for (const device::scan::Finding &finding : summary.findings)
            m_out << findingLine(finding) << '\n';
    if (summary.lateAnswers > 0)
        m_err << tr("ответов позже тайм-аута: %1 — увеличьте --extra-latency и повторите поиск")
                     .arg(summary.lateAnswers)
              << '\n';
    // Cancellation is checked first, because an unfinished search cannot claim that there are no
    // devices. A failure is left to handleFinished(), which prints its error.
    if (summary.end == device::scan::Summary::End::Cancelled)
        m_err << tr("поиск прерван") << '\n';
    else if (summary.findings.empty() && summary.end != device::scan::Summary::End::Failed)
        m_err << tr("устройства не найдены") << '\n';
}

void Scan::printJson(const device::scan::Summary &summary)
{
    QJsonArray devices;
    for (const device::scan::Finding &finding : summary.findings)
        devices.append(findingJson(finding));
    QJsonArray dubious;
    for (const device::scan::Dubious &d : summary.dubious) {
        QJsonObject object = lineJson(d.line);
        object.insert(QStringLiteral("slave_id"), int(d.address));
        // The bytes are wrapped in a temporary reply just to get the same hexadecimal form as the
        // identity and memory texts.
        object.insert(QStringLiteral("bytes"),
                      device::scan::Reply{device::scan::Reply::Kind::Broken, d.bytes, 0}.hex());
        dubious.append(object);
    }
    // Unlike the text form, the devices are listed even when a gateway was detected, next to the
    // flag that says so.
    QJsonObject object{{QStringLiteral("connection"), modbus::connectionStr(m_options.settings)},
                       {QStringLiteral("end"), QString::fromLatin1(endName(summary.end))},
                       {QStringLiteral("gateway"), summary.gateway},
                       {QStringLiteral("probes"), summary.probes},
                       {QStringLiteral("seconds"), summary.elapsedS},
                       {QStringLiteral("late_answers"), summary.lateAnswers},
                       {QStringLiteral("devices"), devices},
                       {QStringLiteral("dubious"), dubious}};
    if (summary.end == device::scan::Summary::End::Failed)
        object.insert(QStringLiteral("error"), summary.error);
    m_out << jsonLine(object) << '\n';
}

} // namespace cli
