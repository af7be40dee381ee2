/*
 * Sorts finished exchanges into classes, rebuilds their request and answer PDUs from a
 * Transaction, and keeps running totals with an optional capture of the records.
 * ExchangeLog::record counts a record first and stores it only while capturing, in bounded queues
 * that the take methods empty. One mutex guards the totals and both queues, so recording and
 * reading may happen on different threads.
 */
#include "modbus/exchange_log.h"

#include "modbus/framing.h"
#include "modbus/transaction.h"

#include <modbus.h>

#include <cerrno>
#include <utility>

namespace modbus {

namespace {

// High byte first, as Modbus sends it: 0x1234 is appended as 12 34.
void appendWord(QByteArray &pdu, std::uint16_t word)
{
    pdu.append(char(word >> 8));
    pdu.append(char(word & 0xFF));
}

void appendWords(QByteArray &pdu, const std::uint16_t *words, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        appendWord(pdu, words[i]);
}

// [byte count] [words...], as register values travel after their function code.
void appendCountedWords(QByteArray &pdu, const std::uint16_t *words, std::size_t count)
{
    // The byte count is a single byte, so count may be at most 127: 127 words give 254, while 128
    // would wrap to 0.
    pdu.append(char(2 * count));
    appendWords(pdu, words, count);
}

} // namespace

ExchangeClass exchangeClass(ErrNum errnum)
{
    switch (errnumCategory(errnum)) {
    case ErrNumCategory::None:
        return ExchangeClass::Good;
    case ErrNumCategory::ModbusException:
        return ExchangeClass::Exception;
    case ErrNumCategory::Protocol:
        return ExchangeClass::Frame;
    case ErrNumCategory::System:
        break;
    }
    // ETIMEDOUT alone means an unanswered request. CONNECT_TIMED_OUT is a different number and
    // counts as a connection failure.
    return errnum == ETIMEDOUT ? ExchangeClass::Timeout : ExchangeClass::Connection;
}

std::optional<std::uint8_t> exceptionCode(ErrNum errnum)
{
    if (errnumCategory(errnum) != ErrNumCategory::ModbusException)
        return std::nullopt;
    // The code is the offset from the library's base: 112345680 gives 2.
    return std::uint8_t(errnum - MODBUS_ENOBASE);
}

// Rebuilt requests, every number big-endian:
//   3, 4: [code] [address] [count]
//   16:   [code] [address] [count] [byte count] [values...]
//   23:   [code] [read address] [read count] [write address] [write count] [byte count]
//         [values...]
QByteArray requestPdu(const Transaction &t)
{
    // A user request starts with the slave address, which is not part of the PDU, so its first
    // byte is skipped. With nothing after it the result is empty.
    if (t.isUser()) {
        const device::Bytes &request = t.userRequest();
        return request.size() > 1 ? QByteArray(reinterpret_cast<const char *>(request.data()) + 1,
                                               int(request.size() - 1))
                                  : QByteArray();
    }
    const std::vector<std::uint16_t> &req = t.request();
    QByteArray pdu(1, char(t.functionCode()));
    switch (t.functionCode()) {
    case 3:
    case 4:
        // The request holds only the address; the count is the size of the response buffer.
        // Address 0x0010 and two registers give 03 00 10 00 02.
        if (!req.empty()) {
            appendWord(pdu, req[0]);
            appendWord(pdu, std::uint16_t(t.unitResponse().size()));
        }
        break;
    case 16:
        // The first word is the address and the rest are values: {0x0010, 7, 8} gives 10 00 10 00
        // 02 04 00 07 00 08.
        if (!req.empty()) {
            appendWord(pdu, req[0]);
            appendWord(pdu, std::uint16_t(req.size() - 1));
            appendCountedWords(pdu, req.data() + 1, req.size() - 1);
        }
        break;
    case 23:
        // The request holds read address, write address, then values: {0, 0x20, 5} with three
        // registers to read gives 17 00 00 00 03 00 20 00 01 02 00 05.
        if (req.size() >= 2) {
            appendWord(pdu, req[0]);
            appendWord(pdu, std::uint16_t(t.unitResponse().size()));
            appendWord(pdu, req[1]);
            appendWord(pdu, std::uint16_t(req.size() - 2));
            appendCountedWords(pdu, req.data() + 2, req.size() - 2);
        }
        break;
    default:
        break;
    }
    return pdu;
}

// Rebuilt answers: 3, 4 and 23 [code] [byte count] [registers...]; 16 [code] [address] [count];
// an exception [code | 0x80] [exception code].
QByteArray answerPdu(const Transaction &t, ErrNum errnum)
{
    // Must precede the general error test, since an exception's errnum is non-zero too. Exception
    // 2 to function 3 gives 83 02.
    if (const std::optional<std::uint8_t> code = exceptionCode(errnum)) {
        QByteArray pdu(1, char(t.functionCode() | framing::EXCEPTION_BIT));
        pdu.append(char(*code));
        return pdu;
    }
    if (errnum != 0)
        return QByteArray();
    // Unlike the request, a user response already starts at its function code, so nothing is
    // skipped.
    if (t.isUser()) {
        const std::vector<std::uint8_t> &answer = t.userResponse();
        return QByteArray(reinterpret_cast<const char *>(answer.data()), int(answer.size()));
    }
    QByteArray pdu(1, char(t.functionCode()));
    const std::vector<std::uint16_t> &rsp = t.unitResponse();
    // The answer to a write carries no values; its address and count are taken from the request.
    if (t.functionCode() == 16 && !t.request().empty()) {
        appendWord(pdu, t.request()[0]);
        appendWord(pdu, std::uint16_t(t.request().size() - 1));
    } else {
        appendCountedWords(pdu, rsp.data(), rsp.size());
    }
    return pdu;
}

void ExchangeLog::record(ExchangeRecord record)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Counting comes before the capture test, so the totals grow whether or not anyone is
    // capturing.
    count(record);
    // Relaxed order is enough here, as setCapturing stores the flag under the same mutex.
    if (!m_capturing.load(std::memory_order_relaxed))
        return;
    // Failures are also copied to a queue of their own, where a run of good exchanges cannot push
    // them out. When full, each queue drops its oldest record.
    if (record.errnum != 0) {
        if (m_capturedFailures.size() >= MAX_CAPTURED_FAILURES)
            m_capturedFailures.pop_front();
        m_capturedFailures.push_back(record);
    }
    if (m_captured.size() >= MAX_CAPTURED)
        m_captured.pop_front();
    m_captured.push_back(std::move(record));
}

void ExchangeLog::recordLateAnswer(std::optional<std::chrono::microseconds> after)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // The count rises even without a measured time; the last measured one is then kept.
    ++m_totals.lateAnswers;
    if (after)
        m_totals.lastLateAnswer = after;
}

// The caller must hold m_mutex; locking it again here would be undefined, as std::mutex is not
// recursive.
void ExchangeLog::count(const ExchangeRecord &record)
{
    const ExchangeClass c = exchangeClass(record.errnum);
    ++m_totals.counts[std::size_t(c)];
    // A record with function code 0 counts in its class but not as an exchange.
    if (record.functionCode != 0)
        ++m_totals.exchanges;
    if (c != ExchangeClass::Good) {
        m_totals.lastError = record.errnum;
        return;
    }
    m_totals.goodRoundTripSum += record.roundTrip;
    m_totals.lastGoodRoundTrip = record.roundTrip;
    // Remembering the count at this moment lets a reader tell late answers since the last good
    // exchange by subtraction.
    m_totals.lateAnswersAtLastGood = m_totals.lateAnswers;
    if (record.functionCode == 23)
        m_totals.lastGoodBlock = ExchangeTotals::Clock::now();
}

void ExchangeLog::setLineModes(const LineModes &modes)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_totals.lineModes = modes;
}

// Returns a copy made under the lock, so the fields belong together.
ExchangeTotals ExchangeLog::totals() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_totals;
}

void ExchangeLog::setCapturing(bool on)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_capturing.store(on, std::memory_order_relaxed);
    // Switching off discards whatever has not been taken yet.
    if (!on) {
        m_captured.clear();
        m_capturedFailures.clear();
    }
}

std::deque<ExchangeRecord> ExchangeLog::takeCaptured()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Leaves an empty queue behind while capturing goes on. The failure copies stay in their own
    // queue.
    return std::exchange(m_captured, {});
}

std::deque<ExchangeRecord> ExchangeLog::takeCapturedFailures()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_capturedFailures, {});
}

} // namespace modbus
