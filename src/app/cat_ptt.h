#pragma once

#include "app/transmission.h"
#include "rig/rig_link.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace telvik {

// How long the radio may take to confirm a PTT command before the transmission gives up.
inline constexpr std::chrono::seconds CAT_PTT_WAIT{5};

// Shown while no transmission runs and the radio may still be keyed: the link lost or hanging,
// or the radio refusing the release.
inline constexpr const char *CAT_UNCONFIRMED =
    "PTT via CAT non confermato: la radio potrebbe essere ancora in trasmissione";
bool cat_release_unconfirmed(const RigStatus &status, SteadyTime now);

// PTT by a command to the radio, through the rig link. A request returns at once (the link
// carries it out on its own thread); whether the radio took it shows in later frames, and the
// transmission holds its tones until then.
class CatPtt final : public PttSwitch {
public:
    explicit CatPtt(RigLink &link) : link_(link) {}

    // Posts the request. Fails at once only when keying without a connection to send it on;
    // a release is always posted.
    std::expected<void, std::string> set(bool on) override;
    // Where the last request stands at `now`: Failed when the radio refused it, the link was
    // lost while keyed, or the radio did not answer within CAT_PTT_WAIT (the keying, or any
    // call to the radio while keyed).
    Progress progress(SteadyTime now) override;
    std::string failure() const override { return error_; }
    const std::string &name() const override { return name_; }

private:
    RigLink &link_;
    std::uint64_t seq_ = 0;
    bool on_ = false;
    std::optional<SteadyTime> asked_at_;
    std::string error_;
    std::string name_ = "CAT";
};

} // namespace telvik
