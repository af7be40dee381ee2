#pragma once
#include <QApplication>

#include <functional>

class QWidget;

namespace modbus {
class AsyncModbus;
} // namespace modbus
namespace device {
class Device;
} // namespace device

namespace app {

class Application : public QApplication
{
    Q_OBJECT
public:
    Application(int &argc, char **argv);
    ~Application() override;

    // Re-reads the GUI settings: the settings dialog calls it after saving them.
    void loadQss();
    void setPreferredStyle();
    // Installs the first candidate language for which both our translation and Qt's load, and
    // makes it the default locale; Russian, the source language, otherwise.
    void setPreferredTranslationAndLocale();

    static Application *instance();

    // Both are created in the constructor and never null afterwards.
    modbus::AsyncModbus *client() const { return m_client; }
    device::Device *device() const { return m_device; }

signals:
    // The settings file could not be written; emitted once per application object, by the
    // reporter that every save of this pass tells.
    void settingsNotSaved(const QString &fileName);

private:
    void setIdentity();

    // Qt deletes children in creation order: the client, and the worker thread it joins, goes
    // before the device, whose transactions the worker may still point to.
    modbus::AsyncModbus *m_client = nullptr;
    device::Device *m_device = nullptr;
};

// Called in every pass once the window is shown, just before the event loop runs; lets a caller
// (a test, say) drive the pass without a person at the screen.
using PassHook = std::function<void(Application &application, QWidget &window)>;

// Builds the application object and the window, runs the event loop, and starts over for as
// long as the loop ends with exit code 1. Returns any other exit code.
int runRestartLoop(int &argc, char **argv, const PassHook &hook = {});

} // namespace app
