/*
 * Checks CatPtt against a link that only stores what it is asked, so the test plays the radio by
 * editing the status between calls. set() sends a request or refuses it at once; progress() then
 * reports Ready, Waiting or Failed from the link's status, and failure() gives the reason. Times
 * are passed in, so no test sleeps.
 */
#include "app/cat_ptt.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace telvik {
namespace {

// A link whose status the test writes; PTT requests are recorded.
struct ScriptedLink final : RigLink {
    RigStatus s;
    std::vector<bool> asked;
    void connect(const RigOptions &) override {}
    void disconnect() override {}
    RigStatus status() const override { return s; }
    std::uint64_t tune(double) override { return 0; }
    std::uint64_t set_ptt(bool on) override {
        asked.push_back(on);
        // Requests are numbered by count, the first being 1, so a ptt_done of 0 means none has
        // been answered.
        return asked.size();
    }
    void done(std::string error = {}) {
        // Answers all requests so far: after an on and an off, ptt_done becomes 2, the number
        // set_ptt() returned for the off.
        s.ptt_done = asked.size();
        s.ptt_error = std::move(error);
    }
};

using Progress = CatPtt::Progress;
using std::chrono::seconds;

TEST(CatPtt, ARequestIsWaitingUntilTheRadioTakesItOrRefusesIt) {
    ScriptedLink link;
    link.s.state = RigState::Connected;
    CatPtt ptt(link);
    const std::chrono::steady_clock::time_point t0{};
    EXPECT_EQ(ptt.progress(t0), Progress::Ready); // nothing asked yet

    ASSERT_TRUE(ptt.set(true));
    EXPECT_EQ(link.asked, std::vector<bool>{true});
    EXPECT_EQ(ptt.progress(t0), Progress::Waiting);
    link.done();
    EXPECT_EQ(ptt.progress(t0 + seconds(1)), Progress::Ready);

    ASSERT_TRUE(ptt.set(false));
    link.done("Feature not available");
    EXPECT_EQ(ptt.progress(t0 + seconds(2)), Progress::Failed);
    EXPECT_EQ(ptt.failure(), "Feature not available");
}

TEST(CatPtt, KeyingFailsWithoutAConnectionAndALostLinkFailsAKeyedOne) {
    ScriptedLink link;
    link.s.state = RigState::Failed;
    link.s.error = "network_open: failed to connect to 127.0.0.1:4532";
    CatPtt ptt(link);
    const auto refused = ptt.set(true);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), link.s.error);
    EXPECT_TRUE(link.asked.empty());
    EXPECT_TRUE(ptt.set(false)); // a release is always sent

    link.s = RigStatus{};
    link.s.state = RigState::Connected;
    ASSERT_TRUE(ptt.set(true));
    link.done();
    const std::chrono::steady_clock::time_point t0{};
    EXPECT_EQ(ptt.progress(t0), Progress::Ready);
    // ptt_done still covers the request, so the state alone turns Ready into Failed.
    link.s.state = RigState::Failed;
    link.s.error = "IO error";
    EXPECT_EQ(ptt.progress(t0), Progress::Failed);
    EXPECT_EQ(ptt.failure(), "IO error");
}

TEST(CatPtt, ARadioThatNeverAnswersFailsAfterTheWait) {
    ScriptedLink link;
    link.s.state = RigState::Connected;
    CatPtt ptt(link);
    ASSERT_TRUE(ptt.set(true));
    const std::chrono::steady_clock::time_point t0{};
    EXPECT_EQ(ptt.progress(t0), Progress::Waiting);
    // The limit itself still counts as waiting. set() is given no time, so the wait runs from the
    // progress() call at t0.
    EXPECT_EQ(ptt.progress(t0 + CAT_PTT_WAIT), Progress::Waiting);
    EXPECT_EQ(ptt.progress(t0 + CAT_PTT_WAIT + seconds(1)), Progress::Failed);
    EXPECT_EQ(ptt.failure(), "la radio non risponde");
}

} // namespace
} // namespace telvik
