/*
 * Turns the command line, together with the stored link settings, into one Options value ready to
 * run, or into a message with an exit code. The parse first settles the command, since that
 * decides which options may appear, then layers the link: stored settings, a profile over them,
 * single options over both. Each apply step takes the Options by value and returns a filled copy
 * or a refusal, and the first refusal ends the chain. The transport has to be known before
 * addresses and line options are checked. A separate scan finds the language without the parser.
 */
#include "tools/cli/options.h"

#include "device/core.h"
#include "device/scan_plan.h"
#include "modbus/async_modbus.h"
#include "modbus/connection_profiles.h"
#include "units/unit.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace cli {

namespace {

// Holds the parser and its options together, so that the steps below can ask by member instead of
// by name. The help texts are translated while an object is built: a translator installed later
// does not change them. Limits such as DATA_BITS_RANGE are the ones the checks below use, so text
// and check change together.
struct Parser
{
    QCommandLineParser parser;
    QCommandLineOption tcp{QStringLiteral("tcp"),
                           OptionParser::tr("Modbus TCP: узел и порт (без порта — %1).")
                               .arg(modbus::AsyncModbus::defaultSettings().tcpPort),
                           QStringLiteral("HOST[:PORT]")};
    QCommandLineOption profile{
        QStringLiteral("profile"),
        OptionParser::tr("Связь и адрес из профиля подключения NAME; --tcp, --rtu и --slave "
                         "меняют их."),
        QStringLiteral("NAME")};
    QCommandLineOption rtu{QStringLiteral("rtu"),
                           OptionParser::tr("Modbus RTU: последовательный порт."),
                           QStringLiteral("PORT")};
    QCommandLineOption slave{QStringLiteral("slave"),
                             OptionParser::tr("Адрес устройства: %1-%2 по RTU, %3-%4 по TCP.")
                                 .arg(modbus::RTU_SLAVE_ID_RANGE.min)
                                 .arg(modbus::RTU_SLAVE_ID_RANGE.max)
                                 .arg(modbus::TCP_SLAVE_ID_RANGE.min)
                                 .arg(modbus::TCP_SLAVE_ID_RANGE.max),
                             QStringLiteral("N")};
    QCommandLineOption baud{QStringLiteral("baud"),
                            OptionParser::tr("Линия RTU: скорость, бод (например 9600)."),
                            QStringLiteral("N")};
    QCommandLineOption dataBits{QStringLiteral("data-bits"),
                                OptionParser::tr("Линия RTU: биты данных, %1-%2.")
                                    .arg(modbus::DATA_BITS_RANGE.min)
                                    .arg(modbus::DATA_BITS_RANGE.max),
                                QStringLiteral("N")};
    QCommandLineOption stopBits{QStringLiteral("stop-bits"),
                                OptionParser::tr("Линия RTU: стоповые биты, 1 или 2."),
                                QStringLiteral("N")};
    QCommandLineOption timeout{QStringLiteral("timeout"),
                               OptionParser::tr("Время ожидания ответа, мс (%1-%2).")
                                   .arg(modbus::RESPONSE_TIMEOUT_MS_RANGE.min)
                                   .arg(modbus::RESPONSE_TIMEOUT_MS_RANGE.max),
                               QStringLiteral("MS")};
    QCommandLineOption attempts{QStringLiteral("attempts"),
                                OptionParser::tr("Попыток на каждый обмен, %1-%2.")
                                    .arg(modbus::ATTEMPTS_RANGE.min)
                                    .arg(modbus::ATTEMPTS_RANGE.max),
                                QStringLiteral("N")};
    QCommandLineOption lang{QStringLiteral("lang"),
                            OptionParser::tr("Язык вывода: en или ru. Без него — язык, выбранный "
                                             "в программе, иначе язык системы, иначе русский."),
                            QStringLiteral("en|ru")};
    // Two names, with the long one last: misplacedOption() takes the last name, so its message
    // says --output and not --o.
    QCommandLineOption output{{QStringLiteral("o"), QStringLiteral("output")},
                              OptionParser::tr("calibration read, calibration adjust, diag: "
                                               "сохранить в файл; «-» — стандартный вывод."),
                              QStringLiteral("FILE")};
    QCommandLineOption force{QStringLiteral("force"),
                             OptionParser::tr("calibration write: записать и файл другого "
                                              "изделия или версии протокола, и значения, с "
                                              "которыми не совпадают байты «raw».")};
    QCommandLineOption seconds{QStringLiteral("seconds"),
                               OptionParser::tr("watch: закончить через N секунд."),
                               QStringLiteral("N")};
    QCommandLineOption csv{QStringLiteral("csv"),
                           OptionParser::tr("watch: строки CSV в файл FILE, а не на стандартный "
                                            "вывод."),
                           QStringLiteral("FILE")};
    QCommandLineOption interval{
        QStringLiteral("interval"),
        OptionParser::tr("watch: одна строка на интервал в MS миллисекунд, последний блок "
                         "интервала; 0 — каждый блок (по умолчанию %1).")
            .arg(device::main_data::RowPacer::DEFAULT_INTERVAL_MS),
        QStringLiteral("MS")};
    QCommandLineOption json{QStringLiteral("json"), OptionParser::tr("Вывод в формате JSON.")};
    QCommandLineOption slaves{
        QStringLiteral("slaves"),
        OptionParser::tr(
            "scan: адреса для поиска, например 1-247 или 1,17,200 (по умолчанию 1-247)."),
        QStringLiteral("LIST")};
    QCommandLineOption bauds{
        QStringLiteral("bauds"),
        OptionParser::tr(
            "scan: скорости, например 9600,115200 (по умолчанию все от 1200 до 115200)."),
        QStringLiteral("LIST")};
    QCommandLineOption parity{
        QStringLiteral("parity"),
        OptionParser::tr("Линия RTU: чётность, N, E или O; для scan — список, например E,N (по "
                         "умолчанию E, N и O)."),
        QStringLiteral("P")};
    QCommandLineOption first{
        QStringLiteral("first"),
        OptionParser::tr("scan: остановиться на первом найденном устройстве.")};
    QCommandLineOption extraLatency{
        QStringLiteral("extra-latency"),
        OptionParser::tr(
            "scan: добавить MS миллисекунд к ожиданию каждого ответа (адаптер, шлюз)."),
        QStringLiteral("MS")};
    QCommandLineOption voltage{QStringLiteral("u"),
                               OptionParser::tr("calibration adjust: эталон напряжения, В: "
                                                "одно число для всех фаз или A=…,B=…,C=…."),
                               QStringLiteral("V")};
    QCommandLineOption current{QStringLiteral("i"),
                               OptionParser::tr("calibration adjust: эталон тока, А (первичный, "
                                                "с учётом трансформатора тока): одно число для "
                                                "всех фаз или A=…,B=…,C=…."),
                               QStringLiteral("A")};
    QCommandLineOption phases{QStringLiteral("phases"),
                              OptionParser::tr("calibration adjust: фазы, например A,B,C."),
                              QStringLiteral("LIST")};
    QCommandLineOption tolerance{QStringLiteral("tolerance"),
                                 OptionParser::tr("calibration adjust: допуск, % от показания "
                                                  "(по умолчанию 1)."),
                                 QStringLiteral("PERCENT")};
    QCommandLineOption dryRun{QStringLiteral("dry-run"),
                              OptionParser::tr("calibration adjust: измерить и предложить, "
                                               "ничего не записывая.")};

    Parser()
    {
        parser.setApplicationDescription(OptionParser::tr(
            "Калибровка и данные RVT-5-2 из командной строки.\n\n"
            "Команды:\n"
            "  info                     идентификация и один блок текущих значений\n"
            "  calibration read         калибровочные параметры (JSON) на вывод или в файл\n"
            "  calibration write FILE   записать параметры из файла, с резервной копией и "
            "проверкой\n"
            "  calibration adjust       калибровка по эталону: измерить, предложить, записать, "
            "проверить\n"
            "  watch                    текущие значения строками CSV, строка на интервал "
            "(--interval)\n"
            "  diag                     диагностика для поддержки в один файл .zip; к устройству "
            "не подключается\n"
            "  scan                     поиск устройств: адреса, скорости и чётности; строка на "
            "каждое найденное\n\n"
            "Коды завершения: 0 готово, 1 ошибка устройства, связи или файла, 2 ошибка в "
            "командной строке (или файл калибровки отклонён), "
            "3 проверка записи не пройдена, 4 calibration adjust: записано, но не все каналы в "
            "допуске или устройство не отвечает на калибровку; scan: 0 найдено хотя бы одно "
            "устройство, 1 ни одного.\n"
            "Без --tcp и --rtu подключение берётся из настроек программы; каждый параметр "
            "меняет их только на этот запуск."));
        parser.addHelpOption();
        parser.addVersionOption();
        // An option is recognised only once it is registered here: a new member needs a place in
        // this list too, and in misplacedOption() if it belongs to particular commands.
        parser.addOptions({profile,  tcp,     rtu,      slave,     baud,   parity, dataBits,
                           stopBits, timeout, attempts, lang,      output, force,  seconds,
                           interval, csv,     json,     slaves,    bauds,  first,  extraLatency,
                           voltage,  current, phases,   tolerance, dryRun});
        // This only feeds the help text: QCommandLineParser does not check positional arguments,
        // so commandOf() does.
        parser.addPositionalArgument(QStringLiteral("command"),
                                     OptionParser::tr("info, calibration read, calibration write "
                                                      "FILE, calibration adjust, watch, diag или "
                                                      "scan."));
    }
};

// A refusal has no options, the text to show and EXIT_USAGE. The steps below recognise it by the
// missing options, not by the code.
ParseResult usage(const QString &message)
{
    return ParseResult{std::nullopt, message, EXIT_USAGE};
}

// A whole number within `range`, or nothing.
std::optional<int> numberIn(const QString &text, modbus::SettingRange range)
{
    // toInt() reports failure for empty text, trailing letters and numbers beyond int, and ok is
    // tested first, so the 0 it returns then is not mistaken for a value.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && range.contains(value) ? std::optional<int>(value) : std::nullopt;
}

// HOST, HOST:PORT or [IPv6]:PORT; a bare IPv6 address has more than one colon and no port.
bool applyTcp(const QString &value, modbus::Settings &settings)
{
    QString host = value;
    QString port;
    // Brackets set the address apart from the port: in "[::1]:502" the closing one is at index 4,
    // the host is the 3 characters after the first, and the rest ":502" gives port 502. Anything
    // after the bracket other than a colon is refused.
    if (value.startsWith(QLatin1Char('['))) {
        const int close = value.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        host = value.mid(1, close - 1);
        const QString rest = value.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char(':')))
            return false;
        port = rest.mid(1);
    } else if (value.count(QLatin1Char(':')) == 1) {
        // Exactly one colon means HOST:PORT; with none, or with several as in "fe80::1", the whole
        // value stays the host and the port stays null.
        host = value.section(QLatin1Char(':'), 0, 0);
        port = value.section(QLatin1Char(':'), 1);
    }
    // Refuses ":502" and "[]", where a port or brackets stand without a host.
    if (host.isEmpty())
        return false;
    // A host typed without a port means Modbus's own, not whatever the settings file holds for
    // another device.
    settings.tcpPort = modbus::AsyncModbus::defaultSettings().tcpPort;
    // A null port means none was typed; "[::1]:" gives an empty one, which numberIn() refuses.
    if (!port.isNull()) {
        const std::optional<int> number = numberIn(port, modbus::TCP_PORT_RANGE);
        if (!number)
            return false;
        settings.tcpPort = *number;
    }
    settings.connectionType = modbus::ConnectionType::Tcp;
    // The ASCII-compatible form: libmodbus takes a plain C string.
    settings.tcpAddress =
        QUrl::toAce(host).isEmpty() ? host.toStdString() : QUrl::toAce(host).toStdString();
    return true;
}

// Matches the whole list of words, so an extra word makes the command unknown instead of being
// ignored. calibration write needs exactly three, which is what lets applyCommandOptions() take
// the file at index 2 without a check.
std::optional<Command> commandOf(const QStringList &words)
{
    if (words == QStringList{QStringLiteral("info")})
        return Command::Info;
    if (words == QStringList{QStringLiteral("watch")})
        return Command::Watch;
    if (words == QStringList{QStringLiteral("diag")})
        return Command::Diag;
    if (words == QStringList{QStringLiteral("scan")})
        return Command::Scan;
    if (words == QStringList{QStringLiteral("calibration"), QStringLiteral("read")})
        return Command::CalibrationRead;
    if (words == QStringList{QStringLiteral("calibration"), QStringLiteral("adjust")})
        return Command::CalibrationAdjust;
    if (words.size() == 3 && words[0] == QLatin1String("calibration")
        && words[1] == QLatin1String("write"))
        return Command::CalibrationWrite;
    return std::nullopt;
}

// Options that belong to one command are refused with any other, so a mistyped command line
// never does something other than what it says.
QString misplacedOption(const Parser &p, Command command)
{
    // The line of every command that talks to one device; scan tries lines of its own, diag
    // talks to none.
    const std::vector<Command> talking{Command::Info, Command::CalibrationRead,
                                       Command::CalibrationWrite, Command::CalibrationAdjust,
                                       Command::Watch};
    // Parity is the one option of the serial line that a scan takes too, as a list of parities to
    // try, so its owners are the talking commands plus Scan.
    std::vector<Command> parityUsers = talking;
    parityUsers.push_back(Command::Scan);
    // Options not listed here, such as --tcp, --slave, --json or --lang, are accepted with every
    // command. The pointers refer to members of p, which outlives the table.
    const std::pair<const QCommandLineOption *, std::vector<Command>> owners[] = {
        {&p.baud, talking},
        {&p.parity, parityUsers},
        {&p.dataBits, talking},
        {&p.stopBits, talking},
        {&p.timeout, talking},
        {&p.attempts, talking},
        {&p.output, {Command::CalibrationRead, Command::CalibrationAdjust, Command::Diag}},
        {&p.force, {Command::CalibrationWrite}},
        {&p.seconds, {Command::Watch, Command::CalibrationAdjust}},
        {&p.csv, {Command::Watch}},
        {&p.interval, {Command::Watch}},
        {&p.slaves, {Command::Scan}},
        {&p.bauds, {Command::Scan}},
        {&p.first, {Command::Scan}},
        {&p.extraLatency, {Command::Scan}},
        {&p.voltage, {Command::CalibrationAdjust}},
        {&p.current, {Command::CalibrationAdjust}},
        {&p.phases, {Command::CalibrationAdjust}},
        {&p.tolerance, {Command::CalibrationAdjust}},
        {&p.dryRun, {Command::CalibrationAdjust}},
    };
    // The first misplaced option in table order is reported, not the first typed; an empty string
    // means there is none.
    for (const auto &[option, commands] : owners) {
        if (std::find(commands.begin(), commands.end(), command) == commands.end()
            && p.parser.isSet(*option))
            return option->names().constLast();
    }
    return QString();
}

using PhaseValues = std::array<std::optional<double>, 3>;

// A reference in volts or amperes: a number with a point or a comma, above 0, within the
// unit's range.
std::optional<double> referenceValue(const QString &text)
{
    const std::optional<double> value = units::parseDecimal(text);
    if (!value || !(*value > 0) || *value > device::units::U.highest())
        return std::nullopt;
    return value;
}

// "230" for every phase given, or "A=230,B=229.5": phase by phase. `perPhase` tells which. A
// comma separates phases only before a phase's letter and '=': "A=229,5,B=230" is 229.5 and 230.
std::optional<PhaseValues> parseReferences(const QString &text, bool *perPhase)
{
    // Phases not named stay empty. That is no error yet: applyAdjust() may choose the phases by
    // these very gaps, and placeReferences() refuses a gap in a phase that is chosen.
    PhaseValues values;
    *perPhase = text.contains(QLatin1Char('='));
    if (!*perPhase) {
        // Without '=' the text is a single number, so "229,5" is 229.5 and not two phases.
        const std::optional<double> all = referenceValue(text);
        if (!all)
            return std::nullopt;
        values.fill(all);
        return values;
    }
    // The lookahead leaves the letter and '=' in the next part, so the comma alone is consumed:
    // "A=229,5,B=230" splits into "A=229,5" and "B=230".
    static const QRegularExpression phaseStart(QStringLiteral(",(?=\\s*[A-Za-z]\\s*=)"));
    for (const QString &part : text.split(phaseStart)) {
        // The two forms do not mix: "230,B=229" splits into "230" and "B=229", and the first part
        // has no phase letter, so the whole text is refused.
        const QString phase = part.section(QLatin1Char('='), 0, 0).trimmed().toUpper();
        const std::optional<double> value = referenceValue(part.section(QLatin1Char('='), 1));
        // The letter check also guards the index below: A, B and C map to 0, 1 and 2, and another
        // letter would fall outside the array. A phase named twice keeps its last value.
        if (phase.size() != 1 || phase[0] < QLatin1Char('A') || phase[0] > QLatin1Char('C')
            || !value)
            return std::nullopt;
        values[std::size_t(phase[0].unicode() - 'A')] = value;
    }
    return values;
}

// Order, case and repetition do not matter: "C,A,a" selects phases 0 and 2. An empty item, as in
// "A,,B" or an empty list, fails the length check and refuses the whole text.
std::optional<std::array<bool, 3>> parsePhases(const QString &text)
{
    std::array<bool, 3> phases{};
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QString phase = part.trimmed().toUpper();
        if (phase.size() != 1 || phase[0] < QLatin1Char('A') || phase[0] > QLatin1Char('C'))
            return std::nullopt;
        phases[std::size_t(phase[0].unicode() - 'A')] = true;
    }
    return phases;
}

// The references of one quantity onto the chosen phases; a usage error names what is missing.
QString placeReferences(const QString &option, const PhaseValues &values, bool perPhase,
                        const std::array<bool, 3> &phases, int firstChannel,
                        device::calibration::Settings &settings)
{
    for (std::size_t phase = 0; phase < 3; ++phase) {
        const QString letter(QLatin1Char(char('A' + phase)));
        // The two kinds of reference treat an unselected phase differently: a value typed for that
        // very phase is a contradiction and is refused, while a single number was spread over all
        // three phases and its surplus is dropped.
        if (!phases[phase]) {
            if (perPhase && values[phase])
                return OptionParser::tr("эталон %1 для фазы %2 задан, но фаза не выбрана в "
                                        "--phases")
                    .arg(option, letter);
            continue;
        }
        if (!values[phase])
            return OptionParser::tr("нет эталона %1 для фазы %2").arg(option, letter);
        // Channels lie in groups of three: firstChannel is 0 for voltage and 3 for current, so the
        // current of phase B goes to 3 + 1 = 4.
        settings.references[firstChannel + phase] = values[phase];
    }
    return QString();
}

// The averaging time and the tolerance; whether to write.
ParseResult applyAdjustLimits(const Parser &p, Options options)
{
    constexpr double SHORTEST_SECONDS = 0.5;
    constexpr double LONGEST_SECONDS = 600;
    constexpr double WIDEST_TOLERANCE = 20;
    // applyCommandOptions() has already read --seconds as a number above 0; these narrower limits
    // hold for the averaging time alone, so watch can still run longer than 600 seconds. Without
    // the option, the time already in options.adjust stands.
    if (options.seconds) {
        if (*options.seconds < SHORTEST_SECONDS || *options.seconds > LONGEST_SECONDS)
            return usage(OptionParser::tr("--seconds для calibration adjust: от %1 до %2")
                             .arg(SHORTEST_SECONDS)
                             .arg(LONGEST_SECONDS));
        options.adjust.seconds = *options.seconds;
    }
    if (p.parser.isSet(p.tolerance)) {
        const double tolerance =
            units::parseDecimal(p.parser.value(p.tolerance)).value_or(std::nan(""));
        if (!(tolerance > 0) || tolerance > WIDEST_TOLERANCE)
            return usage(OptionParser::tr("--tolerance ждёт число больше 0 и не больше %1")
                             .arg(WIDEST_TOLERANCE));
        options.adjust.tolerancePercent = tolerance;
    }
    options.dryRun = p.parser.isSet(p.dryRun);
    return ParseResult{options, QString(), EXIT_DONE};
}

// Works in three steps: reads the references, settles the phases, then places each quantity on its
// channels. With --u A=230,B=229 --i 5 the phases are A and B, and channels 0, 1, 3 and 4 get 230,
// 229, 5 and 5. The phases have to be settled before any placing, since both quantities share
// them.
ParseResult applyAdjust(const Parser &p, Options options)
{
    std::optional<PhaseValues> quantities[2];
    bool perPhase[2] = {false, false};
    const QCommandLineOption *given[2] = {&p.voltage, &p.current};
    for (int q = 0; q < 2; ++q) {
        // The assignment inside the condition runs only for a quantity that was given, and a bad
        // text returns at once, so an empty quantities[q] further down means the option was
        // absent.
        if (p.parser.isSet(*given[q])
            && !(quantities[q] = parseReferences(p.parser.value(*given[q]), &perPhase[q])))
            return usage(OptionParser::tr("неверный эталон --%1 «%2»: число или A=…,B=…,C=…")
                             .arg(given[q]->names().constFirst(), p.parser.value(*given[q])));
    }
    if (!quantities[0] && !quantities[1])
        return usage(OptionParser::tr("calibration adjust: укажите эталон --u, --i или оба"));
    // Without --phases: the phases named in per-phase references, else all three.
    std::array<bool, 3> phases{true, true, true};
    if (p.parser.isSet(p.phases)) {
        const auto listed = parsePhases(p.parser.value(p.phases));
        if (!listed)
            return usage(OptionParser::tr("--phases ждёт фазы A, B, C через запятую"));
        phases = *listed;
    } else if (perPhase[0] || perPhase[1]) {
        // A phase counts if either per-phase quantity names it; a plain number has no say. With
        // --u A=230 --i B=5 both A and B are chosen, and placing the voltages then refuses, as B
        // has none.
        for (std::size_t phase = 0; phase < 3; ++phase)
            phases[phase] = (perPhase[0] && (*quantities[0])[phase])
                            || (perPhase[1] && (*quantities[1])[phase]);
    }
    for (int q = 0; q < 2; ++q) {
        if (!quantities[q])
            continue;
        const QString refusal =
            placeReferences(QStringLiteral("--") + given[q]->names().constFirst(), *quantities[q],
                            perPhase[q], phases, q * 3, options.adjust);
        if (!refusal.isEmpty())
            return usage(refusal);
    }
    return applyAdjustLimits(p, options);
}

// The serial line's format and the exchange's time-out and attempts, over what the settings
// file holds. The line's options mean nothing over TCP: given there, they are a mistake.
ParseResult applyLine(const Parser &p, Options options)
{
    // A reference into the local copy: changes reach the caller only through the returned result,
    // so a refusal halfway leaves nothing half set.
    modbus::Settings &s = options.settings;
    const QCommandLineOption *line[] = {&p.baud, &p.parity, &p.dataBits, &p.stopBits};
    for (const QCommandLineOption *option : line) {
        // Looks at the final transport, so this has to run after applyConnection(): a serial link
        // from the settings with --tcp over it is already TCP here.
        if (s.connectionType == modbus::ConnectionType::Tcp && p.parser.isSet(*option))
            return usage(OptionParser::tr("параметр --%1 относится к линии RTU, а подключение — "
                                          "TCP")
                             .arg(option->names().constFirst()));
    }
    std::optional<int> value;
    if (p.parser.isSet(p.baud)) {
        if (!(value = numberIn(p.parser.value(p.baud), modbus::BAUD_RANGE)))
            return usage(OptionParser::tr("--baud ждёт скорость от %1 до %2 бод")
                             .arg(modbus::BAUD_RANGE.min)
                             .arg(modbus::BAUD_RANGE.max));
        s.baud = *value;
    }
    if (p.parser.isSet(p.parity)) {
        const QString letter = p.parser.value(p.parity).trimmed().toUpper();
        if (letter.size() != 1 || !modbus::isParity(letter.at(0).toLatin1()))
            return usage(OptionParser::tr("--parity ждёт одну букву: N, E или O"));
        s.parity = letter.at(0).toLatin1();
    }
    if (p.parser.isSet(p.dataBits)) {
        if (!(value = numberIn(p.parser.value(p.dataBits), modbus::DATA_BITS_RANGE)))
            return usage(OptionParser::tr("--data-bits ждёт число от %1 до %2")
                             .arg(modbus::DATA_BITS_RANGE.min)
                             .arg(modbus::DATA_BITS_RANGE.max));
        s.dataBits = std::uint8_t(*value);
    }
    if (p.parser.isSet(p.stopBits)) {
        if (!(value = numberIn(p.parser.value(p.stopBits), modbus::STOP_BITS_RANGE)))
            return usage(OptionParser::tr("--stop-bits ждёт 1 или 2"));
        s.stopBits = std::uint8_t(*value);
    }
    // The time-out and the attempts are not tied to the serial line, so they apply over TCP too.
    if (p.parser.isSet(p.timeout)) {
        if (!(value = numberIn(p.parser.value(p.timeout), modbus::RESPONSE_TIMEOUT_MS_RANGE)))
            return usage(OptionParser::tr("--timeout ждёт миллисекунды от %1 до %2")
                             .arg(modbus::RESPONSE_TIMEOUT_MS_RANGE.min)
                             .arg(modbus::RESPONSE_TIMEOUT_MS_RANGE.max));
        modbus::setResponseTimeoutMs(s, *value);
    }
    if (p.parser.isSet(p.attempts)) {
        if (!(value = numberIn(p.parser.value(p.attempts), modbus::ATTEMPTS_RANGE)))
            return usage(OptionParser::tr("--attempts ждёт число от %1 до %2")
                             .arg(modbus::ATTEMPTS_RANGE.min)
                             .arg(modbus::ATTEMPTS_RANGE.max));
        s.attempts = *value;
    }
    return ParseResult{options, QString(), EXIT_DONE};
}

// Settles the transport first and the address second, because the address range follows from the
// transport. With neither --tcp nor --rtu the link from the settings or the profile stands.
ParseResult applyConnection(const Parser &p, Options options)
{
    if (p.parser.isSet(p.tcp) && p.parser.isSet(p.rtu))
        return usage(OptionParser::tr("--tcp и --rtu вместе не указываются"));
    if (p.parser.isSet(p.tcp) && !applyTcp(p.parser.value(p.tcp), options.settings))
        return usage(OptionParser::tr("неверный адрес TCP «%1»").arg(p.parser.value(p.tcp)));
    if (p.parser.isSet(p.rtu)) {
        options.settings.connectionType = modbus::ConnectionType::Rtu;
        options.settings.serialPort = p.parser.value(p.rtu).toStdString();
    }
    // The stored address too must suit the transport: one stored for TCP may be a reserved one
    // on a serial line. diag talks to no device, and is what a user with a broken setting
    // needs most: only an address typed for it is checked.
    int slave = options.slaveId;
    // Starts true so that a stored address, which is not parsed from text, passes on to the range
    // check; toInt() clears it for an unreadable --slave.
    bool ok = true;
    if (p.parser.isSet(p.slave))
        slave = p.parser.value(p.slave).toInt(&ok);
    else if (options.command == Command::Diag || options.command == Command::Scan)
        return ParseResult{options, QString(), EXIT_DONE}; // scan: only what it tries first
    const modbus::SettingRange slaves = modbus::slaveIdRange(options.settings.connectionType);
    if (!ok || !slaves.contains(slave)) {
        const bool rtu = options.settings.connectionType == modbus::ConnectionType::Rtu;
        return usage(OptionParser::tr("адрес устройства по %1 должен быть от %2 до %3")
                         .arg(rtu ? QStringLiteral("RTU") : QStringLiteral("TCP"))
                         .arg(slaves.min)
                         .arg(slaves.max));
    }
    // The range is checked on the int before narrowing: a cast made first would turn 257 into 1
    // and let it pass.
    options.slaveId = static_cast<std::uint8_t>(slave);
    return ParseResult{options, QString(), EXIT_DONE};
}

// "1-247", "1,17,200" or "1-5,9": each address once, within the transport's range.
bool parseSlaves(const QString &text, modbus::SettingRange range, std::vector<std::uint8_t> &out)
{
    // Clearing drops what the list held before, so the typed addresses replace it instead of
    // adding to it. After false the list may be partly filled and is not for use.
    out.clear();
    for (const QString &item : text.split(QLatin1Char(','))) {
        const QStringList ends = item.split(QLatin1Char('-'));
        const std::optional<int> first = numberIn(ends.first(), range);
        // A single address is a range of one, with last equal to first. "5-1" is refused for
        // running backwards, "1-2-3" for its three ends.
        const std::optional<int> last = ends.size() == 2 ? numberIn(ends.last(), range) : first;
        if (ends.size() > 2 || !first || !last || *last < *first)
            return false;
        for (int address = *first; address <= *last; ++address) {
            // An overlap is an error: "1-5,3" is refused at the second 3. parseBauds() and
            // parseParities() drop a repetition instead.
            if (std::find(out.begin(), out.end(), address) != out.end())
                return false;
            out.push_back(static_cast<std::uint8_t>(address));
        }
    }
    return !out.empty();
}

// Keeps the typed order and the first of each repeated speed: "9600,115200,9600" gives 9600 and
// 115200. One bad item refuses the whole list, and an empty text counts as one empty item.
bool parseBauds(const QString &text, std::vector<std::int32_t> &out)
{
    out.clear();
    for (const QString &item : text.split(QLatin1Char(','))) {
        const std::optional<int> baud = numberIn(item, modbus::BAUD_RANGE);
        if (!baud)
            return false;
        if (std::find(out.begin(), out.end(), *baud) == out.end())
            out.push_back(*baud);
    }
    return !out.empty();
}

// Same rules as for the speeds, with the case folded before comparing: "e,N,E" gives E and N.
bool parseParities(const QString &text, std::vector<char> &out)
{
    out.clear();
    for (const QString &item : text.split(QLatin1Char(','))) {
        const QString letter = item.trimmed().toUpper();
        if (letter.size() != 1 || !modbus::isParity(letter.at(0).toLatin1()))
            return false;
        if (std::find(out.begin(), out.end(), letter.at(0).toLatin1()) == out.end())
            out.push_back(letter.at(0).toLatin1());
    }
    return !out.empty();
}

// Runs after applyConnection(), so the address range is that of the transport to be scanned. A
// list option that is absent leaves its field as it was.
ParseResult applyScanOptions(const Parser &p, Options options)
{
    ScanOptions &scan = options.scan;
    const modbus::SettingRange range = modbus::slaveIdRange(options.settings.connectionType);
    if (p.parser.isSet(p.slaves) && !parseSlaves(p.parser.value(p.slaves), range, scan.slaves))
        return usage(OptionParser::tr("--slaves ждёт адреса от %1 до %2, например 1-247 или "
                                      "1,17,200")
                         .arg(range.min)
                         .arg(range.max));
    if (p.parser.isSet(p.bauds) && !parseBauds(p.parser.value(p.bauds), scan.bauds))
        return usage(OptionParser::tr("--bauds ждёт скорости через запятую, например 9600,115200"));
    if (p.parser.isSet(p.parity) && !parseParities(p.parser.value(p.parity), scan.parities))
        return usage(OptionParser::tr("--parity ждёт буквы E, N или O через запятую"));
    if (p.parser.isSet(p.extraLatency)) {
        const modbus::SettingRange range = device::scan::TIMING_MS_RANGE;
        scan.extraLatencyMs = numberIn(p.parser.value(p.extraLatency), range);
        if (!scan.extraLatencyMs)
            return usage(OptionParser::tr("--extra-latency ждёт миллисекунды от %1 до %2")
                             .arg(range.min)
                             .arg(range.max));
    }
    scan.first = p.parser.isSet(p.first);
    return ParseResult{options, QString(), EXIT_DONE};
}

// Orders the checks: options read straight from the parser, then what the adjustment needs, then
// the language and the link, and last the options of the line or the scan. The Options travel
// through the steps as copies, so each step has to start from the result of the one before, as
// with *adjusted.options, or the earlier changes are lost.
ParseResult applyCommandOptions(const Parser &p, Options options)
{
    if (p.parser.isSet(p.seconds)) {
        const double seconds =
            units::parseDecimal(p.parser.value(p.seconds)).value_or(std::nan(""));
        // The widest limits, shared by watch and calibration adjust; applyAdjustLimits() narrows
        // them. NaN, standing for unreadable text, fails the first test and is refused with zero
        // and negatives.
        if (!(seconds > 0) || seconds > 1e6)
            return usage(OptionParser::tr("--seconds ждёт положительное число"));
        options.seconds = seconds;
    }
    if (p.parser.isSet(p.interval)) {
        const modbus::SettingRange range = device::main_data::RowPacer::INTERVAL_MS_RANGE;
        const std::optional<int> ms = numberIn(p.parser.value(p.interval), range);
        if (!ms)
            return usage(OptionParser::tr("--interval ждёт целое число миллисекунд от %1 до %2")
                             .arg(range.min)
                             .arg(range.max));
        options.intervalMs = *ms;
    }
    // value() is empty for an option not given, so an empty output or csv means that none was
    // asked for.
    options.output = p.parser.value(p.output);
    options.csv = p.parser.value(p.csv);
    options.force = p.parser.isSet(p.force);
    options.json = p.parser.isSet(p.json);
    if (options.command == Command::CalibrationWrite)
        options.file = p.parser.positionalArguments().at(2);
    if (options.command == Command::CalibrationAdjust) {
        const ParseResult adjusted = applyAdjust(p, options);
        if (!adjusted.options)
            return adjusted;
        options = *adjusted.options;
    }
    // The value is just checked here; languageArgument() reads it on its own, from the raw
    // arguments.
    if (p.parser.isSet(p.lang) && !languageOf(p.parser.value(p.lang)))
        return usage(OptionParser::tr("--lang ждёт en или ru"));
    ParseResult connected = applyConnection(p, options);
    if (!connected.options)
        return connected;
    // A scan goes its own way at this point: its --parity may be a list such as "E,N", which
    // applyLine() would refuse.
    if (options.command == Command::Scan)
        return applyScanOptions(p, *connected.options);
    return applyLine(p, *connected.options);
}

} // namespace

std::optional<QString> languageOf(const QString &value)
{
    const QString lower = value.trimmed().toLower();
    if (lower == QLatin1String("en"))
        return QStringLiteral("en_US");
    if (lower == QLatin1String("ru"))
        return QStringLiteral("ru_RU");
    return std::nullopt;
}

// Finds the language in the raw arguments, without a Parser: building one already translates its
// help texts, so the language has to be known earlier. Takes both "--lang ru" and "--lang=ru"; the
// text is returned unchecked.
QString languageArgument(const QStringList &arguments)
{
    const QString option = QStringLiteral("--lang");
    for (int i = 1; i < arguments.size(); ++i) {
        // After "--" the rest are positional, for QCommandLineParser too.
        if (arguments[i] == QLatin1String("--"))
            break;
        // value() gives an empty string when --lang is the last argument, the same result as when
        // it is absent.
        if (arguments[i] == option)
            return arguments.value(i + 1);
        if (arguments[i].startsWith(option + QLatin1Char('=')))
            return arguments[i].mid(option.size() + 1);
    }
    return QString();
}

// Returns the Options to run with, or a message and its code: EXIT_DONE for help and version,
// which are answers and not failures, EXIT_USAGE for a refusal.
ParseResult OptionParser::parse(const QStringList &arguments, const modbus::Settings &stored,
                                std::uint8_t storedSlaveId)
{
    Parser p;
    // parse() and not process(): the latter would print and end the program by itself, while here
    // errors come back as a result. That also leaves --help and --version to be answered below.
    if (!p.parser.parse(arguments))
        return usage(p.parser.errorText());
    // Comes before the command is looked at, so that help works with no command or a wrong one.
    if (p.parser.isSet(QStringLiteral("help")))
        return ParseResult{std::nullopt, p.parser.helpText(), EXIT_DONE};
    if (p.parser.isSet(QStringLiteral("version"))) {
        return ParseResult{std::nullopt,
                           QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                                         QCoreApplication::applicationVersion()),
                           EXIT_DONE};
    }
    const std::optional<Command> command = commandOf(p.parser.positionalArguments());
    // commandOf() gives nothing for these two words, so this has to come before the general
    // refusal to say that just the file is missing.
    if (p.parser.positionalArguments()
        == QStringList{QStringLiteral("calibration"), QStringLiteral("write")})
        return usage(tr("calibration write: не указан файл; пишется так: calibration write "
                        "FILE"));
    if (!command) {
        const QString words = p.parser.positionalArguments().join(QLatin1Char(' '));
        return usage(words.isEmpty() ? tr("не указана команда; см. --help")
                                     : tr("неизвестная команда «%1»; см. --help").arg(words));
    }
    const QString misplaced = misplacedOption(p, *command);
    if (!misplaced.isEmpty())
        return usage(tr("параметр --%1 не относится к этой команде").arg(misplaced));
    Options options;
    options.command = *command;
    // The layers of the link, weakest first: stored settings, then the profile, then the single
    // options in applyCommandOptions(). The profile replaces link and address together, so placed
    // any later it would undo those options.
    options.settings = stored;
    options.slaveId = storedSlaveId;
    if (p.parser.isSet(p.profile)) {
        QString problem;
        const std::optional<modbus::ConnectionProfile> chosen =
            modbus::ConnectionProfiles::find(p.parser.value(p.profile), &problem);
        // An unknown profile ends the parse instead of falling back to the stored link, which may
        // lead to another device.
        if (!chosen)
            return usage(problem);
        options.settings = chosen->link.link;
        options.slaveId = chosen->link.slaveId;
    }
    return applyCommandOptions(p, options);
}

} // namespace cli
