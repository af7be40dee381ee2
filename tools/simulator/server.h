#pragma once
#include "tools/simulator/bus.h"
#include "tools/simulator/device_model.h"
#include "tools/simulator/options.h"

#include <csignal>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <poll.h>

namespace sim {

// One byte stream the simulator answers on: a TCP connection or the RTU line. Times are
// microseconds of the monotonic clock.
struct Endpoint
{
    struct Answer
    {
        std::int64_t dueUs = 0;
        std::vector<std::uint8_t> bytes;
    };
    int fd = -1;
    bool rtu = false;
    std::string name; // for the log
    std::vector<std::uint8_t> input;
    std::int64_t lastInputUs = 0;
    // TCP: when the connection last brought a request, or opened; one idle for long gives way to
    // a new master when the connections are all taken.
    std::int64_t lastRequestUs = 0;
    // RTU: when the frame in hand began to arrive, and when the request being served would
    // have ended on a real line.
    std::int64_t frameStartUs = 0;
    std::int64_t requestEndUs = 0;
    // After a frame that cannot be trusted, everything up to the next pause is noise.
    bool discarding = false;
    std::deque<Answer> output;
    std::size_t sentOfFirst = 0;
    bool waitingToWrite = false;
    unsigned requests = 0;
    bool closing = false; // --close-after reached: no more requests, close once sent
};

// The single-threaded event loop: accepts, reads, frames, serves, answers.
class Server
{
public:
    Server(const Options &options, Bus &bus);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Opens every transport and prints its ready line. False with a reason on failure.
    bool open(std::string &error);
    // Serves until `stop` becomes non-zero. False with a reason when the line fails.
    bool run(volatile std::sig_atomic_t &stop, std::string &error);

private:
    // Defined only by tests, which drive an endpoint of their own with a clock of their own.
    friend struct ServerTestAccess;
    using Clients = std::vector<std::unique_ptr<Endpoint>>;

    bool openTcp(std::string &error);
    bool openSerial(std::string &error);
    bool openPty(std::string &error);
    // One turn of the loop: what is due, the descriptors to wait on, then what became ready.
    bool runTimers(std::int64_t now, std::int64_t &wake, std::string &error);
    bool runTimers(Endpoint &ep, std::int64_t now, std::int64_t &wake);
    void buildPollSet();
    bool dispatchReady(std::int64_t now, std::string &error);
    bool serveEvents(Endpoint &ep, short events, std::int64_t now);
    Clients::iterator closeClient(Clients::iterator client);
    void acceptClients(std::int64_t now);
    // Room for one more connection: true when there is, or when the one idle the longest (for
    // IDLE_CLOSE_US at least) was closed to make it.
    bool makeRoom(std::int64_t now);
    bool readInput(Endpoint &ep, std::int64_t now);
    void frameTcp(Endpoint &ep, std::int64_t now);
    void frameRtu(Endpoint &ep, std::int64_t now);
    void expireInput(Endpoint &ep, std::int64_t now);
    void handleRequest(Endpoint &ep, std::uint8_t unit, std::uint16_t transactionId,
                       const std::uint8_t *pdu, std::size_t size, std::int64_t now);
    // Who answers a request for `unit` on this endpoint; null when nobody does.
    Responder *responderFor(const Endpoint &ep, std::uint8_t unit);
    // The fault options come before the device: they decide whether it is asked at all. A null
    // target is a broadcast, served by every device on the line.
    Outcome serveWithFaults(Responder *target, const std::uint8_t *pdu, std::size_t size,
                            const char *&unanswered);
    // A pseudo-terminal's line settings are those its other side set: when they are not the
    // simulator's own, a real line would deliver noise instead of the answer.
    bool lineSettingDiffers(const Endpoint &ep) const;
    void logRequest(const Endpoint &ep, const Outcome &served, const char *unanswered,
                    bool broadcast) const;
    // --mismatch and --echo-other-data: the memory functions' answer in m_response altered.
    void alterMemoryAnswer(const Outcome &served);
    void queueAnswer(Endpoint &ep, std::uint8_t unit, std::uint16_t transactionId,
                     const Outcome &served, std::int64_t now);
    std::int64_t answerDue(const Endpoint &ep, std::size_t answerSize, std::int64_t now);
    // With --line-rate: the time the line takes to carry this many characters.
    std::int64_t lineUs(double characters) const;
    bool flush(Endpoint &ep, std::int64_t now);
    void log(const Endpoint &ep, const std::string &text) const;

    const Options &m_options;
    Bus &m_bus;
    // What a gateway answers for a unit id with nothing behind it.
    struct AbsentTarget : Responder
    {
        Outcome serve(const std::uint8_t *pdu, std::size_t size,
                      std::vector<std::uint8_t> &response) override;
    } m_absentTarget;
    int m_listenFd = -1;
    std::unique_ptr<Endpoint> m_line;
    int m_ptySlaveFd = -1;
    std::string m_ptyLink;
    Clients m_clients;
    std::vector<pollfd> m_pollSet;
    std::vector<Endpoint *> m_pollOwners; // beside m_pollSet; null for the listening socket
    // The earliest time an answer falls due in this turn of the loop; the largest time when none.
    std::int64_t m_nextAnswerUs = 0;
    unsigned m_requests = 0; // over every endpoint, for the fault options
    unsigned m_answers = 0;
    unsigned m_connections = 0;
    std::vector<std::uint8_t> m_response; // reused so that a request allocates nothing
};

} // namespace sim
