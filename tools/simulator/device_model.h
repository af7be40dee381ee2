#pragma once
#include "tools/simulator/responder.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace sim {

// The main-data block: holding registers 197..215.
constexpr std::uint16_t FIRST_REGISTER = 197;
constexpr std::uint16_t REGISTER_COUNT = 19;
constexpr std::uint16_t LAST_REGISTER = FIRST_REGISTER + REGISTER_COUNT - 1;
constexpr std::uint16_t RELAYS_REGISTER = 214;
constexpr std::uint16_t TRANSACTION_CODE_REGISTER = 215;
constexpr std::size_t MEMORY_SIZE = 1024;

// The six measuring channels, in the order of their calibrations at 257..262.
constexpr std::size_t CHANNEL_COUNT = 6;

// A steady "true" voltage and current on all three phases, as a reference calibrator applies.
struct Source
{
    double voltage = 230.0; // V
    double current = 100.0; // A
};

// The device behind the wire: its registers, its calibration memory and how both change.
//
// Each phase's voltage and current reading is the quantity at its input times the channel's own
// gain error times the channel's calibration (257..262, per cent, 100 as built): a device's
// calibration scales what its converters measure.
class DeviceModel : public Responder
{
public:
    explicit DeviceModel(std::uint32_t seed);

    // Keeps the live values where they are.
    void setFrozen(bool frozen) { m_frozen = frozen; }
    // A steady source instead of the wandering network; `noisePercent` is the standard
    // deviation of the readings' noise, relative to the reading, drawn anew at every tick.
    void setSource(const Source &source, double noisePercent);
    // Per channel, in per cent: the reading is the true value times (1 + error / 100).
    void setGainErrors(const std::array<double, CHANNEL_COUNT> &percent)
    {
        m_gainError = percent;
        publish();
    }
    // The readings no longer follow the calibration memory: a device whose calibration is
    // broken, or that ignores what is written.
    void setIgnoreCalibration(bool ignore)
    {
        m_ignoreCalibration = ignore;
        publish();
    }
    // Confirms every memory write as a good device does and keeps nothing of it: a device
    // whose memory failed without its knowing.
    void setForgetWrites(bool forget) { m_forgetWrites = forget; }
    // The register holds `value` until a write changes it.
    void setRegister(std::uint16_t reg, std::uint16_t value)
    {
        m_regs[reg - FIRST_REGISTER] = value;
    }
    // The register answers `value` whatever happens, writes included.
    void pin(std::uint16_t reg, std::uint16_t value);

    // Binds the memory to a file: loads it when it exists, creates it otherwise. False with a
    // reason when the file can be neither read nor created.
    bool attachMemoryFile(const std::string &path, std::string &error);

    // Moves the live values on by one step; the server calls it every TICK_MS.
    static constexpr int TICK_MS = 200;
    void tick() override;

    // Serves one request PDU (function code first) and leaves the response PDU in `response`.
    Outcome serve(const std::uint8_t *pdu, std::size_t size,
                  std::vector<std::uint8_t> &response) override;

    std::uint16_t reg(std::uint16_t address) const { return m_regs[address - FIRST_REGISTER]; }
    const std::vector<std::uint8_t> &memory() const { return m_memory; }

private:
    // One handler per function code: checks the request PDU, fills `o` and `response`, and
    // answers the exception code, or 0 once the request is served.
    using RequestHandler = std::uint8_t (DeviceModel::*)(const std::uint8_t *pdu, Outcome &o,
                                                         std::vector<std::uint8_t> &response);
    static RequestHandler handlerFor(std::uint8_t function);
    std::uint8_t processReadRequest(const std::uint8_t *pdu, Outcome &o,
                                    std::vector<std::uint8_t> &response);
    std::uint8_t processWriteRequest(const std::uint8_t *pdu, Outcome &o,
                                     std::vector<std::uint8_t> &response);
    std::uint8_t processReadWriteRequest(const std::uint8_t *pdu, Outcome &o,
                                         std::vector<std::uint8_t> &response);
    std::uint8_t processMemoryReadRequest(const std::uint8_t *pdu, Outcome &o,
                                          std::vector<std::uint8_t> &response);
    std::uint8_t processMemoryWriteRequest(const std::uint8_t *pdu, Outcome &o,
                                           std::vector<std::uint8_t> &response);
    std::uint8_t checkMemoryRequest(const std::uint8_t *pdu, Outcome &o) const;
    void answerMemory(const std::uint8_t *pdu, const Outcome &o,
                      std::vector<std::uint8_t> &response) const;

    void wander();
    void publish();
    // The factor the channel's reading is scaled by: gain error, calibration and noise.
    double channelFactor(std::size_t channel) const;
    bool saveMemory() const;
    void readRegisters(std::uint8_t function, std::uint16_t address, std::uint16_t count,
                       std::vector<std::uint8_t> &response) const;
    void writeRegisters(std::uint16_t address, std::uint16_t count, const std::uint8_t *values);

    std::uint16_t m_regs[REGISTER_COUNT] = {};
    std::map<std::uint16_t, std::uint16_t> m_pinned;
    std::vector<std::uint8_t> m_memory;
    std::string m_memoryFile;
    bool m_frozen = false;
    bool m_forgetWrites = false;
    bool m_ignoreCalibration = false;
    std::optional<Source> m_source;
    double m_noisePercent = 0.0;
    std::array<double, CHANNEL_COUNT> m_gainError{};
    std::array<double, CHANNEL_COUNT> m_noise{}; // relative, drawn at each tick of a source

    // Live state behind the measurement registers.
    std::mt19937 m_random;
    double m_voltage[3] = {230.0, 230.0, 230.0};
    double m_current[3] = {10.0, 10.0, 10.0};
    double m_load = 10.0;     // the current all three phases drift around, A
    double m_angle = 20.0;    // between voltage and current, degrees
    bool m_exporting = false; // power flows back to the network: active power < 0
    double m_frequency = 50.0;
    std::uint16_t m_discrete = 0x0060; // phase sequence reliable and direct
    std::uint16_t m_channel1 = 0;
    std::uint16_t m_channel2 = 0;
    std::uint16_t m_key = 0;
    int m_keyHeld = 0; // ticks the pressed key stays down
};

} // namespace sim
