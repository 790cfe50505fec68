#pragma once

#include "rig/rig_backend.h"

#include <memory>
#include <string>
#include <vector>

namespace telvik {

// One model of Hamlib's list, as Hamlib names it.
struct RigModelInfo {
    int model = 0;
    std::string maker;
    std::string name;
    std::string status; // "Stable", "Beta", …

    bool operator==(const RigModelInfo &) const = default;
};

// The models a direct connection can use, by maker then name. Hamlib's network model is left
// out: it is the separate "rigctld" choice.
const std::vector<RigModelInfo> &rig_models();
// The entry of a model number, none when Hamlib does not know it.
const RigModelInfo *find_rig_model(int model);

// The models whose maker and name, together, contain every word of `query` (case-insensitive,
// in any order). An empty query matches all.
std::vector<const RigModelInfo *> search_rig_models(std::string_view query);

// Hamlib's model number for a network connection to rigctld, and for its in-process dummy.
inline constexpr int RIG_MODEL_NETWORK = 2;
inline constexpr int RIG_MODEL_TEST = 1;

// How long one answer of rigctld is waited for, with no retry; the answers to opening the
// connection get longer.
inline constexpr int RIGCTLD_TIMEOUT_MS = 2000;
inline constexpr int RIGCTLD_OPEN_TIMEOUT_MS = 5000;

// A connection through Hamlib: a direct model on a serial port, or rigctld on the network.
std::unique_ptr<RigBackend> make_hamlib_rig();

} // namespace telvik
