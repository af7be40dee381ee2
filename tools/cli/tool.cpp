#include "tools/cli/tool.h"

#include "app/version.h"
#include "device/block_csv.h"
#include "device/calibration_file.h"
#include "device/core.h"
#include "device/device.h"
#include "device/eeprom.h"
#include "device/write_outcome.h"
#include "i18n/core.h"
#include "modbus/async_modbus.h"
#include "resources/resources.h"
#include "support/bundle.h"
#include "support/file_save.h"
#include "support/log_ring.h"
#include "tools/cli/adjust.h"
#include "tools/cli/output.h"
#include "tools/cli/scan.h"
#include "tools/cli/watch.h"
#include "units/unit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSettings>

#include <cstdio>
#include <utility>

#include <unistd.h>

namespace cli {

namespace {

// "-" names standard output, as for the system's own tools.
bool isStandardOutput(const QString &path)
{
    return path == QLatin1String("-");
}

} // namespace

Tool::Tool(const Options &options, modbus::AsyncModbus *client, device::Device &device,
           const support::LogRing &log, QTextStream &out, QTextStream &err)
    : m_options(options), m_client(client), m_device(device), m_log(log), m_out(out), m_err(err),
      m_link(client)
{
    // No failure, but worth knowing: one line on standard error, beside what the command prints.
    connect(client, &modbus::AsyncModbus::notice, this,
            [this](const QString &text) { printError(m_err, text, EXIT_DONE); });
}

int Tool::run()
{
    // What support needs most when the link fails: it must not need the link.
    if (m_options.command == Command::Diag)
        return diag();
    // The scan opens the line itself, setting after setting; the client stays away from it.
    if (m_options.command == Command::Scan) {
        Scan scan(m_options, m_out, m_err);
        return scan.run();
    }
    // A file that is refused is refused before anything goes to the device.
    int code = EXIT_DONE;
    std::optional<device::eeprom::CalibrationFile> file;
    if (m_options.command == Command::CalibrationWrite && !(file = loadFile(&code)))
        return code;
    QString error;
    if (!m_link.open(m_options.settings, &error))
        return printError(m_err, error, EXIT_DEVICE);
    switch (m_options.command) {
    case Command::Info:
        return info();
    case Command::CalibrationRead:
        return calibrationRead();
    case Command::CalibrationWrite:
        return calibrationWrite(*file);
    case Command::CalibrationAdjust: {
        Adjust adjust(m_options, *m_client, m_device, m_out, m_err);
        return adjust.run();
    }
    case Command::Watch:
    case Command::Diag:
    case Command::Scan:
        break;
    }
    return watch();
}

QString Tool::connection() const
{
    // Asks the client for its settings rather than repeating the options. The text also goes into
    // the identity saved with a calibration file.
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
    const modbus::Settings &link = m_client->settings();
    const bool rtu = link.connectionType == modbus::ConnectionType::Rtu;
    // "115200 8E1": the serial line's format as adapters and manuals write it.
    const QString line = QStringLiteral("%1 %2%3%4")
                             .arg(link.baud)
                             .arg(link.dataBits)
                             .arg(QLatin1Char(link.parity))
                             .arg(link.stopBits);
    if (m_options.json) {
        QJsonObject object{
            {QStringLiteral("connection"), connection()},
            {QStringLiteral("response_timeout_ms"), modbus::responseTimeoutMs(link)},
            {QStringLiteral("attempts"), link.attempts},
            {QStringLiteral("slave_id"), int(m_options.slaveId)},
            {QStringLiteral("product_code"), int((*block)[0])},
            {QStringLiteral("protocol_version"), paramStr(*block, Param::ProtocolVersion, false)},
            {QStringLiteral("software_version"), paramStr(*block, Param::SoftwareVersion, false)},
            {QStringLiteral("values"), blockJson(now, *block)},
        };
        if (rtu)
            object.insert(QStringLiteral("line"), line);
        m_out << jsonLine(object) << '\n';
        return EXIT_DONE;
    }
    m_out << tr("Подключение: %1, адрес %2").arg(connection()).arg(m_options.slaveId) << '\n';
    if (rtu)
        m_out << tr("Линия: %1").arg(line) << '\n';
    m_out << tr("Ожидание ответа: %1 мс, попыток: %2")
                 .arg(modbus::responseTimeoutMs(link))
                 .arg(link.attempts)
          << '\n'
          << tr("Время: %1").arg(device::isoTimeStr(now)) << '\n';
    printValues(*block);
    return EXIT_DONE;
}

// For a person, in the output's language, in the window's words: each register by its name with
// its unit, each signal and relay as yes or no. Scripts read --json, whose keys never change.
void Tool::printValues(const device::main_data::Block &block)
{
    using device::main_data::DiscreteSginal;
    using device::main_data::Param;
    const auto line = [this, &block](Param param) {
        m_out << device::main_data::paramName(param) << ": "
              << device::main_data::paramStr(block, param, true) << '\n';
    };
    const auto yesNo = [](bool on) { return on ? tr("да") : tr("нет"); };
    for (const Param param :
         {Param::ProductCode, Param::ProtocolVersion, Param::SoftwareVersion, Param::VoltageA,
          Param::VoltageB, Param::VoltageC, Param::CurrentA, Param::CurrentB, Param::CurrentC,
          Param::PowerActive, Param::PowerFull, Param::PowerReactive, Param::Frequency})
        line(param);
    const device::main_data::DiscreteSginalsWord word(
        block[std::size_t(Param::DiscreteSignals) - device::main_data::MainData::READ_ADDRESS]);
    for (int bit = int(DiscreteSginal::J2); bit <= int(DiscreteSginal::PhaseSequenceDirect); ++bit)
        m_out << device::main_data::signalName(DiscreteSginal(bit)) << ": "
              << yesNo(word.flag(DiscreteSginal(bit))) << '\n';
    const std::uint16_t relays =
        block[std::size_t(Param::Relays) - device::main_data::MainData::READ_ADDRESS];
    for (int relay = 0; relay < 2; ++relay)
        m_out << tr("Реле %1: %2").arg(relay + 1).arg(yesNo((relays >> relay) & 1u)) << '\n';
    for (const Param param : {Param::AdditionalChannel1, Param::AdditionalChannel2, Param::KeyCode,
                              Param::TransactionCode})
        line(param);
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
    if (isStandardOutput(m_options.output)) {
        if (!writeToStandardOutput(file.toJson(), &error))
            return printError(m_err, tr("стандартный вывод: %1").arg(error), EXIT_DEVICE);
        return EXIT_DONE;
    }
    if (!file.save(m_options.output, &error))
        return printError(m_err, error, EXIT_DEVICE);
    return EXIT_DONE;
}

std::optional<device::eeprom::CalibrationFile> Tool::loadFile(int *code)
{
    QString error;
    std::optional<device::eeprom::CalibrationFile> file =
        device::eeprom::CalibrationFile::load(m_options.file, &error);
    if (!file) {
        *code = printError(m_err, QStringLiteral("%1: %2").arg(m_options.file, error), EXIT_USAGE);
        return std::nullopt;
    }
    // Nobody is there to ask which of the two was meant: --force takes the values.
    if (!file->rawMismatches.empty() && !m_options.force) {
        const QStringList lines =
            device::eeprom::CalibrationFile::mismatchLines(file->rawMismatches);
        *code = printError(m_err,
                           tr("%1: %2; --force записывает значения, иначе исправьте или уберите "
                              "«raw»")
                               .arg(m_options.file, lines.join(QStringLiteral("; "))),
                           EXIT_USAGE);
        return std::nullopt;
    }
    return file;
}

bool Tool::sameDevice(const device::eeprom::CalibrationFile &file,
                      const device::main_data::Block &block)
{
    const auto connected =
        device::eeprom::Identity::fromBlock(block, m_options.slaveId, connection());
    if (connected->sameProduct(file.identity))
        return true;
    printError(m_err,
               tr("%1: %2; записать его может только --force")
                   .arg(m_options.file,
                        device::eeprom::WriteOutcome::otherProduct(file.identity, connected)),
               EXIT_USAGE);
    return false;
}

int Tool::calibrationWrite(const device::eeprom::CalibrationFile &file)
{
    QString error;
    const auto block = m_link.readBlock(m_options.slaveId, &error);
    if (!block)
        return printError(m_err, error, EXIT_DEVICE);
    // With --force the comparison is not made at all, so its message does not appear either.
    if (!m_options.force && !sameDevice(file, *block))
        return EXIT_USAGE;
    return report(writeAndVerify(file.values));
}

device::eeprom::WriteResult Tool::writeAndVerify(const std::vector<double> &values)
{
    device::eeprom::Eeprom *store = m_device.eeprom();
    std::optional<device::eeprom::WriteResult> result;
    QEventLoop loop;
    connect(store, &device::eeprom::Eeprom::writeFinished, &loop,
            [&](const device::eeprom::WriteResult &finished) {
                result = finished;
                loop.quit();
            });
    store->sendWriteRequest(device::eeprom::ParamAddress::UCalibrationA, values);
    if (!result)
        loop.exec(); // every write ends with writeFinished, refused ones included
    return *result;
}

int Tool::report(const device::eeprom::WriteResult &result)
{
    using Outcome = device::eeprom::WriteResult::Outcome;
    const bool verified = result.outcome == Outcome::Verified;
    if (m_options.json) {
        QJsonArray differences;
        for (const device::eeprom::Difference &d : result.differences) {
            const ::units::Unit &unit = device::eeprom::getUnit(d.address);
            differences.append(
                QJsonObject{{QStringLiteral("name"), device::eeprom::parameterName(d.address)},
                            {QStringLiteral("written"), unit.interpret(d.written)},
                            {QStringLiteral("read"), unit.interpret(d.read)}});
        }
        m_out << jsonLine(QJsonObject{{QStringLiteral("verified"), verified},
                                      {QStringLiteral("backup"), result.backupPath},
                                      {QStringLiteral("differences"), differences}})
              << '\n';
    } else if (!result.backupPath.isEmpty()) {
        m_out << tr("Резервная копия: %1").arg(result.backupPath) << '\n';
    }
    // The window's words, on one line; the files' names of the parameters.
    const QString text = device::eeprom::WriteOutcome::text(result, &device::eeprom::parameterName);
    switch (result.outcome) {
    case Outcome::Verified:
        if (!m_options.json)
            m_out << text << '\n';
        return EXIT_DONE;
    case Outcome::VerificationFailed:
        return printError(m_err, text, EXIT_VERIFICATION);
    case Outcome::ReadBackFailed:
    case Outcome::WriteFailed:
    case Outcome::ReadBeforeFailed:
    case Outcome::BackupFailed:
    case Outcome::Cancelled:
        break;
    }
    return printError(m_err, text, EXIT_DEVICE);
}

bool Tool::writeToStandardOutput(const QByteArray &bytes, QString *error)
{
    m_out.flush(); // what was printed before comes first
    return support::FileSave::writeAll(STDOUT_FILENO, bytes, error);
}

int Tool::watch()
{
    Watch watch(m_client, m_options, m_out, m_err);
    return watch.run();
}

int Tool::diag()
{
    support::BundleInput input;
    input.now = QDateTime::currentDateTime();
    input.settingsFile = QSettings().fileName();
    input.backupFolder = device::eeprom::CalibrationFile::backupFolder();
    input.serialPort = QString::fromStdString(m_options.settings.serialPort);
    input.connection =
        tr("%1, адрес %2").arg(modbus::connectionStr(m_options.settings)).arg(m_options.slaveId);
    input.logLines = m_log.lines();
    const QString path =
        m_options.output.isEmpty() ? support::Bundle::fileName(input.now) : m_options.output;
    const QByteArray archive = support::Bundle::archive(input);
    QString error;
    if (isStandardOutput(path)) {
        if (!writeToStandardOutput(archive, &error))
            return printError(m_err, tr("стандартный вывод: %1").arg(error), EXIT_DEVICE);
        return EXIT_DONE; // the archive is all that goes there
    }
    if (!support::FileSave::save(path, archive, &error))
        return printError(m_err, QStringLiteral("%1: %2").arg(path, error), EXIT_DEVICE);
    m_out << tr("Диагностика сохранена: %1").arg(QDir::toNativeSeparators(path)) << '\n';
    return EXIT_DONE;
}

namespace {

// The window's identity, so the command line reads the same settings file.
void setIdentity(QCoreApplication &application)
{
    // The names and the default format select the file that a default-constructed QSettings opens,
    // so they must be set before any settings are read.
    application.setApplicationName(QStringLiteral("RVT52"));
    application.setApplicationVersion(QString::fromLatin1(app::VERSION));
    application.setOrganizationDomain(QString());
    QSettings::setDefaultFormat(QSettings::IniFormat);
}

} // namespace

int runProgram(QCoreApplication &application)
{
    setIdentity(application);
    // Errors are the tool's own one-line messages; the library's log lines would bury them. The
    // information and warnings are kept for a support bundle, the debug lines nowhere.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    static support::LogRing log;
    support::LogRing::install(log, support::LogRing::PassOn::No);
    resources::initTranslations();
    // --lang first: the help and the complaints about the rest of the command line come in the
    // language asked for. A value it does not know is refused by the parser, in the usual one.
    if (const std::optional<QString> asked = languageOf(languageArgument(application.arguments())))
        i18n::installTranslation(&application, {*asked});
    else
        i18n::installPreferredTranslation(&application);

    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setCodec("UTF-8");
    err.setCodec("UTF-8");

    // Created in this order and destroyed in the reverse one by hand: the client joins its
    // worker before the device, whose transactions the worker may still point to, goes.
    auto *client = new modbus::AsyncModbus(&application);
    // Its main-data loop never gets the client, so it never writes the relays.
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
        Tool tool(*parsed.options, client, *device, log, out, err);
        code = tool.run();
        out.flush();
        err.flush();
        // Before the tool and its link: an exchange the link gave up waiting for may still be
        // with the worker, which writes its answer into the link's transaction.
        delete std::exchange(client, nullptr);
    }
    out.flush();
    delete client;
    delete device;
    return code;
}

} // namespace cli
