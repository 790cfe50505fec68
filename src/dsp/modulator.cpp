/*
 * Text is encoded into 5-bit codes, each code becomes seven timed elements in `queue`, and `next`
 * plays them as sine samples. `stop_bits` is fixed on queuing, `baud` is read when an element
 * begins, and the tones and `reverse` at every sample.
 */
#include "dsp/modulator.h"

#include "dsp/sample_rate.h"
#include "text/utf8.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace telvik {

namespace {
constexpr double TWO_PI = 2.0 * std::numbers::pi;
constexpr double RATE = SAMPLE_HZ;
} // namespace

void Modulator::queue_code(std::uint8_t code) {
    queue.push_back({false, 1.0});
    for (int b = 0; b < 5; ++b)
        queue.push_back({((code >> b) & 1) != 0, 1.0});
    queue.push_back({true, stop_bits});
}

void Modulator::queue_text(std::string_view utf8) {
    queue_text(utf8_decode(utf8));
}

void Modulator::queue_text(std::u32string_view text) {
    std::vector<std::uint8_t> codes;
    for (const char32_t ch : text)
        encoder.encode(ch, codes);
    for (const std::uint8_t code : codes)
        queue_code(code);
}

double Modulator::next() {
    if (level == ToneLevel::None) {
        if (queue.empty()) {
            if (diddle)
                queue_code(CODE_LTRS);
            else
                queue.push_back({true, 1.0});
        }
        const ModElement e = queue.front();
        queue.pop_front();
        level = e.mark ? ToneLevel::Mark : ToneLevel::Space;
        // The old value is the overshoot of the previous element, so boundaries fall between
        // samples and the bit clock does not drift.
        remaining = RATE * e.length / baud + remaining;
    }
    // Equality acts as a swap: Mark with `reverse` off gives `mark`, Space gives `mark + shift`,
    // and `reverse` exchanges them.
    const double f = (level == ToneLevel::Mark) == reverse ? mark + shift : mark;
    phase += TWO_PI * f / RATE;
    if (phase > TWO_PI)
        phase -= TWO_PI;
    // At 45.45 baud a one-bit element is 242.57 samples: it plays 243 and leaves -0.43, so the
    // next starts from 242.15.
    remaining -= 1.0;
    if (remaining <= 0.0)
        level = ToneLevel::None;
    return std::sin(phase);
}

// Appends behind anything still queued, so it must precede the text it introduces.
void Modulator::start() {
    encoder.figs = false;
    queue_code(CODE_LTRS);
    queue_code(CODE_LTRS);
}

} // namespace telvik
