#pragma once

#include "rig/rig_link.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace telvik {

// How long the radio may take to confirm a PTT command before the transmission gives up.
inline constexpr std::chrono::seconds CAT_PTT_WAIT{5};

// PTT by a command to the radio, through the rig link. A request returns at once (the link
// carries it out on its own thread); whether the radio took it shows in later frames, and the
// transmission holds its tones until then.
class CatPtt {
public:
    explicit CatPtt(RigLink &link) : link_(link) {}

    // Posts the request. Fails at once only when there is no connection to send it on.
    std::expected<void, std::string> set(bool on);

    enum class Progress : std::uint8_t {
        Waiting, // the last request is on its way
        Done,    // the radio took it
        Failed,  // it failed, the link was lost, or the radio did not answer in time
    };
    // Where the last request stands at `now`; with Failed, `error` says why.
    Progress progress(std::chrono::steady_clock::time_point now);
    const std::string &error() const { return error_; }

    const std::string &name() const { return name_; }

private:
    RigLink &link_;
    std::uint64_t seq_ = 0;
    bool on_ = false;
    std::optional<std::chrono::steady_clock::time_point> asked_at_;
    std::string error_;
    std::string name_ = "CAT";
};

} // namespace telvik
