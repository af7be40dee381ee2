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

    // Re-reads the GUI settings: the settings dialog calls it after saving them. Only a regular
    // file of at most 4 MiB is read; any other is not applied, and the normal look stays.
    void loadQss();
    // The style sheet the settings name, and why it is not applied (empty when it is, or when
    // none is asked for).
    QString styleSheetPath() const { return m_styleSheetPath; }
    QString styleSheetProblem() const { return m_styleSheetProblem; }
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
    // After every loadQss(), applied or not.
    void styleSheetLoaded(const QString &path, const QString &problem);

private:
    void setIdentity();

    // Qt deletes children in creation order: the client, and the worker thread it joins, goes
    // before the device, whose transactions the worker may still point to.
    modbus::AsyncModbus *m_client = nullptr;
    device::Device *m_device = nullptr;
    QString m_styleSheetPath;
    QString m_styleSheetProblem;
};

// Called in every pass once the window is shown, just before the event loop runs; lets a caller
// (a test, say) drive the pass without a person at the screen.
using PassHook = std::function<void(Application &application, QWidget &window)>;

// Builds the application object and the window, runs the event loop, and starts over for as
// long as the loop ends with exit code 1. Returns any other exit code.
int runRestartLoop(int &argc, char **argv, const PassHook &hook = {});

} // namespace app
