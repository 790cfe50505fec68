// The robust receiver's start trellis: where the characters start, decided a few characters
// late on the best path of back-to-back characters, and the greedy search beside it.
#include "dsp/robust_demodulator.h"
#include "dsp/robust_tuning.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace telvik {

using namespace robust_tuning;

void RobustDemodulator::weigh_spacings() {
    double most = 1e-9;
    for (const double w : lattice_weight_)
        most = std::fmax(most, w);
    for (int l = 0; l < 3; ++l)
        rare_cost_[l] = RARE_SPACING_COST * (1.0 - lattice_weight_[l] / most);
}

void RobustDemodulator::extend_trellis(std::int64_t start, double score, double idle) {
    const auto at = [&](std::int64_t t) { return static_cast<std::size_t>(t) & hist_mask_; };
    // The best pause before this start: every path that ended long enough ago.
    const std::int64_t paused = start - gap_;
    if (paused >= trellis_from_ && path_score_[at(paused)] > gap_best_) {
        gap_best_ = path_score_[at(paused)];
        gap_best_at_ = paused;
    }
    double best = gap_best_ - GAP_COST;
    std::int64_t back = gap_best_at_;
    const std::int64_t lo = start - lattice_[2] - TRELLIS_SLACK;
    const std::int64_t hi = start - lattice_[0] + TRELLIS_SLACK;
    // All the earlier starts in the trellis and in one stretch of the ring (nearly always):
    // the same steps without the checks, each spacing's best apart (three short chains the
    // processor overlaps), then the first of the best in the same order as below.
    if (lo >= trellis_from_ && at(lo) < at(hi)) {
        double best_l[3];
        int at_l[3];
        for (int l = 0; l < 3; ++l) {
            const double *path = path_score_.data() + at(start - lattice_[l] - TRELLIS_SLACK);
            double b = path[0] - rare_cost_[l] - SLACK_COST * TRELLIS_SLACK;
            int where = 0;
            for (int d = 1; d <= 2 * TRELLIS_SLACK; ++d) {
                const double v = path[d] - rare_cost_[l] - SLACK_COST * std::abs(d - TRELLIS_SLACK);
                where = v > b ? d : where;
                b = v > b ? v : b;
            }
            best_l[l] = b;
            at_l[l] = where;
        }
        for (int l = 0; l < 3; ++l)
            if (best_l[l] > best) {
                best = best_l[l];
                back = start - lattice_[l] - TRELLIS_SLACK + at_l[l];
            }
    }
    for (int l = 0; l < 3 && !(lo >= trellis_from_ && at(lo) < at(hi)); ++l) {
        const double rare = rare_cost_[l];
        const std::int64_t from = start - lattice_[l] - TRELLIS_SLACK;
        for (int d = 0; d <= 2 * TRELLIS_SLACK; ++d) {
            const std::int64_t p = from + d;
            if (p < trellis_from_)
                continue;
            const double v = path_score_[at(p)] - rare - SLACK_COST * std::abs(d - TRELLIS_SLACK);
            if (v > best) {
                best = v;
                back = p;
            }
        }
    }
    // Far above the noise a character's likelihood says that it is there, not that its timing is
    // right to more than it says near the noise: its magnitude is compressed.
    // A start bit that reads Mark counts against the character apart, so a strong character
    // score cannot hide it (steady Mark fits six bits of seven).
    const auto squash = [](double v) {
        if (v == 0.0)
            return 0.0;
        return v > 0.0 ? SCORE_KNEE * std::log1p(v / SCORE_KNEE)
                       : -SCORE_KNEE * std::log1p(-v / SCORE_KNEE);
    };
    score = squash(score) + START_W * squash(idle);
    path_score_[at(start)] = best + score;
    path_back_[at(start)] = back;
    if (best + score > front_) { // note: compressed score
        front_ = best + score;
        front_at_ = start;
    }
}

bool RobustDemodulator::emit_decided(std::int64_t now, std::u32string &out, bool all) {
    const auto at = [&](std::int64_t t) { return static_cast<std::size_t>(t) & hist_mask_; };
    const std::int64_t oldest = now - static_cast<std::int64_t>(hist_mask_) + 2 * gap_;
    // Walk the best path back to the first start not yet delivered, remembering the one after it.
    std::int64_t first = -1, next = -1;
    for (std::int64_t p = front_at_; p > emitted_ + lattice_[0] - gap_ / 8 && p >= oldest;
         p = path_back_[at(p)]) {
        next = first;
        first = p;
        if (p < trellis_from_)
            break;
    }
    if (first < 0)
        return false;
    // A run of characters after a pause begins with one the likelihoods carry. Its first
    // characters wait longer on the path: the ones after them, read with trackers that have
    // learnt the signal by then, say better where they were.
    const bool follows_one = emitted_was_char_ && first - emitted_ <= pause_;
    if (!all && first > now - (follows_one ? delay_ : first_delay_))
        return false;
    emitted_ = first;
    emitted_was_char_ = false;
    // A start the likelihoods do not carry on their own, or whose start bit reads Mark, is a
    // character only between two that they do (a fade), for a few characters at most.
    const auto carried = [&](std::int64_t t) {
        const std::size_t b = at(t + offsets_[0]);
        return frame_fit_[at(t)] > 0.0 &&
               std::max(hist_[b].ll_space[0] - hist_[b].ll_mark[0],
                        hist_[b].ll_space[1] - hist_[b].ll_mark[1]) > 0.0;
    };
    if (carried(first)) {
        emit_flywheel_ = 0;
    } else if (!follows_one || next < 0 || !carried(next) || ++emit_flywheel_ > MAX_FLYWHEEL) {
        return true;
    }
    emitted_was_char_ = true;
    // The next character on the lattice right after this one says the stop bit was there.
    bool framed = false;
    for (int l = 0; l < 3 && next >= 0; ++l)
        framed = framed || std::abs(next - first - lattice_[l]) <= TRELLIS_SLACK;
    emit(first, framed, out);
    return true;
}

void RobustDemodulator::consider(std::int64_t start) {
    const std::size_t j = static_cast<std::size_t>(start) & hist_mask_;
    const double fit = frame_fit_[j];
    if (!(fit > 0.0))
        return;
    const double ranked =
        frame_rank_[j] + lattice_bonus(start) * (1.0 + LATTICE_BONUS_SHARE * fit) *
                             std::fmin(1.0, (locked_chars_ + 1) / (LOCK_CHARS + 1));
    if (best_.start < 0 || ranked > best_.score)
        best_ = {start, ranked};
}

int RobustDemodulator::likeliest_spacing() const {
    int l = 0;
    for (int k = 1; k < 3; ++k)
        if (lattice_weight_[k] > lattice_weight_[l])
            l = k;
    return l;
}

double RobustDemodulator::lattice_bonus(std::int64_t start) const {
    double best = 0.0, most = 1e-9;
    for (const double w : lattice_weight_)
        most = std::fmax(most, w);
    for (int l = 0; l < 3; ++l) {
        const double miss =
            std::fabs(static_cast<double>(start) - (last_start_ + LATTICE_BITS[l] * bit_));
        const double taper = 1.0 - miss / (LATTICE_TAPER_BITS * bit_);
        if (taper > 0.0)
            best = std::fmax(best, LATTICE_BONUS * taper * lattice_weight_[l] / most);
    }
    // The lattice of the last character that sat on one, a few characters on: a start taken
    // off it in a fade does not take the bit clock with it.
    const double step = LATTICE_BITS[likeliest_spacing()] * bit_;
    for (int j = 1; j <= ANCHOR_CHARS; ++j) {
        const double miss = std::fabs(static_cast<double>(start) - (anchor_ + j * step));
        const double taper = 1.0 - miss / (LATTICE_TAPER_BITS * bit_);
        if (taper > 0.0)
            best = std::fmax(best, LATTICE_BONUS * taper);
    }
    return best;
}

double RobustDemodulator::own_levels_score(std::int64_t start) const {
    // Each tone's amplitude taken from this character (its keyed bits, each bit the stronger
    // tone over its noise): the likelihood is then (sum of |z|)^2 / (bits x noise) per tone,
    // less what noise alone makes of it (about one per bit).
    // Without branches: which tone a bit took is as good as random on noise.
    const double inv_m = mark_.inv_noise[0], inv_s = space_.inv_noise[0];
    auto i = static_cast<std::size_t>(start + offsets_[0]) & hist_mask_;
    double sum_s = hist_[i].mag_space;
    double sum_m = 0.0;
    int marks = 1;
    for (int b = 1; b < 6; ++b) {
        i = static_cast<std::size_t>(start + offsets_[b]) & hist_mask_;
        const bool mark = hist_[i].pow_mark * inv_m > hist_[i].pow_space * inv_s;
        sum_m += mark ? hist_[i].mag_mark : 0.0;
        sum_s += mark ? 0.0 : hist_[i].mag_space;
        marks += mark;
    }
    sum_m += hist_[static_cast<std::size_t>(start + offsets_[6]) & hist_mask_].mag_mark;
    return sum_m * sum_m * inv_m / marks + sum_s * sum_s * inv_s / (7 - marks) -
           7.0 * OWN_LEVELS_NOISE;
}

double RobustDemodulator::frame_common(std::int64_t start, int set) const {
    double sum = 0.0;
    for (int b = 0; b < 7; ++b)
        sum += hist_[static_cast<std::size_t>(start + offsets_[b]) & hist_mask_].common[set];
    return sum;
}

void RobustDemodulator::frame_scores(std::int64_t start, double score[2], double common[2]) const {
    // `frame_score` and `frame_common` of both speeds in one pass over the seven bits, each sum
    // taken in the same order as there.
    std::size_t at[7];
    for (int b = 0; b < 7; ++b)
        at[b] = static_cast<std::size_t>(start + offsets_[b]) & hist_mask_;
    for (int set = 0; set < 2; ++set) {
        double sc = hist_[at[0]].ll_space[set] + hist_[at[6]].ll_mark[set], co = 0.0;
        for (int b = 1; b <= 5; ++b)
            sc += std::max(hist_[at[b]].ll_mark[set], hist_[at[b]].ll_space[set]);
        for (int b = 0; b < 7; ++b)
            co += hist_[at[b]].common[set];
        score[set] = sc;
        common[set] = co;
    }
}

double RobustDemodulator::frame_score(std::int64_t start, int set) const {
    const auto at = [&](int b) {
        return static_cast<std::size_t>(start + offsets_[b]) & hist_mask_;
    };
    const auto lm = [&](std::size_t i) { return hist_[i].ll_mark[set]; };
    const auto ls = [&](std::size_t i) { return hist_[i].ll_space[set]; };
    double score = ls(at(0)) + lm(at(6));
    for (int b = 1; b <= 5; ++b)
        score += std::max(lm(at(b)), ls(at(b)));
    return score;
}

void RobustDemodulator::commit() {
    const std::int64_t found = best_.start;
    best_ = {};
    double exact = static_cast<double>(found);
    double nearest = LATTICE_CATCH_BITS * bit_;
    int lattice = -1;
    for (int l = 0; l < 3; ++l) {
        const double expected = last_start_ + LATTICE_BITS[l] * bit_;
        const double miss = static_cast<double>(found) - expected;
        if (std::fabs(miss) < nearest) {
            nearest = std::fabs(miss);
            exact = expected + (1.0 - LATTICE_PULL) * miss;
            lattice = l;
        }
    }
    bool on_anchor = lattice >= 0;
    const double step = LATTICE_BITS[likeliest_spacing()] * bit_;
    for (int j = 2; j <= ANCHOR_CHARS && !on_anchor; ++j) {
        const double expected = anchor_ + j * step;
        const double miss = static_cast<double>(found) - expected;
        if (std::fabs(miss) < nearest) {
            exact = expected + (1.0 - LATTICE_PULL) * miss;
            on_anchor = true;
        }
    }
    for (int l = 0; l < 3; ++l)
        lattice_weight_[l] = LATTICE_MEMORY * lattice_weight_[l] + (l == lattice ? 1.0 : 0.0);
    weigh_spacings();
    const std::int64_t s = std::llround(exact);
    const auto at = [&](int b) { return static_cast<std::size_t>(s + offsets_[b]) & hist_mask_; };
    // The tracking speed whose amplitudes explain this character better decides it.
    const int set =
        frame_score(s, 1) + frame_common(s, 1) > frame_score(s, 0) + frame_common(s, 0) ? 1 : 0;
    const auto lm = [&](std::size_t i) { return hist_[i].ll_mark[set]; };
    const auto ls = [&](std::size_t i) { return hist_[i].ll_space[set]; };
    if (!(ls(at(0)) > lm(at(0)))) {
        // The pulled start reads Mark: no character here after all. The candidates passed over
        // while this one led are still in the history: look at them again.
        hunt_from_ = found + 1;
        for (std::int64_t t = hunt_from_; t < n_ - offsets_[6]; ++t)
            consider(t);
        return;
    }
    std::uint8_t code = 0;
    // With tones of about equal strength the data bits are the comparison of the two powers,
    // each over its tone's slowly tracked level: a fade that takes both tones down together
    // does not move it, where the likelihoods would follow a level tracked a bit late.
    const ToneLevels lv = tone_levels();
    const auto mark_at = [&](int b) { return reads_mark(lv, at(b), set); };
    for (int b = 1; b <= 5; ++b)
        if (mark_at(b))
            code = static_cast<std::uint8_t>(code | (1u << (b - 1)));
    const bool stop_mark = mark_at(6);
    learn(s, code, stop_mark);
    learn_turn(s, code);
    follow_turn();
    ++locked_chars_;
    last_start_ = exact;
    last_commit_ = n_;
    hunt_from_ = s + lead_;
    if (on_anchor || exact > anchor_ + ANCHOR_CHARS * step) {
        anchor_ = exact;
    } else {
        // Off the lattice: the next start may still be where the lattice puts it.
        const double due = anchor_ + std::ceil((exact - anchor_) / step + 0.25) * step;
        hunt_from_ =
            std::min<std::int64_t>(hunt_from_, std::llround(due - LATTICE_TAPER_BITS * bit_));
    }
}

} // namespace telvik
