/*
 * Starts a helper program joined to this process by a socket pair and later ends it or lets it go.
 * start hands one end of the pair to the child and keeps the other in the object, which tell
 * writes to. Closing that end is the signal to wind up, so finish and leave both do it before
 * anything else. A pid or descriptor of -1 means the object no longer owns one.
 */
#include "ptt/guardian_process.h"

#include "ptt/port_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <utility>

namespace telvik {

std::optional<GuardianProcess> GuardianProcess::start(const std::filesystem::path &program,
                                                      const std::vector<std::string> &args,
                                                      int port_fd) {
    if (program.empty())
        return std::nullopt;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return std::nullopt;
    // High copies, so that placing them at 3 and 4 in the child never overwrites a source.
    const int port_copy = port_fd >= 0 ? fcntl(port_fd, F_DUPFD_CLOEXEC, 100) : -1;
    const int control_copy = fcntl(pair[1], F_DUPFD_CLOEXEC, 100);
    ::close(pair[1]);
    std::optional<GuardianProcess> guardian;
    if ((port_fd < 0 || port_copy >= 0) && control_copy >= 0) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (port_copy >= 0)
            posix_spawn_file_actions_adddup2(&actions, port_copy, GUARD_PORT_FD);
        posix_spawn_file_actions_adddup2(&actions, control_copy, GUARD_CONTROL_FD);
        // File actions run in the order added: closing from 5 up must follow the dup2 steps, whose
        // sources are numbered 100 or more.
        posix_spawn_file_actions_addclosefrom_np(&actions, GUARD_CONTROL_FD + 1);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t none, defaults;
        // Blocked and ignored signals survive an exec, so the child is given an empty mask and
        // default actions.
        sigemptyset(&none);
        sigfillset(&defaults);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                            POSIX_SPAWN_SETSIGDEF);
        const std::string path = program.string();
        std::vector<char *> argv{const_cast<char *>(path.c_str())};
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ) == 0)
            guardian.emplace(pid, pair[0]);
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
    }
    if (port_copy >= 0)
        ::close(port_copy);
    if (control_copy >= 0)
        ::close(control_copy);
    // On success the object owns this end; otherwise it is still ours to close.
    if (!guardian)
        ::close(pair[0]);
    return guardian;
}

// The source is left at -1, so its destructor closes and waits for nothing.
GuardianProcess::GuardianProcess(GuardianProcess &&other) noexcept
    : pid_(std::exchange(other.pid_, -1)), control_(std::exchange(other.control_, -1)) {}

void GuardianProcess::tell(std::string_view message) {
    // MSG_NOSIGNAL makes writing to a closed peer a plain error instead of a SIGPIPE.
    if (control_ >= 0) [[maybe_unused]]
        const auto sent = send(control_, message.data(), message.size(), MSG_NOSIGNAL);
}

bool GuardianProcess::finish(std::chrono::milliseconds wait) {
    if (control_ >= 0)
        ::close(std::exchange(control_, -1));
    if (pid_ <= 0)
        return true;
    using namespace std::chrono_literals;
    const auto until = std::chrono::steady_clock::now() + wait;
    do {
        // 0 means still running; an error such as no such child also counts as ended. Even a zero
        // wait checks once.
        if (waitpid(pid_, nullptr, WNOHANG) != 0)
            return pid_ = -1, true;
        std::this_thread::sleep_for(1ms);
    } while (std::chrono::steady_clock::now() < until);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return false;
}

void GuardianProcess::leave() {
    if (control_ >= 0)
        ::close(std::exchange(control_, -1));
    // Clearing pid_ keeps the destructor from waiting; the detached thread collects the exit
    // status, so no zombie lingers.
    if (const pid_t pid = std::exchange(pid_, -1); pid > 0)
        std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

} // namespace telvik
