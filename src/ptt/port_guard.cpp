/*
 * Waits on a control descriptor for rest levels and, once it ends or a signal arrives, puts the
 * port's lines at the last levels received. The levels travel as three characters, written by
 * encode_rest_levels and checked by decode_rest_levels. The signal handler only raises a flag,
 * which the read loop tests on each turn.
 */
#include "ptt/port_guard.h"

#include <asm/termbits.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace telvik {
namespace {

volatile sig_atomic_t signalled = 0;

void on_signal(int) {
    signalled = 1;
}

char level_char(const std::optional<bool> &level) {
    return !level ? '-' : *level ? '1' : '0';
}

bool decode_level(char c, std::optional<bool> &level) {
    switch (c) {
    case '-':
        level.reset();
        return true;
    case '0':
    case '1':
        level = c == '1';
        return true;
    default:
        return false;
    }
}

void set_line(int fd, int bit, bool asserted) {
    ioctl(fd, asserted ? TIOCMBIS : TIOCMBIC, &bit);
}

} // namespace

RestMessage encode_rest_levels(const RestLevels &rest) {
    return {level_char(rest.rts), level_char(rest.dtr), rest.brk ? '1' : '0'};
}

std::optional<RestLevels> decode_rest_levels(const RestMessage &message) {
    RestLevels rest;
    std::optional<bool> brk;
    // Break has no "not touched" state, so '-' in the third place spoils the whole message: "1-0"
    // gives RTS asserted, DTR left alone and break off, while "10-" is refused.
    if (!decode_level(message[0], rest.rts) || !decode_level(message[1], rest.dtr) ||
        !decode_level(message[2], brk) || !brk)
        return std::nullopt;
    rest.brk = *brk;
    return rest;
}

void install_guard_signals() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

bool guard_signalled() {
    return signalled != 0;
}

int run_port_guard(int port_fd, int control_fd) {
    install_guard_signals();

    std::optional<RestLevels> rest;
    RestMessage message{};
    std::size_t have = 0;
    while (!signalled) {
        // A read may bring only part of a message, so new bytes go behind those already held until
        // all three are there.
        const ssize_t got = read(control_fd, message.data() + have, message.size() - have);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break; // the program is gone
        have += static_cast<std::size_t>(got);
        if (have == message.size()) {
            // A malformed message is dropped and the earlier levels stay in force.
            if (const auto decoded = decode_rest_levels(message))
                rest = decoded;
            have = 0;
        }
    }
    if (rest) {
        ioctl(port_fd, TCFLSH, TCOFLUSH);
        if (rest->rts)
            set_line(port_fd, TIOCM_RTS, *rest->rts);
        if (rest->dtr)
            set_line(port_fd, TIOCM_DTR, *rest->dtr);
        ioctl(port_fd, rest->brk ? TIOCSBRK : TIOCCBRK);
    }
    // This also runs when no valid levels ever came; the lines are then left untouched and the
    // status is 1.
    ioctl(port_fd, TIOCNXCL);
    close(port_fd);
    return rest ? 0 : 1;
}

} // namespace telvik
