#include "skim/channel_finder.h"

#include "dsp/tuning_limits.h"

#include <algorithm>
#include <cmath>

namespace telvik {

namespace {

// About one second of rows (21.5 a second): long enough for a steady correlation, short enough
// to find a station a couple of seconds after it starts keying.
constexpr double ALPHA = 0.05;
// Rows before the averages mean anything.
constexpr std::size_t SETTLE_ROWS = 12;
// Stations are looked for with Marks from here up to the highest Space less the shift.
constexpr double LOWEST_FOUND_MARK_HZ = 250.0;
// The third percentile of the bins' slow averages over their mean, in noise alone.
constexpr double FLOOR_RANK_RATIO = 0.65;
// The share of a keyed station's power in the three bins around each of its tones (measured
// on band scenes of known levels: the sums alone read 3.5 dB low).
constexpr double TONE_SHARE = 0.45;
// The band a signal-to-noise ratio refers to.
constexpr double NOISE_BAND_HZ = 2500.0;

std::size_t bin_of(double hz) {
    return static_cast<std::size_t>(std::max(0.0, std::floor(hz / BIN_HZ)));
}

} // namespace

ChannelFinder::ChannelFinder(double shift_hz)
    : shift_(shift_hz), lin_(BINS, 0.0f), mean_(BINS, 0.0) {
    const double offset = std::fabs(shift_) / BIN_HZ;
    first_ = std::max<std::size_t>(1, bin_of(LOWEST_FOUND_MARK_HZ));
    const double top = HIGHEST_SPACE_HZ - std::fabs(shift_);
    // A shift that leaves no room for a pair (a hand-edited value, or none at all) finds none.
    if (!(offset >= 1.0) || !(top > LOWEST_FOUND_MARK_HZ) ||
        offset + 4.0 + static_cast<double>(first_) >= static_cast<double>(BINS)) {
        last_ = first_;
        return;
    }
    space_offset_ = static_cast<std::size_t>(offset);
    space_frac_ = offset - static_cast<double>(space_offset_);
    // Both tones' three bins and the interpolation's next bin stay inside the row.
    last_ = std::min(bin_of(top), BINS - 3 - space_offset_);
    if (last_ < first_)
        last_ = first_;
    stats_.resize(last_ - first_ + 1);
}

void ChannelFinder::add_row(const std::vector<float> &row_db) {
    if (row_db.size() < BINS)
        return;
    for (std::size_t k = 0; k < BINS; ++k) {
        const float db = row_db[k];
        lin_[k] = std::isfinite(db) ? std::pow(10.0f, db / 10.0f) : 0.0f;
    }
    const bool first_row = rows_ == 0;
    for (std::size_t k = 0; k < BINS; ++k)
        mean_[k] = first_row ? lin_[k] : mean_[k] + ALPHA * (lin_[k] - mean_[k]);
    const auto tone = [this](std::size_t k) {
        return static_cast<double>(lin_[k - 1]) + lin_[k] + lin_[k + 1];
    };
    for (std::size_t k = first_; k - first_ < stats_.size(); ++k) {
        Stats &st = stats_[k - first_];
        const double m = tone(k);
        const std::size_t j = k + space_offset_;
        const double s = (1.0 - space_frac_) * tone(j) + space_frac_ * tone(j + 1);
        if (first_row) {
            st.m = m;
            st.s = s;
        } else {
            const double dm = m - st.last_m, ds = s - st.last_s;
            st.m += ALPHA * (m - st.m);
            st.s += ALPHA * (s - st.s);
            st.dmm += ALPHA * (dm * dm - st.dmm);
            st.dss += ALPHA * (ds * ds - st.dss);
            st.dms += ALPHA * (dm * ds - st.dms);
        }
        st.last_m = m;
        st.last_s = s;
    }
    // The noise: a low order statistic of the bins over the searched band, which a crowded
    // band (each keyed station spreads over some 300 Hz, so eight of them leave little between
    // them) still leaves in the noise, scaled back to the mean of the slow averages.
    std::vector<double> band(mean_.begin() + static_cast<long>(first_),
                             mean_.begin() + static_cast<long>(last_ + space_offset_ + 1));
    const auto at = band.begin() + static_cast<long>(band.size() * 3 / 100);
    std::nth_element(band.begin(), at, band.end());
    floor_ = std::max(*at / FLOOR_RANK_RATIO, 1e-30);
    ++rows_;
}

FoundPair ChannelFinder::judge(std::size_t k) const {
    const Stats &st = stats_[k - first_];
    const double noise = 3.0 * floor_;
    const double denom = std::sqrt(st.dmm * st.dss);
    const double corr = denom > 0.0 ? st.dms / denom : 0.0;
    // The bins' powers add up to the signal's (Parseval), less the noise in the six bins
    // summed; a bin holds the noise of BIN_HZ. The three bins around each tone hold about
    // TONE_SHARE of a keyed station's power; the rest is in the keying's sidebands.
    const double signal = std::max(st.m + st.s - 2.0 * noise, 1e-3 * floor_) / TONE_SHARE;
    const double snr = 10.0 * std::log10(signal * BIN_HZ / (NOISE_BAND_HZ * floor_));
    const double swing = std::min(st.m > 0.0 ? std::sqrt(st.dmm) / st.m : 0.0,
                                  st.s > 0.0 ? std::sqrt(st.dss) / st.s : 0.0);
    return FoundPair{static_cast<double>(k) * BIN_HZ, std::min(st.m, st.s) / noise,
                     std::clamp(-corr, 0.0, 1.0), snr, swing};
}

std::vector<FoundPair> ChannelFinder::stations(double spacing_hz) const {
    std::vector<FoundPair> found;
    if (rows_ < SETTLE_ROWS)
        return found;
    // What keys sidebands: every pair whose tones come and go, whether or not they take turns
    // well enough in this second (in a fade a strong station's own pair may not, while its
    // sidebands still do).
    struct Keyed {
        double mark, level, level_db;
    };
    std::vector<Keyed> keyed;
    for (std::size_t k = first_; k - first_ < stats_.size(); ++k) {
        const FoundPair p = judge(k);
        if (p.level < OPEN_LEVEL || p.swing < OPEN_SWING)
            continue;
        keyed.push_back({p.mark, p.level, 10.0 * std::log10(p.level)});
        if (p.keying >= OPEN_KEYING)
            found.push_back(p);
    }
    const auto stronger = [](const FoundPair &a, const FoundPair &b) { return a.level > b.level; };
    std::sort(found.begin(), found.end(), stronger);
    const double shift = std::fabs(shift_);
    // How far the pair's farther tone is from the nearer tone of the pair at `mark`.
    const auto gap = [shift](const FoundPair &p, double mark) {
        const auto from = [&](double hz) {
            return std::min(std::fabs(hz - mark), std::fabs(hz - mark - shift));
        };
        return std::max(from(p.mark), from(p.mark + shift));
    };
    // The limits are 16 dB or more: most pairs are rejected as references on their level alone.
    const double least_ratio = std::pow(10.0, sideband_db(0.0) / 10.0);
    const auto sideband = [&](const FoundPair &p) {
        const double p_db = 10.0 * std::log10(p.level);
        return std::any_of(keyed.begin(), keyed.end(), [&](const Keyed &q) {
            if (q.level < p.level * least_ratio)
                return false;
            const double g = gap(p, q.mark);
            return g < SIDEBAND_REACH_HZ && p_db + sideband_db(g) <= q.level_db;
        });
    };
    std::vector<FoundPair> kept;
    for (const FoundPair &p : found) {
        const bool clear = std::none_of(kept.begin(), kept.end(), [&](const FoundPair &q) {
            return std::fabs(p.mark - q.mark) < spacing_hz;
        });
        if (clear && !sideband(p))
            kept.push_back(p);
    }
    return kept;
}

double ChannelFinder::sideband_db(double gap_hz) {
    // The highest a lone keyed station's sidebands read in the finder (45.45 baud, 170 Hz
    // shift, +40 and +50 dB, with and without two-path fading; bench/skim/skim_sidebands):
    // 20 dB below it 100-200 Hz from its nearer tone, 30 dB at 200-250, 32 dB at 250-350,
    // 36 dB at 400-500, 44 dB at 650, 49 dB at 800, none found beyond 900. These
    // limits stay about 4 dB inside that; a real station there and weaker than that is buried
    // in the sidebands anyway.
    struct Knot {
        double hz, db;
    };
    static constexpr Knot KNOTS[] = {{0, 16},   {170, 16}, {250, 26}, {350, 28},
                                     {500, 33}, {650, 40}, {800, 44}, {1000, 46}};
    if (!(gap_hz < SIDEBAND_REACH_HZ))
        return 0.0;
    gap_hz = std::max(gap_hz, 0.0);
    for (std::size_t k = 1; k < std::size(KNOTS); ++k)
        if (gap_hz <= KNOTS[k].hz) {
            const Knot &a = KNOTS[k - 1], &b = KNOTS[k];
            return a.db + (b.db - a.db) * (gap_hz - a.hz) / (b.hz - a.hz);
        }
    return KNOTS[std::size(KNOTS) - 1].db;
}

double ChannelFinder::fine_mark(double mark) const {
    // Bins either side of the peak in the fit (3 reads 1.5 Hz high, 1 reads 3 Hz low).
    constexpr int HALF = 2;
    const double guess = std::round(mark / BIN_HZ);
    if (!(guess >= HALF + 2.0) || !(guess + HALF + 2.0 < static_cast<double>(BINS)))
        return mark;
    auto k = static_cast<std::size_t>(guess);
    for (const std::size_t j : {k - 1, k + 1})
        if (mean_[j] > mean_[k])
            k = j;
    // Least squares over x = -HALF..HALF: ln power = a x^2 + b x + c.
    double sy = 0, sxy = 0, sx2y = 0, sx2 = 0, sx4 = 0;
    for (int x = -HALF; x <= HALF; ++x) {
        const double y =
            std::log(std::max(mean_[static_cast<std::size_t>(static_cast<long>(k) + x)], 1e-30));
        sy += y;
        sxy += x * y;
        sx2y += x * x * y;
        sx2 += x * x;
        sx4 += x * x * x * x;
    }
    constexpr double N = 2 * HALF + 1;
    const double b = sxy / sx2, a = (sx2y - sx2 / N * sy) / (sx4 - sx2 * sx2 / N);
    if (!(a < 0.0))
        return mark;
    return (static_cast<double>(k) + std::clamp(-b / (2.0 * a), -1.5, 1.5)) * BIN_HZ;
}

std::optional<FoundPair> ChannelFinder::pair_at(double mark) const {
    if (rows_ < SETTLE_ROWS || !std::isfinite(mark) || stats_.empty())
        return std::nullopt;
    const auto k = static_cast<std::size_t>(std::clamp(
        std::round(mark / BIN_HZ), static_cast<double>(first_), static_cast<double>(last_)));
    return judge(k);
}

} // namespace telvik
