#pragma once
#include "modbus/core.h"

#include <QByteArray>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace modbus {

class Transaction;

// How an exchange ended, as the link-health counters class it.
enum class ExchangeClass : std::int32_t {
    Good = 0,
    Timeout = 1,    // no answer in time
    Frame = 2,      // an answer came, but its checksum, length or address was wrong
    Exception = 3,  // the device answered with an exception
    Connection = 4, // the port or the socket failed, or the connection could not be made
};
constexpr std::size_t EXCHANGE_CLASS_COUNT = 5;

ExchangeClass exchangeClass(ErrNum errnum);

// The exception code a failed exchange reports, when the device answered with an exception.
std::optional<std::uint8_t> exceptionCode(ErrNum errnum);

// One exchange as the traffic monitor shows it. A PDU starts at the function code.
struct ExchangeRecord
{
    qint64 msecsSinceEpoch = 0; // when the request went out
    std::uint8_t slaveId = 0;
    std::uint8_t functionCode = 0; // 0: a connection attempt, no request was sent
    QByteArray request;            // PDU
    QByteArray answer;             // PDU; empty when no answer came or it could not be read
    ErrNum errnum = 0;
    std::chrono::microseconds roundTrip{0};
};

// Counts since the worker was made; the GUI side takes differences for "since the connection".
struct ExchangeTotals
{
    using Clock = std::chrono::steady_clock;

    std::array<std::uint64_t, EXCHANGE_CLASS_COUNT> counts{}; // by ExchangeClass
    std::uint64_t exchanges = 0;                              // requests sent, good or not
    std::chrono::microseconds goodRoundTripSum{0};            // over the good exchanges
    std::chrono::microseconds lastGoodRoundTrip{0};
    std::optional<Clock::time_point> lastGoodBlock; // the last good function-23 exchange
    ErrNum lastError = 0;
    LineModes lineModes; // as the last connection left them
    // Answers that came after their exchange had timed out: the device answers, too slowly.
    std::uint64_t lateAnswers = 0;
    std::uint64_t lateAnswersAtLastGood = 0; // lateAnswers when the last good exchange ended
    // From the request to its late answer, the last one measured.
    std::optional<std::chrono::microseconds> lastLateAnswer;
    std::uint64_t count(ExchangeClass c) const { return counts[std::size_t(c)]; }
};

// The request PDU of a transaction as the library sends it. Standard function codes: the
// library builds its frames internally and does not hand them out, so the PDU is rebuilt from
// the transaction's request words and expected response size. User function codes: the
// request bytes themselves, without the slave address.
QByteArray requestPdu(const Transaction &t);
// The answer PDU of a performed attempt. Standard function codes: rebuilt from the registers
// read; an exception answer from its error number. User function codes: the bytes received.
// Empty when no answer came or the library rejected it.
QByteArray answerPdu(const Transaction &t, ErrNum errnum);

// What the worker tells about every exchange. The counters are always kept; whole records
// only while someone captures them (the traffic monitor is open). Written by the worker
// thread, read by the GUI thread.
class ExchangeLog
{
public:
    // Records kept for a capturer that does not come to take them: the oldest go first.
    static constexpr std::size_t MAX_CAPTURED = 10000;
    // Failed exchanges are kept a second time, in a ring of their own: at TCP rates the main
    // ring holds a second or so, and a rare fault would be gone before anyone looked.
    static constexpr std::size_t MAX_CAPTURED_FAILURES = 1000;

    // Worker thread.
    bool capturing() const { return m_capturing.load(std::memory_order_relaxed); }
    void record(ExchangeRecord record);
    void setLineModes(const LineModes &modes);
    // An answer that came after its exchange had timed out, `after` its request when that is
    // known.
    void recordLateAnswer(std::optional<std::chrono::microseconds> after);

    // Any thread.
    ExchangeTotals totals() const;
    void setCapturing(bool on);
    std::deque<ExchangeRecord> takeCaptured();
    // The failed exchanges captured since the last call, also among takeCaptured()'s.
    std::deque<ExchangeRecord> takeCapturedFailures();

private:
    void count(const ExchangeRecord &record);

    mutable std::mutex m_mutex; // seen by ThreadSanitizer, as QMutex is not
    ExchangeTotals m_totals;
    std::deque<ExchangeRecord> m_captured;
    std::deque<ExchangeRecord> m_capturedFailures;
    std::atomic<bool> m_capturing{false};
};

} // namespace modbus
