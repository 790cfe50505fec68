#pragma once

#include "app/platform.h"
#include "rig/rig_link.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace telvik {

// What a new reading of the radio brings for the dial: the frequency to take (none while the
// operator types one, or when the radio gave none), and why the last tune request failed.
struct DialReading {
    std::optional<double> dial_khz;
    std::string tune_error;
};

// The transceiver's CAT link and this frame's snapshot of it. The link is made at the first
// connection, then kept; it retries by itself until disconnected.
class RigControl {
public:
    // False when no link could be made (the status then says so).
    bool connect(const RigOptions &options, const RigOpener &open);
    void disconnect();
    // Asks the radio to tune there, while connected.
    void tune(double khz);
    // Takes this frame's snapshot of the link.
    void poll();
    // A reading of the radio not seen before, and not older than the last tune request.
    std::optional<DialReading> take_reading();
    // Set while the operator types a dial frequency: readings do not move it meanwhile.
    void set_dial_editing(bool editing) { dial_editing_ = editing; }

    const RigStatus &status() const { return status_; }
    bool connected() const { return status_.state == RigState::Connected; }
    // None until the first connection; PTT by command keys through it.
    RigLink *link() const { return link_.get(); }
    bool dial_editing() const { return dial_editing_; }
    // Moves when what the window shows of the status changes.
    std::uint64_t changes() const { return changes_; }

private:
    void set_status(RigStatus status);

    std::unique_ptr<RigLink> link_;
    RigStatus status_;
    bool dial_editing_ = false;
    std::uint64_t readings_seen_ = 0;
    std::uint64_t tune_sent_ = 0; // readings older than this request are out of date
    std::uint64_t changes_ = 0;
};

} // namespace telvik
