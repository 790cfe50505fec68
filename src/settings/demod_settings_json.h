#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dsp/demod_settings.h"

namespace telvik {

// The "demod" object of the settings file on its own: all nineteen keys required, other keys
// ignored, written in field order.
std::optional<DemodSettings> demod_settings_from_json(std::string_view text);
std::string demod_settings_json(const DemodSettings &d); // compact

} // namespace telvik
