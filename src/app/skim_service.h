#pragma once

#include "app/spot_server.h"
#include "settings/settings.h"
#include "skim/skimmer.h"
#include "skim/spot.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace telvik {

// The skimmer as the window runs it, beside the main receiver and fed the same audio: on while
// the settings say so, its channels following the main receiver's shift, speed and receiver,
// and its spots handed to the spot server for the operator's logger.
class SkimService {
public:
    // Follows the settings: starts or stops the skimmer and the server, and starts them afresh
    // when what they depend on changed. Cheap when nothing did: called every frame.
    void configure(const Settings &settings);
    // Received audio: through the skimmer, and the calls it heard out as spots (at the dial
    // plus the channel's Mark, upper sideband) to the server and the list of recent spots.
    void feed(std::span<const float> block, const Settings &settings,
              std::chrono::system_clock::time_point utc);
    // The server's connections: new loggers, their logins, the ones that left.
    void poll();

    const Skimmer *skimmer() const { return skimmer_ ? &*skimmer_ : nullptr; }
    const SpotServer *server() const { return server_ ? &*server_ : nullptr; }
    // Why the server does not listen, while it does not; tried again when its settings change.
    const std::optional<std::string> &server_error() const { return server_error_; }
    // The latest spots, newest last (at most RECENT_SPOTS).
    const std::deque<Spot> &recent_spots() const { return recent_; }
    // Moves when anything the window shows of the skimmer changes.
    std::uint64_t changes() const { return changes_; }

    static constexpr std::size_t RECENT_SPOTS = 50;

private:
    std::optional<Skimmer> skimmer_;
    std::optional<SpotServer> server_;
    std::optional<std::string> server_error_;
    // The address and port the server was last opened for (whether it could listen or not).
    std::optional<std::pair<std::string, std::uint16_t>> server_for_;
    SpotRepeats repeats_;
    std::deque<Spot> recent_;
    std::uint64_t changes_ = 0;
    std::uint64_t seen_changes_ = 0; // the channels' changes last counted
};

// What the skimmer takes from the settings.
SkimOptions skim_options(const Settings &settings);

} // namespace telvik
