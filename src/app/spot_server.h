#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace telvik {

// A TCP server that talks to loggers as a DX cluster node does: a login prompt, any callsign
// accepted, then the spots, one line each. It never blocks and has no threads: the frame cycle
// calls `poll` and `send`, which only do what the sockets take at once. A client that stops
// reading is dropped once MAX_PENDING bytes wait for it, so it never holds up anything else.
class SpotServer {
public:
    // Listens on a numeric address (IPv4 or IPv6; 127.0.0.1 keeps it to this machine) and port
    // (0: one the system picks). The system's text when it cannot.
    static std::expected<SpotServer, std::string> open(const std::string &address,
                                                       std::uint16_t port);
    SpotServer(SpotServer &&other) noexcept;
    SpotServer &operator=(SpotServer &&other) noexcept;
    SpotServer(const SpotServer &) = delete;
    SpotServer &operator=(const SpotServer &) = delete;
    ~SpotServer();

    // Takes new connections, reads what clients typed (the login), sends what waits, and closes
    // the clients that left, misbehaved or fell behind.
    void poll();
    // One spot line (without its line end) for every logged-in client.
    void send(std::string_view line);

    std::uint16_t port() const { return port_; }
    std::size_t clients() const { return clients_.size(); }
    std::size_t logged_in() const;

    static constexpr std::size_t MAX_CLIENTS = 16;
    static constexpr std::size_t MAX_PENDING = 64 * 1024; // bytes waiting for one client
    static constexpr std::size_t MAX_LINE = 256;          // of what a client types
    static constexpr const char *PROMPT = "Telvik skimmer\r\n\r\nlogin: ";

private:
    struct Client {
        int fd = -1;
        std::string call;    // empty until logged in
        std::string in, out; // typed and not yet a line; waiting to go out
        bool dead = false;
    };
    SpotServer() = default;
    void close_all();
    void accept_new();
    void read_from(Client &c);
    void write_to(Client &c);
    void queue(Client &c, std::string_view text);

    int listen_fd_ = -1;
    std::uint16_t port_ = 0;
    std::vector<Client> clients_;
};

} // namespace telvik
