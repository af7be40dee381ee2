#pragma once
#include "modbus/async_modbus.h"
#include "modbus/custom.h"
#include "modbus/transaction.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace units {
struct Unit;
} // namespace units

namespace device::eeprom {

// Byte addresses of the calibration parameters in the device memory. They lie back to back,
// each as long as its unit's raw size, covering the ten bytes 257..266.
enum class ParamAddress : std::uint16_t {
    UCalibrationA = 257,
    UCalibrationB = 258,
    UCalibrationC = 259,
    ICalibrationA = 260,
    ICalibrationB = 261,
    ICalibrationC = 262,
    UFilter = 263,
    IFilter = 264,
    ITransformer = 265, // two bytes, little-endian
};

constexpr std::uint16_t FIRST_ADDRESS = 257;
constexpr std::uint16_t END_ADDRESS = 267; // one past the last byte of the last parameter
constexpr int PARAM_COUNT = 9;

const ::units::Unit &getUnit(ParamAddress address);

// The parameter that follows `address` in the memory.
ParamAddress nextAddress(ParamAddress address);

// A parameter whose bytes, read back after a confirmed write, are not the bytes written.
struct Difference
{
    ParamAddress address = ParamAddress::UCalibrationA;
    std::vector<std::uint8_t> written;
    std::vector<std::uint8_t> read;
};

// How one write ended.
struct WriteResult
{
    enum class Outcome : std::int32_t {
        Verified = 0,           // confirmed, and read back equal byte for byte
        VerificationFailed = 1, // confirmed, but the memory holds other bytes: see differences
        ReadBackFailed = 2,     // confirmed, but the read-back was not answered well
        WriteFailed = 3,        // not confirmed by the device
        ReadBeforeFailed = 4,   // nothing written: the memory could not be read first
        BackupFailed = 5,       // nothing written: the backup could not be saved (reason)
        Cancelled = 6,          // dropped on the way (the link or the device changed)
    };
    Outcome outcome = Outcome::Cancelled;
    std::vector<Difference> differences;
    QString backupPath;        // the backup saved just before this write, if one was
    QString reason;            // why the backup could not be saved
    modbus::ErrNum errnum = 0; // of the failed exchange; 0 when its answer did not match
    // The device the write went to, and whether that device confirmed it: a write cancelled
    // after it was confirmed (the slave address or the connection changed before the read-back)
    // did change that device, and its backupPath is that device's backup from then.
    bool confirmed = false;
    std::uint8_t slaveId = 0;
    QString connection; // "TCP host:port" or "RTU port"
};

// Access to the calibration memory. Holds no values itself: it reports each value, or its
// absence while a request for it is pending, through updated().
//
// Every write is carried out in stages, each one request: before the first write to a device
// its identity and its nine parameters are read and saved as a backup file (nothing is written
// unless that file is on disk); before every write the parameters are read, so that the write
// can be undone; then the write; then the written parameters are read back and compared byte for
// byte. Only a parameter read back as written is reported with its value.
//
// Several requests may be on their way at once, and the device performs them in the order they
// were queued. So an answer reports a parameter only when no request queued after it reads or
// writes that parameter: the newest request for a parameter alone sets its value.
class Eeprom : public QObject
{
    Q_OBJECT
public:
    explicit Eeprom(QObject *parent = nullptr);
    ~Eeprom() override;

    void setClient(modbus::AsyncModbus *client);
    // The address every request goes to; the device hands over each new one. An answer to a
    // request for another address is no longer reported.
    void setSlaveId(std::uint8_t slaveId) { m_slaveId = slaveId; }
    std::uint8_t slaveId() const { return m_slaveId; }

    // All nine parameters in one request; each is first reported without value.
    void sendReadAllRequest();
    // values[0] goes to the parameter at `address`, values[1] to the one after it, and so on;
    // the run must stay within the nine parameters.
    void sendWriteRequest(device::eeprom::ParamAddress address, const std::vector<double> &values);
    // Writes back what the parameters of the last confirmed write held before it, in the same
    // stages; nothing when there is nothing to undo. Undoes once: from the start of the undo
    // there is nothing more to undo, until the next confirmed write, or until the undo ends
    // without the device confirming it, which leaves the same undo to try again.
    void sendUndoRequest();
    bool canUndo() const { return m_undo.has_value(); }
    // The backup of the device now addressed, saved before its first write on this connection;
    // empty before that write.
    QString backupPath() const { return m_backupSaved ? m_backupPath : QString(); }
    // The device that answers may be another one: the next write saves a backup first, and the
    // last write can no longer be undone.
    void forgetDevice();

    void processReadResponse(modbus::TransactionStatus status);

    // What the last answer that did not fit its request asked and brought; set before the
    // ProtocolMismatch signal that reports it.
    const modbus::eeprom::Mismatch &lastMismatch() const { return m_lastMismatch; }

signals:
    void readResponseErrorOccurred(modbus::eeprom::ReadResponseError error);
    void writeResponseErrorOccurred(modbus::eeprom::WriteResponseError error);
    // A read of all parameters was performed and not answered well: errnum is the exchange's
    // error number, 0 when an answer came that does not fit the request. A write's own reads
    // end in writeFinished() instead.
    void readFailed(modbus::ErrNum errnum);
    void updated(device::eeprom::ParamAddress address, std::optional<double> value);
    // The client dropped a request without performing it; its parameters stay without value.
    void requestCancelled(modbus::AsyncModbus::Cancellation cancellation);
    // At the end of every write, whatever the end.
    void writeFinished(device::eeprom::WriteResult result);
    void undoAvailableChanged(bool available);

private:
    struct WriteJob;
    using JobPtr = std::shared_ptr<WriteJob>;
    using JobStage = void (Eeprom::*)(const JobPtr &job, const modbus::Transaction &transaction);
    struct UndoRecord
    {
        std::uint16_t address = 0;
        std::vector<std::uint8_t> bytes;
        unsigned int count = 0;
    };

    // `undoing`: the undo this write carries out, for an undo; none for a user's write.
    void startWrite(std::uint16_t address, const std::vector<std::uint8_t> &bytes,
                    unsigned int count, std::optional<UndoRecord> undoing = std::nullopt);
    void setUndo(std::optional<UndoRecord> undo);
    void sendJobRequest(const JobPtr &job, modbus::Transaction *transaction, JobStage stage);
    void readIdentity(const JobPtr &job);
    void readBefore(const JobPtr &job);
    void sendJobWrite(const JobPtr &job);
    void readBack(const JobPtr &job);
    void handleIdentity(const JobPtr &job, const modbus::Transaction &transaction);
    void handleBefore(const JobPtr &job, const modbus::Transaction &transaction);
    void handleJobWrite(const JobPtr &job, const modbus::Transaction &transaction);
    void handleReadBack(const JobPtr &job, const modbus::Transaction &transaction);
    bool saveBackup(const JobPtr &job, QString *error);
    void noteMismatch(const modbus::Transaction &transaction);
    void finishJob(const JobPtr &job, WriteResult result);

    // Each request gets a transaction of its own, so several may be queued at once.
    modbus::Transaction *newTransaction();
    void enqueue(modbus::Transaction *transaction);
    modbus::Transaction *performedTransaction(modbus::TransactionStatus status);
    void reportCancellation();
    // The name the design fixes, misspelling included; kept on purpose. `serial` is the answered
    // request's; a parameter that a later request claimed is left alone.
    void preccessNewData(std::uint16_t startAddress, const std::vector<std::uint8_t> &data,
                         std::uint64_t serial);
    void clearData(device::eeprom::ParamAddress address, unsigned int count);
    // The serial of a request about to be queued that reads or writes `count` parameters from
    // `address` on: an answer to any request queued before it no longer reports them.
    std::uint64_t claim(device::eeprom::ParamAddress address, unsigned int count);
    // The serial of a request that reports parameters without claiming them.
    std::uint64_t nextSerial() { return ++m_serial; }
    // Whether an answer to the request with `serial` may still report the parameter.
    bool isNewest(device::eeprom::ParamAddress address, std::uint64_t serial) const;
    // The slave address changed while the request was on its way: its answer is another
    // device's.
    bool fromPreviousSlave(const modbus::Transaction &transaction) const;

    modbus::AsyncModbus *m_client = nullptr;
    std::uint8_t m_slaveId = 1;
    // Counts the devices met: a stage of a write begun for an earlier one ends the write.
    std::uint64_t m_generation = 0;
    bool m_backupSaved = false; // for the device of this generation
    QString m_backupPath;       // that backup
    std::optional<UndoRecord> m_undo;
    modbus::eeprom::Mismatch m_lastMismatch;
    std::uint64_t m_serial = 0; // of the request queued last
    // Per parameter, in address order: the serial of the newest request that claimed it.
    std::array<std::uint64_t, PARAM_COUNT> m_claims{};
    std::map<const modbus::Transaction *, std::uint64_t> m_readSerials; // of pending read-alls
};

} // namespace device::eeprom

Q_DECLARE_METATYPE(device::eeprom::ParamAddress)
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(modbus::eeprom::ReadResponseError)
Q_DECLARE_METATYPE(modbus::eeprom::WriteResponseError)
Q_DECLARE_METATYPE(device::eeprom::WriteResult)
