#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace telvik {

// Hands datagrams to a host by UDP from a thread of its own, so that resolving a host name or a
// slow network never holds up the frame cycle. Datagrams go out one at a time, in order.
class UdpSender {
public:
    // What became of one datagram: empty `error` when it went out.
    struct Result {
        std::string error;
    };

    UdpSender();
    UdpSender(const UdpSender &) = delete;
    UdpSender &operator=(const UdpSender &) = delete;
    // Drops what has not gone out yet; never waits for a host name being resolved.
    ~UdpSender();

    // Queues one datagram for `host` (a name or a numeric address) and `port`; returns at once.
    void send(std::string host, std::uint16_t port, std::string datagram);
    // The results since the last call, oldest first.
    std::vector<Result> take_results();
    // Datagrams queued or being sent.
    std::size_t pending() const;

    struct Shared; // between the caller and the sending thread

private:
    std::shared_ptr<Shared> shared_;
};

// Sends one datagram now, resolving `host` first (which may block); the error text, if any. A
// host that answers that nothing listens on the port (at once on the loop-back) is an error,
// "Connection refused", so a logger that is not running does not pass for one that got it.
std::optional<std::string> send_datagram(const std::string &host, std::uint16_t port,
                                         const std::string &datagram);

} // namespace telvik
