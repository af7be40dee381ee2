#pragma once
#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>
#include <utility>

// Records the client's log lines by category while it lives. The worker logs from its own
// thread, so the record is locked; whoever reads it must outlive (or have stopped) the worker.
class LogCapture
{
public:
    LogCapture()
    {
        // The client's debug lines are off by default.
        QLoggingCategory::setFilterRules(QStringLiteral("Modbus*.debug=true"));
        std::lock_guard<std::mutex> lock(mutex());
        current() = this;
        m_previous = qInstallMessageHandler(&handle);
    }
    ~LogCapture()
    {
        std::lock_guard<std::mutex> lock(mutex());
        qInstallMessageHandler(m_previous);
        current() = nullptr;
        QLoggingCategory::setFilterRules(QString());
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines(const QString &category) const
    {
        std::lock_guard<std::mutex> lock(mutex());
        QStringList result;
        for (const auto &line : m_lines)
            if (line.first == category)
                result << line.second;
        return result;
    }
    QStringList workThread() const { return lines(QStringLiteral("Modbus.WorkThread")); }
    QStringList parentThread() const { return lines(QStringLiteral("Modbus.ParentThread")); }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex());
        m_lines.clear();
    }

private:
    // A standard mutex rather than QMutex: ThreadSanitizer sees through it.
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static LogCapture *&current()
    {
        static LogCapture *c = nullptr;
        return c;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        std::lock_guard<std::mutex> lock(mutex());
        const QString category = QString::fromLatin1(context.category);
        if (!current())
            return;
        if (category.startsWith(QLatin1String("Modbus")))
            current()->m_lines.append({category, message});
        else if (current()->m_previous)
            current()->m_previous(type, context, message); // the test's own warnings stay visible
    }

    QtMessageHandler m_previous = nullptr;
    QList<std::pair<QString, QString>> m_lines;
};
