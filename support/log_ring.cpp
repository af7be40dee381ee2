/*
 * Keeps the latest messages that Qt logs. install() publishes a ring and makes handleMessage Qt's
 * handler; that function gives each message to the ring's add(), which filters, formats and stores
 * it, and then to the handler that was there before. The ring pointer is atomic and the lines have
 * a mutex, since messages come from several threads at once.
 */
#include "support/log_ring.h"

#include <QDateTime>
#include <QMessageLogContext>

#include <atomic>
#include <cstring>

namespace support {

namespace {

// Not owned: the ring must outlive its installation, as handleMessage calls through this pointer.
std::atomic<LogRing *> installedRing{nullptr};
QtMessageHandler previousHandler = nullptr;
std::atomic<bool> passingOn{true};

const char *typeName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        break;
    }
    return "fatal";
}

// The client's categories: "Modbus.WorkThread", "Modbus.ParentThread", "Modbus".
bool isModbusCategory(const char *category)
{
    return category && std::strncmp(category, "Modbus", 6) == 0
           && (category[6] == '\0' || category[6] == '.');
}

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (LogRing *ring = installedRing.load(std::memory_order_acquire))
        ring->add(type, context.category, message);
    // Qt hands back its default handler when none was installed: never null.
    if (previousHandler && passingOn.load(std::memory_order_relaxed))
        previousHandler(type, context, message);
}

} // namespace

void LogRing::add(QtMsgType type, const char *category, const QString &message)
{
    // QtInfoMsg comes last in the enumeration: the levels are not in its order.
    if (type == QtDebugMsg && !isModbusCategory(category))
        return;
    // One arg() call fills all four places in a single pass, so a "%1" inside the message stays as
    // it is. Done before locking, to keep the lock short.
    const QString line = QStringLiteral("%1 %2 %3: %4")
                             .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs),
                                  QLatin1String(typeName(type)),
                                  QLatin1String(category ? category : "default"), message);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.push_back(line);
    // Each call adds one line, so dropping one is enough: the 501st pushes out the first.
    if (m_lines.size() > CAPACITY)
        m_lines.pop_front();
}

std::vector<QString> LogRing::lines() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::vector<QString>(m_lines.begin(), m_lines.end());
}

void LogRing::install(LogRing &ring, PassOn passOn)
{
    passingOn.store(passOn == PassOn::Yes, std::memory_order_relaxed);
    // Set before Qt gets the handler, so that the first message routed here finds the ring.
    installedRing.store(&ring, std::memory_order_release);
    const QtMessageHandler previous = qInstallMessageHandler(&handleMessage);
    // A second install() gets handleMessage itself back; keeping that would make it call itself
    // without end.
    if (previous != &handleMessage)
        previousHandler = previous;
}

void LogRing::uninstall()
{
    if (installedRing.exchange(nullptr) == nullptr)
        return;
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
    passingOn.store(true, std::memory_order_relaxed);
}

} // namespace support
