/*
 * Runs run_cat_guard against a scripted radio and checks the exit status and the exact list of
 * calls the radio received. run_guard puts the guardian on its own thread at one end of a socket
 * pair, sends one word or none, closes the other end and collects the result. Both threads share
 * the Radio through a shared_ptr and its mutex. The last test turns connection options into
 * arguments and back without starting a guardian.
 */
#include "rig/cat_guard.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace telvik {
namespace {

using namespace std::chrono_literals;

// A radio that refuses the release `refusals` times, then takes it.
struct Radio {
    std::mutex mutex;
    std::vector<std::string> calls;
    int refusals = 0;
    // Starts keyed, so the read-back gives false only after a release was accepted.
    bool keyed = true;
    void log(std::string c) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(c));
    }
};

class RadioBackend final : public RigBackend {
public:
    explicit RadioBackend(std::shared_ptr<Radio> r) : r_(std::move(r)) {}
    std::expected<void, std::string> open(const RigOptions &) override {
        r_->log("open");
        return {};
    }
    void close() override { r_->log("close"); }
    std::expected<RigReading, std::string> read() override { return RigReading{}; }
    std::expected<void, std::string> tune(double) override { return {}; }
    std::expected<void, std::string> set_ptt(bool on) override {
        // log() takes the mutex itself and std::mutex is not recursive, so the call is logged
        // before the lock below. A refused release is logged too.
        r_->log(on ? "ptt on" : "ptt off");
        std::lock_guard lock(r_->mutex);
        if (!on && r_->refusals > 0) {
            --r_->refusals;
            return std::unexpected(std::string("Protocol error"));
        }
        r_->keyed = on;
        return {};
    }
    std::expected<std::optional<bool>, std::string> ptt() override {
        r_->log("ptt?");
        std::lock_guard lock(r_->mutex);
        return r_->keyed;
    }

private:
    std::shared_ptr<Radio> r_;
};

RigOptions rigctld() {
    RigOptions o;
    o.kind = RigKind::Rigctld;
    o.host = "::1";
    o.tcp_port = 4600;
    return o;
}

RigOptions model() {
    RigOptions o;
    o.kind = RigKind::Model;
    o.model = 1035;
    // The space in the path puts such a path through the argument round trip as well.
    o.serial = "/dev/serial/by-id/usb-radio if00";
    o.speed = 19200;
    return o;
}

// The guardian on a thread, its control socket held by the test: `word` is sent (0: none),
// then the socket closed.
struct GuardRun {
    int status;
    std::vector<std::string> calls;
};
GuardRun run_guard(const RigOptions &o, char word, int refusals = 0,
                   CatGuardTiming timing = {.retry = 1ms, .give_up = 2000ms}) {
    auto radio = std::make_shared<Radio>();
    radio->refusals = refusals;
    int pair[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // The factory captures the shared radio, so each backend it makes adds to the same list.
    auto guard = std::async(std::launch::async, [&] {
        return run_cat_guard(
            pair[1], o, [radio] { return std::make_unique<RadioBackend>(radio); }, timing);
    });
    if (word) {
        EXPECT_EQ(write(pair[0], &word, 1), 1);
    }
    // Closed before the wait for the result: with no word sent, this end of stream is all the
    // guardian gets to see.
    close(pair[0]);
    const int status = guard.get();
    close(pair[1]);
    std::lock_guard lock(radio->mutex);
    return {status, radio->calls};
}

using Calls = std::vector<std::string>;

// With two refusals the first two rounds end in a close and a new open; the third release is
// accepted and only then is PTT read back. That gives the nine calls of the last row.
TEST(CatGuard, StandsDownOrReleasesTheRadioAndReadsItBack) {
    struct Case {
        const char *name;
        RigOptions options;
        char word;
        int refusals;
        GuardRun want;
    };
    for (const Case &c : std::vector<Case>{
             // rigctld: the guardian's own connection is open from the start.
             {"stood down", rigctld(), CAT_GUARD_STAND_DOWN, 0, {0, {"open"}}},
             {"the window gone", rigctld(), 0, 0, {0, {"open", "ptt off", "ptt?"}}},
             // A serial model is opened only when the guardian goes to work.
             {"model stood down", model(), CAT_GUARD_STAND_DOWN, 0, {0, {}}},
             {"model taken over",
              model(),
              CAT_GUARD_TAKE_OVER,
              0,
              {0, {"open", "ptt off", "ptt?"}}},
             {"refused, then taken",
              rigctld(),
              CAT_GUARD_TAKE_OVER,
              2,
              {0,
               {"open", "ptt off", "close", "open", "ptt off", "close", "open", "ptt off",
                "ptt?"}}},
         }) {
        const GuardRun got = run_guard(c.options, c.word, c.refusals);
        EXPECT_EQ(got.status, c.want.status) << c.name;
        EXPECT_EQ(got.calls, c.want.calls) << c.name;
    }
}

TEST(CatGuard, GivesUpOnARadioThatNeverLetsGo) {
    // A million refusals cannot run out in 50 ms at one try every 5 ms.
    const GuardRun got =
        run_guard(rigctld(), CAT_GUARD_TAKE_OVER, 1'000'000, {.retry = 5ms, .give_up = 50ms});
    EXPECT_EQ(got.status, 1);
    // One round is open, ptt off, close, so a fourth call shows that it tried again.
    EXPECT_GT(got.calls.size(), 3u);
}

TEST(CatGuard, TheCommandLineCarriesTheConnection) {
    for (const RigOptions &o : {rigctld(), model()}) {
        const auto back = parse_cat_guard_args(cat_guard_args(o));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, o);
    }
    // Rejected: too few arguments, an empty host, a port with a letter in it, a model row that
    // ends at the serial port, and a wrong first word.
    for (const std::vector<std::string> &bad : std::vector<std::vector<std::string>>{
             {},
             {"cat"},
             {"cat", "rigctld", "", "4532"},
             {"cat", "rigctld", "localhost", "45x"},
             {"cat", "model", "1035", "/dev/ttyUSB0"},
             {"port", "rigctld", "localhost", "4532"},
         })
        EXPECT_FALSE(parse_cat_guard_args(bad)) << bad.size();
}

} // namespace
} // namespace telvik
