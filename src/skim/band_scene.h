#pragma once

#include "dsp/channel_simulator.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Band scenes for measuring the skimmer: several stations in one 11025 Hz signal, each keyed
// through the channel simulator with its own Mark, level, start and fading, mixed over one
// common white noise; steady carriers can be added as traps. Every draw comes from the seeds.
namespace telvik {

struct SceneStation {
    std::string call; // a Q prefix, so no real station is named
    double mark = 1000.0;
    double snr_db = 10.0; // its mean power over the common noise in 2500 Hz
    double start_s = 0.0; // when its transmitter comes on (one second of Mark first)
    double doppler_spread_hz = 0.0, path_delay_ms = 0.0; // two-path fading when above 0
    double drift_hz_per_s = 0.0;
    double shift = 170.0;
};

// A steady tone, no station at all.
struct SceneCarrier {
    double hz = 1000.0;
    double snr_db = 10.0;
};

struct BandScene {
    std::string name;
    double seconds = 60.0;
    std::vector<SceneStation> stations;
    std::vector<SceneCarrier> carriers;
    std::uint64_t seed = 1; // of the noise, the texts and the fading
};

struct SceneAudio {
    std::vector<float> samples;
    std::vector<std::string> texts;   // what each station sent, in the order of the scene
    std::vector<double> first_char_s; // when its first character ended
};

// What a station sends for about `chars` characters: a contest CQ with its call twice, then
// exchange-like words (none of them a call or a calling word), and so on.
std::string station_text(std::string_view call, std::size_t chars, std::uint64_t seed);

// The scene's audio; each station keys until the scene ends.
SceneAudio render_scene(const BandScene &scene);

// The scenes of the benchmark table; `seed` varies every draw of them.
std::vector<BandScene> benchmark_scenes(std::uint64_t seed);

} // namespace telvik
