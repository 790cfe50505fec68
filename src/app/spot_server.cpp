/*
 * Runs a non-blocking TCP listener whose clients log in with one line and then receive text lines.
 * `open` builds the listening socket; after that `poll` accepts, reads, writes and finally removes
 * clients, while `send` queues a line for those logged in. A failing client is only marked dead,
 * and its descriptor is closed in the last step of `poll` or when the whole server closes, so
 * loops over `clients_` do not lose an element midway.
 */
#include "app/spot_server.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace telvik {

namespace {

std::string system_text(int error) {
    return std::error_code(error, std::system_category()).message();
}

} // namespace

std::expected<SpotServer, std::string> SpotServer::open(const std::string &address,
                                                        std::uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo *found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = ::getaddrinfo(address.c_str(), service.c_str(), &hints, &found); rc != 0)
        return std::unexpected(
            fmt::format("indirizzo non valido {}: {}", address, gai_strerror(rc)));
    const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        // Copied first, because freeing the address list may overwrite errno before the message is
        // built.
        const int e = errno;
        ::freeaddrinfo(found);
        return std::unexpected(system_text(e));
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const bool ok = ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, 8) == 0;
    const int e = errno;
    ::freeaddrinfo(found);
    if (!ok) {
        ::close(fd);
        return std::unexpected(system_text(e));
    }
    // With port 0 the number is known only after binding, so it is read back from the socket
    // instead of taken from the argument.
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &len);
    SpotServer server;
    server.listen_fd_ = fd;
    server.port_ = bound.ss_family == AF_INET6
                       ? ntohs(reinterpret_cast<const sockaddr_in6 *>(&bound)->sin6_port)
                       : ntohs(reinterpret_cast<const sockaddr_in *>(&bound)->sin_port);
    return server;
}

// The listening descriptor is exchanged for -1 and the other client list emptied, because both
// hold plain descriptors that the moved-from server's destructor would otherwise close.
SpotServer::SpotServer(SpotServer &&other) noexcept
    : listen_fd_(std::exchange(other.listen_fd_, -1)), port_(other.port_),
      clients_(std::move(other.clients_)) {
    other.clients_.clear();
}

SpotServer &SpotServer::operator=(SpotServer &&other) noexcept {
    if (this != &other) {
        // This server's own sockets must be closed before they are overwritten, or their
        // descriptors would leak.
        close_all();
        listen_fd_ = std::exchange(other.listen_fd_, -1);
        port_ = other.port_;
        clients_ = std::move(other.clients_);
        other.clients_.clear();
    }
    return *this;
}

SpotServer::~SpotServer() {
    close_all();
}

void SpotServer::close_all() {
    for (Client &c : clients_)
        ::close(c.fd);
    clients_.clear();
    if (listen_fd_ >= 0)
        ::close(listen_fd_);
    listen_fd_ = -1;
}

std::size_t SpotServer::logged_in() const {
    return static_cast<std::size_t>(std::count_if(clients_.begin(), clients_.end(),
                                                  [](const Client &c) { return !c.call.empty(); }));
}

// Reading comes before writing for each client, so a login reply queued by `read_from` can go out
// in the same call.
void SpotServer::poll() {
    accept_new();
    for (Client &c : clients_) {
        read_from(c);
        write_to(c);
    }
    // The predicate runs once per client, so each dead descriptor is closed exactly once, just as
    // its entry goes.
    std::erase_if(clients_, [](const Client &c) {
        if (c.dead)
            ::close(c.fd);
        return c.dead;
    });
}

void SpotServer::send(std::string_view line) {
    for (Client &c : clients_)
        if (!c.call.empty() && !c.dead) {
            queue(c, line);
            queue(c, "\r\n");
            write_to(c);
        }
}

void SpotServer::accept_new() {
    if (listen_fd_ < 0)
        return;
    for (;;) {
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return; // none waiting (or a connection that went away meanwhile)
        // Over the limit the connection is still accepted, then closed at once, so it does not sit
        // in the listen backlog.
        if (clients_.size() >= MAX_CLIENTS) {
            ::close(fd);
            continue;
        }
        // A modest system buffer, so a client that stops reading shows soon as a backlog here.
        const int buffer = static_cast<int>(MAX_PENDING);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
        clients_.push_back(Client{fd, {}, {}, {}, false});
        queue(clients_.back(), PROMPT);
    }
}

void SpotServer::read_from(Client &c) {
    char buf[512];
    for (;;) {
        const ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
        // A result of 0 means the peer closed its side; the three excepted errors only mean trying
        // again at the next `poll`.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            c.dead = true; // left, or the connection failed
            return;
        }
        if (n < 0)
            return;
        c.in.append(buf, static_cast<std::size_t>(n));
        for (;;) {
            const std::size_t end = c.in.find_first_of("\r\n");
            if (end == std::string::npos)
                break;
            std::string line = c.in.substr(0, end);
            // Only one terminator is removed: a line ending in CR LF yields its text first and
            // then an empty line, which is skipped below.
            c.in.erase(0, end + 1);
            // Telnet option bytes and the like are no part of a callsign.
            std::erase_if(line, [](char ch) {
                return static_cast<unsigned char>(ch) < 0x21 ||
                       static_cast<unsigned char>(ch) > 0x7e;
            });
            if (!c.call.empty() || line.empty())
                continue; // commands after the login are not served; blank lines are nothing
            for (char &ch : line)
                if (ch >= 'a' && ch <= 'z')
                    ch = static_cast<char>(ch - 'a' + 'A');
            // A non-empty `call` is what marks the client as logged in; at most 12 characters are
            // kept.
            c.call = line.substr(0, 12);
            queue(c,
                  fmt::format("Hello {}, this is Telvik.\r\n{} de TELVIK >\r\n", c.call, c.call));
        }
        // Complete lines are already taken out, so only an unfinished tail counts: 256 bytes pass,
        // 257 drop the client.
        if (c.in.size() > MAX_LINE) {
            c.dead = true; // no line end in sight: nothing a logger sends
            return;
        }
    }
}

void SpotServer::queue(Client &c, std::string_view text) {
    // A text is taken whole or not at all: with 65500 bytes waiting, 36 more fit exactly, and 37
    // mark the client dead.
    if (c.out.size() + text.size() > MAX_PENDING) {
        c.dead = true; // it stopped reading: drop it rather than hold anything up
        return;
    }
    c.out.append(text);
}

void SpotServer::write_to(Client &c) {
    while (!c.dead && !c.out.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE
        // could end the program.
        const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                c.dead = true;
            return;
        }
        // The socket may take only part of the text; the rest stays at the front for the next
        // round.
        c.out.erase(0, static_cast<std::size_t>(n));
    }
}

} // namespace telvik
