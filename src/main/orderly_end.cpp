#include "main/orderly_end.h"

#include "ptt/posix_serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#ifdef TELVIK_HAVE_X11
#include <X11/Xlib.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace telvik {
namespace {

constexpr int END_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int FATAL_SIGNALS[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGQUIT, SIGTRAP};

std::atomic<int> end_signal{0};
std::atomic<int> wake_fd{-1};

std::mutex hooks_mutex;
EndHooks hooks;
std::thread::id main_thread;

// The exchange succeeds only while no signal is recorded, so the first one is kept and any later
// one ends the process at once, with status 143 for SIGTERM (128 + 15).
void on_end_signal(int sig) {
    int none = 0;
    if (!end_signal.compare_exchange_strong(none, sig)) {
        // Asked twice: the orderly end is not getting there.
        release_serial_ports_now();
        _exit(128 + sig);
    }
    const int fd = wake_fd.load();
    if (fd >= 0) {
        const char byte = 'e';
        [[maybe_unused]] const auto written = write(fd, &byte, 1);
    }
}

// Installed with SA_RESETHAND: re-raising gives the default action (a core dump, the status).
// Only the serial lines are released here, by system calls. PTT by command is left to its
// guardian: Hamlib takes locks and allocates, which a crashed process cannot do safely, and
// the guardian sees this process end and releases the radio on a connection of its own.
void on_fatal_signal(int sig) {
    release_serial_ports_now();
    raise(sig);
}

#ifdef TELVIK_HAVE_X11
int on_display_lost(Display *) {
    std::fputs("Telvik: connessione allo schermo persa, chiusura\n", stderr);
    // The client's steps belong to the main thread; elsewhere (the watcher's wake-up found the
    // display gone) only the ports are put at rest.
    if (std::this_thread::get_id() == main_thread) {
        std::function<void()> last_steps;
        {
            // The hook is copied under the lock and called outside it, so it may itself call
            // set_end_hooks without deadlock.
            std::lock_guard lock(hooks_mutex);
            last_steps = hooks.display_lost;
        }
        if (last_steps)
            last_steps();
    }
    release_serial_ports_now();
    // Not exit(): the toolkits' exit handlers would talk to the display that is gone.
    _exit(1);
}
#endif

int pipe_read = -1;
std::thread watcher;

} // namespace

OrderlyEnd::OrderlyEnd() {
    main_thread = std::this_thread::get_id();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) {
        pipe_read = fds[0];
        wake_fd = fds[1];
        watcher = std::thread([] {
            for (;;) {
                char byte = 0;
                const ssize_t got = read(pipe_read, &byte, 1);
                if (got < 0 && errno == EINTR)
                    continue;
                // 'q' comes from the destructor; a closed pipe or a read error also ends the
                // thread.
                if (got <= 0 || byte == 'q')
                    return;
                std::function<void()> wake;
                {
                    std::lock_guard lock(hooks_mutex);
                    wake = hooks.wake;
                }
                if (wake)
                    wake();
            }
        });
    }
    // The handlers go in after the pipe is ready, so the first signal already finds a descriptor
    // to write to.
    struct sigaction end {};
    end.sa_handler = on_end_signal;
    end.sa_flags = SA_RESTART;
    sigemptyset(&end.sa_mask);
    for (const int sig : END_SIGNALS)
        sigaction(sig, &end, nullptr);
    struct sigaction fatal {};
    fatal.sa_handler = on_fatal_signal;
    // SA_NODEFER leaves the signal unblocked inside its handler, so the raise there takes effect
    // immediately.
    fatal.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&fatal.sa_mask);
    for (const int sig : FATAL_SIGNALS)
        sigaction(sig, &fatal, nullptr);
}

OrderlyEnd::~OrderlyEnd() {
    // Handlers that start from here on find -1 and write nothing. The join comes before the closes
    // because the watcher still reads from the pipe.
    const int fd = wake_fd.exchange(-1);
    if (fd < 0)
        return;
    const char byte = 'q';
    [[maybe_unused]] const auto written = write(fd, &byte, 1);
    watcher.join();
    close(fd);
    close(pipe_read);
}

int OrderlyEnd::requested() {
    return end_signal.load();
}

void OrderlyEnd::finish() {
    const int sig = end_signal.load();
    if (sig == 0)
        return;
    // With the default action back, the parent process sees a death by signal rather than an
    // ordinary exit.
    signal(sig, SIG_DFL);
    raise(sig);
}

void set_end_hooks(EndHooks next) {
    {
        std::lock_guard lock(hooks_mutex);
        hooks = std::move(next);
    }
    watch_display();
}

void watch_display() {
#ifdef TELVIK_HAVE_X11
    // The previous handler is not chained to, since on_display_lost ends the process itself.
    XIOErrorHandler previous = XSetIOErrorHandler(on_display_lost);
    (void)previous;
#endif
}

} // namespace telvik
