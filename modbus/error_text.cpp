/*
 * Turns error numbers, connection states, port problems and faulty settings into sentences in the
 * user's language. An error number is sorted by errnumCategory and then looked up: exceptions and
 * protocol codes index an array by their offset from MODBUS_ENOBASE, while system numbers go
 * through LINK_TEXTS and then SYSTEM_TEXTS. The tables hold untranslated source texts, and
 * translation happens at each call, so a newly installed translator takes effect on the next one.
 * Where no translation is found, Qt returns the Russian source text. Nothing here keeps state, so
 * the functions can be called in any order.
 */
#include "modbus/error_text.h"

#include <QCoreApplication>
#include <QFileDevice>

#include <modbus.h>

#include <cerrno>
#include <cmath>

namespace modbus {

// The header writes the base out as a literal, and this check ties it to the library's macro:
// 112345678 + 1000 = 112346678. The arrays below use the offsets 0 to 17, so the program's own
// numbers cannot meet them.
static_assert(OWN_ERRNUM_BASE == MODBUS_ENOBASE + 1000, "own numbers stay clear of libmodbus's");

namespace {

// Every translate() call spells its context out: lupdate extracts literal arguments only, and
// a text it does not see stays Russian in every other language.

constexpr std::uint32_t EXCEPTION_COUNT = 12; // MODBUS_ENOBASE + 0 .. + 11
// The exception texts end at offset 11, so the protocol codes follow on directly, without a gap.
constexpr std::uint32_t PROTOCOL_FIRST = MODBUS_ENOBASE + 12;
// errnumMeaning indexes PROTOCOL_TEXTS with no bounds test of its own, so errnumCategory may class
// only offsets 12 to 17 as Protocol. A further code needs both a text and a higher count.
constexpr std::uint32_t PROTOCOL_COUNT = 6; // bad CRC .. bad slave

// Indexed by the exception code a slave answered with (MODBUS_ENOBASE + code).
const char *const EXCEPTION_TEXTS[EXCEPTION_COUNT] = {
    QT_TRANSLATE_NOOP("Communication", "неизвестное исключение"),
    QT_TRANSLATE_NOOP("Communication", "недопустимая функция"),
    QT_TRANSLATE_NOOP("Communication", "недопустимый адрес данных"),
    QT_TRANSLATE_NOOP("Communication", "недопустимое значение данных"),
    QT_TRANSLATE_NOOP("Communication", "отказ устройства"),
    QT_TRANSLATE_NOOP("Communication", "запрос принят, выполняется"),
    QT_TRANSLATE_NOOP("Communication", "устройство занято"),
    QT_TRANSLATE_NOOP("Communication", "запрос не может быть выполнен"),
    QT_TRANSLATE_NOOP("Communication", "ошибка чётности памяти"),
    QT_TRANSLATE_NOOP("Communication", "неизвестное исключение"),
    QT_TRANSLATE_NOOP("Communication", "путь через шлюз недоступен"),
    QT_TRANSLATE_NOOP("Communication", "устройство за шлюзом не отвечает"),
};

// Indexed from the first of libmodbus's own codes (MODBUS_ENOBASE + 12).
const char *const PROTOCOL_TEXTS[PROTOCOL_COUNT] = {
    QT_TRANSLATE_NOOP("Communication", "ошибка CRC"),
    QT_TRANSLATE_NOOP("Communication", "неверные данные в ответе"),
    QT_TRANSLATE_NOOP("Communication", "недопустимый код исключения"),
    QT_TRANSLATE_NOOP("Communication", "неизвестный код исключения"),
    QT_TRANSLATE_NOOP("Communication", "слишком много данных"),
    QT_TRANSLATE_NOOP("Communication", "ответ от другого устройства"),
};

// The translation context is not stored in a row: whoever looks a text up must translate it with
// the context its table was marked with, or no translation is found.
struct Row
{
    int errnum;
    const char *text;
};

// What the link reports, with the words that lead to its cause: on a serial line ENOENT is a
// port that is not there, not a file.
const Row LINK_TEXTS[] = {
    {ETIMEDOUT, QT_TRANSLATE_NOOP("Communication", "нет ответа (тайм-аут)")},
    {ECONNREFUSED, QT_TRANSLATE_NOOP("Communication", "соединение отклонено")},
    {UNKNOWN_HOST, QT_TRANSLATE_NOOP("Communication", "узел не найден")},
    {BAD_IPV4_ADDRESS, QT_TRANSLATE_NOOP("Communication", "недопустимый IPv4-адрес")},
    {CONNECT_TIMED_OUT,
     QT_TRANSLATE_NOOP("Communication", "устройство не ответило на подключение")},
    {ENOENT, QT_TRANSLATE_NOOP("Communication", "порт не найден")},
    {EACCES, QT_TRANSLATE_NOOP("Communication", "нет доступа к порту")},
    {EPERM, QT_TRANSLATE_NOOP("Communication", "нет доступа к порту")},
    {EBUSY, QT_TRANSLATE_NOOP("Communication", "порт занят")},
    {EIO, QT_TRANSLATE_NOOP("Communication", "ошибка ввода-вывода (адаптер отключён?)")},
    {ENXIO, QT_TRANSLATE_NOOP("Communication", "устройство отключено")},
    {ENODEV, QT_TRANSLATE_NOOP("Communication", "устройство отключено")},
    {EBADF, QT_TRANSLATE_NOOP("Communication", "соединение закрыто")},
    {ECONNRESET, QT_TRANSLATE_NOOP("Communication", "соединение сброшено")},
    {ECONNABORTED, QT_TRANSLATE_NOOP("Communication", "соединение прервано")},
    {EPIPE, QT_TRANSLATE_NOOP("Communication", "соединение разорвано")},
    {ENOTCONN, QT_TRANSLATE_NOOP("Communication", "соединение закрыто")},
    {EHOSTUNREACH, QT_TRANSLATE_NOOP("Communication", "узел недоступен")},
    {EHOSTDOWN, QT_TRANSLATE_NOOP("Communication", "узел недоступен")},
    {ENETUNREACH, QT_TRANSLATE_NOOP("Communication", "сеть недоступна")},
    {ENETDOWN, QT_TRANSLATE_NOOP("Communication", "сеть недоступна")},
    {EADDRNOTAVAIL, QT_TRANSLATE_NOOP("Communication", "адрес недоступен")},
    {EINVAL, QT_TRANSLATE_NOOP("Communication", "недопустимые параметры связи")},
};

// What files and the system's other calls report; the C library's own texts are English (or
// in the system's language, not the window's).
const Row SYSTEM_TEXTS[] = {
    {ENOENT, QT_TRANSLATE_NOOP("SystemError", "нет такого файла или папки")},
    {EACCES, QT_TRANSLATE_NOOP("SystemError", "нет прав доступа")},
    {EPERM, QT_TRANSLATE_NOOP("SystemError", "операция не разрешена")},
    {ENOSPC, QT_TRANSLATE_NOOP("SystemError", "на диске нет места")},
    {EDQUOT, QT_TRANSLATE_NOOP("SystemError", "превышена дисковая квота")},
    {EROFS, QT_TRANSLATE_NOOP("SystemError", "файловая система только для чтения")},
    {EISDIR, QT_TRANSLATE_NOOP("SystemError", "это папка, а не файл")},
    {ENOTDIR, QT_TRANSLATE_NOOP("SystemError", "часть пути не является папкой")},
    {EEXIST, QT_TRANSLATE_NOOP("SystemError", "файл уже существует")},
    {ENAMETOOLONG, QT_TRANSLATE_NOOP("SystemError", "слишком длинное имя файла")},
    {EMFILE, QT_TRANSLATE_NOOP("SystemError", "открыто слишком много файлов")},
    {ENFILE, QT_TRANSLATE_NOOP("SystemError", "открыто слишком много файлов")},
    {ELOOP, QT_TRANSLATE_NOOP("SystemError", "слишком много символических ссылок")},
    {EFBIG, QT_TRANSLATE_NOOP("SystemError", "файл слишком велик")},
    {EIO, QT_TRANSLATE_NOOP("SystemError", "ошибка ввода-вывода")},
    {EPIPE, QT_TRANSLATE_NOOP("SystemError", "канал закрыт с другой стороны")},
    {EBUSY, QT_TRANSLATE_NOOP("SystemError", "ресурс занят")},
    {ETXTBSY, QT_TRANSLATE_NOOP("SystemError", "файл занят")},
    {ENXIO, QT_TRANSLATE_NOOP("SystemError", "устройство отключено")},
    {ENODEV, QT_TRANSLATE_NOOP("SystemError", "устройство отключено")},
    {EINVAL, QT_TRANSLATE_NOOP("SystemError", "недопустимый аргумент")},
};

// Scans in table order and returns the first match, still untranslated, or nullptr when the number
// has no row. N is deduced from the array, so a table can grow without a count to maintain.
template <std::size_t N> const char *find(const Row (&rows)[N], int errnum)
{
    for (const Row &row : rows) {
        if (row.errnum == errnum)
            return row.text;
    }
    return nullptr;
}

// The link's wording goes first because some numbers stand in both tables: ENOENT gives "порт не
// найден" here, but "нет такого файла или папки" in SYSTEM_TEXTS. A number without a link row,
// such as ENOSPC, falls through to the system texts.
QString linkSystemMeaning(ErrNum e)
{
    if (const char *text = find(LINK_TEXTS, e))
        return QCoreApplication::translate("Communication", text);
    return systemErrorText(e);
}

} // namespace

// The program's own numbers, such as UNKNOWN_HOST, class as System and so get their words from
// LINK_TEXTS at the end.
QString errnumMeaning(ErrNum e)
{
    const auto value = static_cast<std::uint32_t>(e);
    // There is no default, so a compiler that checks enum switches can point out a new category.
    // System leaves the switch for the common return below.
    switch (errnumCategory(e)) {
    case ErrNumCategory::None:
        return QString();
    case ErrNumCategory::ModbusException: {
        // The offset from the base is the exception code itself: 112345680 - 112345678 = 2, which
        // reads "исключение 02: недопустимый адрес данных".
        const std::uint32_t code = value - static_cast<std::uint32_t>(MODBUS_ENOBASE);
        // Exception codes start at 1: a 0 is no exception a device can mean.
        if (code == 0)
            return QCoreApplication::translate("Communication", "недопустимый код исключения %1")
                .arg(code);
        return exceptionText(std::uint8_t(code));
    }
    case ErrNumCategory::Protocol:
        // Base + 12 gives index 0, the CRC error; base + 17 gives index 5, the answer from another
        // device.
        return QCoreApplication::translate("Communication", PROTOCOL_TEXTS[value - PROTOCOL_FIRST]);
    case ErrNumCategory::System:
        break;
    }
    return linkSystemMeaning(e);
}

QString errnumWithNumber(ErrNum e)
{
    // Zero has no words to put a number after, and an exception's words already contain its code.
    if (e == 0 || errnumCategory(e) == ErrNumCategory::ModbusException)
        return errnumMeaning(e);
    // Both values go into one arg() call, which fills the markers in a single pass, so a percent
    // sign inside the meaning is not taken for a marker.
    return QCoreApplication::translate("Communication", "%1, код %2")
        .arg(errnumMeaning(e), errnumDescription(e));
}

QString exceptionName(std::uint8_t code)
{
    // Codes from 12 up have no entry of their own and share the "unknown" text of entry 0, which
    // keeps the index in range for every byte value.
    const char *text = code < EXCEPTION_COUNT ? EXCEPTION_TEXTS[code] : EXCEPTION_TEXTS[0];
    return QCoreApplication::translate("Communication", text);
}

QString exceptionText(std::uint8_t code)
{
    // The code is decimal, padded with zeros to two digits: 2 becomes "02", 11 stays "11", and a
    // three-digit code is printed whole.
    return QCoreApplication::translate("Communication", "исключение %1: %2")
        .arg(code, 2, 10, QLatin1Char('0'))
        .arg(exceptionName(code));
}

QString stateText(const State &state)
{
    // The two good states need no explanation and return at once; both failures go on to have the
    // cause added.
    switch (state.status) {
    case Status::Connected:
        return QCoreApplication::translate("Communication", "подключено");
    case Status::TransactionOk:
        return QCoreApplication::translate("Communication", "ок");
    case Status::NoConnection:
    case Status::TransactionError:
        break;
    }
    const QString status = state.status == Status::NoConnection
                               ? QCoreApplication::translate("Communication", "нет подключения")
                               : QCoreApplication::translate("Communication", "ошибка");
    // A failure may carry no meaning, as with error number 0; the status then stands alone,
    // without a dangling dash.
    const QString meaning = state.error.meaning();
    return meaning.isEmpty() ? status : QStringLiteral("%1 — %2").arg(status, meaning);
}

// The CONNECT_TIMED_OUT row says the same without a duration; this variant is for a caller that
// knows how long was waited.
QString connectTimedOutText(int timeoutMs)
{
    return QCoreApplication::translate("Communication",
                                       "устройство не ответило на подключение за %1 мс")
        .arg(timeoutMs);
}

QString lateAnswerHint(std::optional<int> answerMs)
{
    // Without a measured time the advice stays the same, only the figure is left out.
    if (!answerMs)
        return QCoreApplication::translate(
            "Communication", "ответ приходит позже тайм-аута — увеличьте время ожидания ответа");
    // "≈": to the nearest 10 ms, which is what a choice of time-out needs.
    const int rounded = int(std::lround(*answerMs / 10.0)) * 10;
    // Dividing by 10.0 and not by 10 lets lround see the fraction: 347 gives 34.7, then 35, then
    // 350, where integer division would give 340. Below 5 ms the figure becomes 0.
    return QCoreApplication::translate(
               "Communication",
               "ответ приходит позже тайм-аута (≈ %1 мс) — увеличьте время ожидания ответа")
        .arg(rounded);
}

QString silentAddressHint(int slaveId, ConnectionType type)
{
    // Over TCP there is no baud rate or parity to check, so the advice names the address alone.
    if (type == ConnectionType::Tcp)
        return QCoreApplication::translate("Communication",
                                           "адрес %1 не отвечает — проверьте адрес устройства")
            .arg(slaveId);
    return QCoreApplication::translate(
               "Communication",
               "адрес %1 не отвечает — проверьте адрес устройства, скорость и чётность")
        .arg(slaveId);
}

QString garbledAnswerHint()
{
    return QCoreApplication::translate("Communication",
                                       "ответ искажён — проверьте скорость и чётность");
}

// The cases run from the least known to the most specific, and joinedSinceLogin counts only
// together with groupMayUse. In the last text the mode is octal with at least four digits: 0660 is
// shown as "0660", not as decimal 432. Padding does not cut, so bits above the permissions would
// be shown as well.
QString noAccessText(const QString &node, const QString &owner, const QString &group, unsigned mode,
                     bool groupMayUse, bool joinedSinceLogin)
{
    // Without a group name neither joining a group nor the node's rights can be explained, so only
    // the node is named.
    if (group.isEmpty())
        return QCoreApplication::translate("Communication", "нет доступа к %1").arg(node);
    // This must come before the plain groupMayUse case, which would tell a user who is already a
    // member to join the group again.
    if (groupMayUse && joinedSinceLogin) {
        // The group database has the user already; only the session started before that.
        return QCoreApplication::translate("Communication",
                                           "нет доступа к %1: порт принадлежит группе %2, а "
                                           "этот сеанс начат до вступления в неё — войдите "
                                           "заново")
            .arg(node, group);
    }
    if (groupMayUse) {
        // The marker %2 stands in the text twice, and arg() fills both with the group. $USER is
        // left as it is for the user's shell to expand.
        return QCoreApplication::translate("Communication",
                                           "нет доступа к %1: порт принадлежит группе %2 — "
                                           "выполните sudo usermod -aG %2 $USER и войдите заново")
            .arg(node, group);
    }
    // Joining the group would not help: only the owner, or an administrator, can open it.
    return QCoreApplication::translate("Communication",
                                       "нет доступа к %1: права %2 (владелец %3, группа %4) не "
                                       "пускают к порту — обратитесь к администратору")
        .arg(node, QString::number(mode, 8).rightJustified(4, QLatin1Char('0')), owner, group);
}

QString busyText(const QString &node, const QString &program, qint64 pid)
{
    // With no program name the pid is ignored.
    if (program.isEmpty())
        return QCoreApplication::translate("Communication", "порт занят другой программой (%1)")
            .arg(node);
    // The pid is made a string first so that one arg() call fills all three markers; a program
    // name containing something like "%3" is then left as it is.
    return QCoreApplication::translate("Communication",
                                       "порт занят другой программой (%1): %2, PID %3")
        .arg(node, program, QString::number(pid));
}

QString rs485RefusedText(const QString &port)
{
    return QCoreApplication::translate("Communication",
                                       "%1 не поддерживает режим RS-485: связь идёт без него, "
                                       "направление переключает сам адаптер")
        .arg(port);
}

// Checks only the settings of the chosen connection type, so an empty serial port does not matter
// over TCP. The first fault found is returned; the slave address is not examined here.
QString settingsFault(const Settings &s)
{
    switch (s.connectionType) {
    case ConnectionType::Tcp:
        // The test is on what tcpHost() makes of the address, not on the raw setting.
        if (tcpHost(s.tcpAddress).isEmpty())
            return QCoreApplication::translate("Communication", "адрес TCP не указан");
        break;
    case ConnectionType::Rtu:
        if (s.serialPort.empty())
            return QCoreApplication::translate("Communication", "последовательный порт не указан");
        if (!BAUD_RANGE.contains(s.baud))
            return QCoreApplication::translate("Communication", "скорость %1 недопустима")
                .arg(s.baud);
        if (!isParity(s.parity))
            return QCoreApplication::translate("Communication", "чётность недопустима");
        break;
    }
    return QString();
}

QString slaveIdRefusedText(ConnectionType type, int slaveId)
{
    const SettingRange range = slaveIdRange(type);
    const QString transport =
        type == ConnectionType::Rtu ? QStringLiteral("RTU") : QStringLiteral("TCP");
    // The address lies in the permitted range and was refused all the same, so quoting the range
    // would only contradict the message.
    if (range.contains(slaveId)) {
        return QCoreApplication::translate("Communication", "адрес устройства %1 не принят для %2")
            .arg(slaveId)
            .arg(transport);
    }
    return QCoreApplication::translate("Communication",
                                       "адрес устройства %1 недопустим для %2: допустимы адреса "
                                       "от %3 до %4")
        .arg(slaveId)
        .arg(transport)
        .arg(range.min)
        .arg(range.max);
}

QString systemErrorText(int errnum)
{
    // Only the file and system wording is searched. One of the program's own numbers passed
    // directly, such as UNKNOWN_HOST, would read "системная ошибка 112346678"; errnumMeaning is
    // the way to its words.
    if (const char *text = find(SYSTEM_TEXTS, errnum))
        return QCoreApplication::translate("SystemError", text);
    return QCoreApplication::translate("SystemError", "системная ошибка %1").arg(errnum);
}

QString fileErrorText(const QFileDevice &file)
{
    // Qt keeps the text, not the number: the number is found again from the text.
    const QString shown = file.errorString();
    // Each row's number is turned into Qt's text for it and compared with the file's. Both texts
    // come from the same system locale, so the match does not depend on the language. If two
    // numbers had the same text, the earlier row would win.
    for (const Row &row : SYSTEM_TEXTS) {
        if (qt_error_string(row.errnum) == shown)
            return QCoreApplication::translate("SystemError", row.text);
    }
    // A text that matches no row, for instance one that Qt words itself, is passed on unchanged.
    return shown;
}

} // namespace modbus
