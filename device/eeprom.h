#pragma once
#include "modbus/async_modbus.h"
#include "modbus/custom.h"
#include "modbus/transaction.h"

#include <QMetaType>
#include <QObject>

#include <cstdint>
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

// Access to the calibration memory. Holds no values itself: it reports each value, or its
// absence while a request for it is pending, through updated().
class Eeprom : public QObject
{
    Q_OBJECT
public:
    explicit Eeprom(QObject *parent = nullptr);
    ~Eeprom() override;

    void setClient(modbus::AsyncModbus *client);

    // All nine parameters in one request; each is first reported without value.
    void sendReadAllRequest();
    // values[0] goes to the parameter at `address`, values[1] to the one after it, and so on;
    // the run must stay within the nine parameters.
    void sendWriteRequest(device::eeprom::ParamAddress address, const std::vector<double> &values);

    void processReadResponse(modbus::TransactionStatus status);
    void processWriteResponse(modbus::TransactionStatus status);

signals:
    void readResponseErrorOccurred(modbus::eeprom::ReadResponseError error);
    void writeResponseErrorOccurred(modbus::eeprom::WriteResponseError error);
    void updated(device::eeprom::ParamAddress address, std::optional<double> value);
    // The client dropped a request without performing it; its parameters stay without value.
    void requestCancelled(modbus::AsyncModbus::Cancellation cancellation);

private:
    // Each request gets a transaction of its own, so several may be queued at once.
    modbus::Transaction *newTransaction();
    void enqueue(modbus::Transaction *transaction);
    modbus::Transaction *performedTransaction(modbus::TransactionStatus status);
    void reportCancellation();
    // Both response handlers: the response parsed, then its error reported through reportError
    // or its values given out.
    template <typename Response, typename Error>
    void processResponse(modbus::TransactionStatus status,
                         Response (*parse)(const modbus::Transaction &),
                         void (Eeprom::*reportError)(Error));
    // The name the design fixes, misspelling included; kept on purpose.
    void preccessNewData(std::uint16_t startAddress, const std::vector<std::uint8_t> &data);
    void clearData(device::eeprom::ParamAddress address, unsigned int count);

    modbus::AsyncModbus *m_client = nullptr;
};

} // namespace device::eeprom

Q_DECLARE_METATYPE(device::eeprom::ParamAddress)
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(modbus::eeprom::ReadResponseError)
Q_DECLARE_METATYPE(modbus::eeprom::WriteResponseError)
