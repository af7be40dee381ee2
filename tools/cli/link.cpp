#include "tools/cli/link.h"

#include "device/eeprom.h"
#include "modbus/async_modbus.h"
#include "modbus/custom.h"
#include "modbus/error_text.h"
#include "modbus/transaction.h"

#include <QEventLoop>
#include <QTimer>

namespace cli {

namespace {
// Far beyond the client's own time-outs and retries: reached only if an answer never comes.
constexpr int CONNECT_TIMEOUT_MS = 30000;
constexpr int TRANSACTION_TIMEOUT_MS = 60000;
} // namespace

Link::Link(modbus::AsyncModbus *client, QObject *parent) : QObject(parent), m_client(client) {}

bool Link::open(const modbus::Settings &settings, QString *error)
{
    std::optional<modbus::State> result;
    QEventLoop loop;
    connect(m_client, &modbus::AsyncModbus::stateUpdate, &loop, [&](modbus::State state) {
        // The first report after the attempt: connected, or no connection with its reason.
        if (state.status == modbus::Status::Connected
            || (state.status == modbus::Status::NoConnection && state.error.errnum != 0)) {
            result = state;
            loop.quit();
        }
    });
    QTimer::singleShot(CONNECT_TIMEOUT_MS, &loop, &QEventLoop::quit);
    m_client->createConnection(settings);
    loop.exec();
    if (result && result->status == modbus::Status::Connected)
        return true;
    // What the worker found out (the port's group, the program holding it) says more than the
    // number.
    const QString reason = result ? result->error.meaning() : tr("нет ответа");
    *error = tr("нет подключения к %1: %2").arg(modbus::connectionStr(settings), reason);
    return false;
}

bool Link::perform(modbus::Transaction &transaction, QString *error)
{
    std::optional<modbus::TransactionStatus> status;
    QEventLoop loop;
    const QMetaObject::Connection connection =
        connect(&transaction, &modbus::Transaction::finished, &loop,
                [&](modbus::TransactionStatus finished) {
                    status = finished;
                    loop.quit();
                });
    QTimer::singleShot(TRANSACTION_TIMEOUT_MS, &loop, &QEventLoop::quit);
    // The attempts of the link in use, as --attempts or the settings file give them.
    transaction.setNRetries(m_client->settings().attempts);
    m_client->enqueueTransaction(transaction);
    if (!status) // a refusal arrives before enqueueTransaction returns
        loop.exec();
    disconnect(connection);
    if (!status) {
        *error = tr("устройство не ответило");
        return false;
    }
    if (*status == modbus::TransactionStatus::Cancelled) {
        *error = tr("обмен отменён: связь потеряна");
        return false;
    }
    if (transaction.errnum() != 0) {
        *error = tr("обмен не удался: %1").arg(modbus::errnumMeaning(transaction.errnum()));
        return false;
    }
    return true;
}

std::optional<device::main_data::Block> Link::readBlock(std::uint8_t slaveId, QString *error)
{
    // A child: should an answer never come, the client may still point to it until the end.
    auto *transaction = new modbus::Transaction(this);
    transaction->setReadingHoldingRegistersRequest(device::main_data::MainData::READ_ADDRESS,
                                                   device::main_data::MainData::READ_COUNT,
                                                   slaveId);
    if (!perform(*transaction, error))
        return std::nullopt;
    // The response is copied out first, then given exactly READ_COUNT elements, so callers may
    // index the block by position whatever length arrived.
    device::main_data::Block block = transaction->unitResponse();
    block.resize(device::main_data::MainData::READ_COUNT);
    transaction->deleteLater();
    return block;
}

std::optional<std::vector<std::uint8_t>> Link::readCalibration(std::uint8_t slaveId, QString *error)
{
    auto *transaction = new modbus::Transaction(this);
    using device::eeprom::END_ADDRESS;
    using device::eeprom::FIRST_ADDRESS;
    // END_ADDRESS is one past the last byte, so the difference is the byte count: ten bytes from
    // address 257 end at 267.
    modbus::eeprom::setReadRequest(*transaction, FIRST_ADDRESS, END_ADDRESS - FIRST_ADDRESS,
                                   slaveId);
    if (!perform(*transaction, error))
        return std::nullopt;
    const modbus::eeprom::ReadResponse response = modbus::eeprom::parseReadResponse(*transaction);
    transaction->deleteLater();
    // An exchange without an error number can still carry an unusable answer. The size must match
    // exactly because calibrationRead() indexes these bytes by their offset from FIRST_ADDRESS.
    if (response.error != modbus::eeprom::ReadResponseError::Ok
        || response.data.size() != std::size_t(END_ADDRESS - FIRST_ADDRESS)) {
        *error = tr("ответ на чтение калибровочных параметров не соответствует запросу");
        return std::nullopt;
    }
    return response.data;
}

} // namespace cli
