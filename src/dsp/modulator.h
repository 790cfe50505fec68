#pragma once

#include "dsp/baudot_encoder.h"
#include "dsp/demod_settings.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>

namespace telvik {

enum class ToneLevel : std::uint8_t { None, Mark, Space };

struct ModElement {
    bool mark;
    double length; // in bit lengths
    bool operator==(const ModElement &) const = default;
};

// Phase-continuous AFSK at 11025 Hz, one sample per `next`. When it runs dry it keeps the
// carrier up with LTRS characters (`diddle`) or steady Mark.
struct Modulator {
    std::deque<ModElement> queue;
    ToneLevel level = ToneLevel::None;
    double remaining = 0; // samples left of the running element; <= 0 once it has ended
    double phase = 0;     // radians, 0..2 pi
    double mark = 2125.0, shift = 170.0, baud = RTTY_BAUD, stop_bits = 1.5;
    bool reverse = false;
    BaudotEncoder encoder;
    bool diddle = true;

    // Start bit, five data bits (least significant first), stop element of `stop_bits`.
    void queue_code(std::uint8_t code);
    void queue_text(std::string_view utf8);
    void queue_text(std::u32string_view text);
    double next();
    // Letters case, then two LTRS so the receiver agrees on the case.
    void start();
    std::size_t queued() const { return queue.size(); } // elements waiting in `queue`

    bool operator==(const Modulator &) const = default;
};

} // namespace telvik
