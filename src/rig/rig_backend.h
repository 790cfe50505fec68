#pragma once

#include "rig/rig_options.h"

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace telvik {

// What the radio reports when it is polled.
struct RigReading {
    double freq_hz = 0.0;
    std::string mode; // Hamlib's name ("USB", "PKTLSB"); empty when the radio did not say

    bool operator==(const RigReading &) const = default;
};

// One connection to a transceiver. Every call may block (serial or network input/output), so
// only the rig worker's thread uses it. Errors are the library's reason, passed on unchanged.
class RigBackend {
public:
    virtual ~RigBackend() = default;
    virtual std::expected<void, std::string> open(const RigOptions &options) = 0;
    // Also called after a failed open or a lost link; must be safe to call twice.
    virtual void close() = 0;
    virtual std::expected<RigReading, std::string> read() = 0;
    virtual std::expected<void, std::string> tune(double freq_hz) = 0;
    virtual std::expected<void, std::string> set_ptt(bool on) = 0;
    // Whether the radio says it is transmitting; none when it cannot tell.
    virtual std::expected<std::optional<bool>, std::string> ptt() { return std::nullopt; }
};

// Makes a fresh, unopened backend for each connection attempt.
using RigBackendFactory = std::function<std::unique_ptr<RigBackend>()>;

} // namespace telvik
