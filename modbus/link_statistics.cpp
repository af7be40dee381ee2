/*
 * Turns the exchange log's running totals into figures for one connection and into translated
 * texts. restart() keeps the current totals as a base, and health() subtracts that base from fresh
 * totals to count since then. Each health() call also adds a sample to a deque, and the rates come
 * from the difference between its oldest and newest samples. The text functions use no state.
 */
#include "modbus/link_statistics.h"

#include "modbus/error_text.h"

#include <algorithm>
#include <numeric>

namespace modbus {

namespace {

constexpr auto WINDOW = std::chrono::seconds(1);

double milliseconds(std::chrono::microseconds us)
{
    return double(us.count()) / 1000.0;
}

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

std::uint64_t LinkHealth::failures() const
{
    // The 64-bit start value sets the type of the sum; a plain 0 would add up in int.
    return std::accumulate(counts.begin(), counts.end(), std::uint64_t(0))
           - count(ExchangeClass::Good);
}

LinkStatistics::LinkStatistics(ExchangeLog &log, QObject *parent) : QObject(parent), m_log(log)
{
    restart();
}

void LinkStatistics::restart()
{
    m_base = m_log.totals();
    // One sample stays as the starting point, so the first health() call already has a span to
    // measure.
    m_samples.assign(1, sample(Clock::now(), m_base));
}

LinkHealth LinkStatistics::health()
{
    const Clock::time_point now = Clock::now();
    const ExchangeTotals totals = m_log.totals();
    m_samples.push_back(sample(now, totals));
    keepLastSecond(now);

    LinkHealth health;
    for (std::size_t i = 0; i < EXCHANGE_CLASS_COUNT; ++i)
        health.counts[i] = totals.counts[i] - m_base.counts[i];
    // The totals may still hold an error from before restart(), so it is taken only when a failure
    // was counted since.
    if (health.failures() > 0)
        health.lastError = totals.lastError;
    if (health.count(ExchangeClass::Good) > 0)
        health.lastRoundTripMs = milliseconds(totals.lastGoodRoundTrip);
    if (totals.lastGoodBlock)
        health.lastGoodBlockAgeS = seconds(now - *totals.lastGoodBlock);
    health.lineModes = totals.lineModes;
    health.lateAnswers = totals.lateAnswers - m_base.lateAnswers;
    // The larger mark wins: with 7 late answers in all, 3 at the last good exchange and 5 at
    // restart(), the result is 2, not 4.
    health.lateAnswersSinceGood =
        totals.lateAnswers - std::max(totals.lateAnswersAtLastGood, m_base.lateAnswers);
    if (health.lateAnswers > 0 && totals.lastLateAnswer)
        health.lastLateAnswerMs = milliseconds(*totals.lastLateAnswer);

    const Sample &from = m_samples.front();
    const Sample &to = m_samples.back();
    const double span = seconds(to.time - from.time);
    if (span > 0)
        health.exchangesPerSecond = double(to.exchanges - from.exchanges) / span;
    // Without a good exchange in the window the average stays empty, which also avoids dividing by
    // zero.
    if (const std::uint64_t good = to.good - from.good)
        health.averageRoundTripMs =
            milliseconds(to.goodRoundTripSum - from.goodRoundTripSum) / double(good);
    return health;
}

LinkStatistics::Sample LinkStatistics::sample(Clock::time_point time, const ExchangeTotals &totals)
{
    return {time, totals.exchanges, totals.count(ExchangeClass::Good), totals.goodRoundTripSum};
}

void LinkStatistics::keepLastSecond(Clock::time_point now)
{
    // The window starts at the newest sample that is a second old; samples are taken as often
    // as someone looks, so it spans a second plus at most one look's interval.
    while (m_samples.size() > 2 && now - m_samples[1].time >= WINDOW)
        m_samples.pop_front();
}

QString LinkStatistics::className(ExchangeClass c)
{
    switch (c) {
    case ExchangeClass::Good:
        return tr("успешно");
    case ExchangeClass::Timeout:
        return tr("нет ответа");
    case ExchangeClass::Frame:
        return tr("ошибка CRC или кадра");
    case ExchangeClass::Exception:
        return tr("исключение");
    case ExchangeClass::Connection:
        return tr("ошибка соединения");
    }
    // Reached only by a value outside the enumerators; without a default label the compiler can
    // warn of an unhandled one.
    return QString();
}

QStringList LinkStatistics::lineModeTexts(const LineModes &modes)
{
    if (!modes.serial)
        return {};
    QStringList lines;
    switch (modes.lowLatency) {
    case ModeState::On:
        lines << tr("Низкая задержка USB: включена");
        break;
    case ModeState::Refused:
        lines << tr("Низкая задержка USB: порт её не поддерживает");
        break;
    case ModeState::NotAsked:
        lines << tr("Низкая задержка USB: выключена в настройках (low_latency)");
        break;
    }
    switch (modes.rs485) {
    case ModeState::On:
        lines << tr("Режим RS-485: включён");
        break;
    case ModeState::Refused:
        lines << tr("Режим RS-485: порт его не поддерживает (%1)").arg(modes.rs485Errnum);
        break;
    case ModeState::NotAsked:
        break; // the usual case: nothing worth a line
    }
    return lines;
}

} // namespace modbus
