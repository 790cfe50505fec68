#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace telvik {

// A guardian: a small process that outlives this one just long enough to leave the transmitter
// unkeyed. It gets a socket to this process at GUARD_CONTROL_FD (and, for a serial port, the
// port's descriptor at GUARD_PORT_FD), runs in a session of its own so that the terminal's ^C
// and hang-up reach only this process, and learns that this process is gone when the socket
// reaches its end.
class GuardianProcess {
public:
    // Starts `program` with `args` after its name; `port_fd`, when not negative, is shared as
    // GUARD_PORT_FD. None when it could not be started.
    static std::optional<GuardianProcess> start(const std::filesystem::path &program,
                                                const std::vector<std::string> &args,
                                                int port_fd = -1);

    GuardianProcess(pid_t pid, int control) : pid_(pid), control_(control) {}
    GuardianProcess(GuardianProcess &&other) noexcept;
    GuardianProcess(const GuardianProcess &) = delete;
    GuardianProcess &operator=(const GuardianProcess &) = delete;
    GuardianProcess &operator=(GuardianProcess &&) = delete;
    // Lets it go and waits for it (see finish).
    ~GuardianProcess() { finish(std::chrono::seconds(1)); }

    // Sends a message; a guardian that has gone is not an error here.
    void tell(std::string_view message);
    // Closes the socket, so the guardian does its last work and ends, and waits up to `wait`
    // for it; one still running then is killed. Returns false when it had to be killed.
    bool finish(std::chrono::milliseconds wait);
    // Closes the socket and lets the guardian go on alone (it is reaped by whoever inherits it).
    void leave();
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int control_ = -1;
};

} // namespace telvik
