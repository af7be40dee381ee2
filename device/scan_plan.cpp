/*
 * Pure planning and interpretation for the bus scan: nothing here opens a port or a socket. The
 * choices made are turned into an ordered list of line settings and addresses, and each question
 * into its request bytes and a time-out. A raw answer goes through classifyRtu and classifyPdu to
 * become a Reply; AddressProbe::take feeds on these Replies and moves from the identity question
 * to the memory question until it reaches a verdict. Finding::of then freezes a probe's two
 * replies, looksLikeGateway compares the findings with one another, and csv writes the summary
 * out. Timing is the one part that touches stored settings.
 */
#include "device/scan_plan.h"

#include "device/main_data.h"
#include "modbus/error_text.h"
#include "modbus/framing.h"
#include "modbus/link_settings.h"
#include "settings/sync.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStringList>

#include <algorithm>

namespace device::scan {

namespace {

namespace fr = modbus::framing;

template <typename T, typename Value> bool contains(const std::vector<T> &list, const Value &value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// A parity not in PARITIES gets PARITIES.size(), one past the last rank, so it sorts after the
// listed ones.
int parityRank(char parity)
{
    const auto at = std::find(PARITIES.begin(), PARITIES.end(), parity);
    return int(at - PARITIES.begin());
}

// Late reads the same as Silence, since a frame from another slave is no answer from this one. An
// Answer leaves the switch and is shown as its raw bytes.
QString replyText(const Reply &reply)
{
    switch (reply.kind) {
    case Reply::Kind::Silence:
    case Reply::Kind::Late:
        return QCoreApplication::translate("device::scan", "нет ответа");
    case Reply::Kind::Exception:
        return modbus::exceptionText(reply.exceptionCode);
    case Reply::Kind::Broken:
        return QCoreApplication::translate("device::scan", "искажённый ответ %1").arg(reply.hex());
    case Reply::Kind::Answer:
        break;
    }
    return reply.hex();
}

QString wordsText(const std::array<std::uint16_t, IDENTITY_COUNT> &words)
{
    QStringList texts;
    for (const std::uint16_t word : words)
        texts << QStringLiteral("%1").arg(word, 4, 16, QLatin1Char('0')).toUpper();
    return texts.join(QLatin1Char(' '));
}

// Quotes a field only when a comma, quote or newline would break the row. Inner quotes are doubled
// before the outer pair is added, so the outer pair is not doubled too: 5"x becomes "5""x".
QString csvField(QString text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"'))
        && !text.contains(QLatin1Char('\n')))
        return text;
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QStringLiteral("\"%1\"").arg(text);
}

} // namespace

Timing Timing::load()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("scan"));
    // The members' own defaults go in with each key, so a new setting needs its default only in
    // the struct.
    Timing timing;
    timing.turnaroundMs = modbus::storedNumber(settings, QStringLiteral("turnaround_ms"),
                                               timing.turnaroundMs, TIMING_MS_RANGE);
    timing.extraLatencyMs = modbus::storedNumber(settings, QStringLiteral("extra_latency_ms"),
                                                 timing.extraLatencyMs, TIMING_MS_RANGE);
    return timing;
}

// Group and key names must stay the same as in load(), or stored values are no longer found. The
// result is that of the sync, so a caller can tell whether the write went through.
bool Timing::save() const
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("scan"));
    settings.setValue(QStringLiteral("turnaround_ms"), turnaroundMs);
    settings.setValue(QStringLiteral("extra_latency_ms"), extraLatencyMs);
    return ::settings::sync(settings);
}

QString LineSetting::text() const
{
    // Parity goes in as a character, not a number: {115200, 'E', 1} gives "115200 8E1".
    return QStringLiteral("%1 8%2%3").arg(baud).arg(QLatin1Char(parity)).arg(stopBits);
}

fr::SerialFormat LineSetting::format() const
{
    fr::SerialFormat format;
    // Clamped before the cast: a negative baud would otherwise wrap to a huge unsigned one.
    format.baud = unsigned(std::max(0, baud));
    format.parity = parity;
    format.dataBits = 8;
    format.stopBits = stopBits;
    return format;
}

LineSetting LineSetting::of(const modbus::Settings &settings)
{
    return {settings.baud, settings.parity, settings.stopBits};
}

// Baud varies slowest and stop bits fastest. A value repeated in an input list adds nothing, so
// {9600, 9600} with 'N' and 1 gives one setting.
std::vector<LineSetting> combinations(const std::vector<std::int32_t> &bauds,
                                      const std::vector<char> &parities,
                                      const std::vector<std::uint8_t> &stopBits)
{
    std::vector<LineSetting> all;
    for (const std::int32_t baud : bauds)
        for (const char parity : parities)
            for (const std::uint8_t stops : stopBits)
                if (!contains(all, LineSetting{baud, parity, stops}))
                    all.push_back({baud, parity, stops});
    return all;
}

// Likeliest settings first: the current one, then 115200 and 9600 with E and N at one stop bit,
// then the rest from the fastest baud down. With 9600 8N1, 19200 8N1 and 115200 8E1 chosen and
// 19200 8N1 current, the order is 19200 8N1, 115200 8E1, 9600 8N1.
std::vector<LineSetting> lineOrder(const std::vector<LineSetting> &chosen,
                                   const LineSetting &current)
{
    std::vector<LineSetting> order;
    // Both checks matter: the guesses below may not have been chosen, and the final pass over
    // `rest` offers the early ones again. The result is thus `chosen` reordered, without
    // duplicates.
    const auto add = [&](const LineSetting &line) {
        if (contains(chosen, line) && !contains(order, line))
            order.push_back(line);
    };
    add(current);
    for (const std::int32_t baud : {115200, 9600})
        for (const char parity : {'E', 'N'})
            add({baud, parity, 1});
    std::vector<LineSetting> rest = chosen;
    std::stable_sort(rest.begin(), rest.end(), [](const LineSetting &a, const LineSetting &b) {
        if (a.baud != b.baud)
            return a.baud > b.baud;
        if (a.parity != b.parity)
            return parityRank(a.parity) < parityRank(b.parity);
        return a.stopBits < b.stopBits;
    });
    for (const LineSetting &line : rest)
        add(line);
    return order;
}

// Address 1, then the current one, then the others ascending, each only if chosen: {5, 3, 1} with
// 5 current gives 1, 5, 3.
std::vector<std::uint8_t> addressOrder(const std::vector<std::uint8_t> &chosen,
                                       std::uint8_t current)
{
    std::vector<std::uint8_t> order;
    const auto add = [&](std::uint8_t address) {
        if (contains(chosen, address) && !contains(order, address))
            order.push_back(address);
    };
    add(1);
    add(current);
    std::vector<std::uint8_t> rest = chosen;
    std::sort(rest.begin(), rest.end());
    for (const std::uint8_t address : rest)
        add(address);
    return order;
}

std::vector<std::uint8_t> addressRange(int first, int last)
{
    std::vector<std::uint8_t> range;
    // The counter is an int on purpose: a std::uint8_t would wrap from 255 to 0 and never end the
    // loop. Limits outside 0..255 are cut off, and first > last gives an empty range.
    for (int address = std::max(first, 0); address <= std::min(last, 255); ++address)
        range.push_back(static_cast<std::uint8_t>(address));
    return range;
}

std::vector<std::uint8_t> requestPdu(Question question)
{
    // Function 3 takes a two-byte count, hence the 0 before IDENTITY_COUNT; the memory request has
    // a single count byte.
    if (question == Question::Identity)
        return {3, IDENTITY_ADDRESS >> 8, IDENTITY_ADDRESS & 0xFF, 0, IDENTITY_COUNT};
    return {fr::FC_EEPROM_READ, MEMORY_ADDRESS >> 8, MEMORY_ADDRESS & 0xFF, MEMORY_COUNT};
}

std::uint8_t functionCode(Question question)
{
    return requestPdu(question).front();
}

// Identity: [slave, 3, 00 C5, 00 03, CRC] and [slave, 3, 6, three words, CRC].
// Memory: [slave, 100, 01 01, 10, CRC] and [slave, 100, 01 01, 10, ten bytes, CRC].
std::size_t rtuRequestSize(Question question)
{
    return 1 + requestPdu(question).size() + 2;
}

std::size_t rtuAnswerSize(Question question)
{
    const std::size_t pdu =
        question == Question::Identity ? 2 + 2 * IDENTITY_COUNT : 4 + std::size_t(MEMORY_COUNT);
    return 1 + pdu + 2;
}

// On a serial line the wait covers the request and the full answer on the wire plus both
// configured delays. Identity counts 8 + 11 = 19 characters, memory 7 + 17 = 24. Without a line,
// wire time is zero and only the delays remain.
std::chrono::microseconds probeTimeout(Question question, const std::optional<LineSetting> &line,
                                       const Timing &timing)
{
    std::chrono::microseconds wire{0};
    if (line) {
        const double characters = double(rtuRequestSize(question) + rtuAnswerSize(question));
        // Rounded up, so that the wait is never shorter than the computed wire time.
        wire =
            std::chrono::ceil<std::chrono::microseconds>(fr::lineTime(line->format(), characters));
    }
    return wire + std::chrono::milliseconds(timing.turnaroundMs + timing.extraLatencyMs);
}

QString Reply::hex() const
{
    QStringList texts;
    for (const std::uint8_t byte : bytes)
        texts << QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    return texts.join(QLatin1Char(' '));
}

// Length and CRC are checked before the slave byte, as the address in a damaged frame means
// nothing. Broken and Late keep the whole frame, while the replies from classifyPdu hold the PDU
// alone, without slave and CRC; identityWords and memoryAnswered index into that shorter form.
Reply classifyRtu(const std::vector<std::uint8_t> &frame, std::uint8_t slave, std::uint8_t function)
{
    if (frame.empty())
        return {};
    const Reply broken{Reply::Kind::Broken, frame, 0};
    // [slave, PDU..., CRC lo, CRC hi], its length as the function code and byte count say
    const std::size_t size = fr::rtuResponseSize(frame.data(), frame.size());
    if (size != frame.size() || !fr::checkCrc(frame.data(), frame.size()))
        return broken;
    if (frame[0] != slave)
        return {Reply::Kind::Late, frame, 0};
    return classifyPdu(std::vector<std::uint8_t>(frame.begin() + 1, frame.end() - 2), function);
}

// For function 3, {0x83, 2} is an Exception with code 2, while {0x83} alone or {0xE4, 2} is
// Broken. A different function code without the exception bit still passes as an Answer, so
// identityWords and memoryAnswered check the code themselves.
Reply classifyPdu(const std::vector<std::uint8_t> &pdu, std::uint8_t function)
{
    // [function | 0x80, code] or [function, data...]
    if (pdu.size() == 2 && pdu[0] == (function | fr::EXCEPTION_BIT))
        return {Reply::Kind::Exception, pdu, pdu[1]};
    if (pdu.empty() || (pdu[0] & fr::EXCEPTION_BIT))
        return {Reply::Kind::Broken, pdu, 0};
    return {Reply::Kind::Answer, pdu, 0};
}

std::optional<std::array<std::uint16_t, IDENTITY_COUNT>> identityWords(const Reply &reply)
{
    // [3, 6, product hi, lo, protocol hi, lo, software hi, lo]
    const std::vector<std::uint8_t> &b = reply.bytes;
    if (reply.kind != Reply::Kind::Answer || b.size() != 2 + 2 * IDENTITY_COUNT || b[0] != 3
        || b[1] != 2 * IDENTITY_COUNT)
        return std::nullopt;
    std::array<std::uint16_t, IDENTITY_COUNT> words{};
    // High byte first: 12 34 at positions 2 and 3 gives words[0] = 0x1234.
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::uint16_t>((b[2 + 2 * i] << 8) | b[3 + 2 * i]);
    return words;
}

// The answer must echo the address and count asked for, not just the function code; this check
// alone decides Rvt52 in Finding::of.
bool memoryAnswered(const Reply &reply)
{
    // [100, address hi, lo, N, N bytes]
    const std::vector<std::uint8_t> &b = reply.bytes;
    return reply.kind == Reply::Kind::Answer && b.size() == 4 + std::size_t(MEMORY_COUNT)
           && b[0] == fr::FC_EEPROM_READ && ((b[1] << 8) | b[2]) == MEMORY_ADDRESS
           && b[3] == MEMORY_COUNT;
}

// Advances the probe by one reply. A first Broken reply only raises `attempt`, leaving question
// and verdict as they were, so the same question is due again. Noise and then silence on identity
// ends as Dubious, because the noise stays in the slot.
void AddressProbe::take(const Reply &given, modbus::ConnectionType transport)
{
    // Another address's late answer says nothing of this one.
    const Reply reply = given.kind == Reply::Kind::Late ? Reply{} : given;
    const bool broken = reply.kind == Reply::Kind::Broken;
    Reply &slot = question == Question::Identity ? identity : memory;
    if (broken && attempt == 0) {
        slot = reply; // kept in case the second try brings nothing
        attempt = 1;
        return;
    }
    // Silence after noise: the noise is what this address had to say.
    const bool noiseBefore = attempt > 0 && slot.kind == Reply::Kind::Broken;
    if (!(reply.kind == Reply::Kind::Silence && noiseBefore))
        slot = reply;
    // The memory question is reached only after the identity one drew a reply, so the address
    // counts as present whatever comes back here, even silence.
    if (question == Question::Memory) {
        verdict = Verdict::Present;
        return;
    }
    // A gateway says so for a unit id that no device answers behind it.
    const bool gatewaySaysNone =
        transport == modbus::ConnectionType::Tcp && identity.kind == Reply::Kind::Exception
        && (identity.exceptionCode == 0x0A || identity.exceptionCode == 0x0B);
    if (identity.kind == Reply::Kind::Broken)
        verdict = Verdict::Dubious;
    else if (identity.kind == Reply::Kind::Silence || gatewaySaysNone)
        verdict = Verdict::Absent;
    else {
        // An answer or an ordinary exception to function 3 proves that something is there.
        // Resetting `attempt` gives the memory question a second try of its own.
        question = Question::Memory;
        attempt = 0;
    }
}

Finding Finding::of(const AddressProbe &probe, const std::optional<LineSetting> &line)
{
    Finding finding;
    finding.address = probe.address;
    finding.line = line;
    finding.identity = probe.identity;
    finding.memory = probe.memory;
    finding.kind = memoryAnswered(probe.memory) ? Kind::Rvt52 : Kind::Other;
    return finding;
}

QString Finding::kindText() const
{
    return kind == Kind::Rvt52 ? QStringLiteral("RVT-5-2")
                               : QCoreApplication::translate("device::scan", "другое устройство");
}

QString Finding::description() const
{
    const auto words = identityWords(identity);
    // A device recognised by its memory answer may still have refused function 3; without words it
    // falls through to the raw form below.
    if (kind == Kind::Rvt52 && words) {
        using main_data::versionStr;
        return QCoreApplication::translate("device::scan", "код изделия %1, протокол %2, ПО %3")
            .arg((*words)[0])
            .arg(versionStr((*words)[1]), versionStr((*words)[2]));
    }
    const QString identityPart = words ? wordsText(*words) : replyText(identity);
    // Both texts go in with one arg() call, so a percent sign in the first cannot be taken for a
    // place marker.
    return QCoreApplication::translate("device::scan", "функция 3: %1; функция 100: %2")
        .arg(identityPart, replyText(memory));
}

QString Dubious::description() const
{
    return QCoreApplication::translate(
               "device::scan",
               "байты без кадра от адреса %1: %2 — вероятно, другая скорость или чётность")
        .arg(address)
        .arg(Reply{Reply::Kind::Broken, bytes, 0}.hex());
}

// Address and line are left out of the comparison: the question is whether different ids give the
// same content.
bool answersAlike(const Finding &a, const Finding &b)
{
    return a.identity.kind == b.identity.kind && a.identity.bytes == b.identity.bytes
           && a.memory.kind == b.memory.kind && a.memory.bytes == b.memory.bytes;
}

bool looksLikeGateway(const std::vector<Finding> &findings, int probedIds)
{
    if (findings.empty())
        return false;
    // Each finding in turn serves as the pattern, so a large enough group of equal answers is
    // found even when other devices answered differently.
    for (const Finding &f : findings) {
        const auto alike = std::count_if(findings.begin(), findings.end(),
                                         [&f](const Finding &g) { return answersAlike(f, g); });
        if (alike >= GATEWAY_ALIKE_IDS)
            return true;
    }
    // Every id answered, and all alike: one device that takes any unit id for its own.
    const bool allAlike = std::all_of(findings.begin(), findings.end(), [&](const Finding &g) {
        return answersAlike(findings.front(), g);
    });
    // Catches short scans below the threshold: two ids probed and two equal answers make a
    // gateway. A single probed id never does by this rule, since one answer has nothing to be
    // compared with.
    return probedIds >= 2 && int(findings.size()) == probedIds && allAlike;
}

QString Summary::gatewayText() const
{
    if (!gateway || findings.empty())
        return QString();
    return QCoreApplication::translate(
               "device::scan", "шлюз отвечает за все адреса: %1 адресов ответили одинаково (%2)")
        .arg(findings.size())
        .arg(findings.front().description());
}

// Every row must keep the nine columns of the header, in its order; the three version columns are
// filled by the loop over IDENTITY_COUNT. The kind column uses fixed words, not translated ones,
// so it reads the same in any interface language.
QString csv(const Summary &summary, modbus::ConnectionType transport)
{
    QStringList lines{QStringLiteral("address,line,kind,product_code,protocol_version,"
                                     "software_version,description,identity,memory")};
    const bool tcp = transport == modbus::ConnectionType::Tcp;
    const auto lineText = [tcp](const std::optional<LineSetting> &line) {
        return line ? line->text() : tcp ? QStringLiteral("TCP") : QString();
    };
    // When the summary says gateway, this replaces the kind of every finding; dubious rows keep
    // their own.
    const QString kindOfAll = summary.gateway ? QStringLiteral("gateway") : QString();
    for (const Finding &f : summary.findings) {
        QStringList row{QString::number(f.address), lineText(f.line)};
        row << (kindOfAll.isEmpty()
                    ? f.kind == Kind::Rvt52 ? QStringLiteral("RVT-5-2") : QStringLiteral("other")
                    : kindOfAll);
        // Words from another kind of device are not split into product and version columns; its
        // bytes still appear under identity.
        const auto words = f.kind == Kind::Rvt52 ? identityWords(f.identity) : std::nullopt;
        for (std::size_t i = 0; i < IDENTITY_COUNT; ++i)
            row << (!words   ? QString()
                    : i == 0 ? QString::number((*words)[0])
                             : main_data::versionStr((*words)[i]));
        row << f.description() << f.identity.hex() << f.memory.hex();
        // Escaping comes last, on the finished row and before the join, so the separating commas
        // stay unquoted.
        std::transform(row.begin(), row.end(), row.begin(), csvField);
        lines << row.join(QLatin1Char(','));
    }
    for (const Dubious &d : summary.dubious) {
        QStringList row{QString::number(d.address),
                        lineText(d.line),
                        QStringLiteral("dubious"),
                        QString(),
                        QString(),
                        QString(),
                        d.description(),
                        Reply{Reply::Kind::Broken, d.bytes, 0}.hex(),
                        QString()};
        std::transform(row.begin(), row.end(), row.begin(), csvField);
        lines << row.join(QLatin1Char(','));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace device::scan
