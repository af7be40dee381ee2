#pragma once
#include "modbus/exchange_log.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace modbus {

// The link's health at one moment.
struct LinkHealth
{
    // Since the connection was asked for, by ExchangeClass.
    std::array<std::uint64_t, EXCHANGE_CLASS_COUNT> counts{};
    double exchangesPerSecond = 0;            // over the last second
    std::optional<double> lastRoundTripMs;    // of the last good exchange since the connection
    std::optional<double> averageRoundTripMs; // of the good exchanges of the last second
    // Since the last good main-data block, whenever it came; none before the first.
    std::optional<double> lastGoodBlockAgeS;
    ErrNum lastError = 0; // the last failure since the connection; 0 when there was none
    LineModes lineModes;  // what the serial port made of the modes asked for
    // Answers that came after their time-out, since the connection and since the last good
    // exchange; and how long the last measured one took from its request.
    std::uint64_t lateAnswers = 0;
    std::uint64_t lateAnswersSinceGood = 0;
    std::optional<double> lastLateAnswerMs;

    std::uint64_t count(ExchangeClass c) const { return counts[std::size_t(c)]; }
    std::uint64_t failures() const;
};

// Reads the worker's exchange counters for the status bar, the traffic monitor and reports.
// Owned by the client; lives in the GUI thread. Reading costs the exchange loop nothing: the
// worker only counts, and whoever wants figures asks for them.
class LinkStatistics : public QObject
{
    Q_OBJECT
public:
    // Values in the main window older than this are shown as stale.
    static constexpr double STALE_AFTER_S = 2.0;

    explicit LinkStatistics(ExchangeLog &log, QObject *parent = nullptr);

    // Counting starts anew; the client calls it when it hands the worker a connection that
    // was asked for (not for its own reconnects, whose failures are part of the link's story).
    void restart();
    // The figures now. Every call is also a sample for the rates over the last second.
    LinkHealth health();

    // Where the traffic monitor captures whole exchanges.
    ExchangeLog &exchangeLog() const { return m_log; }

    // User texts, translated.
    static QString className(ExchangeClass c);
    // What the serial port made of the modes asked for, one line each; none over TCP.
    static QStringList lineModeTexts(const LineModes &modes);

private:
    using Clock = std::chrono::steady_clock;
    struct Sample
    {
        Clock::time_point time;
        std::uint64_t exchanges = 0;
        std::uint64_t good = 0;
        std::chrono::microseconds goodRoundTripSum{0};
    };
    static Sample sample(Clock::time_point time, const ExchangeTotals &totals);
    void keepLastSecond(Clock::time_point now);

    ExchangeLog &m_log;
    ExchangeTotals m_base;        // the totals when counting started
    std::deque<Sample> m_samples; // the newest one a second old or more comes first
};

} // namespace modbus
