/*
 * Runs a calibration pass as a state machine: a device-parameter read and live blocks lead to
 * averaging, a proposal, a write through the store, a settling pause, a second averaging and a
 * verdict. Three inputs move it: blocks from takeBlock(), the store's signals, and one timer whose
 * meaning depends on the current stage. Measurement condenses the blocks into per-channel
 * statistics; the same object serves both averagings, so the first results are copied into the
 * protocol's channel records before the second begins. Until the write a failure ends in refuse();
 * from the proposal on, endPass() closes the pass and saves its protocol.
 */
#include "device/calibration_adjust.h"

#include "device/core.h"
#include "device/write_outcome.h"
#include "modbus/async_modbus.h"
#include "units/unit.h"

#include <QDateTime>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace device::calibration {

namespace {

constexpr std::size_t CT_INDEX = eeprom::PARAM_COUNT - 1; // the transformer rating, last of nine

// The channel's reading in a block: the register's count in the reading's unit.
double readingIn(const main_data::Block &block, int channel)
{
    // readingOf() gives a register address, while the block starts at READ_ADDRESS, so the
    // difference is the index. The block's length is not checked here: take() has to reject short
    // blocks first.
    const std::uint16_t raw =
        block[std::size_t(readingOf(channel)) - main_data::MainData::READ_ADDRESS];
    // The unit interprets bytes with the low one first, whatever the host's byte order: a count of
    // 0x0203 goes in as 03, 02.
    const std::uint8_t littleEndian[2] = {static_cast<std::uint8_t>(raw & 0xFF),
                                          static_cast<std::uint8_t>(raw >> 8)};
    return readingUnit(channel).interpret(littleEndian);
}

// Readings that never differ by more than one step of the reading's unit are as steady as the
// device can tell: a steady 5.15 A in tenths reads 5.1 and 5.2 by turns, a spread of 1 % that
// says nothing of the source.
bool withinOneStep(const Statistics &s, const ::units::Unit &unit)
{
    const double step = 1.0 / unit.scale;
    // The extra 0.1 % absorbs binary rounding: 5.2 - 5.1 comes out slightly above 0.1 in doubles
    // and would otherwise count as more than one step.
    return s.max - s.min <= step * 1.001;
}

QString percentStr(double value, int decimals = 2)
{
    return QString::number(value, 'f', decimals);
}

QString phaseLetter(int channel)
{
    // Phase 0 gives A, 1 gives B, 2 gives C.
    return QString(QLatin1Char(char('A' + phaseOf(channel))));
}

} // namespace

// The gap clock starts here and not at the first block, so a device that is silent from the outset
// is noticed as well.
void Measurement::start(const Settings &settings, qint64 nowMs)
{
    for (int ch = 0; ch < CHANNEL_COUNT; ++ch)
        m_chosen[ch] = settings.references[ch].has_value();
    m_running = {};
    m_lastMs = nowMs;
    m_longestGapMs = 0;
}

void Measurement::take(const main_data::Block &block, qint64 nowMs)
{
    // A short block leaves m_lastMs alone, so the time it covers still counts as a gap.
    if (block.size() < main_data::MainData::READ_COUNT)
        return;
    // The gap has to be taken before m_lastMs is overwritten on the next line.
    m_longestGapMs = std::max(m_longestGapMs, nowMs - m_lastMs);
    m_lastMs = nowMs;
    for (int ch = 0; ch < CHANNEL_COUNT; ++ch) {
        if (!m_chosen[ch])
            continue;
        // Welford's running mean and variance: one pass, no list of readings, no loss of
        // precision over thousands of nearly equal values.
        const double x = readingIn(block, ch);
        Running &r = m_running[ch];
        // Without this seed the minimum would stay at the initial 0 for positive readings, and
        // withinOneStep() would see a false spread.
        if (r.count == 0)
            r.min = r.max = x;
        ++r.count;
        const double delta = x - r.mean;
        r.mean += delta / r.count;
        // One factor uses the old mean and the other the new one. Readings 5.1 and 5.2: the second
        // has delta 0.1, the mean becomes 5.15, and m2 grows by 0.1 * 0.05 = 0.005, which gives a
        // deviation of sqrt(0.005 / 2) = 0.05.
        r.m2 += delta * (x - r.mean);
        r.min = std::min(r.min, x);
        r.max = std::max(r.max, x);
    }
}

void Measurement::finish(qint64 nowMs)
{
    // Counts the silence between the last block and the end of the averaging, which no further
    // take() would record.
    m_longestGapMs = std::max(m_longestGapMs, nowMs - m_lastMs);
}

Statistics Measurement::statistics(int channel) const
{
    const Running &r = m_running[channel];
    Statistics s;
    s.count = r.count;
    s.mean = r.mean;
    // Divides by the count, not by count - 1: this is the spread of the readings themselves, and a
    // single reading gives 0 rather than a division by zero.
    s.stddev = r.count > 0 ? std::sqrt(r.m2 / r.count) : 0;
    s.min = r.min;
    s.max = r.max;
    return s;
}

Adjustment::Adjustment(eeprom::Eeprom &store, const modbus::AsyncModbus &client, QObject *parent)
    : QObject(parent), m_store(store), m_client(client), m_timer(new QTimer(this))
{
    qRegisterMetaType<device::calibration::Adjustment::Stage>(
        "device::calibration::Adjustment::Stage");
    qRegisterMetaType<device::calibration::Protocol>("device::calibration::Protocol");
    m_timer->setSingleShot(true);
    // An averaging of 5 s must not end a quarter of a second late.
    m_timer->setTimerType(Qt::PreciseTimer);
    // The stage at the moment of firing decides what the time-out means, so a stage that starts
    // the timer must be set by then, and a stage that ends early must stop it or start it anew. In
    // the remaining stages a time-out does nothing.
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (m_stage == Stage::Preparing)
            refuse(tr("Устройство не ответило: нет данных или параметров калибровки."));
        else if (m_stage == Stage::Settling)
            verify();
        else if (m_stage == Stage::Measuring || m_stage == Stage::Verifying)
            handleMeasured();
    });
    // The store may also signal for requests made elsewhere, so each of these handlers first
    // checks the stage or a flag before it takes the signal as its own.
    connect(&m_store, &eeprom::Eeprom::updated, this, &Adjustment::handleParameter);
    connect(&m_store, &eeprom::Eeprom::readFailed, this, &Adjustment::handleReadFailed);
    connect(&m_store, &eeprom::Eeprom::requestCancelled, this, &Adjustment::handleStoreCancelled);
    connect(&m_store, &eeprom::Eeprom::writeFinished, this, &Adjustment::handleWriteFinished);
    m_clock.start();
}

Adjustment::~Adjustment() = default;

void Adjustment::takeBlock(const main_data::Block &block)
{
    if (block.size() < main_data::MainData::READ_COUNT)
        return;
    // Between passes a block costs nothing: the polling loop hands over thousands a second.
    if (m_stage == Stage::Preparing) {
        // This block serves for the identity. It is not averaged even if it completes the
        // preparation, because the averaging begins after it.
        m_lastBlock = block;
        tryBeginMeasuring();
        return;
    }
    if (m_stage != Stage::Measuring && m_stage != Stage::Verifying)
        return;
    m_measurement.take(block, m_clock.elapsed());
    // Truncated to whole per cents, so that a fast stream of blocks emits a signal when the number
    // changes and not for each block: 0.421 and 0.429 both give 42.
    const int percent = int(progress() * 100);
    if (percent != m_lastPercent) {
        m_lastPercent = percent;
        emit progressed(progress());
    }
}

bool Adjustment::start(const Settings &settings)
{
    const bool busy =
        m_stage != Stage::Idle && m_stage != Stage::Refused && m_stage != Stage::Ended;
    bool valid = settings.anyChosen() && settings.seconds > 0 && settings.tolerancePercent > 0;
    // An unchosen channel has no reference and passes. A chosen one needs a reference above 0,
    // since errors are later divided by it.
    for (const std::optional<double> &reference : settings.references)
        valid = valid && (!reference || *reference > 0);
    if (busy || !valid)
        return false;
    m_settings = settings;
    m_protocol = Protocol{};
    m_protocol.started = QDateTime::currentDateTime();
    m_protocol.settings = settings;
    m_message.clear();
    m_protocolPath.clear();
    m_protocolError.clear();
    m_writeOutcome.reset();
    // The identity and the readings come from blocks of this pass alone.
    m_lastBlock.clear();
    m_parameters = {};
    // The flag and the stage are set before the read request goes out: handleParameter() and the
    // failure handlers drop what arrives without them.
    m_parametersPending = true;
    setStage(Stage::Preparing);
    m_timer->start(PREPARE_TIMEOUT_MS);
    m_store.sendReadAllRequest();
    return true;
}

void Adjustment::setStage(Stage stage)
{
    if (stage == m_stage)
        return;
    // The stage changes before the signal, so a slot that asks stage() already sees the new one. A
    // slot may also call back into this object.
    m_stage = stage;
    emit stageChanged(stage);
}

// The message is stored before the stage changes, so slots of stageChanged() can read it. No
// protocol is saved on this path.
void Adjustment::refuse(const QString &message)
{
    m_timer->stop();
    m_parametersPending = false;
    m_message = message;
    setStage(Stage::Refused);
    emit refused(message);
}

void Adjustment::handleParameter(eeprom::ParamAddress address, std::optional<double> value)
{
    // The subtraction is unsigned: an address below FIRST_ADDRESS wraps to a huge index and is
    // dropped by the same bound check as one past the end.
    const std::size_t index = std::size_t(address) - eeprom::FIRST_ADDRESS;
    if (!m_parametersPending || index >= m_parameters.size())
        return;
    // An empty value is stored too, and keeps tryBeginMeasuring() waiting until a value arrives or
    // the time runs out.
    m_parameters[index] = value;
    tryBeginMeasuring();
}

void Adjustment::handleReadFailed(modbus::ErrNum errnum)
{
    if (m_stage == Stage::Preparing && m_parametersPending)
        refuse(tr("Параметры калибровки не прочитаны: %1.")
                   .arg(eeprom::WriteOutcome::failureCause(errnum)));
}

void Adjustment::handleStoreCancelled()
{
    if (m_stage == Stage::Preparing && m_parametersPending)
        refuse(tr("Чтение параметров калибровки отменено: связь прервана."));
}

// Called after each block and each parameter, because either may come last; whichever completes
// the set starts the averaging.
void Adjustment::tryBeginMeasuring()
{
    if (m_stage != Stage::Preparing || m_lastBlock.empty())
        return;
    // All parameters are required, even those of unchosen channels: confirm() may have to write
    // back a calibration that lies between two changed ones, and the hints quote the transformer
    // rating.
    for (const std::optional<double> &parameter : m_parameters) {
        if (!parameter)
            return;
    }
    // From here m_parameters is frozen. The proposal, the write and the judgement all rest on
    // these old values, so later updates from the store, the pass's own write included, must not
    // alter them.
    m_parametersPending = false;
    m_protocol.identity = *eeprom::Identity::fromBlock(m_lastBlock, m_store.slaveId(),
                                                       modbus::connectionStr(m_client.settings()));
    m_protocol.currentTransformer = *m_parameters[CT_INDEX];
    beginMeasuring();
}

// Serves both averagings. The statistics and the start time are reset before the stage changes, so
// a block that arrives from then on falls into the new measurement.
void Adjustment::beginMeasuring()
{
    m_measurement.start(m_settings, m_clock.elapsed());
    m_measureStartMs = m_clock.elapsed();
    // No real percentage equals -1, so the first block reports its progress even at 0 %.
    m_lastPercent = -1;
    // The old stage tells which averaging this is: from Settling it is the one after the write,
    // otherwise the one before it.
    setStage(m_stage == Stage::Settling ? Stage::Verifying : Stage::Measuring);
    m_timer->start(int(std::lround(m_settings.seconds * 1000)));
    emit progressed(0);
}

double Adjustment::progress() const
{
    if (m_stage != Stage::Measuring && m_stage != Stage::Verifying)
        return 0;
    const double done = double(m_clock.elapsed() - m_measureStartMs) / (m_settings.seconds * 1000);
    // Blocks can still arrive after the nominal time but before the timer's slot runs, which would
    // give a fraction above 1.
    return std::clamp(done, 0.0, 1.0);
}

void Adjustment::handleMeasured()
{
    // Must come before unusable(), which reads the longest gap.
    m_measurement.finish(m_clock.elapsed());
    const QString reason = unusable(m_measurement);
    if (m_stage == Stage::Measuring) {
        if (reason.isEmpty())
            propose();
        else
            refuse(reason);
        return;
    }
    // Past this point the device has been written to, so an unusable measurement ends the pass
    // with a protocol instead of a refusal.
    if (reason.isEmpty())
        judge();
    else
        endPass(Outcome::VerifyFailed, reason);
}

QString Adjustment::unusable(const Measurement &measurement) const
{
    // A gap spoils all channels alike, so it is reported alone, without the per-channel checks.
    if (measurement.longestGapMs() > LONGEST_GAP_MS)
        return tr("Данные не приходили %1 с подряд (допускается не больше %2 с): измерение "
                  "не годится.")
            .arg(QString::number(measurement.longestGapMs() / 1000.0, 'f', 1))
            .arg(LONGEST_GAP_MS / 1000);
    QStringList problems;
    // With a tolerance of 0.5 % the deviation may reach 0.1 % of the mean.
    const double stableLimit = m_settings.tolerancePercent * STABILITY_SHARE_OF_TOLERANCE;
    for (int ch = 0; ch < CHANNEL_COUNT; ++ch) {
        if (!chosen(ch))
            continue;
        const Statistics s = measurement.statistics(ch);
        const double reference = *m_settings.references[ch];
        const ::units::Unit &unit = readingUnit(ch);
        // For a reference of 230 V a mean below 23 V is rejected. This also keeps the mean above
        // zero, which proposalFor() relies on when it divides by it. The 10 % in the message is
        // written out, so it has to change together with LEAST_READING_SHARE.
        if (s.count == 0 || s.mean < reference * LEAST_READING_SHARE)
            problems << tr("%1: показание %2 ниже 10 % эталона %3 — ничего не подключено или "
                           "не та фаза.")
                            .arg(channelName(ch), unit.str(s.mean, true),
                                 unit.str(reference, true));
        else if (s.relativeStddevPercent() > stableLimit && !withinOneStep(s, unit))
            problems << tr("%1 нестабилен: СКО %2 % при допустимых %3 %.")
                            .arg(channelName(ch), percentStr(s.relativeStddevPercent(), 3),
                                 percentStr(stableLimit, 3));
    }
    return problems.join(QLatin1Char(' '));
}

void Adjustment::propose()
{
    // Filled in ascending channel order, with chosen channels alone.
    m_protocol.channels.clear();
    for (int ch = 0; ch < CHANNEL_COUNT; ++ch) {
        if (chosen(ch))
            m_protocol.channels.push_back(proposalFor(ch, m_measurement.statistics(ch)));
    }
    setStage(Stage::Proposed);
    emit proposalReady();
}

ChannelRecord Adjustment::proposalFor(int channel, const Statistics &before) const
{
    ChannelRecord r;
    r.channel = channel;
    r.reference = *m_settings.references[channel];
    r.before = before;
    r.oldValue = *m_parameters[channel];
    // These defaults hold for a refused proposal: the calibration stays as it is and the expected
    // error is the present one.
    r.newValue = r.oldValue;
    r.expectedResidualPercent = r.errorBeforePercent();
    const ::units::Unit &unit = units::PHASE_CALIBRATION;
    // Scaling cannot move a calibration off zero, and the old value is a divisor below.
    if (r.oldValue <= 0) {
        r.proposal = Proposal::Refused;
        r.hint = hintFor(r, tr("калибровка %1 не масштабируется").arg(unit.str(0, true)));
        return r;
    }
    // A reading scales with the calibration: the new value is the old one times the ratio, on
    // the unit's grid. The nearest step is the best one, since the residual is linear in it.
    r.wanted = r.oldValue * r.reference / before.mean;
    // Were the step 0.001, an old value of 1.000 with a reference of 5.00 and a mean of 4.95 would
    // want 1.0101. The grid gives 1.010, the expected reading is 4.9995, and the residual is -0.01
    // %.
    const double step = 1.0 / unit.scale;
    const double best = std::round(r.wanted / step) * step;
    const double expected = (before.mean * best / r.oldValue - r.reference) / r.reference * 100.0;
    // The rounded value is tested, since that is what would be written. An empty hint afterwards
    // means that both limits were kept.
    if (best < unit.lowest() || best > unit.highest())
        r.hint = hintFor(r, tr("предложение %1 вне диапазона %2…%3")
                                .arg(unit.str(best, true), unit.str(unit.lowest(), false),
                                     unit.str(unit.highest(), true)));
    else if (std::fabs(best - r.oldValue) > r.oldValue * LARGEST_CHANGE_SHARE)
        r.hint = hintFor(r, tr("предложение %1 отличается от %2 больше чем на 20 %")
                                .arg(unit.str(best, true), unit.str(r.oldValue, true)));
    if (!r.hint.isEmpty()) {
        r.proposal = Proposal::Refused;
        return r;
    }
    r.proposal = best == r.oldValue ? Proposal::Unchanged : Proposal::Change;
    r.newValue = best;
    r.expectedResidualPercent = expected;
    return r;
}

// Builds the text of a refusal: the reason, then a closer match on another phase if there is one,
// then the likely causes for this quantity.
QString Adjustment::hintFor(const ChannelRecord &record, const QString &why) const
{
    QStringList text{why + QLatin1Char('.')};
    const double mean = record.before.mean;
    const double ownError = std::fabs(mean - record.reference) / record.reference;
    for (int other = 0; other < CHANNEL_COUNT; ++other) {
        if (other == record.channel || !chosen(other)
            || quantityOf(other) != quantityOf(record.channel))
            continue;
        const double reference = *m_settings.references[other];
        // With references of 5 A and 8 A and a mean of 7.9 A on the first phase, its own error is
        // 58 % but the distance to the other phase's reference is about 1 %, so swapped phases are
        // suggested.
        if (std::fabs(mean - reference) / reference < ownError)
            text << tr("Показание ближе к эталону фазы %1: не перепутаны ли фазы?")
                        .arg(phaseLetter(other));
    }
    if (quantityOf(record.channel) == Quantity::Current && currentsOffAlike())
        text << tr("Все три тока отличаются от эталона в одно и то же число раз: вероятно, "
                   "неверен номинал трансформатора тока (в устройстве %1).")
                    .arg(units::I_TRANSFORMATOR.str(m_protocol.currentTransformer, true));
    else if (quantityOf(record.channel) == Quantity::Voltage)
        text << tr("Вероятные причины: неверно введён эталон, перепутаны фазы.");
    else
        text << tr("Вероятные причины: неверно введён эталон, неверный номинал трансформатора "
                   "тока (в устройстве %1), перепутаны фазы.")
                    .arg(units::I_TRANSFORMATOR.str(m_protocol.currentTransformer, true));
    return text.join(QLatin1Char(' '));
}

bool Adjustment::currentsOffAlike() const
{
    // The transformer rating scales the three currents alike; a wrong reference or swapped
    // phases seldom do.
    constexpr double ALIKE = 0.02;
    std::array<double, 3> ratios{};
    for (int phase = 0; phase < 3; ++phase) {
        // Channels 3 to 5 are the three currents.
        const int ch = 3 + phase;
        const Statistics s = m_measurement.statistics(ch);
        // All three ratios are needed for a comparison, and a mean of zero cannot be a divisor.
        if (!chosen(ch) || s.mean <= 0)
            return false;
        ratios[phase] = *m_settings.references[ch] / s.mean;
    }
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    // The spread is relative to the smallest ratio: 2.00, 2.01 and 2.03 are alike (0.03 against a
    // limit of 0.04), while 2.00, 2.01 and 2.05 are not.
    return *high - *low <= ALIKE * *low;
}

void Adjustment::confirm()
{
    if (m_stage != Stage::Proposed)
        return;
    // Starting values that any changed channel replaces; last stays at -1 when there is none.
    int first = CHANNEL_COUNT;
    int last = -1;
    for (const ChannelRecord &r : m_protocol.channels) {
        if (r.proposal == Proposal::Change) {
            first = std::min(first, r.channel);
            last = std::max(last, r.channel);
        }
    }
    // Reached when each channel is either unchanged or refused. There is no second averaging, so
    // the pass ends here.
    if (last < 0) {
        const bool allPassed =
            std::all_of(m_protocol.channels.begin(), m_protocol.channels.end(),
                        [this](const ChannelRecord &r) { return m_protocol.passed(r); });
        endPass(allPassed ? Outcome::Passed : Outcome::OutOfTolerance,
                tr("Ни один канал не изменён."));
        return;
    }
    // One write of the run from the first changed channel to the last; a channel in between
    // that stays gets the value it already has.
    std::vector<double> values;
    // If channels 1 and 4 change, this collects the old values of 1, 2, 3 and 4; the loop below
    // then overwrites entries 0 and 3. For calibrations the parameter index equals the channel
    // number.
    for (int ch = first; ch <= last; ++ch)
        values.push_back(*m_parameters[ch]);
    for (const ChannelRecord &r : m_protocol.channels) {
        if (r.proposal == Proposal::Change)
            values[std::size_t(r.channel - first)] = r.newValue;
    }
    // Before the request: a refusal ends the write before sendWriteRequest returns.
    setStage(Stage::Writing);
    m_store.sendWriteRequest(calibrationOf(first), values);
}

void Adjustment::decline()
{
    // Unlike cancel() at the same stage, this keeps the measurements: endPass() saves a protocol.
    if (m_stage == Stage::Proposed)
        endPass(Outcome::NotWritten);
}

void Adjustment::handleWriteFinished(const eeprom::WriteResult &result)
{
    // An undo is requested after the pass has ended, so its result is told apart by this flag and
    // not by the stage. It goes out as undoFinished() and leaves the protocol as it was.
    if (m_ownUndo) {
        m_ownUndo = false;
        emit undoFinished(result);
        return;
    }
    // A write finished in another stage was not requested by this pass.
    if (m_stage != Stage::Writing)
        return;
    using WriteOutcome = eeprom::WriteResult::Outcome;
    m_protocol.backupPath = result.backupPath;
    m_writeOutcome = result.outcome;
    // Once the device confirmed, its memory may hold the new values, checked or not.
    m_protocol.written = result.outcome == WriteOutcome::Verified
                         || result.outcome == WriteOutcome::VerificationFailed
                         || result.outcome == WriteOutcome::ReadBackFailed;
    if (result.outcome != WriteOutcome::Verified) {
        endPass(Outcome::WriteFailed,
                eeprom::WriteOutcome::text(result, [](eeprom::ParamAddress address) {
                    return eeprom::parameterName(address);
                }));
        return;
    }
    // The first averaging must not be compared with readings taken while the device still applies
    // the new values, so the second one waits for SETTLE_MS.
    setStage(Stage::Settling);
    m_timer->start(SETTLE_MS);
}

void Adjustment::verify()
{
    beginMeasuring(); // from Settling: the verifying measurement
}

void Adjustment::judge()
{
    QStringList silent;
    for (ChannelRecord &r : m_protocol.channels) {
        // Unchanged channels get their second statistics too, for the protocol and the tolerance
        // check, but are not expected to move.
        r.after = m_measurement.statistics(r.channel);
        if (r.proposal != Proposal::Change)
            continue;
        // The reading must move at least half the way the new value asks, and that way: an
        // error that was to shrink from 0.6 % to 0.4 % counts as well as one from 5 % to 0.
        const double expectedMove = r.before.mean * (r.newValue / r.oldValue - 1.0);
        const double move = r.after->mean - r.before.mean;
        // The product is positive when both moves have the same sign. From a mean of 5.0 with a
        // calibration going from 1.000 to 1.010 the expected move is 0.05: a move of 0.03 passes,
        // 0.02 is too small, and -0.03 goes the wrong way.
        r.responded = move * expectedMove > 0 && std::fabs(move) >= 0.5 * std::fabs(expectedMove);
        if (!r.responded)
            silent << channelName(r.channel);
    }
    // Checked before the tolerance: a channel that ignored its new value ends the pass as not
    // responding, even if its reading happens to be within limits.
    if (!silent.isEmpty()) {
        endPass(Outcome::NotResponding,
                tr("Каналы %1: показание не изменилось так, как требует новое значение; "
                   "запись можно отменить.")
                    .arg(silent.join(QStringLiteral(", "))));
        return;
    }
    const bool allPassed =
        std::all_of(m_protocol.channels.begin(), m_protocol.channels.end(),
                    [this](const ChannelRecord &r) { return m_protocol.passed(r); });
    endPass(allPassed ? Outcome::Passed : Outcome::OutOfTolerance);
}

// The order matters: the outcome, the time and the message are complete before the protocol is
// saved, and the path or the error is known before stageChanged() and ended() go out.
void Adjustment::endPass(Outcome outcome, const QString &detail)
{
    m_timer->stop();
    m_protocol.outcome = outcome;
    m_protocol.finished = QDateTime::currentDateTime();
    m_protocol.message = ProtocolWords::outcome(outcome, m_protocol.written);
    if (!detail.isEmpty())
        m_protocol.message += QLatin1Char(' ') + detail;
    m_message = m_protocol.message;
    const std::optional<QString> path = m_protocol.saveInFolder(&m_protocolError);
    // An empty path tells callers that saving failed; the pass still ends normally.
    m_protocolPath = path.value_or(QString());
    setStage(Stage::Ended);
    emit ended(m_protocol);
}

void Adjustment::cancel()
{
    switch (m_stage) {
    case Stage::Preparing:
    case Stage::Measuring:
    case Stage::Proposed:
        m_timer->stop();
        // Parameters still on their way from the read request are then ignored.
        m_parametersPending = false;
        m_message = tr("Отменено; на устройстве ничего не изменено.");
        setStage(Stage::Idle);
        return;
    // The new values are already written and stay in the device, so the pass ends with a protocol
    // that records them.
    case Stage::Settling:
    case Stage::Verifying:
        endPass(Outcome::Cancelled);
        return;
    case Stage::Writing: // the store ends the write by itself; it cannot be taken back halfway
    case Stage::Idle:
    case Stage::Refused:
    case Stage::Ended:
        return;
    }
}

// Splits the stages as cancel() does, but reports an interruption: a refusal before the write, a
// failed verification after it.
void Adjustment::handleDeviceChanged()
{
    switch (m_stage) {
    case Stage::Preparing:
    case Stage::Measuring:
    case Stage::Proposed:
        refuse(tr("Подключение или адрес устройства сменились: калибровка остановлена, на "
                  "устройстве ничего не изменено."));
        return;
    case Stage::Settling:
    case Stage::Verifying:
        endPass(Outcome::VerifyFailed, tr("Подключение или адрес устройства сменились."));
        return;
    case Stage::Writing: // the store ends the write as cancelled
    case Stage::Idle:
    case Stage::Refused:
    case Stage::Ended:
        return;
    }
}

bool Adjustment::canUndo() const
{
    // A pass whose write was confirmed but not verified can be undone as well, since written
    // covers that case. The flag blocks a second undo while the first is on its way.
    return m_stage == Stage::Ended && m_protocol.written && !m_ownUndo && m_store.canUndo();
}

void Adjustment::undo()
{
    if (!canUndo())
        return;
    // Set before the request, so that a result reported within the call is already recognised as
    // the undo's.
    m_ownUndo = true;
    m_store.sendUndoRequest();
}

} // namespace device::calibration
