#pragma once
#include "device/scan_engine.h"

#include <QEventLoop>
#include <QObject>
#include <QTextStream>

namespace cli {

struct Options;

// rvt52-cli scan: one line per device found on standard output, the scan's progress on standard
// error while that is a terminal. SIGINT or SIGTERM end it early, with what was found so far.
class Scan : public QObject
{
    Q_OBJECT
public:
    Scan(const Options &options, QTextStream &out, QTextStream &err);

    // The exit code: 0 when at least one device was found, 1 when none was.
    int run();

    // What the options ask for, in the order it is tried.
    static device::scan::Request request(const Options &options);

private:
    void handleProgress(const device::scan::Progress &progress);
    void handleFound(const device::scan::Finding &finding);
    void handleDubious(const device::scan::Dubious &dubious);
    void handleFinished(const device::scan::Summary &summary);
    void printJson(const device::scan::Summary &summary);
    void printLines(const device::scan::Summary &summary);
    void clearProgress();
    QString findingLine(const device::scan::Finding &finding) const;

    const Options &m_options;
    QTextStream &m_out;
    QTextStream &m_err;
    QEventLoop m_loop;
    bool m_terminal = false;
    bool m_progressShown = false;
    std::optional<std::optional<device::scan::LineSetting>> m_lastDubious;
    int m_code = 1;
};

} // namespace cli
