#pragma once

#include <cstdint>
#include <string>

namespace telvik {

// How the transceiver is reached for rig control: not at all, by a Hamlib model on a serial
// port, or through a rigctld server on the network.
enum class RigKind : std::uint8_t { None, Model, Rigctld };

// The rig connection chosen by the operator. The fields of the choices not in use are kept, so
// switching back and forth loses nothing.
struct RigOptions {
    RigKind kind = RigKind::None;
    int model = 0;      // Hamlib's model number, with RigKind::Model
    std::string serial; // the model's serial port, as the port list names it
    int speed = 0;      // bits per second; 0: the model's own default
    std::string host = "127.0.0.1";
    int tcp_port = 4532;

    bool operator==(const RigOptions &) const = default;
};

inline constexpr int MAX_RIG_SPEED = 1'000'000;

} // namespace telvik
