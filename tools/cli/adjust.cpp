/*
 * Carries one calibration run on a console from the first measurement to the exit code. The
 * poller's blocks feed the adjustment object directly, and its stage is what the sequence here
 * waits on, each wait being a nested event loop that lets timers and exchanges go on. Between the
 * waits the proposal is printed and then confirmed or declined. Results go to one stream as tables
 * or as a JSON protocol, failures to the other. The polling has to be started before the sequence
 * and stopped after it, on whichever path it ends.
 */
#include "tools/cli/adjust.h"

#include "device/calibration_protocol.h"
#include "device/core.h"
#include "device/device.h"
#include "device/eeprom.h"
#include "modbus/async_modbus.h"
#include "modbus/error_text.h"
#include "tools/cli/link.h"
#include "tools/cli/options.h"
#include "tools/cli/output.h"
#include "units/unit.h"

#include <QDir>
#include <QEventLoop>

#include <algorithm>
#include <cmath>

namespace cli {

namespace {

using device::calibration::ChannelRecord;
using device::calibration::Outcome;
using device::calibration::Proposal;
using device::calibration::Protocol;

using Words = device::calibration::ProtocolWords;

} // namespace

Adjust::Adjust(const Options &options, modbus::AsyncModbus &client, device::Device &device,
               QTextStream &out, QTextStream &err)
    : m_options(options), m_out(out), m_err(err), m_poller(client, options.slaveId),
      m_adjustment(*device.eeprom(), client),
      // "-o -" names standard output: the protocol goes there instead of the tables.
      m_json(options.json || options.output == QLatin1String("-"))
{
    connect(&m_poller, &BlockPoller::blockRead, &m_adjustment,
            &device::calibration::Adjustment::takeBlock);
    // The poller reports just the first failure of a run, and a good block in between does not
    // clear the number: it stays the error that began the latest run of failures until refused()
    // shows it.
    connect(&m_poller, &BlockPoller::failed, this,
            [this](modbus::ErrNum errnum) { m_lastFailure = errnum; });
}

// runPass() has several ways out, so the polling is bracketed here: stop() then runs after each of
// them and waits for the request in flight, which still uses the poller's transaction.
int Adjust::run()
{
    m_poller.start();
    const int code = runPass();
    m_poller.stop();
    return code;
}

int Adjust::runPass()
{
    if (!m_adjustment.start(m_options.adjust))
        return printError(m_err, tr("калибровка не начата"), EXIT_USAGE);
    // With JSON the output stream carries the protocol alone, so progress lines are left out. The
    // flush shows the line before the wait begins, not after it.
    if (!m_json)
        m_out << tr("Измерение, %1 с…").arg(m_options.adjust.seconds) << '\n' << Qt::flush;
    waitFor({Stage::Proposed, Stage::Refused});
    if (m_adjustment.stage() == Stage::Refused)
        return refused();
    if (!m_json)
        printProposal(m_adjustment.protocol());
    // A dry run declines the proposal and goes on to ended() without waiting; a confirmed one has
    // to wait, as the write and the check go on in the event loop.
    if (m_options.dryRun) {
        m_adjustment.decline();
    } else {
        if (!m_json)
            m_out << tr("Запись и проверка…") << '\n' << Qt::flush;
        m_adjustment.confirm();
        waitFor({Stage::Ended});
    }
    return ended();
}

void Adjust::waitFor(std::initializer_list<Stage> stages)
{
    const auto reached = [this, stages] {
        return std::find(stages.begin(), stages.end(), m_adjustment.stage()) != stages.end();
    };
    // Checked before the loop starts: the stage may have been reached already, inside start() or
    // confirm(), and with no further stageChanged the loop would not quit.
    if (reached())
        return;
    // Every stage ends by itself: the averaging and the settling by their timers, the
    // preparation by its limit, the write by the store's answer.
    QEventLoop loop;
    connect(&m_adjustment, &device::calibration::Adjustment::stageChanged, &loop, [&] {
        if (reached())
            loop.quit();
    });
    loop.exec();
}

int Adjust::refused()
{
    QString message = m_adjustment.message();
    if (m_lastFailure != 0)
        message += QLatin1Char(' ')
                   + tr("Последняя ошибка обмена: %1.").arg(modbus::errnumMeaning(m_lastFailure));
    return printError(m_err, message, EXIT_DEVICE);
}

// Two passes: the first finds each column's widest cell, the second pads to that width plus two
// spaces. With a widest first cell of 5 characters the second column starts after 7. The last cell
// of a row is not padded, so no trailing blanks are added.
void Adjust::printTable(const QList<QStringList> &rows)
{
    QVector<int> widths;
    for (const QStringList &row : rows) {
        widths.resize(std::max(widths.size(), row.size()));
        for (int c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    }
    for (const QStringList &row : rows) {
        QString line;
        for (int c = 0; c < row.size(); ++c)
            line += c + 1 < row.size() ? row[c].leftJustified(widths[c] + 2) : row[c];
        m_out << line << '\n';
    }
}

void Adjust::printProposal(const Protocol &protocol)
{
    QList<QStringList> rows{{tr("Канал"), tr("Эталон"), tr("Измерено"), tr("Ошибка, %"), tr("Было"),
                             tr("Станет"), tr("Ожидаемый остаток, %")}};
    QStringList hints;
    for (const ChannelRecord &r : protocol.channels) {
        // A refused channel has no new value to show: the proposal's text takes its place, the
        // residual becomes a dash, and the hint is kept for a line below the table, where its
        // length does not widen a column.
        const bool refused = r.proposal == Proposal::Refused;
        rows << QStringList{device::calibration::channelName(r.channel),
                            Words::reference(r),
                            Words::mean(r.channel, r.before.mean),
                            Words::signedPercent(r.errorBeforePercent()),
                            Words::calibration(r.oldValue),
                            refused ? device::calibration::ProtocolWords::proposal(r.proposal)
                                    : Words::calibration(r.newValue),
                            refused ? QStringLiteral("—")
                                    : Words::signedPercent(r.expectedResidualPercent)};
        if (refused)
            hints << QStringLiteral("%1: %2").arg(device::calibration::channelName(r.channel),
                                                  r.hint);
    }
    printTable(rows);
    for (const QString &hint : hints)
        m_out << hint << '\n';
    m_out << Qt::flush;
}

void Adjust::printResiduals(const Protocol &protocol)
{
    QList<QStringList> rows{
        {tr("Канал"), tr("Эталон"), tr("Измерено"), tr("Остаток, %"), tr("Итог")}};
    for (const ChannelRecord &r : protocol.channels) {
        // Both the residual and the second measurement may be absent; then a dash and the earlier
        // mean stand in.
        const std::optional<double> residual = protocol.residualPercent(r);
        const QString verdict = Words::verdict(protocol, r);
        rows << QStringList{device::calibration::channelName(r.channel), Words::reference(r),
                            Words::mean(r.channel, r.after ? r.after->mean : r.before.mean),
                            residual ? Words::signedPercent(*residual) : QStringLiteral("—"),
                            verdict};
    }
    printTable(rows);
}

int Adjust::ended()
{
    const Protocol &protocol = m_adjustment.protocol();
    if (m_json) {
        m_out << QString::fromUtf8(protocol.toJson());
    } else {
        if (!protocol.backupPath.isEmpty())
            m_out << tr("Резервная копия: %1").arg(QDir::toNativeSeparators(protocol.backupPath))
                  << '\n';
        if (protocol.outcome != Outcome::WriteFailed)
            printResiduals(protocol);
        if (!m_adjustment.protocolPath().isEmpty())
            m_out << tr("Протокол: %1").arg(QDir::toNativeSeparators(m_adjustment.protocolPath()))
                  << '\n';
        // The backup holds the values from before this run's first write: writing it back
        // is the undo a console can offer.
        if (protocol.written && protocol.outcome != Outcome::Passed
            && !protocol.backupPath.isEmpty())
            m_out << tr("Вернуть прежние значения: rvt52-cli calibration write %1")
                         .arg(QDir::toNativeSeparators(protocol.backupPath))
                  << '\n';
    }
    m_out.flush();
    QString error;
    // Failures to store the protocol come before the outcome: the run then ends with EXIT_DEVICE
    // even if the channels passed. "-" is skipped below because the JSON has already gone to the
    // output stream.
    if (!m_adjustment.protocolError().isEmpty())
        return printError(m_err, m_adjustment.protocolError(), EXIT_DEVICE);
    if (!m_options.output.isEmpty() && m_options.output != QLatin1String("-")
        && !protocol.save(m_options.output, &error))
        return printError(m_err, error, EXIT_DEVICE);
    const int code = exitCode(protocol);
    if (code != EXIT_DONE)
        return printError(m_err, protocol.message, code);
    if (!m_json)
        m_out << protocol.message << '\n';
    return code;
}

int Adjust::exitCode(const Protocol &protocol) const
{
    using WriteOutcome = device::eeprom::WriteResult::Outcome;
    switch (protocol.outcome) {
    case Outcome::Passed:
        return EXIT_DONE;
    // Nothing was written, so the code rests on protocol.passed() alone: one channel that fails it
    // is enough for EXIT_ADJUST_RESIDUAL.
    case Outcome::NotWritten: {
        const bool allPassed =
            std::all_of(protocol.channels.begin(), protocol.channels.end(),
                        [&protocol](const ChannelRecord &r) { return protocol.passed(r); });
        return allPassed ? EXIT_DONE : EXIT_ADJUST_RESIDUAL;
    }
    case Outcome::OutOfTolerance:
    case Outcome::NotResponding:
        return EXIT_ADJUST_RESIDUAL;
    case Outcome::WriteFailed:
        return m_adjustment.writeOutcome() == WriteOutcome::VerificationFailed ? EXIT_VERIFICATION
                                                                               : EXIT_DEVICE;
    case Outcome::VerifyFailed:
    case Outcome::Cancelled:
    case Outcome::None:
        break;
    }
    return EXIT_DEVICE;
}

} // namespace cli
