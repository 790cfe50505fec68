#include "rig/cat_guard.h"

#include "ptt/guardian_process.h"
#include "ptt/port_guard.h"

#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <thread>

namespace telvik {

namespace {

std::optional<int> whole(const std::string &text) {
    int n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return n;
}

using Clock = std::chrono::steady_clock;

// What the control socket said: 's', 'g', or 0 for its end (or a signal).
char wait_for_word(int control_fd) {
    for (;;) {
        if (guard_signalled())
            return 0;
        char c = 0;
        const ssize_t got = read(control_fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return 0;
        if (c == CAT_GUARD_STAND_DOWN || c == CAT_GUARD_TAKE_OVER)
            return c;
    }
}

class ProcessGuard final : public PttGuard {
public:
    explicit ProcessGuard(GuardianProcess process) : process_(std::move(process)) {}
    ~ProcessGuard() override { process_.leave(); }
    // Stood down it touches the radio no more, so it is not waited for.
    void stand_down() override {
        process_.tell(std::string_view(&CAT_GUARD_STAND_DOWN, 1));
        process_.leave();
    }
    void take_over() override {
        process_.tell(std::string_view(&CAT_GUARD_TAKE_OVER, 1));
        process_.leave();
    }

private:
    GuardianProcess process_;
};

} // namespace

std::vector<std::string> cat_guard_args(const RigOptions &o) {
    if (o.kind == RigKind::Rigctld)
        return {"cat", "rigctld", o.host, std::to_string(o.tcp_port)};
    return {"cat", "model", std::to_string(o.model), o.serial, std::to_string(o.speed)};
}

std::optional<RigOptions> parse_cat_guard_args(const std::vector<std::string> &args) {
    RigOptions o;
    if (args.size() == 4 && args[0] == "cat" && args[1] == "rigctld") {
        const auto port = whole(args[3]);
        if (!port || args[2].empty())
            return std::nullopt;
        o.kind = RigKind::Rigctld;
        o.host = args[2];
        o.tcp_port = *port;
        return o;
    }
    if (args.size() == 5 && args[0] == "cat" && args[1] == "model") {
        const auto model = whole(args[2]);
        const auto speed = whole(args[4]);
        if (!model || !speed)
            return std::nullopt;
        o.kind = RigKind::Model;
        o.model = *model;
        o.serial = args[3];
        o.speed = *speed;
        return o;
    }
    return std::nullopt;
}

int run_cat_guard(int control_fd, const RigOptions &options, const RigBackendFactory &factory,
                  CatGuardTiming timing) {
    const pid_t parent = getppid();

    std::unique_ptr<RigBackend> rig = factory ? factory() : nullptr;
    if (!rig)
        return 1;
    // rigctld serves many clients: a connection of our own now still works when this
    // process's one is stuck or gone.
    bool open = options.kind == RigKind::Rigctld && rig->open(options).has_value();

    const char word = wait_for_word(control_fd);
    if (word == CAT_GUARD_STAND_DOWN)
        return 0;
    const auto give_up = Clock::now() + timing.give_up;
    // A radio on a serial port is this process's until it is gone: two programs talking on
    // one port would garble each other.
    if (word != CAT_GUARD_TAKE_OVER && options.kind == RigKind::Model)
        while (getppid() == parent && Clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));

    std::string why = "nessun tentativo";
    while (Clock::now() < give_up) {
        if (!open) {
            if (auto opened = rig->open(options); !opened) {
                why = opened.error();
                rig->close();
                std::this_thread::sleep_for(timing.retry);
                continue;
            }
            open = true;
        }
        if (auto off = rig->set_ptt(false); !off) {
            why = off.error();
        } else {
            // The radio's own word that it is off; one that cannot tell is taken at the
            // command's word.
            const auto state = rig->ptt();
            if (state && !state->value_or(false))
                return 0;
            why = state ? std::string("la radio è ancora in trasmissione") : state.error();
        }
        rig->close();
        open = false;
        std::this_thread::sleep_for(timing.retry);
    }
    std::fprintf(stderr, "telvik-ptt-guard: PTT via CAT non rilasciato: %s\n", why.c_str());
    return 1;
}

PttGuardFactory cat_guard_factory(std::filesystem::path program) {
    if (program.empty())
        return {};
    return [program = std::move(program)](const RigOptions &options) -> std::unique_ptr<PttGuard> {
        auto process = GuardianProcess::start(program, cat_guard_args(options));
        if (!process)
            return nullptr;
        return std::make_unique<ProcessGuard>(std::move(*process));
    };
}

} // namespace telvik
