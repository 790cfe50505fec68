#pragma once

#include "ptt/transmit_options.h"
#include "rig/hamlib_rig.h"

#include <string_view>
#include <vector>

namespace telvik {

// What the settings window asks of the transmit route and of the radio models, answered by the
// modules that own them, so that the drawing reaches neither the port's rules nor Hamlib.

// The lines chosen for PTT and software FSK are the same wire of the port; PTT by command keys
// no line, as the transmission opens the port.
bool lines_clash(PttLine ptt_line, bool ptt_by_command, FskLine fsk_line);

// The radio model of that number; none when Hamlib does not know it.
const RigModelInfo *rig_model(int model);
// The models whose maker and name hold every word of `query`, in the list's order.
std::vector<const RigModelInfo *> rig_models_matching(std::string_view query);

} // namespace telvik
