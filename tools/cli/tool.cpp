#include "tools/cli/tool.h"

#include "device/block_csv.h"
#include "device/calibration_file.h"
#include "device/device.h"
#include "device/eeprom.h"
#include "i18n/core.h"
#include "modbus/async_modbus.h"
#include "resources/resources.h"
#include "tools/cli/output.h"
#include "tools/cli/watch.h"
#include "units/unit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QSettings>

#include <cstdio>

namespace cli {

Tool::Tool(const Options &options, modbus::AsyncModbus *client, QTextStream &out, QTextStream &err)
    : m_options(options), m_client(client), m_out(out), m_err(err), m_link(client)
{}

int Tool::run()
{
    QString error;
    if (!m_link.open(m_options.settings, &error))
        return printError(m_err, error, EXIT_DEVICE);
    switch (m_options.command) {
    case Command::Info:
        return info();
    case Command::CalibrationRead:
        return calibrationRead();
    case Command::CalibrationWrite:
        return calibrationWrite();
    case Command::Watch:
        break;
    }
    return watch();
}

QString Tool::connection() const
{
    return modbus::connectionStr(m_client->settings());
}

int Tool::info()
{
    QString error;
    const auto block = m_link.readBlock(m_options.slaveId, &error);
    if (!block)
        return printError(m_err, error, EXIT_DEVICE);
    using device::main_data::Param;
    using device::main_data::paramStr;
    const QDateTime now = QDateTime::currentDateTime();
    if (m_options.json) {
        QJsonObject object{
            {QStringLiteral("connection"), connection()},
            {QStringLiteral("slave_id"), int(m_options.slaveId)},
            {QStringLiteral("product_code"), int((*block)[0])},
            {QStringLiteral("protocol_version"), paramStr(*block, Param::ProtocolVersion, false)},
            {QStringLiteral("software_version"), paramStr(*block, Param::SoftwareVersion, false)},
            {QStringLiteral("values"), blockJson(now, *block)},
        };
        m_out << jsonLine(object) << '\n';
        return EXIT_DONE;
    }
    m_out << tr("Подключение: %1, адрес %2").arg(connection()).arg(m_options.slaveId) << '\n'
          << tr("Код изделия: %1").arg(paramStr(*block, Param::ProductCode, false)) << '\n'
          << tr("Версия протокола: %1").arg(paramStr(*block, Param::ProtocolVersion, false)) << '\n'
          << tr("Версия ПО: %1").arg(paramStr(*block, Param::SoftwareVersion, false)) << '\n';
    const QStringList names = device::main_data::csvHeader().split(QLatin1Char(','));
    const QStringList fields = device::main_data::csvRow(now, *block).split(QLatin1Char(','));
    for (int i = 0; i < names.size() && i < fields.size(); ++i)
        m_out << names[i] << ": " << fields[i] << '\n';
    return EXIT_DONE;
}

int Tool::calibrationRead()
{
    QString error;
    const auto block = m_link.readBlock(m_options.slaveId, &error);
    if (!block)
        return printError(m_err, error, EXIT_DEVICE);
    const auto bytes = m_link.readCalibration(m_options.slaveId, &error);
    if (!bytes)
        return printError(m_err, error, EXIT_DEVICE);
    device::eeprom::CalibrationFile file;
    file.saved = QDateTime::currentDateTime();
    file.identity = *device::eeprom::Identity::fromBlock(*block, m_options.slaveId, connection());
    auto parameter = device::eeprom::ParamAddress::UCalibrationA;
    for (int i = 0; i < device::eeprom::PARAM_COUNT; ++i) {
        const std::size_t offset = std::size_t(parameter) - device::eeprom::FIRST_ADDRESS;
        file.values.push_back(device::eeprom::getUnit(parameter).interpret(bytes->data() + offset));
        parameter = device::eeprom::nextAddress(parameter);
    }
    if (m_options.output.isEmpty()) {
        m_out << QString::fromUtf8(file.toJson());
        return EXIT_DONE;
    }
    if (!save(m_options.output, file.toJson(), &error))
        return printError(m_err, error, EXIT_DEVICE);
    return EXIT_DONE;
}

int Tool::calibrationWrite()
{
    return printError(m_err, tr("запись пока не поддерживается"), EXIT_DEVICE);
}

int Tool::watch()
{
    Watch watch(m_client, m_options, m_out, m_err);
    return watch.run();
}

bool Tool::save(const QString &path, const QByteArray &data, QString *error)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit())
        return true;
    *error = tr("не удалось сохранить %1: %2").arg(path, file.errorString());
    return false;
}

namespace {

// The window's identity, so the command line reads the same settings file.
void setIdentity(QCoreApplication &application)
{
    application.setApplicationName(QStringLiteral("RVT52"));
    application.setApplicationVersion(QStringLiteral(RVT52_VERSION));
    application.setOrganizationDomain(QString());
    QSettings::setDefaultFormat(QSettings::IniFormat);
}

} // namespace

int runProgram(QCoreApplication &application)
{
    setIdentity(application);
    // Errors are the tool's own one-line messages; the library's log lines would bury them.
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    resources::init();
    i18n::installPreferredTranslation(&application);

    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setCodec("UTF-8");
    err.setCodec("UTF-8");

    // Created in this order and destroyed in the reverse one by hand: the client joins its
    // worker before the device, whose transactions the worker may still point to, goes.
    auto *client = new modbus::AsyncModbus(&application);
    // A direct child of the application object: device::device() finds it there. Its
    // main-data loop never gets the client, so it never writes the relays.
    auto *device = new device::Device(&application);
    device->eeprom()->setClient(client);

    const ParseResult parsed = OptionParser::parse(
        application.arguments(), modbus::AsyncModbus::loadSettings(), device->slaveId());
    int code = parsed.exitCode;
    if (!parsed.options) {
        if (code == EXIT_DONE)
            out << parsed.text << (parsed.text.endsWith(QLatin1Char('\n')) ? "" : "\n");
        else
            printError(err, parsed.text, code);
    } else {
        device->setSlaveId(parsed.options->slaveId);
        Tool tool(*parsed.options, client, out, err);
        code = tool.run();
    }
    out.flush();
    delete client;
    delete device;
    return code;
}

} // namespace cli
