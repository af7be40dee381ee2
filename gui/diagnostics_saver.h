#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QMainWindow;
class QMenu;
class QAction;

namespace modbus {
class AsyncModbus;
} // namespace modbus
namespace device {
class Device;
} // namespace device
namespace support {
class LogRing;
struct BundleInput;
} // namespace support

namespace gui {

// The help menu's "Сохранить диагностику..." entry: asks for a file, saves the support bundle
// into it, and says in the window's status bar where it went, or why not. Its texts are the main
// window's.
class DiagnosticsSaver : public QObject
{
    Q_OBJECT
public:
    // The traffic monitor's latest rows, none while it never captured any.
    using TrafficRows = std::function<std::optional<QByteArray>()>;

    // The entry goes into `help` before `before`. A bundle holds the lines of `log`, if given.
    DiagnosticsSaver(const modbus::AsyncModbus &client, const device::Device &device,
                     const support::LogRing *log, TrafficRows traffic, QMenu &help, QAction *before,
                     QMainWindow &window);

    // Asks for a file, then saves the support bundle into it.
    void ask();
    // False, after telling the user why, when not saved.
    bool save(const QString &path);

private:
    support::BundleInput bundleInput() const;

    const modbus::AsyncModbus &m_client;
    const device::Device &m_device;
    const support::LogRing *m_log = nullptr;
    TrafficRows m_traffic;
    QMainWindow &m_window;
};

} // namespace gui
