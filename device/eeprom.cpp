#include "device/eeprom.h"

#include "device/calibration_file.h"
#include "device/core.h"
#include "device/main_data.h"
#include "modbus/async_modbus.h"
#include "units/unit.h"

#include <QDateTime>

namespace device::eeprom {

namespace {

constexpr ParamAddress FIRST = ParamAddress::UCalibrationA;

std::uint16_t toInt(ParamAddress address)
{
    return static_cast<std::uint16_t>(address);
}

// Whether the parameter at `address` is one of the nine (a parameter's start, not a byte in
// the middle of one or outside the block).
bool isParameter(ParamAddress address)
{
    ParamAddress a = FIRST;
    for (int i = 0; i < PARAM_COUNT; ++i, a = nextAddress(a)) {
        if (a == address)
            return true;
    }
    return false;
}

// The place of the parameter at `address` among the nine, in address order.
std::size_t parameterIndex(ParamAddress address)
{
    ParamAddress a = FIRST;
    std::size_t i = 0;
    for (; i + 1 < std::size_t(PARAM_COUNT) && a != address; ++i)
        a = nextAddress(a);
    return i;
}

// How a write ended, with the error number of the exchange that ended it (0 for none).
WriteResult ending(WriteResult::Outcome outcome, modbus::ErrNum errnum)
{
    WriteResult result;
    result.outcome = outcome;
    result.errnum = errnum;
    return result;
}

} // namespace

const ::units::Unit &getUnit(ParamAddress address)
{
    switch (address) {
    case ParamAddress::UCalibrationA:
    case ParamAddress::UCalibrationB:
    case ParamAddress::UCalibrationC:
    case ParamAddress::ICalibrationA:
    case ParamAddress::ICalibrationB:
    case ParamAddress::ICalibrationC:
        return units::PHASE_CALIBRATION;
    case ParamAddress::UFilter:
        return units::U_FILTER;
    case ParamAddress::IFilter:
        return units::I_FILTER;
    case ParamAddress::ITransformer:
        break;
    }
    return units::I_TRANSFORMATOR;
}

ParamAddress nextAddress(ParamAddress address)
{
    return static_cast<ParamAddress>(toInt(address) + getUnit(address).size());
}

Eeprom::Eeprom(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<device::eeprom::ParamAddress>("device::eeprom::ParamAddress");
    qRegisterMetaType<std::optional<double>>("std::optional<double>");
    qRegisterMetaType<modbus::eeprom::ReadResponseError>("modbus::eeprom::ReadResponseError");
    qRegisterMetaType<modbus::eeprom::WriteResponseError>("modbus::eeprom::WriteResponseError");
    qRegisterMetaType<device::eeprom::WriteResult>("device::eeprom::WriteResult");
    qRegisterMetaType<modbus::ErrNum>("modbus::ErrNum");
}

Eeprom::~Eeprom() = default;

void Eeprom::setClient(modbus::AsyncModbus *client)
{
    m_client = client;
}

void Eeprom::sendReadAllRequest()
{
    if (!m_client)
        return;
    clearData(FIRST, PARAM_COUNT);
    modbus::Transaction *transaction = newTransaction();
    modbus::eeprom::setReadRequest(*transaction, FIRST_ADDRESS, END_ADDRESS - FIRST_ADDRESS,
                                   m_slaveId);
    connect(transaction, &modbus::Transaction::finished, this, &Eeprom::processReadResponse);
    m_readSerials[transaction] = claim(FIRST, PARAM_COUNT);
    enqueue(transaction);
}

void Eeprom::sendWriteRequest(ParamAddress address, const std::vector<double> &values)
{
    // A write that started off a parameter's first byte, or ran past the last parameter, would
    // change device memory that holds no calibration value; such values are never sent.
    if (!m_client || !isParameter(address))
        return;
    std::vector<std::uint8_t> bytes;
    unsigned int count = 0;
    ParamAddress parameter = address;
    for (double value : values) {
        if (toInt(parameter) >= END_ADDRESS)
            break;
        const std::vector<std::uint8_t> raw = getUnit(parameter).rawRepresentation(value);
        bytes.insert(bytes.end(), raw.begin(), raw.end());
        ++count;
        parameter = nextAddress(parameter);
    }
    startWrite(toInt(address), bytes, count);
}

void Eeprom::sendUndoRequest()
{
    if (!m_client || !m_undo)
        return;
    const UndoRecord undo = *m_undo;
    // Gone before anything is sent: a second press would otherwise undo the undo, and leave the
    // device as it was while the user believes it restored.
    setUndo(std::nullopt);
    startWrite(undo.address, undo.bytes, undo.count, undo);
}

void Eeprom::setUndo(std::optional<UndoRecord> undo)
{
    const bool was = m_undo.has_value();
    m_undo = std::move(undo);
    if (m_undo.has_value() != was || m_undo)
        emit undoAvailableChanged(m_undo.has_value());
}

void Eeprom::forgetDevice()
{
    ++m_generation;
    m_backupSaved = false;
    m_backupPath.clear();
    if (m_undo)
        setUndo(std::nullopt);
}

modbus::Transaction *Eeprom::newTransaction()
{
    return new modbus::Transaction(this);
}

void Eeprom::enqueue(modbus::Transaction *transaction)
{
    transaction->setNRetries(m_client->settings().attempts);
    m_client->enqueueTransaction(*transaction);
}

// The opening of the read response handler. Null for a cancelled transaction and for one sent to
// a previous slave: the parameters then stay without value until the next read.
modbus::Transaction *Eeprom::performedTransaction(modbus::TransactionStatus status)
{
    auto *transaction = qobject_cast<modbus::Transaction *>(sender());
    if (!transaction)
        return nullptr;
    // Deleted through the event loop: a cancellation arrives while the client still walks its
    // queue, and a performed one's finished() may still have receivers to reach.
    transaction->deleteLater();
    if (status == modbus::TransactionStatus::Cancelled) {
        reportCancellation(); // the parameters stay without value until the next read
        return nullptr;
    }
    if (fromPreviousSlave(*transaction))
        return nullptr;
    return transaction;
}

void Eeprom::noteMismatch(const modbus::Transaction &transaction)
{
    // A failed exchange is no mismatch: no answer came to compare.
    if (transaction.errnum() == 0)
        m_lastMismatch = modbus::eeprom::mismatchOf(transaction);
}

void Eeprom::processReadResponse(modbus::TransactionStatus status)
{
    const auto claimed = m_readSerials.extract(qobject_cast<modbus::Transaction *>(sender()));
    const std::uint64_t serial = claimed ? claimed.mapped() : 0;
    const modbus::Transaction *transaction = performedTransaction(status);
    if (!transaction)
        return;
    const modbus::eeprom::ReadResponse response = modbus::eeprom::parseReadResponse(*transaction);
    if (response.error != modbus::eeprom::ReadResponseError::Ok) {
        noteMismatch(*transaction);
        emit readResponseErrorOccurred(response.error);
        emit readFailed(transaction->errnum());
        return;
    }
    preccessNewData(response.address, response.data, serial);
}

struct Eeprom::WriteJob
{
    std::uint16_t address = 0;
    std::vector<std::uint8_t> bytes; // to be written from address on
    unsigned int count = 0;          // parameters in bytes
    std::uint8_t slaveId = 0;
    std::uint64_t generation = 0;
    bool backup = false; // no backup of this device yet when the write began
    main_data::Block identity;
    std::vector<std::uint8_t> before; // the ten parameter bytes just before the write
    QString backupPath;
    QString deviceBackupPath; // the backup of this device saved before, when there was one
    QString connection;
    std::uint64_t serial = 0;          // of its latest claim: the start, the write, the read-back
    std::uint64_t beforeSerial = 0;    // of the read before the write, which claims nothing
    std::optional<UndoRecord> undoing; // for an undo: the one it carries out
    bool confirmed = false;            // the device confirmed the write itself
};

void Eeprom::startWrite(std::uint16_t address, const std::vector<std::uint8_t> &bytes,
                        unsigned int count, std::optional<UndoRecord> undoing)
{
    clearData(static_cast<ParamAddress>(address), count);
    auto job = std::make_shared<WriteJob>();
    job->address = address;
    job->bytes = bytes;
    job->count = count;
    job->slaveId = m_slaveId;
    job->generation = m_generation;
    job->serial = claim(static_cast<ParamAddress>(address), count);
    job->backup = !m_backupSaved;
    job->deviceBackupPath = m_backupSaved ? m_backupPath : QString();
    job->connection = modbus::connectionStr(m_client->settings());
    job->undoing = std::move(undoing);
    if (job->backup)
        readIdentity(job);
    else
        readBefore(job);
}

void Eeprom::sendJobRequest(const JobPtr &job, modbus::Transaction *transaction, JobStage stage)
{
    connect(transaction, &modbus::Transaction::finished, this,
            [this, job, transaction, stage](modbus::TransactionStatus status) {
                transaction->deleteLater();
                if (status == modbus::TransactionStatus::Cancelled)
                    reportCancellation();
                // A write never goes on for a device other than the one it began with.
                if (status == modbus::TransactionStatus::Cancelled
                    || fromPreviousSlave(*transaction) || job->generation != m_generation) {
                    finishJob(job, WriteResult{});
                    return;
                }
                (this->*stage)(job, *transaction);
            });
    enqueue(transaction);
}

// The main-data block with function 3, which writes nothing: the backup names the device.
void Eeprom::readIdentity(const JobPtr &job)
{
    modbus::Transaction *transaction = newTransaction();
    transaction->setReadingHoldingRegistersRequest(main_data::MainData::READ_ADDRESS,
                                                   main_data::MainData::READ_COUNT, job->slaveId);
    sendJobRequest(job, transaction, &Eeprom::handleIdentity);
}

void Eeprom::readBefore(const JobPtr &job)
{
    modbus::Transaction *transaction = newTransaction();
    modbus::eeprom::setReadRequest(*transaction, FIRST_ADDRESS, END_ADDRESS - FIRST_ADDRESS,
                                   job->slaveId);
    job->beforeSerial = nextSerial();
    sendJobRequest(job, transaction, &Eeprom::handleBefore);
}

void Eeprom::sendJobWrite(const JobPtr &job)
{
    modbus::Transaction *transaction = newTransaction();
    modbus::eeprom::setWriteRequest(*transaction, job->address, job->bytes, job->slaveId);
    // The device may hold other values from now on: a parameter that a request queued since the
    // write began has reported is unknown again until the read-back.
    ParamAddress parameter = static_cast<ParamAddress>(job->address);
    for (unsigned int i = 0; i < job->count; ++i, parameter = nextAddress(parameter)) {
        if (!isNewest(parameter, job->serial))
            emit updated(parameter, std::nullopt);
    }
    job->serial = claim(static_cast<ParamAddress>(job->address), job->count);
    sendJobRequest(job, transaction, &Eeprom::handleJobWrite);
}

void Eeprom::readBack(const JobPtr &job)
{
    modbus::Transaction *transaction = newTransaction();
    modbus::eeprom::setReadRequest(*transaction, job->address,
                                   static_cast<std::uint8_t>(job->bytes.size()), job->slaveId);
    job->serial = claim(static_cast<ParamAddress>(job->address), job->count);
    sendJobRequest(job, transaction, &Eeprom::handleReadBack);
}

void Eeprom::handleIdentity(const JobPtr &job, const modbus::Transaction &transaction)
{
    if (transaction.errnum() != 0) {
        // The write could not be done: the window reports it as a failed write.
        emit writeResponseErrorOccurred(modbus::eeprom::WriteResponseError::TransactionFailed);
        const WriteResult result =
            ending(WriteResult::Outcome::ReadBeforeFailed, transaction.errnum());
        finishJob(job, result);
        return;
    }
    job->identity = transaction.unitResponse();
    job->identity.resize(main_data::MainData::READ_COUNT);
    readBefore(job);
}

void Eeprom::handleBefore(const JobPtr &job, const modbus::Transaction &transaction)
{
    const modbus::eeprom::ReadResponse response = modbus::eeprom::parseReadResponse(transaction);
    if (response.error != modbus::eeprom::ReadResponseError::Ok
        || response.data.size() != std::size_t(END_ADDRESS - FIRST_ADDRESS)) {
        const bool failed = response.error == modbus::eeprom::ReadResponseError::TransactionFailed;
        noteMismatch(transaction);
        emit writeResponseErrorOccurred(failed
                                            ? modbus::eeprom::WriteResponseError::TransactionFailed
                                            : modbus::eeprom::WriteResponseError::ProtocolMismatch);
        const WriteResult result =
            ending(WriteResult::Outcome::ReadBeforeFailed, transaction.errnum());
        finishJob(job, result);
        return;
    }
    job->before = response.data;
    QString error;
    if (job->backup && !m_backupSaved && !saveBackup(job, &error)) {
        // Nothing is written; what the device holds is known now, so it is what is shown.
        preccessNewData(FIRST_ADDRESS, job->before, job->beforeSerial);
        WriteResult result = ending(WriteResult::Outcome::BackupFailed, 0);
        result.reason = error;
        finishJob(job, result);
        return;
    }
    sendJobWrite(job);
}

void Eeprom::handleJobWrite(const JobPtr &job, const modbus::Transaction &transaction)
{
    const modbus::eeprom::WriteResponse response = modbus::eeprom::parseWriteResponse(transaction);
    if (response.error != modbus::eeprom::WriteResponseError::Ok) {
        noteMismatch(transaction);
        emit writeResponseErrorOccurred(response.error);
        const WriteResult result = ending(WriteResult::Outcome::WriteFailed, transaction.errnum());
        finishJob(job, result);
        return;
    }
    // Confirmed: whatever the read-back shows, the memory may have changed, so the bytes it
    // held before are what an undo writes back. An undo confirmed is done: it is not undone.
    job->confirmed = true;
    if (!job->undoing) {
        const auto from = job->before.begin() + (job->address - FIRST_ADDRESS);
        setUndo(UndoRecord{job->address, {from, from + job->bytes.size()}, job->count});
    }
    readBack(job);
}

void Eeprom::handleReadBack(const JobPtr &job, const modbus::Transaction &transaction)
{
    const modbus::eeprom::ReadResponse response = modbus::eeprom::parseReadResponse(transaction);
    if (response.error != modbus::eeprom::ReadResponseError::Ok
        || response.data.size() != job->bytes.size()) {
        noteMismatch(transaction);
        emit readResponseErrorOccurred(response.error == modbus::eeprom::ReadResponseError::Ok
                                           ? modbus::eeprom::ReadResponseError::ProtocolMismatch
                                           : response.error);
        const WriteResult result =
            ending(WriteResult::Outcome::ReadBackFailed, transaction.errnum());
        finishJob(job, result);
        return;
    }
    // Byte for byte, parameter by parameter: only what reads back as written is reported.
    WriteResult result = ending(WriteResult::Outcome::Verified, 0);
    auto parameter = static_cast<ParamAddress>(job->address);
    for (unsigned int i = 0; i < job->count; ++i, parameter = nextAddress(parameter)) {
        const ::units::Unit &unit = getUnit(parameter);
        const auto offset = std::size_t(toInt(parameter) - job->address);
        const std::vector<std::uint8_t> written(job->bytes.begin() + offset,
                                                job->bytes.begin() + offset + unit.size());
        const std::vector<std::uint8_t> read(response.data.begin() + offset,
                                             response.data.begin() + offset + unit.size());
        if (written != read)
            result.differences.push_back(Difference{parameter, written, read});
        else if (isNewest(parameter, job->serial))
            emit updated(parameter, unit.interpret(read));
    }
    if (!result.differences.empty())
        result.outcome = WriteResult::Outcome::VerificationFailed;
    finishJob(job, result);
}

bool Eeprom::saveBackup(const JobPtr &job, QString *error)
{
    CalibrationFile file;
    file.saved = QDateTime::currentDateTime();
    file.identity = *Identity::fromBlock(job->identity, job->slaveId,
                                         modbus::connectionStr(m_client->settings()));
    ParamAddress parameter = FIRST;
    for (int i = 0; i < PARAM_COUNT; ++i, parameter = nextAddress(parameter))
        file.values.push_back(
            getUnit(parameter).interpret(job->before.data() + (toInt(parameter) - FIRST_ADDRESS)));
    const std::optional<QString> path = file.saveBackup(error);
    if (!path)
        return false;
    job->backupPath = *path;
    m_backupSaved = true;
    m_backupPath = *path;
    return true;
}

void Eeprom::finishJob(const JobPtr &job, WriteResult result)
{
    // An undo the device never confirmed changed nothing: it may be tried again, unless the
    // device changed or a write since has something newer to undo.
    if (job->undoing && !job->confirmed && job->generation == m_generation && !m_undo)
        setUndo(job->undoing);
    result.backupPath = job->backupPath;
    result.confirmed = job->confirmed;
    result.slaveId = job->slaveId;
    result.connection = job->connection;
    // Confirmed by a device that is no longer the one shown: what it held is in its backup.
    if (job->confirmed && result.outcome == WriteResult::Outcome::Cancelled
        && result.backupPath.isEmpty())
        result.backupPath = job->deviceBackupPath;
    emit writeFinished(result);
}

// A cancellation reaches the store directly from the client, while the reason is the client's
// current one.
void Eeprom::reportCancellation()
{
    if (m_client)
        emit requestCancelled(m_client->cancellation());
}

void Eeprom::preccessNewData(std::uint16_t startAddress, const std::vector<std::uint8_t> &data,
                             std::uint64_t serial)
{
    ParamAddress parameter = FIRST;
    for (int i = 0; i < PARAM_COUNT; ++i, parameter = nextAddress(parameter)) {
        if (toInt(parameter) < startAddress)
            continue;
        const ::units::Unit &unit = getUnit(parameter);
        const std::size_t offset = toInt(parameter) - startAddress;
        if (offset + unit.size() > data.size())
            break;
        if (isNewest(parameter, serial))
            emit updated(parameter, unit.interpret(data.data() + offset));
    }
}

void Eeprom::clearData(ParamAddress address, unsigned int count)
{
    ParamAddress parameter = address;
    for (unsigned int i = 0; i < count; ++i, parameter = nextAddress(parameter))
        emit updated(parameter, std::nullopt);
}

std::uint64_t Eeprom::claim(ParamAddress address, unsigned int count)
{
    const std::uint64_t serial = nextSerial();
    ParamAddress parameter = address;
    for (unsigned int i = 0; i < count; ++i, parameter = nextAddress(parameter))
        m_claims[parameterIndex(parameter)] = serial;
    return serial;
}

bool Eeprom::isNewest(ParamAddress address, std::uint64_t serial) const
{
    return m_claims[parameterIndex(address)] <= serial;
}

bool Eeprom::fromPreviousSlave(const modbus::Transaction &transaction) const
{
    return transaction.slaveId() != m_slaveId;
}

} // namespace device::eeprom
