#pragma once

#include "audio/audio_io.h"

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace telvik {

// The names of the devices of the system's default audio host that can capture (play), in the
// library's order; devices without a readable name are left out. Empty when nothing can be
// enumerated.
std::vector<std::string> input_devices();
std::vector<std::string> output_devices();

// Starts the sound library again so that its device lists show what is there now (a card
// plugged in, a sound server started or restarted since). Only possible with no stream open:
// false, and nothing done, otherwise.
bool refresh_audio_devices();

// Opens and starts a stream on the named device, or on the default one when `name` is empty.
// The device keeps its own rate (at most two of its channels are used); the stream converts to
// and from 11025 Hz mono.
// Errors of the running stream are written to standard error as "errore audio: {}\n".
std::expected<std::unique_ptr<AudioInput>, std::string>
open_audio_input(const std::optional<std::string> &name);
std::expected<std::unique_ptr<AudioOutput>, std::string>
open_audio_output(const std::optional<std::string> &name);

} // namespace telvik
