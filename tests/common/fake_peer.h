#pragma once
// A Modbus TCP peer on 127.0.0.1 whose answers a test writes byte by byte: for the broken or
// hostile answers that the simulator does not make.
//
//     FakePeer peer([](const std::vector<std::uint8_t> &request) { return answerBytes; });
//     QVERIFY(peer.listen());
//     modbus_t *ctx = modbus_new_tcp("127.0.0.1", peer.port());
//
// It serves one connection at a time on a thread of its own, reading each request by its MBAP
// length; every wait is bounded, and the destructor stops and joins the thread.
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

class FakePeer
{
public:
    using Answer = std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t> &)>;

    explicit FakePeer(Answer answer) : m_answer(std::move(answer)) {}
    // Before listen(): the first `answers` answers go out a byte at a time, `msPerByte` apart,
    // as from a device behind a slow, stuttering link.
    void drip(int answers, int msPerByte)
    {
        m_dripAnswers = answers;
        m_dripMs = msPerByte;
    }
    FakePeer(const FakePeer &) = delete;
    FakePeer &operator=(const FakePeer &) = delete;
    ~FakePeer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listenFd >= 0)
            ::close(m_listenFd);
    }

    bool listen()
    {
        m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr *>(&address), length)
            || ::listen(m_listenFd, 4)
            || ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&address), &length))
            return false;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
        return true;
    }
    quint16 port() const { return m_port; }
    int requests() const { return m_requests; }

private:
    // Waits up to 100 ms for the descriptor; false when nothing came.
    static bool ready(int fd)
    {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 100) > 0;
    }
    bool readExactly(int fd, std::uint8_t *out, std::size_t n)
    {
        while (n > 0) {
            if (m_stop)
                return false;
            if (!ready(fd))
                continue;
            const ssize_t got = ::recv(fd, out, n, 0);
            if (got <= 0)
                return false;
            out += got;
            n -= std::size_t(got);
        }
        return true;
    }
    void serve()
    {
        while (!m_stop) {
            if (!ready(m_listenFd))
                continue;
            const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            serveConnection(fd);
            ::close(fd);
        }
    }
    // Request: [transaction id hi, lo] [protocol hi, lo] [length hi, lo] [unit] [PDU...]
    void serveConnection(int fd)
    {
        for (;;) {
            std::vector<std::uint8_t> request(7);
            if (!readExactly(fd, request.data(), 7))
                return;
            const std::size_t rest = std::size_t((request[4] << 8) | request[5]) - 1;
            request.resize(7 + rest);
            if (rest > 300 || !readExactly(fd, request.data() + 7, rest))
                return;
            ++m_requests;
            const std::vector<std::uint8_t> answer = m_answer(request);
            if (!send(fd, answer, m_requests <= m_dripAnswers ? m_dripMs : 0))
                return;
        }
    }
    bool send(int fd, const std::vector<std::uint8_t> &answer, int msPerByte)
    {
        if (msPerByte <= 0)
            return answer.empty() || ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) >= 0;
        for (const std::uint8_t byte : answer) {
            if (m_stop || ::send(fd, &byte, 1, MSG_NOSIGNAL) < 0)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(msPerByte));
        }
        return true;
    }

    Answer m_answer;
    int m_listenFd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    int m_dripAnswers = 0;
    int m_dripMs = 0;
    std::thread m_thread;
};
