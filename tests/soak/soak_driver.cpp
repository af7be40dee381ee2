#include "soak_driver.h"

#include "app/application.h"
#include "common/calibration_memory.h"
#include "device/core.h"
#include "device/eeprom.h"
#include "device/eeprom_widget.h"
#include "modbus/async_modbus.h"
#include "modbus/status_colors.h"
#include "units/unit.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QTableWidget>
#include <QWidget>

#include <modbus.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace {

using device::eeprom::ParamAddress;

constexpr int ACTION_PERIOD_MS = 2000;
constexpr int STALL_PERIOD_MS = 10;
// Longer than any request can stay pending: three attempts of 250 ms, the quiet after each on
// a serial line, and the main-data exchanges queued before it, each as slow.
constexpr int SETTLE_MS = 5000;
// Two single-cell writes of one cell this far apart: the second is sent while the first may
// still be answered late.
constexpr int SECOND_WRITE_MS = 250;

// The ends of a write, in the order of WriteResult::Outcome.
constexpr const char *WRITE_OUTCOMES[] = {"verified",     "verification_failed", "read_back_failed",
                                          "write_failed", "read_before_failed",  "backup_failed",
                                          "cancelled"};

// Every fault the simulator has, in turn; an empty list is a healthy device. "Silence and back"
// is the silent cycle followed by the next one's fresh simulator.
std::vector<QStringList> faultCycles(bool rtu)
{
    std::vector<QStringList> cycles{
        {},
        {"--drop-every", "5"},
        {"--late-every", "3"},
        {"--delay-ms", "600"},
        {"--wrong-slave-every", "4"},
        {"--exception", "23:4"},
        {"--exception", "100:4", "--exception", "101:4"},
        {"--silent-after", "60"},
        {"--mismatch"},
        {"--echo-other-data"},
        {"--forget-writes"},
    };
    cycles.push_back(rtu ? QStringList{"--corrupt-crc-every", "3"}
                         : QStringList{"--close-after", "40"});
    return cycles;
}

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

} // namespace

SoakDriver::SoakDriver(const SoakOptions &options, QWidget &window)
    : m_options(options), m_window(window), m_faults(faultCycles(options.rtu))
{
    for (const char *name :
         {"exchanges", "failures_timeout", "failures_bad_crc", "failures_bad_data",
          "failures_bad_slave", "failures_exception", "failures_connection", "failures_other",
          "reconnections", "connect_failures", "calibration_reads", "calibration_writes",
          "calibration_cancelled", "warnings_answered"})
        m_counts[name] = 0;
    for (const char *name : WRITE_OUTCOMES)
        m_counts[std::string("calibration_writes_") + name] = 0;
    connect(app::Application::instance()->client(), &modbus::AsyncModbus::stateUpdate, this,
            [this](modbus::State state) { handleStateUpdate(state); });
    connect(device::eeprom::eeprom(), &device::eeprom::Eeprom::requestCancelled, this,
            [this] { ++m_counts["calibration_cancelled"]; });
    connect(device::eeprom::eeprom(), &device::eeprom::Eeprom::writeFinished, this,
            [this](const device::eeprom::WriteResult &result) {
                const auto outcome = std::size_t(result.outcome);
                if (outcome < std::size(WRITE_OUTCOMES))
                    ++m_counts[std::string("calibration_writes_") + WRITE_OUTCOMES[outcome]];
            });
    m_actions.setInterval(ACTION_PERIOD_MS);
    connect(&m_actions, &QTimer::timeout, this, &SoakDriver::act);
    m_stall.setTimerType(Qt::PreciseTimer);
    m_stall.setSingleShot(true);
    m_stall.setInterval(STALL_PERIOD_MS);
    connect(&m_stall, &QTimer::timeout, this, &SoakDriver::measureStall);
}

void SoakDriver::start()
{
    // Opened as a user opens it: the window reads every parameter when it is made.
    if (auto *action = m_window.findChild<QAction *>(QStringLiteral("actionEeprom")))
        action->trigger();
    m_calibration = m_window.findChild<device::eeprom::EepromWidget *>();
    if (!m_calibration) {
        std::fprintf(stderr, "rvt52-soak: the calibration window did not open\n");
        m_failed = true;
        finish();
        return;
    }
    m_run.start();
    startCycle();
}

void SoakDriver::startCycle()
{
    if (!startSimulator(m_faults[std::size_t(m_cycle) % m_faults.size()])) {
        m_failed = true;
        finish();
        return;
    }
    m_actions.start();
    // The program's start, its first paint included, is not what the soak is after: the first
    // cycle is watched from its first request on.
    if (m_cycle > 0)
        armStallTimer();
    QTimer::singleShot(int(m_options.cycleSeconds * 1000) - SETTLE_MS, this, &SoakDriver::settle);
}

bool SoakDriver::startSimulator(const QStringList &faults)
{
    QStringList arguments{"--eeprom", m_options.eepromFile};
    if (m_options.rtu)
        arguments << "--pty" << m_options.serialLink;
    else
        arguments << "--tcp" << QStringLiteral("127.0.0.1:%1").arg(m_options.tcpPort);
    if (m_simulator.start(arguments + faults))
        return true;
    std::fprintf(stderr, "rvt52-soak: %s\n", qPrintable(m_simulator.errorString()));
    return false;
}

// The window stops asking; whatever it asked before ends, answered, failed or cancelled.
void SoakDriver::settle()
{
    m_actions.stop();
    QTimer::singleShot(SETTLE_MS, this, &SoakDriver::endCycle);
}

void SoakDriver::endCycle()
{
    // Stopping and starting the simulator waits in this thread: not a stall of the program.
    m_stall.stop();
    m_simulator.stop();
    m_greenNotInDevice += greenCellsNotInDevice();
    ++m_cycle;
    m_rssKb.push_back(residentKb());
    std::fprintf(stderr, "rvt52-soak: cycle %d: resident %ld kB\n", m_cycle, m_rssKb.back());
    if (m_run.elapsed() + qint64(m_options.cycleSeconds * 1000) > qint64(m_options.seconds * 1000))
        finish();
    else
        startCycle();
}

void SoakDriver::finish()
{
    m_actions.stop();
    m_stall.stop();
    m_simulator.stop();
    m_counts["warnings_answered"] = m_answerer.count();
    const char *prefix = m_options.rtu ? "rtu" : "tcp";
    std::printf("%s_cycles: %d\n", prefix, m_cycle);
    for (const auto &[name, count] : m_counts)
        std::printf("%s_%s: %ld\n", prefix, name.c_str(), count);
    // From the end of the first cycle, and over the later half of the cycles alone: growth that
    // keeps its pace is kept memory, growth that slows down is the allocators filling up.
    const long now = residentKb();
    const long growth = m_rssKb.empty() ? 0 : now - m_rssKb.front();
    const long lateGrowth = m_rssKb.empty() ? 0 : now - m_rssKb[m_rssKb.size() / 2];
    std::printf("%s_rss_growth_kb: %ld\n", prefix, growth);
    std::printf("%s_rss_growth_late_half_kb: %ld\n", prefix, lateGrowth);
    std::printf("%s_gui_stall_max_ms: %.1f\n", prefix, m_stallMaxMs);
    std::printf("%s_green_cells_not_in_device: %d\n", prefix, m_greenNotInDevice);
    std::fflush(stdout);
    QCoreApplication::exit(m_failed || m_greenNotInDevice > 0 ? 2 : 0);
}

// Every two seconds the next of four things a user does in the calibration window.
void SoakDriver::act()
{
    if (!m_stall.isActive())
        armStallTimer();
    switch (m_action++ % 4) {
    case 0:
        readAll();
        break;
    case 1:
        writeAll();
        break;
    case 2:
        writeCell();
        break;
    default:
        writeCellTwice();
        break;
    }
}

void SoakDriver::readAll()
{
    ++m_counts["calibration_reads"];
    m_calibration->sendReadAllRequest();
}

void SoakDriver::writeAll()
{
    for (QTableWidgetItem *item : valueItems())
        setRandomValue(*item);
    ++m_counts["calibration_writes"];
    m_calibration->sendWriteAllRequest();
}

void SoakDriver::writeCell()
{
    const std::vector<QTableWidgetItem *> items = valueItems();
    QTableWidgetItem *item = items[m_random() % items.size()];
    setRandomValue(*item);
    ++m_counts["calibration_writes"];
    m_calibration->sendWriteItemRequest(item);
}

void SoakDriver::writeCellTwice()
{
    const std::vector<QTableWidgetItem *> items = valueItems();
    QTableWidgetItem *item = items[m_random() % items.size()];
    setRandomValue(*item);
    ++m_counts["calibration_writes"];
    m_calibration->sendWriteItemRequest(item);
    QTimer::singleShot(SECOND_WRITE_MS, this, [this, item] {
        setRandomValue(*item);
        ++m_counts["calibration_writes"];
        m_calibration->sendWriteItemRequest(item);
    });
}

// As the editor commits a typed value: through the edit role, which paints the cell grey.
void SoakDriver::setRandomValue(QTableWidgetItem &item)
{
    const auto address = ParamAddress(item.data(device::eeprom::ADDRESS_ROLE).toInt());
    const units::Unit &unit = device::eeprom::getUnit(address);
    const auto steps = long(std::lround((unit.highest() - unit.lowest()) * unit.scale));
    const double value = unit.lowest() + double(long(m_random() % (steps + 1))) / unit.scale;
    item.setData(Qt::EditRole, value);
}

void SoakDriver::handleStateUpdate(modbus::State state)
{
    switch (state.status) {
    case modbus::Status::Connected:
        if (m_connected)
            ++m_counts["reconnections"];
        m_connected = true;
        break;
    case modbus::Status::NoConnection:
        if (state.error.errnum != 0)
            ++m_counts["connect_failures"];
        break;
    case modbus::Status::TransactionOk:
        ++m_counts["exchanges"];
        break;
    case modbus::Status::TransactionError:
        ++m_counts["exchanges"];
        countFailure(state.error.errnum);
        break;
    }
}

void SoakDriver::countFailure(modbus::ErrNum errnum)
{
    const char *name = "failures_other";
    if (errnum == ETIMEDOUT)
        name = "failures_timeout";
    else if (errnum == EMBBADCRC)
        name = "failures_bad_crc";
    else if (errnum == EMBBADDATA)
        name = "failures_bad_data";
    else if (errnum == EMBBADSLAVE)
        name = "failures_bad_slave";
    else if (modbus::errnumCategory(errnum) == modbus::ErrNumCategory::ModbusException)
        name = "failures_exception";
    else if (modbus::errnumCategory(errnum) == modbus::ErrNumCategory::System)
        name = "failures_connection";
    ++m_counts[name];
}

void SoakDriver::armStallTimer()
{
    m_sinceArmed.start();
    m_stall.start();
}

// Armed anew each time, so each sample is how late one 10 ms wait alone ended.
void SoakDriver::measureStall()
{
    const double late = double(m_sinceArmed.nsecsElapsed()) / 1e6 - STALL_PERIOD_MS;
    m_stallMaxMs = std::max(m_stallMaxMs, late);
    armStallTimer();
}

// Green says the device holds the number shown; the memory file is what it holds.
int SoakDriver::greenCellsNotInDevice() const
{
    const QByteArray memory = calibration_memory::read(m_options.eepromFile);
    int wrong = 0;
    for (const QTableWidgetItem *item : valueItems()) {
        if (item->background().color() != QColor::fromRgba(modbus::STATUS_GREEN))
            continue;
        const int address = item->data(device::eeprom::ADDRESS_ROLE).toInt();
        const units::Unit &unit = device::eeprom::getUnit(ParamAddress(address));
        const std::vector<std::uint8_t> shown =
            unit.rawRepresentation(item->data(Qt::DisplayRole).toDouble());
        const QByteArray held = memory.mid(address - calibration_memory::FIRST, int(unit.size()));
        if (QByteArray(reinterpret_cast<const char *>(shown.data()), int(shown.size())) != held) {
            std::fprintf(stderr, "rvt52-soak: cycle %d: green cell %d shows %s, device holds %s\n",
                         m_cycle, address, qPrintable(item->text()), held.toHex().constData());
            ++wrong;
        }
    }
    return wrong;
}

std::vector<QTableWidgetItem *> SoakDriver::valueItems() const
{
    std::vector<QTableWidgetItem *> items;
    for (const QTableWidget *table : m_calibration->findChildren<QTableWidget *>()) {
        for (int row = 0; row < table->rowCount(); ++row) {
            for (int column = 0; column < table->columnCount(); ++column) {
                QTableWidgetItem *item = table->item(row, column);
                if (item && item->data(device::eeprom::ADDRESS_ROLE).isValid())
                    items.push_back(item);
            }
        }
    }
    return items;
}
