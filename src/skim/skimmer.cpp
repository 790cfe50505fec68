#include "skim/skimmer.h"

#include "dsp/sample_rate.h"
#include "dsp/tuning_limits.h"
#include "skim/spot.h"
#include "text/utf8.h"

#include <algorithm>
#include <cmath>

namespace telvik {

namespace {

constexpr double ROWS_PER_S = static_cast<double>(SAMPLE_HZ) / HOP;
// Two channels whose Marks come this close follow one station: the younger goes.
constexpr double SAME_STATION_HZ = 40.0;
// After the signal is last seen the channel still prints what its receiver decides late.
constexpr std::size_t PRINT_AFTER_ROWS = static_cast<std::size_t>(1.5 * ROWS_PER_S);
// Tracking (AFC): the pair is looked for this far around the channel's Mark (a strong
// neighbour's keying sidebands, a couple of hundred hertz off, pull a wider window away from a
// weak station); its offset is averaged over about a second of rows, and the channel retunes
// only once that is AFC_MOVE_HZ, since each retune costs the robust receiver what it learnt
// of the tones (on faded stations, following every row's peak doubled the errors).
constexpr double AFC_SWEEP_HZ = 15.0;
constexpr double AFC_ALPHA = 0.05;
constexpr double AFC_MOVE_HZ = 4.0;
// Calls a channel remembers: heard calling once (waiting for a second copy), and confirmed.
constexpr std::size_t MAX_CALLS_KEPT = 64, MAX_CALLS_SHOWN = 10;

// A channel's slice follows its station once its Mark is this far (Hz) from where the slice was
// put: to there the receiver's tones move within the slice (a move of the slice moves the
// station under the receiver's tones, which its own search then finds again), and the keyed
// tones stay well within the slice's pass band.
constexpr double RECENTRE_HZ = 15.0;

DemodSettings channel_settings(const SkimOptions &o, double mark) {
    DemodSettings d;
    d.mark = mark;
    d.shift = o.shift;
    d.baud = o.baud;
    return d;
}

std::optional<ChannelDecimator> channel_slice(const DemodSettings &demod, const SkimOptions &o) {
    if (o.receiver != ReceiverKind::Robust || !ChannelDecimator::fits(demod.shift, demod.baud))
        return std::nullopt;
    return ChannelDecimator(demod.mark + demod.shift / 2.0, demod.shift);
}

// What the channel's receiver is set to: the channel's own settings, or in its slice.
DemodSettings receiver_settings(const DemodSettings &demod,
                                const std::optional<ChannelDecimator> &slice) {
    if (!slice)
        return demod;
    constexpr double F = ChannelDecimator::FACTOR;
    DemodSettings d = demod;
    d.mark = F * (ChannelDecimator::OUTPUT_CENTRE_HZ + demod.mark - slice->centre_hz());
    d.shift = F * demod.shift;
    d.baud = F * demod.baud;
    return d;
}

} // namespace

SkimChannel::SkimChannel(std::uint32_t id_, const DemodSettings &demod_, const SkimOptions &options,
                         double now_s)
    : id(id_), demod(demod_), slice(channel_slice(demod_, options)),
      receiver(receiver_settings(demod_, slice), options.receiver), opened_s(now_s) {
    receiver.configure(receiver_settings(demod, slice), options.receiver, options.codeset,
                       options.uos);
}

Skimmer::Skimmer(const SkimOptions &options)
    : options_(options), finder_(options.shift),
      history_(static_cast<std::size_t>(HISTORY_S * SAMPLE_HZ), 0.0f) {}

double Skimmer::seconds() const {
    return static_cast<double>(samples_) / SAMPLE_HZ;
}

void Skimmer::feed(std::span<const float> block) {
    for (const float x : block) {
        history_[history_pos_] = x;
        history_pos_ = (history_pos_ + 1) % history_.size();
        for (SkimChannel &ch : channels_)
            receive(ch, x, samples_);
        ++samples_;
        if (spectrum_.push(x)) {
            spectrum_.rows.clear(); // nobody draws them
            on_row();
        }
    }
}

void Skimmer::finish() {
    while (!channels_.empty())
        close_channel(channels_.size() - 1);
}

void Skimmer::limit_channels(std::size_t channels) {
    options_.channels = channels;
    while (channels_.size() > channels)
        close_channel(channels_.size() - 1);
}

void Skimmer::receive(SkimChannel &ch, float x, std::int64_t at) {
    float y = x;
    if (ch.slice && !ch.slice->push(x, y))
        return;
    chars_.clear();
    ch.receiver.process(y, chars_, false);
    if (!chars_.empty())
        add_chars(ch, chars_, static_cast<double>(at + 1) / SAMPLE_HZ);
}

void Skimmer::add_chars(SkimChannel &ch, std::u32string_view chars, double at_s) {
    // What a receiver decides in the noise after its station has gone is no text.
    if (ch.quiet_rows > PRINT_AFTER_ROWS)
        return;
    for (const char32_t c : chars) {
        if (c == U'\n') {
            end_line(ch);
            continue;
        }
        if (c == U'\r' || c == U'\a')
            continue;
        if (ch.line.empty())
            ch.line_start_s = at_s;
        utf8_append(ch.line, c);
        if (utf8_char_count(ch.line) >= LINE_CHARS)
            end_line(ch, true);
    }
}

void Skimmer::end_line(SkimChannel &ch, bool cut) {
    std::string text = std::exchange(ch.line, {});
    if (text.find_first_not_of(' ') == std::string::npos)
        return;
    for (const std::string &call : calling_calls(text, ch.previous_word)) {
        auto it = std::find_if(ch.call_copies.begin(), ch.call_copies.end(),
                               [&](const auto &c) { return c.first == call; });
        if (it == ch.call_copies.end()) {
            // A channel open for hours keeps only the latest calls (garbled ones among them).
            if (ch.call_copies.size() >= MAX_CALLS_KEPT)
                ch.call_copies.erase(ch.call_copies.begin());
            ch.call_copies.emplace_back(call, 0);
            it = ch.call_copies.end() - 1;
        }
        if (++it->second < 2)
            continue;
        if (std::find(ch.calls.begin(), ch.calls.end(), call) == ch.calls.end()) {
            if (ch.calls.size() >= MAX_CALLS_SHOWN)
                ch.calls.erase(ch.calls.begin());
            ch.calls.push_back(call);
        }
        heard.push_back(HeardCall{ch.id, seconds(), ch.demod.mark, call, ch.snr_db});
    }
    ch.previous_word = std::string(last_word(text));
    lines.push_back(SkimLine{ch.id, ch.line_start_s, ch.demod.mark, text, cut});
    ch.last_line = std::move(text);
    ++ch.changes;
}

void Skimmer::on_row() {
    finder_.add_row(spectrum_.spectrum_db);
    row_median_ = spectrum_.median_power(); // one order statistic for every channel's tracking
    // Each channel: is its station still there, and where (AFC).
    for (std::size_t i = 0; i < channels_.size();) {
        SkimChannel &ch = channels_[i];
        const auto pair = finder_.pair_at(ch.demod.mark);
        if (pair && pair->level >= ChannelFinder::KEEP_LEVEL) {
            ch.quiet_rows = 0;
            ch.snr_db = pair->snr_db;
            track(ch);
        } else {
            ++ch.quiet_rows;
        }
        const bool gone = static_cast<double>(ch.quiet_rows) > CLOSE_AFTER_S * ROWS_PER_S;
        const bool merged =
            std::any_of(channels_.begin(), channels_.begin() + static_cast<long>(i),
                        [&](const SkimChannel &older) {
                            return std::fabs(older.demod.mark - ch.demod.mark) < SAME_STATION_HZ;
                        });
        if (gone || merged)
            close_channel(i);
        else
            ++i;
    }
    if (channels_.size() >= options_.channels)
        return;
    for (const FoundPair &p : finder_.stations(SPACING_HZ)) {
        if (channels_.size() >= options_.channels)
            break;
        // A pair near a channel's station, or one that takes a channel's Space for its Mark
        // or its Mark for its Space, is that station.
        const double shift = options_.shift;
        const bool known = std::any_of(channels_.begin(), channels_.end(), [&](const auto &ch) {
            const double m = ch.demod.mark;
            return std::fabs(m - p.mark) < SPACING_HZ ||
                   std::fabs(m + shift - p.mark) < SAME_STATION_HZ ||
                   std::fabs(m - shift - p.mark) < SAME_STATION_HZ;
        });
        if (!known)
            open_channel(p.mark);
    }
}

void Skimmer::track(SkimChannel &ch) {
    const double m = ch.demod.mark, shift = options_.shift;
    const auto pair = spectrum_.best_pair(m - AFC_SWEEP_HZ, m + AFC_SWEEP_HZ, shift, row_median_);
    if (!pair || !(pair->second > AFC_MIN_SCORE))
        return;
    ch.afc_offset += AFC_ALPHA * (pair->first - m - ch.afc_offset);
    if (!(std::fabs(ch.afc_offset) >= AFC_MOVE_HZ))
        return;
    const double highest = std::max(HIGHEST_SPACE_HZ - shift, LOWEST_MARK_HZ);
    ch.demod.mark = std::clamp(std::round(m + ch.afc_offset), LOWEST_MARK_HZ, highest);
    ch.afc_offset = 0;
    if (ch.slice && std::fabs(ch.demod.mark + shift / 2.0 - ch.slice->centre_hz()) > RECENTRE_HZ)
        ch.slice->retune(ch.demod.mark + shift / 2.0);
    ch.receiver.configure(receiver_settings(ch.demod, ch.slice), options_.receiver,
                          options_.codeset, options_.uos);
    ++ch.changes;
}

void Skimmer::open_channel(double mark) {
    // Where the station keys, from a second of spectra: the finder's bin and the latest row
    // alone are a few hertz off, now and then six, and the robust receiver copies a faded
    // station far worse for it.
    mark = std::round(finder_.fine_mark(mark));
    channels_.emplace_back(next_id_++, channel_settings(options_, mark), options_, seconds());
    SkimChannel &ch = channels_.back();
    if (const auto pair = finder_.pair_at(mark))
        ch.snr_db = pair->snr_db;
    // The audio before the station was found, oldest first; the newest sample is already in.
    const std::size_t n =
        std::min<std::size_t>(history_.size(), static_cast<std::size_t>(samples_));
    const std::int64_t first = samples_ - static_cast<std::int64_t>(n);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t at = (history_pos_ + history_.size() - n + k) % history_.size();
        receive(ch, history_[at], first + static_cast<std::int64_t>(k));
    }
}

void Skimmer::close_channel(std::size_t index) {
    SkimChannel &ch = channels_[index];
    chars_.clear();
    ch.receiver.finish(chars_);
    add_chars(ch, chars_, seconds());
    end_line(ch);
    channels_.erase(channels_.begin() + static_cast<long>(index));
}

} // namespace telvik
