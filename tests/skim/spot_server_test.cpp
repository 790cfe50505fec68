#include "app/spot_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace telvik;
using namespace std::chrono_literals;

namespace {

// A logger's end: a real TCP connection to the server on this machine.
class Client {
public:
    Client(std::uint16_t port, int receive_buffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receive_buffer > 0)
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    ~Client() { ::close(fd_); }
    bool connected() const { return connected_; }
    void type(const std::string &text) {
        ASSERT_EQ(::send(fd_, text.data(), text.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(text.size()));
    }
    // Reads, while the server does its work, until `wanted` has come or the guard time passes
    // (a guard against a hang, not a speed check); what came, whole.
    std::string read_until(SpotServer &server, const std::string &wanted,
                           std::chrono::milliseconds guard = 10s) {
        const auto give_up = std::chrono::steady_clock::now() + guard;
        std::size_t from = 0; // nothing before it matched
        while (got_.find(wanted, from) == std::string::npos &&
               std::chrono::steady_clock::now() < give_up) {
            from = got_.size() > wanted.size() ? got_.size() - wanted.size() : 0;
            server.poll();
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 5) > 0) {
                char buf[4096];
                const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                got_.append(buf, static_cast<std::size_t>(n));
            }
        }
        return got_;
    }
    // True when the server has closed the connection (what was sent before is drained).
    bool closed_by_server() {
        char buf[65536];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0)
                return false;
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0)
                return true;
        }
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    std::string got_;
};

} // namespace

// Two loggers log in with any call and both read every spot; one still at the prompt gets none.
TEST(SpotServer, LoggersLogInAndReadTheSpots) {
    auto server = SpotServer::open("127.0.0.1", 0);
    ASSERT_TRUE(server) << server.error();
    Client a(server->port()), b(server->port()), idle(server->port());
    ASSERT_TRUE(a.connected() && b.connected() && idle.connected());
    EXPECT_NE(a.read_until(*server, "login: ").find("login: "), std::string::npos);
    a.type("q9me\r\n");
    b.read_until(*server, "login: ");
    b.type("Q8YOU\n");
    EXPECT_NE(a.read_until(*server, "Q9ME de TELVIK >").find("Hello Q9ME"), std::string::npos);
    EXPECT_NE(b.read_until(*server, "Q8YOU de TELVIK >").find("Hello Q8YOU"), std::string::npos);
    EXPECT_EQ(server->clients(), 3u);
    EXPECT_EQ(server->logged_in(), 2u);

    const std::string spot =
        "DX de Q9ME-#:    14083.2  Q1ABC        RTTY 12 dB 45 BPS CQ           0705Z";
    server->send(spot);
    EXPECT_NE(a.read_until(*server, spot + "\r\n").find(spot + "\r\n"), std::string::npos);
    EXPECT_NE(b.read_until(*server, spot + "\r\n").find(spot + "\r\n"), std::string::npos);
    EXPECT_EQ(idle.read_until(*server, spot, 300ms).find(spot), std::string::npos);
}

// A logger that stops reading is dropped once its backlog is full; the others go on reading
// every spot, and nothing waits for it.
TEST(SpotServer, SlowLoggerIsDroppedOthersKeepReading) {
    auto server = SpotServer::open("127.0.0.1", 0);
    ASSERT_TRUE(server) << server.error();
    Client fast(server->port()), slow(server->port(), 4096);
    fast.read_until(*server, "login: ");
    slow.read_until(*server, "login: ");
    fast.type("Q9ME\r\n");
    slow.type("Q8SLOW\r\n");
    fast.read_until(*server, "Q9ME de TELVIK >");
    slow.read_until(*server, "Q8SLOW de TELVIK >");
    ASSERT_EQ(server->logged_in(), 2u);

    const std::string line(70, 'x');
    std::size_t sent = 0;
    for (; sent < 20000 && server->clients() == 2; ++sent) {
        server->send(line + std::to_string(sent));
        if (sent % 50 == 0)
            fast.read_until(*server, line + std::to_string(sent) + "\r\n");
    }
    EXPECT_EQ(server->clients(), 1u) << "after " << sent << " spots";
    EXPECT_TRUE(slow.closed_by_server());
    server->send("last");
    EXPECT_NE(fast.read_until(*server, "last\r\n").find("last\r\n"), std::string::npos);
}

TEST(SpotServer, ReportsWhatCannotListen) {
    EXPECT_FALSE(SpotServer::open("localhost:x", 7300)); // numeric addresses only
    auto first = SpotServer::open("127.0.0.1", 0);
    ASSERT_TRUE(first);
    const auto second = SpotServer::open("127.0.0.1", first->port());
    ASSERT_FALSE(second);
    EXPECT_FALSE(second.error().empty());
}
