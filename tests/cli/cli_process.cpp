/*
 * Starts a program with its three standard streams on pipes and drives it from a single thread.
 * Writing input, waiting for output and finishing all go through one poll step, so output is
 * collected even while input is being sent and the child does not stall on a full output pipe. A
 * descriptor of -1 marks a closed stream, and the loops stop on it. Finishing closes the input,
 * drains both outputs, then reaps the child.
 */
#include "cli/cli_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace telvik::test {

namespace {

void close_fd(int &fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

CliProcess::CliProcess(const std::vector<std::string> &args, const std::string &program_path) {
    // A test that stops writing early must not be killed by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // The actions run in the child in the order added, so the copies on 0, 1 and 2 exist before
    // the originals are closed.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<char *> argv;
    std::string program = program_path;
    argv.push_back(program.data());
    // posix_spawn takes mutable pointers; these strings must stay alive and unresized until it
    // returns.
    std::vector<std::string> copy = args;
    for (auto &a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // Only the parent's ends are still open here: a write end of out or err kept in this process
    // would hold back end of file.
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
    if (rc != 0)
        throw std::runtime_error("posix_spawn");
}

CliProcess::~CliProcess() {
    close_fd(in_);
    close_fd(out_);
    close_fd(err_);
    // After finish() pid_ is -1, so only a child not yet reaped is killed.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

// One round of poll: reads what is there, writes what fits. False when nothing happened
// within the timeout.
bool CliProcess::pump(int timeout_ms, int write_fd, std::string_view *pending) {
    pollfd fds[3];
    nfds_t n = 0;
    int *readers[2] = {&out_, &err_};
    std::string *sinks[2] = {&result_.out, &result_.err};
    // Maps a poll slot to its reader, -1 being the write slot. With out_ closed and err_ open
    // during a write, slot 0 holds 1 and slot 1 keeps -1.
    int index[3] = {-1, -1, -1};
    for (int i = 0; i < 2; ++i)
        if (*readers[i] >= 0) {
            index[n] = i;
            fds[n++] = {*readers[i], POLLIN, 0};
        }
    if (write_fd >= 0)
        fds[n++] = {write_fd, POLLOUT, 0};
    if (n == 0)
        return false;
    const int ready = ::poll(fds, n, timeout_ms);
    // A timeout returns false, but an interrupted poll returns true so that the callers try again.
    if (ready <= 0)
        return ready < 0 && errno == EINTR;
    for (nfds_t k = 0; k < n; ++k) {
        if (fds[k].revents == 0)
            continue;
        if (index[k] >= 0) {
            char buffer[65536];
            const ssize_t got = ::read(fds[k].fd, buffer, sizeof buffer);
            if (got > 0)
                sinks[index[k]]->append(buffer, static_cast<std::size_t>(got));
            else
                close_fd(*readers[index[k]]);
        } else {
            const ssize_t put =
                ::write(write_fd, pending->data(), std::min<std::size_t>(pending->size(), 65536));
            // With SIGPIPE ignored a closed input shows up as a failed write; emptying pending
            // ends the loop in write_in.
            if (put > 0)
                pending->remove_prefix(static_cast<std::size_t>(put));
            else
                pending->remove_prefix(pending->size()); // the program closed its input
        }
    }
    return true;
}

void CliProcess::write_in(std::string_view bytes) {
    while (!bytes.empty() && in_ >= 0)
        if (!pump(30000, in_, &bytes))
            break;
}

void CliProcess::close_in() {
    close_fd(in_);
}

// The timeout starts anew with each round, and a round may read past size.
void CliProcess::read_out_until(std::size_t size, int timeout_ms) {
    while (result_.out.size() < size && out_ >= 0)
        if (!pump(timeout_ms, -1, nullptr))
            break;
}

CliResult CliProcess::finish() {
    close_in();
    // Draining comes before waitpid, since a child blocked on a full pipe would never exit.
    while (out_ >= 0 || err_ >= 0)
        if (!pump(60000, -1, nullptr))
            break;
    int status = 0;
    if (::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status))
        result_.exit_code = WEXITSTATUS(status);
    // Keeps the destructor from signalling a process id that is already reaped.
    pid_ = -1;
    return result_;
}

CliResult run_program(const std::string &program, const std::vector<std::string> &args,
                      std::string_view input) {
    CliProcess p(args, program);
    p.write_in(input);
    return p.finish();
}

CliResult run_cli(const std::vector<std::string> &args, std::string_view input) {
    return run_program(TELVIK_CLI_PATH, args, input);
}

} // namespace telvik::test
