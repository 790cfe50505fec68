#pragma once

#include "rig/rig_link.h"

#include <memory>
#include <vector>

namespace telvik::test {

// A rig link whose snapshots the test writes and whose requests it reads back; nothing
// happens until the test says so.
struct FakeLinkState {
    RigStatus status;
    std::vector<RigOptions> connects;
    int disconnects = 0;
    std::vector<double> tunes;
    std::vector<bool> ptt; // every PTT request, in order

    void reading(double hz, std::uint64_t tuned = 0) {
        status.state = RigState::Connected;
        status.freq_hz = hz;
        status.mode = "USB";
        status.tuned = tuned;
        ++status.readings;
    }
    // The radio has carried out every PTT request so far (or failed the last with `error`).
    void ptt_done(std::string error = {}) {
        status.ptt_done = ptt.size();
        status.ptt_error = std::move(error);
        if (status.ptt_error.empty() && !ptt.empty())
            status.ptt_on = ptt.back();
    }
};

class FakeLink final : public RigLink {
public:
    explicit FakeLink(std::shared_ptr<FakeLinkState> s) : s_(std::move(s)) {}
    void connect(const RigOptions &o) override {
        s_->connects.push_back(o);
        s_->status = RigStatus{};
        s_->status.state = RigState::Connecting;
        s_->status.options = o;
    }
    void disconnect() override {
        ++s_->disconnects;
        s_->status = RigStatus{};
    }
    RigStatus status() const override { return s_->status; }
    std::uint64_t tune(double hz) override {
        s_->tunes.push_back(hz);
        return s_->tunes.size();
    }
    std::uint64_t set_ptt(bool on) override {
        s_->ptt.push_back(on);
        return s_->ptt.size();
    }

private:
    std::shared_ptr<FakeLinkState> s_;
};

} // namespace telvik::test
