#pragma once
// Raw byte exchanges with the simulator, for frames a Modbus library will not build: user
// function codes, malformed and truncated frames. Every wait is bounded.
#include "modbus/framing.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

class Wire
{
public:
    Wire() = default;
    Wire(const Wire &) = delete;
    Wire &operator=(const Wire &) = delete;
    ~Wire() { close(); }

    bool connectTcp(quint16 port)
    {
        close();
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        m_socket = true;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    // Opens a serial port (the simulator's pty link) raw at the simulator's own speed, 8 data
    // bits, no parity, unless told otherwise (`flags` such as PARODD or CSTOPB): a line set
    // otherwise than the simulator is answered with noise.
    bool openSerial(const QString &path, speed_t speed = B115200, tcflag_t flags = 0)
    {
        close();
        m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        m_socket = false;
        termios tio{};
        if (m_fd < 0 || ::tcgetattr(m_fd, &tio) != 0)
            return false;
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
        tio.c_cflag |= flags;
        return ::tcsetattr(m_fd, TCSANOW, &tio) == 0;
    }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    bool send(const QByteArray &bytes)
    {
        const ssize_t n = m_socket
                              ? ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL)
                              : ::write(m_fd, bytes.constData(), size_t(bytes.size()));
        return n == bytes.size();
    }
    // Reads until `size` bytes are there, the peer closes, or `timeoutMs` passes.
    QByteArray receive(int size, int timeoutMs)
    {
        QByteArray got;
        QElapsedTimer timer;
        timer.start();
        while (got.size() < size) {
            const qint64 left = timeoutMs - timer.elapsed();
            if (left <= 0)
                break;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(left)) <= 0)
                break;
            char buffer[512];
            const ssize_t n =
                ::read(m_fd, buffer, qMin<size_t>(sizeof buffer, size_t(size - got.size())));
            if (n <= 0) {
                m_peerClosed = n == 0;
                break;
            }
            got.append(buffer, int(n));
        }
        return got;
    }
    bool peerClosed() const { return m_peerClosed; }

    // One TCP exchange: sends the PDU with unit id `unit`, returns the answer's PDU (empty when
    // none came in `timeoutMs`). The answer's unit id goes to *answerUnit.
    QByteArray tcpExchange(const QByteArray &pdu, int timeoutMs = 1000, quint8 unit = 1,
                           quint8 *answerUnit = nullptr)
    {
        ++m_transactionId;
        const auto adu = modbus::framing::buildTcpAdu(
            m_transactionId, unit, reinterpret_cast<const std::uint8_t *>(pdu.constData()),
            std::size_t(pdu.size()));
        if (!send(QByteArray(reinterpret_cast<const char *>(adu.data()), int(adu.size()))))
            return {};
        const QByteArray header = receive(int(modbus::framing::MBAP_SIZE), timeoutMs);
        if (header.size() < int(modbus::framing::MBAP_SIZE))
            return {};
        const auto h =
            modbus::framing::parseMbap(reinterpret_cast<const std::uint8_t *>(header.constData()));
        if (answerUnit)
            *answerUnit = h.unitId;
        if (h.transactionId != m_transactionId)
            return QByteArray("transaction id mismatch");
        return receive(h.length - 1, timeoutMs);
    }

    // One RTU exchange: sends [slave, PDU, CRC] (a wrong CRC when `spoilCrc`) and returns the
    // whole answer frame as received, framed by the response-length rules.
    QByteArray rtuExchange(const QByteArray &pdu, quint8 slave = 1, int timeoutMs = 1000,
                           bool spoilCrc = false)
    {
        auto adu = modbus::framing::buildRtuAdu(
            slave, reinterpret_cast<const std::uint8_t *>(pdu.constData()),
            std::size_t(pdu.size()));
        if (spoilCrc)
            adu.back() ^= 0x55;
        if (!send(QByteArray(reinterpret_cast<const char *>(adu.data()), int(adu.size()))))
            return {};
        return receiveRtuFrame(timeoutMs);
    }
    QByteArray receiveRtuFrame(int timeoutMs = 1000)
    {
        QByteArray frame = receive(int(modbus::framing::MIN_RTU_ADU_SIZE), timeoutMs);
        for (int round = 0; round < 4 && !frame.isEmpty(); ++round) {
            const std::size_t need = modbus::framing::rtuResponseSize(
                reinterpret_cast<const std::uint8_t *>(frame.constData()),
                std::size_t(frame.size()));
            if (need == 0 || need <= std::size_t(frame.size()))
                break;
            frame += receive(int(need) - frame.size(), timeoutMs);
        }
        return frame;
    }

    static bool crcOk(const QByteArray &frame)
    {
        return modbus::framing::checkCrc(reinterpret_cast<const std::uint8_t *>(frame.constData()),
                                         std::size_t(frame.size()));
    }
    static QByteArray rtuPdu(const QByteArray &frame) { return frame.mid(1, frame.size() - 3); }

private:
    int m_fd = -1;
    bool m_socket = false;
    quint16 m_transactionId = 0;
    bool m_peerClosed = false;
};
