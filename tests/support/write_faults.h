#pragma once

// Writes that fail as they do on a full disk, for the tests of what a failed write leaves.
// Each fault runs the test's body in a child process of its own, so that the mount or the limit
// goes with it:
//   FullDisk       the folder becomes a small tmpfs (in a private mount namespace; as an
//                  ordinary user inside a user namespace) filled to the last byte after the
//                  body's files were put there: every new byte fails with ENOSPC.
//   FileSizeLimit  the process may not make any file longer than a few bytes (RLIMIT_FSIZE,
//                  SIGXFSZ ignored): a longer write fails with EFBIG. Needs nothing special.

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace telvik::test {

enum class WriteFault { FullDisk, FileSizeLimit };

inline const char *fault_name(WriteFault f) {
    return f == WriteFault::FullDisk ? "disco pieno" : "limite di dimensione";
}

// What the file-size limit lets through: less than any export.
inline constexpr rlim_t WRITE_FAULT_SIZE_LIMIT = 16;

namespace detail {

inline bool write_text(const char *path, const std::string &text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// A mount namespace of our own, with mounts that do not reach the rest of the machine.
inline bool own_mounts() {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid == 0) {
        if (::unshare(CLONE_NEWNS) != 0)
            return false;
    } else {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        write_text("/proc/self/setgroups", "deny");
        if (!write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Writes a filler file until the file system refuses another byte.
inline bool fill(const std::filesystem::path &dir) {
    const int fd = ::open((dir / ".filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    char block[4096];
    std::memset(block, 'x', sizeof block);
    for (std::size_t size = sizeof block; size > 0;)
        if (::write(fd, block, size) < 0)
            size /= 2; // the last part of a page
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

} // namespace detail

// Runs `prepare` (which writes the files the body expects to find) and then `body` under the
// fault, in `dir`, an empty folder; `body` returns what went wrong, "" when nothing did. The
// child's report, or nothing when this machine cannot make the fault (no namespaces).
inline std::optional<std::string> with_write_fault(WriteFault fault,
                                                   const std::filesystem::path &dir,
                                                   const std::function<void()> &prepare,
                                                   const std::function<std::string()> &body) {
    int report[2];
    if (::pipe(report) != 0)
        return "pipe: " + std::string(std::strerror(errno));
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        constexpr int CANNOT = 77;
        if (fault == WriteFault::FullDisk) {
            if (!detail::own_mounts() ||
                ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
                ::_exit(CANNOT);
            prepare();
            if (!detail::fill(dir))
                ::_exit(CANNOT);
        } else {
            prepare();
            ::signal(SIGXFSZ, SIG_IGN); // kept across exec, for programs the body runs
            const rlimit limit{WRITE_FAULT_SIZE_LIMIT, WRITE_FAULT_SIZE_LIMIT};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(CANNOT);
        }
        const std::string problems = body();
        [[maybe_unused]] const auto n = ::write(report[1], problems.data(), problems.size());
        ::_exit(problems.empty() ? 0 : 1);
    }
    ::close(report[1]);
    std::string problems;
    char buf[4096];
    for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;)
        problems.append(buf, static_cast<std::size_t>(n));
    ::close(report[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        return std::nullopt;
    if (!WIFEXITED(status))
        return "the child ended by signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) != 0 && problems.empty())
        return "the child failed with " + std::to_string(WEXITSTATUS(status));
    return problems;
}

} // namespace telvik::test
