#pragma once

// A real rigctld (Hamlib's network server) with its dummy radio, started on a free local port
// and ended by its PID; and rigctl, Hamlib's own client, to look at or change that radio from
// outside.

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace telvik::test {

inline bool have_program(const char *name) {
    const std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Polls `done` until it holds or `limit` passes; a guard against a hang, not a speed check.
inline bool eventually(const std::function<bool()> &done,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A local TCP port nobody listens on at the moment of asking.
inline int free_tcp_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

inline bool accepts_connections(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// Runs a program with its standard output collected; none when it did not exit with 0.
inline std::optional<std::string> run_program(const std::vector<std::string> &args) {
    int out[2];
    if (::pipe(out) != 0)
        return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::close(out[0]);
        std::vector<char *> argv;
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text;
}

class Rigctld {
public:
    // `ptt_by_command` false: the dummy as it comes, which refuses PTT commands.
    explicit Rigctld(int port = free_tcp_port(), bool ptt_by_command = true)
        : port_(port), ptt_by_command_(ptt_by_command) {}
    ~Rigctld() { stop(); }
    Rigctld(const Rigctld &) = delete;
    Rigctld &operator=(const Rigctld &) = delete;

    int port() const { return port_; }

    // Starts the dummy radio's server and waits until it takes connections.
    bool start() {
        stop();
        pid_ = ::fork();
        if (pid_ == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            const std::string port = std::to_string(port_);
            // The dummy lists no PTT method of its own: -P RIG lets it be keyed by command.
            if (ptt_by_command_)
                ::execlp("rigctld", "rigctld", "-m", "1", "-P", "RIG", "-T", "127.0.0.1", "-t",
                         port.c_str(), static_cast<char *>(nullptr));
            else
                ::execlp("rigctld", "rigctld", "-m", "1", "-T", "127.0.0.1", "-t", port.c_str(),
                         static_cast<char *>(nullptr));
            ::_exit(127);
        }
        if (pid_ <= 0 || !eventually([this] { return accepts_connections(port_); }))
            return false;
        // Tests run side by side: another one's server may have taken the port between the
        // asking and the binding, and answered in this one's place. Ours must be the one.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (::waitpid(pid_, nullptr, WNOHANG) == 0)
            return true;
        pid_ = -1;
        if (++port_moves_ > 5)
            return false;
        port_ = free_tcp_port();
        return start();
    }

    void stop() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL); // like a pulled cable: no orderly goodbye
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    // rigctl against this server: "F 14083000" sets, "f" reads, "t" the PTT state.
    std::optional<std::string> rigctl(const std::vector<std::string> &command) const {
        std::vector<std::string> args{"rigctl", "-m", "2", "-r",
                                      "127.0.0.1:" + std::to_string(port_)};
        args.insert(args.end(), command.begin(), command.end());
        return run_program(args);
    }
    // The first line of a rigctl reply, as a number; none when it failed.
    std::optional<double> rigctl_number(const std::string &command) const {
        const auto out = rigctl({command});
        if (!out)
            return std::nullopt;
        try {
            return std::stod(*out);
        } catch (...) {
            return std::nullopt;
        }
    }

private:
    int port_;
    bool ptt_by_command_;
    int port_moves_ = 0;
    pid_t pid_ = -1;
};

} // namespace telvik::test
