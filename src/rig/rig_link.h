#pragma once

#include "rig/rig_options.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace telvik {

enum class RigState : std::uint8_t {
    Off,        // no connection asked for
    Connecting, // the first attempt is under way
    Connected,
    Failed, // the last attempt failed or the link was lost; it is tried again by itself
};

// A snapshot of the rig connection, as the core sees it between frames.
struct RigStatus {
    RigState state = RigState::Off;
    std::string error; // the library's reason, with Failed

    // The last reading of the radio; none until the first one after connecting.
    std::optional<double> freq_hz;
    std::string mode;
    std::uint64_t readings = 0; // counts readings, so a new one is seen
    // The last tune request carried out before that reading (0: none yet).
    std::uint64_t tuned = 0;
    std::string tune_error; // why the last tune request failed; empty when it worked

    // PTT by command: the last request carried out, its outcome, and whether the radio may be
    // keyed (told to transmit, and no release confirmed since). A request is carried out or
    // failed, never left hanging: a lost link fails it.
    std::uint64_t ptt_done = 0;
    std::string ptt_error; // empty when request `ptt_done` worked
    bool ptt_on = false;

    // The options of the connection asked for; none when off.
    std::optional<RigOptions> options;
    // When the call to the radio now under way began; none between calls. A call that takes
    // long is a link that hangs.
    std::optional<std::chrono::steady_clock::time_point> busy_since;

    bool operator==(const RigStatus &) const = default;
};

// The core's side of rig control. Every call returns at once; the work happens elsewhere
// (a worker thread for a real radio), and its outcome shows in later `status()` snapshots.
class RigLink {
public:
    virtual ~RigLink() = default;
    // Connects with these options, replacing any earlier connection; retries by itself.
    virtual void connect(const RigOptions &options) = 0;
    // Releases PTT if it was keyed, then closes the connection.
    virtual void disconnect() = 0;
    virtual RigStatus status() const = 0;
    // Requests; each returns its number, which the status reports once it is carried out.
    virtual std::uint64_t tune(double freq_hz) = 0;
    virtual std::uint64_t set_ptt(bool on) = 0;
    // For the end: releases PTT, closes, and waits up to `wait` for it; true when the radio is
    // known not to be keyed. Afterwards the link does nothing more.
    virtual bool shut_down(std::chrono::milliseconds wait) {
        (void)wait;
        disconnect();
        return !status().ptt_on;
    }
};

// "HOST:PORT", "HOST" (port 4532) or "[IPv6]:PORT" as rigctld options; none when the host is
// empty or the port is not a whole number from 1 to 65535.
std::optional<RigOptions> parse_rigctld_address(std::string_view text);

// The top bar's text: "14083.0 kHz USB" when connected and read, "CAT non disponibile: …"
// when failed, "CAT: connessione…" while connecting, empty when off.
std::string rig_status_text(const RigStatus &status);

} // namespace telvik
