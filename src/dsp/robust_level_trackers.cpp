// The robust receiver's level trackers: each tone's keyed and unkeyed power, decision-directed
// from every character, at two speeds, and the squelch's tracked signal-to-noise ratio.
#include "dsp/robust_demodulator.h"
#include "dsp/robust_tuning.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace telvik {

using namespace robust_tuning;

void RobustDemodulator::Tone::level() {
    inv_amp = 1.0 / std::sqrt(std::fmax(on_power[0], 1e-30));
    for (int set = 0; set < 2; ++set) {
        const double noise = std::max(std::max(off_power[set], 1e-6 * on_power[set]), 1e-30);
        const double amp2 = std::max(on_power[set] - off_power[set], MIN_TONE_SNR * noise);
        // noise = 2 sigma^2: L = ln I0(2 a A / noise) - A^2 / noise.
        gain[set] = 2.0 * std::sqrt(amp2) / noise;
        bias[set] = amp2 / noise;
        inv_noise[set] = 1.0 / noise;
        log_gain[set] = std::log(gain[set]);
    }
}

void RobustDemodulator::learn(std::int64_t start, std::uint8_t code, bool stop_mark) {
    // The first character seeds the trackers with its means, not with its last bits: a bit
    // that caught a transition or a fade would otherwise set a level for many characters.
    double seed_on[2] = {0.0, 0.0}, seed_off[2] = {0.0, 0.0}; // Space, Mark
    int seed_count[2] = {0, 0};
    if (!learned_) {
        for (int b = 0; b < 7; ++b) {
            const std::size_t i = static_cast<std::size_t>(start + offsets_[b]) & hist_mask_;
            const bool keyed_mark = b == 0   ? false
                                    : b == 6 ? stop_mark
                                             : ((code >> (b - 1)) & 1) != 0;
            const int t = keyed_mark ? 1 : 0;
            seed_on[t] += keyed_mark ? hist_[i].pow_mark : hist_[i].pow_space;
            seed_off[1 - t] += keyed_mark ? hist_[i].pow_space : hist_[i].pow_mark;
            ++seed_count[t];
        }
    }
    for (int b = 0; b < 7; ++b) {
        const std::size_t i = static_cast<std::size_t>(start + offsets_[b]) & hist_mask_;
        const bool keyed_mark = b == 0 ? false : b == 6 ? stop_mark : ((code >> (b - 1)) & 1) != 0;
        Tone &on = keyed_mark ? mark_ : space_;
        Tone &off = keyed_mark ? space_ : mark_;
        double p_on = keyed_mark ? hist_[i].pow_mark : hist_[i].pow_space;
        double p_off = keyed_mark ? hist_[i].pow_space : hist_[i].pow_mark;
        if (!learned_) {
            const int t = keyed_mark ? 1 : 0;
            p_on = seed_on[t] / seed_count[t];
            p_off = seed_off[1 - t] / seed_count[t];
        }
        // The first character seeds the trackers instead of creeping up from nothing. The
        // noise is slow at both speeds: it does not fade with the signal.
        for (int set = 0; set < 2; ++set) {
            const double k = TRACK_K[set];
            double &a = on.on_power[set], &n = off.off_power[set];
            a = learned_ ? a + k * (p_on - a) : p_on;
            n = learned_ ? n + (p_off < NOISE_FALL * n ? NOISE_FALL_K : NOISE_K) * (p_off - n)
                         : p_off;
        }
    }
    mark_.level();
    space_.level();
    // A single character is no measure of the signal: the trackers it seeded count from the
    // next one on.
    if (!learned_) {
        learned_ = true;
        return;
    }
    const double noise = std::fmax(mark_.off_power[0] + space_.off_power[0], 1e-30);
    const double signal = std::fmax(mark_.on_power[0] - mark_.off_power[0], 0.0) +
                          std::fmax(space_.on_power[0] - space_.off_power[0], 0.0);
    // Decisions taken on noise alone still find the "keyed" tone stronger than the other, by
    // about the noise power itself: that much is taken off, so noise reads near 0 dB.
    const double snr_db = 10.0 * std::log10(std::fmax(signal / noise - 1.0, 1e-3));
    // Noise alone never reads as high as a good signal: one that does is taken at once, so a
    // clean transmission opens the squelch with its first characters.
    const double k = snr_db > CLEAR_SIGNAL_DB ? CLEAR_QUALITY_K : QUALITY_K;
    quality_db_ += k * (std::fmax(snr_db, 0.0) - quality_db_);
}

} // namespace telvik
