/*
 * Checks RigWorker, what it tells its PttGuard, and rig_status_text, with a radio that exists only
 * in memory. The worker calls a FakeBackend from its own thread while the test changes the shared
 * FakeRadio under its mutex and polls status() until the effect shows. A request returns a number
 * and is finished once its counter in the snapshot reaches that number. The call log of the radio
 * and the event log of the guardian prove the order of steps, such as release before close. Both
 * are held by shared_ptr because the worker's thread can outlive the RigWorker.
 */
#include "rig/rig_worker.h"
#include "support/rigctld.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace telvik {
namespace {

using test::eventually;
using namespace std::chrono_literals;

// A radio the test controls: what it answers, whether it fails, and every call it received.
struct FakeRadio {
    // Guards the fields below, which the test and the worker's thread both use.
    std::mutex mutex;
    double freq_hz = 14083000.0;
    std::string mode = "USB";
    bool ptt = false;
    bool reachable = true;       // open fails when false
    bool link_up = true;         // every call after open fails when false
    bool refuse_ptt = false;     // PTT commands fail
    bool refuse_release = false; // PTT off fails
    bool hold_reads = false;     // read() blocks while set
    bool hold_opens = false;     // open() blocks while set, as a connect to a silent host does
    bool opening = false;        // an open() is under way
    // Lets a test wait until the worker is really stuck in a read before it goes on.
    int held_reads = 0;          // reads that found hold_reads set
    std::vector<std::string> calls;
    int opens = 0;

    // The caller must hold the mutex; calls_copy() takes it itself and must be called without it.
    void log(std::string call) { calls.push_back(std::move(call)); }
    std::vector<std::string> calls_copy() {
        std::lock_guard lock(mutex);
        return calls;
    }
};

// Plays the radio for the worker. The state lives in FakeRadio and not here, so frequency, PTT and
// the call log carry over when the worker makes a new backend.
class FakeBackend final : public RigBackend {
public:
    explicit FakeBackend(std::shared_ptr<FakeRadio> radio) : radio_(std::move(radio)) {}
    std::expected<void, std::string> open(const RigOptions &) override {
        std::unique_lock lock(radio_->mutex);
        radio_->opening = true;
        // The lock is given up during each sleep; otherwise the test could never clear hold_opens
        // and both sides would wait forever.
        while (radio_->hold_opens) {
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            lock.lock();
        }
        radio_->opening = false;
        // Counted before the reachable check, so failed attempts count too and a test can follow
        // the retries.
        ++radio_->opens;
        radio_->log("open");
        if (!radio_->reachable)
            return std::unexpected(std::string("Connection refused"));
        // A successful open repairs a dropped link, so a test that cut it needs only to set
        // reachable again.
        radio_->link_up = true;
        return {};
    }
    void close() override {
        std::lock_guard lock(radio_->mutex);
        // Leaves ptt as it is: a radio closed while keyed stays keyed, which is how a forgotten
        // release would show.
        radio_->log("close");
    }
    // Not logged, since the worker reads again and again; the log then holds only opens, closes
    // and commands, and its last entries can be compared.
    std::expected<RigReading, std::string> read() override {
        std::unique_lock lock(radio_->mutex);
        // Counted once for each held read, before the waiting starts.
        if (radio_->hold_reads)
            ++radio_->held_reads;
        while (radio_->hold_reads) {
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            lock.lock();
        }
        // Checked after the hold, so a link that drops while the read is held makes that read
        // fail.
        if (!radio_->link_up)
            return std::unexpected(std::string("IO error"));
        return RigReading{radio_->freq_hz, radio_->mode};
    }
    std::expected<void, std::string> tune(double hz) override {
        std::lock_guard lock(radio_->mutex);
        radio_->log("tune");
        if (!radio_->link_up)
            return std::unexpected(std::string("IO error"));
        radio_->freq_hz = hz;
        return {};
    }
    std::expected<void, std::string> set_ptt(bool on) override {
        std::lock_guard lock(radio_->mutex);
        // Logged before the checks, so commands that fail appear in the log as well.
        radio_->log(on ? "ptt on" : "ptt off");
        if (!radio_->link_up)
            return std::unexpected(std::string("IO error"));
        // Only keying is refused here; the release goes through unless refuse_release is set.
        if (radio_->refuse_ptt && on)
            return std::unexpected(std::string("Feature not available"));
        if (radio_->refuse_release && !on)
            return std::unexpected(std::string("Protocol error"));
        radio_->ptt = on;
        return {};
    }

private:
    std::shared_ptr<FakeRadio> radio_;
};

class RigWorkerTest : public testing::Test {
protected:
    std::shared_ptr<FakeRadio> radio = std::make_shared<FakeRadio>();
    RigOptions options = [] {
        RigOptions o;
        o.kind = RigKind::Rigctld;
        return o;
    }();
    // Declared after radio because its factory copies that pointer while the members are being
    // initialized, in order of declaration.
    RigWorker worker{[r = radio] { return std::make_unique<FakeBackend>(r); },
                     RigTiming{20ms, 50ms}};

    bool state_is(RigState s) { return worker.status().state == s; }
    // Runs the change under the radio's mutex, so several fields switch together from the worker's
    // point of view.
    void set(auto change) {
        std::lock_guard lock(radio->mutex);
        change(*radio);
    }
    bool ptt_request_done(std::uint64_t seq) { return worker.status().ptt_done >= seq; }
};

TEST_F(RigWorkerTest, ReadsFollowTheRadioAndATuneIsSeenBeforeTheNextReading) {
    EXPECT_EQ(worker.status().state, RigState::Off);
    worker.connect(options);
    // Waits for a reading and not just for Connected, because the state can be Connected before
    // any frequency is known.
    ASSERT_TRUE(eventually([&] { return worker.status().readings > 0; }));
    RigStatus s = worker.status();
    EXPECT_EQ(s.state, RigState::Connected);
    EXPECT_EQ(s.freq_hz, 14083000.0);
    EXPECT_EQ(s.mode, "USB");
    EXPECT_EQ(rig_status_text(s), "14083.0 kHz USB");

    set([](FakeRadio &r) { r.freq_hz = 7040500.0; }); // the operator turns the dial
    ASSERT_TRUE(eventually([&] { return worker.status().freq_hz == 7040500.0; }));

    const std::uint64_t seq = worker.tune(3580000.0);
    ASSERT_TRUE(eventually([&] { return worker.status().tuned >= seq; }));
    // The first reading that counts the request already has the new frequency.
    EXPECT_EQ(worker.status().freq_hz, 3580000.0);
    EXPECT_EQ(worker.status().tune_error, "");
}

TEST_F(RigWorkerTest, AnUnreachableRadioIsRetriedUntilItAnswers) {
    set([](FakeRadio &r) { r.reachable = false; });
    worker.connect(options);
    ASSERT_TRUE(eventually([&] { return state_is(RigState::Failed); }));
    EXPECT_EQ(rig_status_text(worker.status()), "CAT non disponibile: Connection refused");
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(radio->mutex);
        // The first attempt and at least two retries.
        return radio->opens >= 3;
    }));
    // A retry may be under way at this moment, and the state must still say Failed.
    EXPECT_EQ(worker.status().state, RigState::Failed);
    set([](FakeRadio &r) { r.reachable = true; });
    ASSERT_TRUE(eventually([&] { return worker.status().readings > 0; }));
    EXPECT_EQ(worker.status().state, RigState::Connected);
    EXPECT_EQ(worker.status().error, "");
}

TEST_F(RigWorkerTest, ALinkLostWhileKeyedFailsPttAndReleasesItOnReconnection) {
    worker.connect(options);
    ASSERT_TRUE(eventually([&] { return state_is(RigState::Connected); }));
    const auto on = worker.set_ptt(true);
    ASSERT_TRUE(eventually([&] { return ptt_request_done(on); }));
    EXPECT_EQ(worker.status().ptt_error, "");
    EXPECT_TRUE(worker.status().ptt_on);

    set([](FakeRadio &r) {
        // The first flag breaks the current link and the second makes each new open fail, so the
        // worker stays in Failed until the test lets it back in.
        r.link_up = false;
        r.reachable = false;
    });
    ASSERT_TRUE(eventually([&] { return state_is(RigState::Failed); }));
    EXPECT_EQ(worker.status().error, "IO error");
    // While the link is down a request fails at once with the reason, never hangs.
    const auto off = worker.set_ptt(false);
    ASSERT_TRUE(eventually([&] { return ptt_request_done(off); }));
    EXPECT_EQ(worker.status().ptt_error, "IO error");

    set([](FakeRadio &r) { r.reachable = true; });
    // ptt_on stays true while the link is down, since nobody could release the radio; it clears
    // only on the new connection.
    ASSERT_TRUE(eventually([&] { return !worker.status().ptt_on; }));
    const auto calls = radio->calls_copy();
    // Searches from the end for the latest open. Stepping a reverse iterator back moves towards
    // newer calls, so for a log ending in "open", "ptt off" std::prev gives "ptt off".
    const auto last_open = std::find(calls.rbegin(), calls.rend(), "open");
    ASSERT_NE(last_open, calls.rend());
    // The first command of the new connection releases PTT.
    EXPECT_EQ(*std::prev(last_open), "ptt off");
    EXPECT_FALSE(radio->ptt);
}

TEST_F(RigWorkerTest, ARefusedPttIsReportedAndReleased) {
    set([](FakeRadio &r) { r.refuse_ptt = true; });
    worker.connect(options);
    const auto on = worker.set_ptt(true); // waits for the connection, then fails
    ASSERT_TRUE(eventually([&] { return ptt_request_done(on); }));
    const RigStatus s = worker.status();
    EXPECT_EQ(s.ptt_error, "Feature not available");
    EXPECT_FALSE(s.ptt_on);
    const auto calls = radio->calls_copy();
    // Keeps only the PTT commands, so opens and closes do not disturb the comparison.
    const std::vector<std::string> ptt_calls = [&] {
        std::vector<std::string> v;
        for (const auto &c : calls)
            if (c.starts_with("ptt"))
                v.push_back(c);
        return v;
    }();
    // The release follows even though keying was refused: an error does not prove that the radio
    // stayed off the air.
    EXPECT_EQ(ptt_calls, (std::vector<std::string>{"ptt on", "ptt off"}));
}

TEST_F(RigWorkerTest, DisconnectAndDestructionReleaseAKeyedPttBeforeClosing) {
    for (const bool by_destruction : {false, true}) {
        // A fresh radio for each round, so the calls of one way of ending do not mix with those of
        // the other.
        auto local_radio = std::make_shared<FakeRadio>();
        {
            RigWorker w([r = local_radio] { return std::make_unique<FakeBackend>(r); },
                        RigTiming{20ms, 50ms});
            w.connect(options);
            const auto on = w.set_ptt(true);
            ASSERT_TRUE(eventually([&] { return w.status().ptt_done >= on; }));
            if (!by_destruction) {
                w.disconnect();
                EXPECT_EQ(w.status().state, RigState::Off); // at once, not after the radio
                // Waits for the close before the worker goes out of scope, so the release is due
                // to disconnect() and not to the destructor.
                ASSERT_TRUE(eventually([&] {
                    const auto c = local_radio->calls_copy();
                    return !c.empty() && c.back() == "close";
                }));
            }
        }
        // Destruction waits for the release only: the thread closes the link on its own after.
        ASSERT_TRUE(eventually([&] {
            const auto c = local_radio->calls_copy();
            return !c.empty() && c.back() == "close";
        })) << by_destruction;
        const auto calls = local_radio->calls_copy();
        ASSERT_GE(calls.size(), 2u) << by_destruction;
        // The release must come directly before the close, with no other logged call in between.
        EXPECT_EQ(calls[calls.size() - 2], "ptt off") << by_destruction;
        EXPECT_EQ(calls.back(), "close") << by_destruction;
        EXPECT_FALSE(local_radio->ptt) << by_destruction;
    }
}

// The caller's side never waits for the radio: with a reading stuck in the radio, snapshots
// and requests still return, and the requests are carried out once it answers.
TEST_F(RigWorkerTest, ABlockedRadioNeverHoldsUpTheCaller) {
    worker.connect(options);
    ASSERT_TRUE(eventually([&] { return worker.status().readings > 0; }));
    set([](FakeRadio &r) { r.hold_reads = true; });
    const auto readings = worker.status().readings;
    // Only a read that has found the flag set shows that the worker's thread is stuck.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(radio->mutex);
        return radio->held_reads > 0;
    }));
    // Would hang here if a snapshot had to wait for the call under way.
    for (int i = 0; i < 100; ++i)
        (void)worker.status();
    const auto on = worker.set_ptt(true);
    // The worker is still inside read(), so the request can be queued but not yet carried out.
    EXPECT_LT(worker.status().ptt_done, on);
    set([](FakeRadio &r) { r.hold_reads = false; });
    ASSERT_TRUE(eventually([&] { return worker.status().ptt_done >= on; }));
    EXPECT_GT(worker.status().readings, readings);
}

// Closing the window while the library hangs in a connect: destruction gives up waiting, and
// the thread ends on its own once the call returns.
TEST(RigWorkerClose, AStuckCallDoesNotHoldUpDestruction) {
    auto radio = std::make_shared<FakeRadio>();
    // Set without the lock, as no other thread knows the radio yet.
    radio->hold_opens = true;
    {
        RigTiming timing{20ms, 50ms};
        // The longest that destruction may wait for the stuck thread.
        timing.close_wait = 100ms;
        RigWorker w([r = radio] { return std::make_unique<FakeBackend>(r); }, timing);
        RigOptions o;
        o.kind = RigKind::Rigctld;
        w.connect(o);
        // Without this wait the worker could be destroyed before it had entered open(), and
        // nothing would be stuck.
        ASSERT_TRUE(eventually([&] {
            std::lock_guard lock(radio->mutex);
            return radio->opening;
        }));
    } // returns although open() has not
    {
        std::lock_guard lock(radio->mutex);
        radio->hold_opens = false;
    }
    // The worker object is gone by now. The close in the log shows that its thread went on after
    // open() returned and tidied up by itself.
    ASSERT_TRUE(eventually([&] {
        const auto c = radio->calls_copy();
        return !c.empty() && c.back() == "close";
    }));
}

// A guardian that records what the worker tells it.
struct GuardLog {
    // Taken inside add() and copy(), so callers hold no lock, unlike with FakeRadio::log.
    std::mutex mutex;
    std::vector<std::string> events;
    void add(std::string e) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(e));
    }
    std::vector<std::string> copy() {
        std::lock_guard lock(mutex);
        return events;
    }
};

// Writes each order to the shared log. A guardian destroyed without any order writes "left", so
// being dropped silently would show up as an extra event and break the comparison.
class FakeGuard final : public PttGuard {
public:
    explicit FakeGuard(std::shared_ptr<GuardLog> log) : log_(std::move(log)) {}
    ~FakeGuard() override {
        if (!told_)
            log_->add("left");
    }
    void stand_down() override { told("stand down"); }
    void take_over() override { told("take over"); }

private:
    void told(const char *what) {
        told_ = true;
        log_->add(what);
    }
    std::shared_ptr<GuardLog> log_;
    bool told_ = false;
};

// Has no ready worker: make() builds one with a guardian factory, and the test itself decides when
// to shut it down.
class RigWorkerGuard : public testing::Test {
protected:
    std::shared_ptr<FakeRadio> radio = std::make_shared<FakeRadio>();
    std::shared_ptr<GuardLog> guards = std::make_shared<GuardLog>();
    RigOptions options = [] {
        RigOptions o;
        o.kind = RigKind::Rigctld;
        o.tcp_port = 4600;
        return o;
    }();
    std::unique_ptr<RigWorker> make(RigTiming timing = {20ms, 50ms}) {
        return std::make_unique<RigWorker>(
            [r = radio] { return std::make_unique<FakeBackend>(r); }, timing,
            [g = guards](const RigOptions &o) -> std::unique_ptr<PttGuard> {
                // The port in the event shows that the guardian was started with the options of
                // the connection, 4600 here.
                g->add("start " + std::to_string(o.tcp_port));
                return std::make_unique<FakeGuard>(g);
            });
    }
    void set(auto change) {
        std::lock_guard lock(radio->mutex);
        change(*radio);
    }
};

using Events = std::vector<std::string>;

TEST_F(RigWorkerGuard, StandsByWhileKeyedAndStandsDownOnceTheRadioIsOff) {
    auto w = make();
    w->connect(options);
    // Keys twice to show that each transmission gets a new guardian and not the one that has
    // already stood down.
    for (int over = 0; over < 2; ++over) {
        const auto on = w->set_ptt(true);
        ASSERT_TRUE(eventually([&] { return w->status().ptt_done >= on; }));
        EXPECT_TRUE(w->status().ptt_on);
        const auto off = w->set_ptt(false);
        ASSERT_TRUE(eventually([&] { return w->status().ptt_done >= off; }));
        EXPECT_FALSE(w->status().ptt_on);
    }
    // Read without waiting, so the guardian must have had its order before the release counted as
    // done.
    EXPECT_EQ(guards->copy(), (Events{"start 4600", "stand down", "start 4600", "stand down"}));
    // True says that the radio is known to be off.
    EXPECT_TRUE(w->shut_down(1s));
}

// Letting go of a radio whose release failed: the guardian takes over at once, and the link
// goes on saying the radio may be keyed.
TEST_F(RigWorkerGuard, ARadioLetGoWhileKeyedIsTheGuardiansAndStaysShownAsKeyed) {
    auto w = make();
    w->connect(options);
    const auto on = w->set_ptt(true);
    ASSERT_TRUE(eventually([&] { return w->status().ptt_done >= on; }));
    set([](FakeRadio &r) { r.refuse_release = true; });
    w->disconnect();
    // Two events are the start and the order given after the refused release.
    ASSERT_TRUE(eventually([&] { return guards->copy().size() == 2; }));
    EXPECT_EQ(guards->copy(), (Events{"start 4600", "take over"}));
    EXPECT_TRUE(w->status().ptt_on);
    EXPECT_EQ(w->status().state, RigState::Off);
    // The release never succeeded, so even a finished shutdown must not report the radio as off.
    EXPECT_FALSE(w->shut_down(1s));
}

// Closing while the radio hangs in a reading with PTT keyed: the wait is bounded, says the
// radio is not known to be off, and the call under way shows in the snapshot meanwhile.
TEST_F(RigWorkerGuard, ShuttingDownOnAHungLinkIsBoundedAndSaysSo) {
    auto w = make();
    w->connect(options);
    const auto on = w->set_ptt(true);
    ASSERT_TRUE(eventually([&] { return w->status().ptt_done >= on; }));
    set([](FakeRadio &r) { r.hold_reads = true; });
    // The worker has to be inside the held read before busy_since and the limit on the wait mean
    // anything.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(radio->mutex);
        return radio->held_reads > 0;
    }));
    EXPECT_TRUE(w->status().busy_since.has_value());
    (void)w->set_ptt(false);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(w->shut_down(200ms));
    // The limit is 200 ms; the margin up to one second allows for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    // The reading comes back: the worker still releases the radio on its way out.
    set([](FakeRadio &r) { r.hold_reads = false; });
    // The worker was told to shut down while stuck. Once the read returns it still sends the
    // release, and the guardian stands down because that worked.
    ASSERT_TRUE(eventually([&] { return guards->copy().size() == 2; }));
    EXPECT_EQ(guards->copy(), (Events{"start 4600", "stand down"}));
    EXPECT_FALSE(radio->ptt);
}

TEST(RigStatusText, EachState) {
    struct Case {
        RigStatus status;
        std::string text;
    };
    const auto in_state = [](RigState state, std::string error = {}) {
        RigStatus s;
        s.state = state;
        s.error = std::move(error);
        return s;
    };
    RigStatus connected = in_state(RigState::Connected);
    // 14083049 Hz is 14083.049 kHz, shown with one decimal as 14083.0.
    connected.freq_hz = 14083049.0;
    connected.mode = "USB";
    RigStatus no_mode = connected;
    no_mode.mode.clear();
    no_mode.freq_hz = 7040000.0;
    // Connected but without a reading, which must read as still connecting and not as a frequency
    // of zero.
    const RigStatus unread = in_state(RigState::Connected);
    const RigStatus failed = in_state(RigState::Failed, "Connection refused");
    for (const Case &c : std::vector<Case>{
             {RigStatus{}, ""},
             {in_state(RigState::Connecting), "CAT: connessione…"},
             {unread, "CAT: connessione…"},
             {connected, "14083.0 kHz USB"},
             {no_mode, "7040.0 kHz"},
             {failed, "CAT non disponibile: Connection refused"},
         })
        EXPECT_EQ(rig_status_text(c.status), c.text) << c.text;
}

} // namespace
} // namespace telvik
