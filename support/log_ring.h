#pragma once
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

class QMessageLogContext;

namespace support {

// The program's latest log lines, kept in memory at all times for the support bundle: the
// information, warnings and errors, and the Modbus client's debug lines while they are enabled
// (Qt's logging rules drop them before they get here otherwise). Other debug lines stay out.
// Lines come from every thread.
class LogRing
{
public:
    static constexpr std::size_t CAPACITY = 500;

    // Keeps the line if it is of a kind the ring keeps: "2026-05-06T07:08:09.010 warning
    // default: text".
    void add(QtMsgType type, const char *category, const QString &message);
    // The lines kept, oldest first.
    std::vector<QString> lines() const;

    // Whether the handler that was there still gets every message: a console tool keeps the
    // library's lines off its output.
    enum class PassOn { Yes, No };
    // Routes every message through `ring` ahead of the handler that was there, until
    // uninstall(). One ring at a time: Qt has one message handler.
    static void install(LogRing &ring, PassOn passOn = PassOn::Yes);
    static void uninstall();

private:
    mutable std::mutex m_mutex;
    std::deque<QString> m_lines;
};

} // namespace support
