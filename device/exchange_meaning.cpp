/*
 * Turns one Modbus exchange, a request PDU and its answer PDU, into translated lines of text that
 * say what was read or written. The entry point at the end picks a decoder by function code: one
 * pair for register requests and answers, one shared function for calibration memory frames, and
 * one for exceptions. The decoders check the frame's length before they read it, then pass the
 * data bytes to a formatter that names each register or parameter. A register answer carries no
 * address, so its request is needed to name the values. Nothing is kept between calls.
 */
#include "device/exchange_meaning.h"

#include "device/eeprom.h"
#include "device/main_data.h"
#include "modbus/error_text.h"
#include "modbus/framing.h"
#include "units/unit.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace device {

namespace {

using main_data::MainData;
namespace framing = modbus::framing;

// Ties a parameter's start address in calibration memory to its untranslated name, which serves as
// the key for tr().
struct CalibrationName
{
    eeprom::ParamAddress address;
    const char *name;
};
// QT_TRANSLATE_NOOP only marks the strings for extraction; they are translated when a frame is
// formatted, so the current language applies. Its context must match the class whose tr() is
// called there. An entry too many does not compile, but one too few does: the rest of the array
// would be filled with address 0 and a null name.
constexpr std::array<CalibrationName, eeprom::PARAM_COUNT> CALIBRATION_NAMES{{
    {eeprom::ParamAddress::UCalibrationA,
     QT_TRANSLATE_NOOP("device::ExchangeMeaning", "Калибровка напряжения фазы A")},
    {eeprom::ParamAddress::UCalibrationB,
     QT_TRANSLATE_NOOP("device::ExchangeMeaning", "Калибровка напряжения фазы B")},
    {eeprom::ParamAddress::UCalibrationC,
     QT_TRANSLATE_NOOP("device::ExchangeMeaning", "Калибровка напряжения фазы C")},
    {eeprom::ParamAddress::ICalibrationA,
     QT_TRANSLATE_NOOP("device::ExchangeMeaning", "Калибровка тока фазы A")},
    {eeprom::ParamAddress::ICalibrationB,
     QT_TRANSLATE_NOOP("device::ExchangeMeaning", "Калибровка тока фазы B")},
    {eeprom::ParamAddress::ICalibrationC,
     QT_TRANSLATE_NOOP("device::ExchangeMeaning", "Калибровка тока фазы C")},
    {eeprom::ParamAddress::UFilter,
     QT_TRANSLATE_NOOP("device::ExchangeMeaning", "Фильтр напряжения")},
    {eeprom::ParamAddress::IFilter, QT_TRANSLATE_NOOP("device::ExchangeMeaning", "Фильтр тока")},
    {eeprom::ParamAddress::ITransformer,
     QT_TRANSLATE_NOOP("device::ExchangeMeaning", "Номинал трансформатора тока")},
}};

// The cast keeps bytes from 0x80 up positive where char is signed. The index is not checked here,
// so callers must compare it with the size first.
std::uint8_t byteAt(const QByteArray &pdu, int at)
{
    return std::uint8_t(pdu.at(at));
}

// High byte first, as Modbus sends words: 0x01 0x02 gives 0x0102, which is 258. Both bytes must be
// present.
std::uint16_t wordAt(const QByteArray &pdu, int at)
{
    return std::uint16_t(byteAt(pdu, at) << 8 | byteAt(pdu, at + 1));
}

// Pads with zeros to at least the given number of digits and never cuts a longer value: 10 with
// two digits gives "0A".
QString hex(unsigned value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

// Stands in for the decoded text when a frame ends too early; the size it gives includes the
// function code byte.
QString shortFrame(const QByteArray &pdu)
{
    return ExchangeMeaning::tr("неполный кадр: %1 байт").arg(pdu.size());
}

// "Name = value" for `count` registers read or written from `first`, their words at `at`.
QString registers(int first, const QByteArray &pdu, int at, int count)
{
    // paramStr takes a whole block and not a single word, so the frame's words are first laid out
    // at their places in one. Registers the frame does not carry stay 0.
    main_data::Block block(MainData::READ_COUNT, 0);
    for (int i = 0; i < count; ++i) {
        const int index = first + i - MainData::READ_ADDRESS;
        // The size is cast to int because an address below READ_ADDRESS gives a negative index,
        // which an unsigned comparison would turn into a huge one.
        if (index >= 0 && index < int(block.size()))
            block[std::size_t(index)] = wordAt(pdu, at + 2 * i);
    }
    QStringList items;
    for (int i = 0; i < count; ++i) {
        const int index = first + i - MainData::READ_ADDRESS;
        const std::uint16_t word = wordAt(pdu, at + 2 * i);
        // A register outside the block has no name here, so it is shown by its address with its
        // word in hex.
        if (index < 0 || index >= int(block.size())) {
            items << QStringLiteral("%1 %2 = %3")
                         .arg(ExchangeMeaning::tr("регистр"))
                         .arg(first + i)
                         .arg(hex(word, 4));
            continue;
        }
        QString value = main_data::paramStr(block, main_data::Param(first + i), true);
        if (value.isEmpty()) // a bit set
            value = hex(word, 4);
        items << QStringLiteral("%1 = %2").arg(main_data::paramName(main_data::Param(first + i)),
                                               value);
    }
    return items.join(QStringLiteral(", "));
}

// Matches start addresses only: an address inside a parameter gives nullptr, as an unknown one
// does.
const CalibrationName *calibrationAt(int address)
{
    for (const CalibrationName &entry : CALIBRATION_NAMES)
        if (int(entry.address) == address)
            return &entry;
    return nullptr;
}

// "Name = value unit" for the parameters in `count` memory bytes from `first`, their bytes at
// `at`; a byte that starts no whole parameter is shown as it is.
QString parameters(int first, const QByteArray &pdu, int at, int count)
{
    QStringList items;
    // The step depends on what was found, so each branch advances the offset itself.
    for (int offset = 0; offset < count;) {
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(pdu.constData()) + at + offset;
        const CalibrationName *entry = calibrationAt(first + offset);
        const std::size_t size = entry ? eeprom::getUnit(entry->address).size() : 0;
        // A parameter cut off by the end of the data must not be interpreted, as that would read
        // past the bytes given. If 4 bytes are needed and 3 remain, those are shown one by one.
        if (entry && offset + int(size) <= count) {
            items << QStringLiteral("%1 = %2").arg(
                ExchangeMeaning::tr(entry->name),
                eeprom::getUnit(entry->address).interpretStr(bytes, true));
            offset += int(size);
        } else {
            items << QStringLiteral("%1 %2 = %3")
                         .arg(ExchangeMeaning::tr("байт"))
                         .arg(first + offset)
                         .arg(hex(*bytes, 2));
            ++offset;
        }
    }
    return items.join(QStringLiteral(", "));
}

// The read part of a register request: 3, 4 [code] [address] [count]; 23 the same first.
std::optional<int> readStart(std::uint8_t functionCode, const QByteArray &request)
{
    if ((functionCode == 3 || functionCode == 4 || functionCode == 23) && request.size() >= 5)
        return wordAt(request, 1);
    return std::nullopt;
}

QStringList registerRequest(std::uint8_t functionCode, const QByteArray &request)
{
    // With code 23 the read address and count fill bytes 1 to 4, so the write part starts at 5 and
    // its values at 10; with code 16 they start at 6.
    const int writeAt = functionCode == 23 ? 5 : 1; // [address] [count] [byte count] [values]
    QStringList parts;
    if (functionCode != 16) {
        if (request.size() < 5)
            return {shortFrame(request)};
        parts << ExchangeMeaning::tr("чтение с %1, %2 рег.")
                     .arg(wordAt(request, 1))
                     .arg(wordAt(request, 3));
    }
    if (functionCode == 16 || functionCode == 23) {
        if (request.size() < writeAt + 5)
            return parts << shortFrame(request);
        const int address = wordAt(request, writeAt);
        // The smaller of the two counts is taken when they disagree: 3 registers declared with 4
        // data bytes gives 2. The length check below then covers exactly the words to be read.
        const int count =
            std::min<int>(wordAt(request, writeAt + 2), byteAt(request, writeAt + 4) / 2);
        if (request.size() < writeAt + 5 + 2 * count)
            return parts << shortFrame(request);
        // The write goes in front because the device carries out code 23's write before its read.
        parts.prepend(ExchangeMeaning::tr("запись с %1, %2 рег.: %3")
                          .arg(address)
                          .arg(count)
                          .arg(registers(address, request, writeAt + 5, count)));
    }
    return parts;
}

// 3, 4, 23: [code] [byte count] [registers]; 16: [code] [address] [count].
QString registerAnswer(std::uint8_t functionCode, const QByteArray &request,
                       const QByteArray &answer)
{
    if (functionCode == 16) {
        if (answer.size() < 5)
            return shortFrame(answer);
        return ExchangeMeaning::tr("подтверждено: запись с %1, %2 рег.")
            .arg(wordAt(answer, 1))
            .arg(wordAt(answer, 3));
    }
    // The first test must come first, since the second reads byte 1. A byte count of 4 needs at
    // least 6 bytes in all.
    if (answer.size() < 2 || answer.size() < 2 + byteAt(answer, 1))
        return shortFrame(answer);
    const int count = byteAt(answer, 1) / 2;
    const std::optional<int> first = readStart(functionCode, request);
    return ExchangeMeaning::tr("ответ: %1").arg(registers(first.value_or(0), answer, 2, count));
}

// Read request [code] [address] [N]; write request and both answers [code] [address] [N]
// [N bytes].
QString memoryFrame(const QByteArray &pdu, bool request)
{
    if (pdu.size() < 4)
        return shortFrame(pdu);
    const int address = wordAt(pdu, 1);
    const int count = byteAt(pdu, 3);
    // A read request ends after its count byte, so it has to be told apart before the check for N
    // data bytes, which it would fail.
    const bool readRequest = request && byteAt(pdu, 0) == framing::FC_EEPROM_READ;
    if (readRequest)
        return ExchangeMeaning::tr("чтение памяти с %1, %2 байт").arg(address).arg(count);
    if (pdu.size() < 4 + count)
        return shortFrame(pdu);
    const QString values = parameters(address, pdu, 4, count);
    if (request)
        return ExchangeMeaning::tr("запись памяти с %1, %2 байт: %3")
            .arg(address)
            .arg(count)
            .arg(values);
    if (byteAt(pdu, 0) == framing::FC_EEPROM_WRITE)
        return ExchangeMeaning::tr("подтверждено: %1").arg(values);
    return ExchangeMeaning::tr("ответ: %1").arg(values);
}

// The byte after the function code is the exception code, shown both in hex and by name.
QString exceptionAnswer(const QByteArray &answer)
{
    if (answer.size() < 2)
        return shortFrame(answer);
    const std::uint8_t code = byteAt(answer, 1);
    return ExchangeMeaning::tr("исключение %1: %2").arg(hex(code, 2), modbus::exceptionName(code));
}

bool isMemoryCode(std::uint8_t functionCode)
{
    return functionCode == framing::FC_EEPROM_READ || functionCode == framing::FC_EEPROM_WRITE;
}

bool isRegisterCode(std::uint8_t functionCode)
{
    return functionCode == 3 || functionCode == 4 || functionCode == 16 || functionCode == 23;
}

} // namespace

// Lines for the request come before those for the answer. An empty request or answer adds nothing,
// and a function code of neither kind yields text only if the answer is an exception.
QStringList ExchangeMeaning::of(std::uint8_t functionCode, const QByteArray &request,
                                const QByteArray &answer)
{
    QStringList parts;
    if (isRegisterCode(functionCode) && !request.isEmpty())
        parts << registerRequest(functionCode, request);
    else if (isMemoryCode(functionCode) && !request.isEmpty())
        parts << memoryFrame(request, true);
    if (answer.isEmpty())
        return parts;
    // Tested before the function code, because an exception has the same short layout for all
    // codes and would otherwise be decoded as data. Code 3, for example, comes back as 0x83.
    if (byteAt(answer, 0) & framing::EXCEPTION_BIT)
        parts << exceptionAnswer(answer);
    else if (isRegisterCode(functionCode))
        parts << registerAnswer(functionCode, request, answer);
    else if (isMemoryCode(functionCode))
        parts << memoryFrame(answer, false);
    return parts;
}

} // namespace device
