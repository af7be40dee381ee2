#pragma once
#include "app/application.h"
#include "common/isolated_settings.h"
#include "common/program_arguments.h"
#include "device/device.h"
#include "i18n/core.h"
#include "modbus/async_modbus.h"

#include <memory>

// The whole program minus its window: an application object with its client and device, on a
// settings folder of its own. Settings written before start() are what the device loads.
class AppFixture
{
public:
    AppFixture() : m_settings(std::make_unique<IsolatedSettings>()) {}
    ~AppFixture() { stop(); }

    void start() { m_app = std::make_unique<app::Application>(m_arguments.argc, m_arguments.argv); }
    // Started in Russian, the language of the source texts, whatever LANG says.
    void startWithSourceTexts()
    {
        i18n::saveSettings(i18n::Settings{QLocale(QStringLiteral("ru_RU"))});
        start();
    }
    // The client joins its worker here, before the settings folder goes.
    void stop() { m_app.reset(); }

    app::Application *app() const { return m_app.get(); }
    modbus::AsyncModbus *client() const { return m_app->client(); }
    device::Device *device() const { return m_app->device(); }

private:
    std::unique_ptr<IsolatedSettings> m_settings;
    ProgramArguments m_arguments;
    std::unique_ptr<app::Application> m_app;
};
