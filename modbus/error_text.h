#pragma once
#include "modbus/core.h"

#include <QString>

#include <cstdint>
#include <optional>

class QFileDevice;

namespace modbus {

// The program's own error numbers, for failures that neither the system nor libmodbus numbers.
// They lie above libmodbus's codes (112345678 on), far from any system number, and class as
// system errors (errnumCategory), as the failures they stand for are.
inline constexpr ErrNum OWN_ERRNUM_BASE = 112346678; // libmodbus's base + 1000
// The TCP host name resolves to no address (libmodbus itself says "connection refused").
inline constexpr ErrNum UNKNOWN_HOST = OWN_ERRNUM_BASE + 0;
// The TCP host is written as an IPv4 address with a number above 255 (isMalformedIpv4).
inline constexpr ErrNum BAD_IPV4_ADDRESS = OWN_ERRNUM_BASE + 1;
// The TCP connect got no answer within the response time-out (libmodbus leaves EINPROGRESS).
inline constexpr ErrNum CONNECT_TIMED_OUT = OWN_ERRNUM_BASE + 2;

// What an error number means, in the user's language, without the number, which tells a user
// nothing: "нет ответа (тайм-аут)", "исключение 02: недопустимый адрес данных", "узел не
// найден". Empty for 0. The window, the reports and rvt52-cli all take their words from here.
QString errnumMeaning(ErrNum e);
// The words with the number after them, for the traffic monitor and tool tips, where support
// may want the number: "нет ответа (тайм-аут), код 110". An exception's code is in its words.
QString errnumWithNumber(ErrNum e);
// A Modbus exception code in words: "недопустимый адрес данных".
QString exceptionName(std::uint8_t code);
// The same with its code, as the user reads an exception answer: "исключение 02: недопустимый
// адрес данных".
QString exceptionText(std::uint8_t code);

// A state as the user reads it: the status and, after a failure, what went wrong (what the
// worker found out, where it did), without numbers: "нет подключения — соединение отклонено",
// "ошибка — нет ответа (тайм-аут)", "ок".
// The log keeps State::description(), with the number.
QString stateText(const State &state);

// The device did not take the TCP connection within the time-out, which libmodbus also waits a
// connect for: "устройство не ответило на подключение за 250 мс".
QString connectTimedOutText(int timeoutMs);
// The device answers, but after the time-out: the answer is dropped, and the exchange counts as
// unanswered. With the answer's measured time when there is one.
QString lateAnswerHint(std::optional<int> answerMs);
// Nothing at all has come from this address for a while: on a serial line a device set to
// another address or line format stays as silent as one that is not there.
QString silentAddressHint(int slaveId, ConnectionType type);
// Bytes came on a serial line, but no frame of ours: at another baud rate or parity a device's
// answer reads as noise.
QString garbledAnswerHint();

// Why a serial port could not be opened, with what to do. `node` is the device node the
// setting leads to; the owner, group and mode are the node's own.
QString noAccessText(const QString &node, const QString &owner, const QString &group, unsigned mode,
                     bool groupMayUse, bool joinedSinceLogin);
// `program` empty when the holder could not be found.
QString busyText(const QString &node, const QString &program, qint64 pid);
// Told once per connection asked for: the line works, without the mode.
QString rs485RefusedText(const QString &port);
// The setting a connection cannot be made with, named; empty when none of them is at fault.
QString settingsFault(const Settings &settings);
// A slave address the library refused for this transport, with the range where it has one.
QString slaveIdRefusedText(ConnectionType type, int slaveId);

// An operating-system error number that a file or another system call reported, in words: "на
// диске нет места"; a number outside the table as "системная ошибка 123".
QString systemErrorText(int errnum);
// Why an operation on this file failed, in the user's language: Qt hands on the C library's
// text ("No such file or directory"), which is put back into words of our own where it is known.
QString fileErrorText(const QFileDevice &file);

} // namespace modbus
