#include "tools/simulator/device_model.h"

#include "modbus/framing.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {
namespace {

constexpr std::uint16_t PRODUCT_CODE = 52;
constexpr std::uint16_t PROTOCOL_VERSION = 0x0102; // 1.2
constexpr std::uint16_t SOFTWARE_VERSION = 0x0107; // 1.7
constexpr double PI = 3.14159265358979323846;

// Factory calibration at 257..266: six phase calibrations of 100 %, voltage filter, current
// filter and a 100.0 A current transformer (raw 1000, little-endian).
constexpr std::uint16_t CALIBRATION_ADDRESS = 257;
constexpr std::uint8_t FACTORY_CALIBRATION[] = {0x64, 0x64, 0x64, 0x64, 0x64,
                                                0x64, 0x7B, 0x18, 0xE8, 0x03};

std::uint16_t be16(const std::uint8_t *p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

void putBe16(std::vector<std::uint8_t> &out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

bool inRegisters(std::uint16_t address, std::uint16_t count, std::uint16_t first,
                 std::uint16_t last)
{
    return address >= first && std::uint32_t(address) + count - 1 <= last;
}

std::uint16_t clampRaw(double value, double min, double max)
{
    return static_cast<std::uint16_t>(std::lround(std::clamp(value, min, max)));
}

bool writeAll(int fd, const std::uint8_t *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

DeviceModel::DeviceModel(std::uint32_t seed) : m_memory(MEMORY_SIZE, 0xFF), m_random(seed)
{
    std::copy(std::begin(FACTORY_CALIBRATION), std::end(FACTORY_CALIBRATION),
              m_memory.begin() + CALIBRATION_ADDRESS);
    m_regs[0] = PRODUCT_CODE;
    m_regs[1] = PROTOCOL_VERSION;
    m_regs[2] = SOFTWARE_VERSION;
    publish();
}

void DeviceModel::pin(std::uint16_t reg, std::uint16_t value)
{
    m_pinned[reg] = value;
    m_regs[reg - FIRST_REGISTER] = value;
}

bool DeviceModel::attachMemoryFile(const std::string &path, std::string &error)
{
    m_memoryFile = path;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) {
            error = "cannot read " + path + ": " + std::strerror(errno);
            return false;
        }
        if (!saveMemory()) {
            error = "cannot create " + path + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    // A shorter file (from an older, smaller memory) fills the start; the rest keeps its
    // defaults. Bytes beyond the memory are ignored.
    std::size_t filled = 0;
    while (filled < m_memory.size()) {
        const ssize_t n = ::read(fd, m_memory.data() + filled, m_memory.size() - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = "cannot read " + path + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return true;
}

// Writes a sibling temporary file and renames it over the old one: a crash of the simulator at
// any moment leaves either the old memory or the new one, never a mix. Not flushed to the disk:
// the file has to outlive the simulator, not the machine, and a flush waits for whatever else
// the disk is doing, which would hold up this answer and every one due behind it.
bool DeviceModel::saveMemory() const
{
    if (m_memoryFile.empty())
        return true;
    std::string temp = m_memoryFile + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, m_memory.data(), m_memory.size());
    const int savedErrno = errno;
    ::close(fd);
    if (!written || ::rename(temp.c_str(), m_memoryFile.c_str()) != 0) {
        const int renameErrno = written ? errno : savedErrno;
        ::unlink(temp.c_str());
        errno = renameErrno;
        return false;
    }
    return true;
}

void DeviceModel::setSource(const Source &source, double noisePercent)
{
    m_source = source;
    m_noisePercent = noisePercent;
    publish();
}

// Even frozen values follow a new calibration at the next tick, as a device's would.
void DeviceModel::tick()
{
    if (!m_frozen) {
        if (m_source) {
            std::normal_distribution<double> noise(0.0, m_noisePercent / 100.0);
            for (double &n : m_noise)
                n = noise(m_random);
        } else {
            wander();
        }
    }
    publish();
}

void DeviceModel::wander()
{
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    std::uniform_int_distribution<int> percent(0, 99);

    // Voltages wander around 230 V and are pulled back; the load drifts slowly between light
    // and heavy, each phase jitters around it.
    for (int p = 0; p < 3; ++p) {
        m_voltage[p] = 230.0 + (m_voltage[p] - 230.0) * 0.9 + noise(m_random) * 0.6;
        m_current[p] = m_load + (m_current[p] - m_load) * 0.8 + noise(m_random) * 0.3;
        m_current[p] = std::max(0.0, m_current[p]);
    }
    m_load = std::clamp(m_load + noise(m_random) * 0.2, 2.0, 40.0);

    // Now and then the power flow reverses (a generator behind the meter), and back.
    if (percent(m_random) == 0)
        m_exporting = !m_exporting;
    const double target = m_exporting ? 160.0 : 20.0;
    m_angle += (target - m_angle) * 0.1 + noise(m_random) * 1.5;

    m_frequency = 50.0 + (m_frequency - 50.0) * 0.95 + noise(m_random) * 0.01;

    // Discrete inputs and outputs flip every couple of seconds; the phase sequence now and
    // then loses its certainty for a moment.
    if (percent(m_random) < 10)
        m_discrete ^=
            static_cast<std::uint16_t>(1u << std::uniform_int_distribution<int>(0, 4)(m_random));
    if (percent(m_random) < 2)
        m_discrete ^= 0x0020;
    else if (!(m_discrete & 0x0020) && percent(m_random) < 30)
        m_discrete |= 0x0020;

    if (m_keyHeld > 0 && --m_keyHeld == 0)
        m_key = 0;
    else if (m_keyHeld == 0 && percent(m_random) < 7) {
        m_key =
            static_cast<std::uint16_t>(1u << std::uniform_int_distribution<int>(0, 5)(m_random));
        m_keyHeld = std::uniform_int_distribution<int>(2, 8)(m_random);
    }
    if (percent(m_random) < 2)
        m_channel1 = static_cast<std::uint16_t>(m_random() & 0xFFFF);
    if (percent(m_random) < 1)
        m_channel2 = static_cast<std::uint16_t>(m_random() & 0x00FF);
}

double DeviceModel::channelFactor(std::size_t channel) const
{
    const double calibration =
        m_ignoreCalibration ? 100.0 : double(m_memory[CALIBRATION_ADDRESS + channel]);
    return (1.0 + m_gainError[channel] / 100.0) * calibration / 100.0 * (1.0 + m_noise[channel]);
}

void DeviceModel::publish()
{
    double apparent = 0.0; // kVA
    for (std::size_t p = 0; p < 3; ++p) {
        const double voltage = (m_source ? m_source->voltage : m_voltage[p]) * channelFactor(p);
        const double current = (m_source ? m_source->current : m_current[p]) * channelFactor(3 + p);
        m_regs[201 - FIRST_REGISTER + p] = clampRaw(voltage * 10.0, 0, 65535);
        m_regs[204 - FIRST_REGISTER + p] = clampRaw(current * 10.0, 0, 65535);
        apparent += voltage * current / 1000.0;
    }
    const double radians = m_angle * PI / 180.0;
    const long active =
        std::lround(std::clamp(apparent * std::cos(radians) * 10.0, -32768.0, 32767.0));
    m_regs[207 - FIRST_REGISTER] = static_cast<std::uint16_t>(active & 0xFFFF);
    m_regs[208 - FIRST_REGISTER] = clampRaw(apparent * 10.0, 0, 65535);
    m_regs[209 - FIRST_REGISTER] =
        clampRaw(std::fabs(apparent * std::sin(radians)) * 10.0, 0, 65535);
    m_regs[210 - FIRST_REGISTER] = clampRaw(m_frequency * 100.0, 0, 65535);
    m_regs[200 - FIRST_REGISTER] = m_discrete;
    m_regs[211 - FIRST_REGISTER] = m_channel1;
    m_regs[212 - FIRST_REGISTER] = m_channel2;
    m_regs[213 - FIRST_REGISTER] = m_key;
    for (const auto &[reg, value] : m_pinned)
        m_regs[reg - FIRST_REGISTER] = value;
}

void DeviceModel::readRegisters(std::uint8_t function, std::uint16_t address, std::uint16_t count,
                                std::vector<std::uint8_t> &response) const
{
    // [function, byte count, count registers big-endian]
    response.push_back(function);
    response.push_back(static_cast<std::uint8_t>(count * 2));
    for (std::uint16_t i = 0; i < count; ++i)
        putBe16(response, m_regs[address - FIRST_REGISTER + i]);
}

void DeviceModel::writeRegisters(std::uint16_t address, std::uint16_t count,
                                 const std::uint8_t *values)
{
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint16_t reg = static_cast<std::uint16_t>(address + i);
        if (m_pinned.count(reg) == 0)
            m_regs[reg - FIRST_REGISTER] = be16(values + 2 * i);
    }
}

// A request whose function code has no handler is refused before its length is looked at: the
// length rules do not know such a function.
Outcome DeviceModel::serve(const std::uint8_t *pdu, std::size_t size,
                           std::vector<std::uint8_t> &response)
{
    Outcome o;
    response.clear();
    o.function = size > 0 ? pdu[0] : 0;
    const RequestHandler process = size > 0 ? handlerFor(o.function) : nullptr;
    if (!process)
        o.exception = ILLEGAL_FUNCTION;
    else if (modbus::framing::requestPduSize(pdu, size) != size)
        o.exception = ILLEGAL_DATA_VALUE;
    else
        o.exception = (this->*process)(pdu, o, response);
    if (o.exception != 0)
        response = modbus::framing::buildExceptionPdu(o.function, o.exception);
    return o;
}

DeviceModel::RequestHandler DeviceModel::handlerFor(std::uint8_t function)
{
    switch (function) {
    case 3:
    case 4:
        return &DeviceModel::processReadRequest;
    case 16:
        return &DeviceModel::processWriteRequest;
    case 23:
        return &DeviceModel::processReadWriteRequest;
    case modbus::framing::FC_EEPROM_READ:
        return &DeviceModel::processMemoryReadRequest;
    case modbus::framing::FC_EEPROM_WRITE:
        return &DeviceModel::processMemoryWriteRequest;
    default:
        return nullptr;
    }
}

std::uint8_t DeviceModel::processReadRequest(const std::uint8_t *pdu, Outcome &o,
                                             std::vector<std::uint8_t> &response)
{
    // [function, address hi, lo, count hi, lo]
    o.address = be16(pdu + 1);
    o.count = be16(pdu + 3);
    if (o.count < 1 || o.count > 125)
        return ILLEGAL_DATA_VALUE;
    if (!inRegisters(o.address, o.count, FIRST_REGISTER, LAST_REGISTER))
        return ILLEGAL_DATA_ADDRESS;
    readRegisters(o.function, o.address, o.count, response);
    return 0;
}

std::uint8_t DeviceModel::processWriteRequest(const std::uint8_t *pdu, Outcome &o,
                                              std::vector<std::uint8_t> &response)
{
    // [16, address hi, lo, count hi, lo, byte count, values]; only the relay word and the
    // transaction code can be written.
    o.address = be16(pdu + 1);
    o.count = be16(pdu + 3);
    if (o.count < 1 || o.count > 123 || pdu[5] != o.count * 2)
        return ILLEGAL_DATA_VALUE;
    if (!inRegisters(o.address, o.count, RELAYS_REGISTER, TRANSACTION_CODE_REGISTER))
        return ILLEGAL_DATA_ADDRESS;
    writeRegisters(o.address, o.count, pdu + 6);
    response.assign(pdu, pdu + 5); // [16, address, count]
    return 0;
}

std::uint8_t DeviceModel::processReadWriteRequest(const std::uint8_t *pdu, Outcome &o,
                                                  std::vector<std::uint8_t> &response)
{
    // [23, read address hi, lo, read count hi, lo, write address hi, lo,
    //  write count hi, lo, byte count, values]; the write goes first.
    o.address = be16(pdu + 1);
    o.count = be16(pdu + 3);
    o.writeAddress = be16(pdu + 5);
    o.writeCount = be16(pdu + 7);
    if (o.count < 1 || o.count > 125 || o.writeCount < 1 || o.writeCount > 121
        || pdu[9] != o.writeCount * 2)
        return ILLEGAL_DATA_VALUE;
    if (!inRegisters(o.address, o.count, FIRST_REGISTER, LAST_REGISTER)
        || !inRegisters(o.writeAddress, o.writeCount, RELAYS_REGISTER, TRANSACTION_CODE_REGISTER))
        return ILLEGAL_DATA_ADDRESS;
    writeRegisters(o.writeAddress, o.writeCount, pdu + 10);
    readRegisters(o.function, o.address, o.count, response);
    return 0;
}

// read:  [100, address hi, lo, N]             -> [100, address hi, lo, N, N bytes]
// write: [101, address hi, lo, N, N bytes]    -> echoed as stored
std::uint8_t DeviceModel::checkMemoryRequest(const std::uint8_t *pdu, Outcome &o) const
{
    o.address = be16(pdu + 1);
    o.count = pdu[3];
    // N bytes of data must fit a response PDU of at most 253 bytes.
    if (o.count < 1 || o.count + 4u > modbus::framing::MAX_PDU_SIZE)
        return ILLEGAL_DATA_VALUE;
    if (std::size_t(o.address) + o.count > m_memory.size())
        return ILLEGAL_DATA_ADDRESS;
    return 0;
}

void DeviceModel::answerMemory(const std::uint8_t *pdu, const Outcome &o,
                               std::vector<std::uint8_t> &response) const
{
    const auto cells = m_memory.begin() + o.address;
    response.assign(pdu, pdu + 4);
    response.insert(response.end(), cells, cells + o.count);
}

std::uint8_t DeviceModel::processMemoryReadRequest(const std::uint8_t *pdu, Outcome &o,
                                                   std::vector<std::uint8_t> &response)
{
    if (const std::uint8_t exception = checkMemoryRequest(pdu, o))
        return exception;
    answerMemory(pdu, o, response);
    return 0;
}

std::uint8_t DeviceModel::processMemoryWriteRequest(const std::uint8_t *pdu, Outcome &o,
                                                    std::vector<std::uint8_t> &response)
{
    if (const std::uint8_t exception = checkMemoryRequest(pdu, o))
        return exception;
    if (m_forgetWrites) {
        // The echo of the request, as the memory would have given it had it kept the bytes.
        response.assign(pdu, pdu + 4 + o.count);
        return 0;
    }
    const auto cells = m_memory.begin() + o.address;
    // Kept so that a failed save leaves memory and file alike.
    const std::vector<std::uint8_t> before(cells, cells + o.count);
    std::copy(pdu + 4, pdu + 4 + o.count, cells);
    if (!saveMemory()) {
        std::copy(before.begin(), before.end(), m_memory.begin() + o.address);
        return SERVER_DEVICE_FAILURE;
    }
    answerMemory(pdu, o, response);
    return 0;
}

} // namespace sim
