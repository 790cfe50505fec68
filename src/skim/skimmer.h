#pragma once

#include "dsp/code_set.h"
#include "dsp/demod_settings.h"
#include "dsp/receiver_kind.h"
#include "receive/receiver.h"
#include "skim/channel_decimator.h"
#include "skim/channel_finder.h"
#include "spectrum/spectrum.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The skimmer: every RTTY station of the passband decoded at once, beside the main receiver.
// Input: the received audio at 11025 Hz. Output: each channel's text a line at a time, and the
// callsigns heard calling (the spots' raw material). It keeps its own spectrum, finds stations
// with `ChannelFinder`, and gives each one a channel: a `Receiver` of its own with its own
// tracking (AFC), which closes when the station has been gone for CLOSE_AFTER_S.
namespace telvik {

struct SkimOptions {
    double shift = 170.0; // Hz, of the stations looked for
    double baud = 45.45;
    std::size_t channels = 16; // at most this many open at once
    ReceiverKind receiver = ReceiverKind::Robust;
    CodeSet codeset = CodeSet::Us;
    bool uos = true;
    bool operator==(const SkimOptions &) const = default;
};

// A line of a channel's text: at a line break, after LINE_CHARS characters, or when the
// channel closes. Blank lines are not reported.
struct SkimLine {
    std::uint32_t channel = 0;
    double seconds = 0; // from the start of the input, when its first character came
    double mark = 0;    // Hz, the channel's Mark when the line ended
    std::string text;   // UTF-8, without the line break
    bool cut = false;   // ended by its length: the channel's next line goes on from here
    bool operator==(const SkimLine &) const = default;
};

// A callsign heard calling in a channel, from its second calling copy on (one garbled copy of
// a call is never a spot), each time it calls again.
struct HeardCall {
    std::uint32_t channel = 0;
    double seconds = 0;
    double mark = 0; // Hz
    std::string call;
    double snr_db = 0;
    bool operator==(const HeardCall &) const = default;
};

struct SkimChannel {
    SkimChannel(std::uint32_t id, const DemodSettings &demod, const SkimOptions &options,
                double now_s);

    std::uint32_t id;
    DemodSettings demod; // its Mark follows the station
    // The robust receivers hear their station in a slice of the band at half the rate (see
    // ChannelDecimator); their settings are then in the slice's doubled frequencies.
    std::optional<ChannelDecimator> slice;
    Receiver receiver;
    double opened_s;                // when it opened, seconds from the start of the input
    double snr_db = 0;              // latest estimate
    std::string line;               // the line being copied
    double line_start_s = 0;        // when its first character came
    std::string last_line;          // the last line completed (blank lines skipped)
    std::vector<std::string> calls; // heard calling (twice), oldest first, each once, ten at most
    std::uint64_t changes = 0;      // moves when its text, calls or Mark change

    // Internal bookkeeping.
    std::vector<std::pair<std::string, int>> call_copies; // calling copies per call
    std::string previous_word;
    std::size_t quiet_rows = 0; // spectrum rows since its signal was last seen
    double afc_offset = 0;      // Hz, the station's averaged offset from `demod.mark`
};

class Skimmer {
public:
    explicit Skimmer(const SkimOptions &options);

    // Runs the samples through the finder and every channel; lines and calls are appended to
    // `lines` and `heard` (the caller takes them).
    void feed(std::span<const float> block);
    // The input has ended: every channel delivers what it still holds and closes.
    void finish();
    // A new channel limit, at once: the newest channels beyond it close (delivering their text).
    void limit_channels(std::size_t channels);

    const std::vector<SkimChannel> &channels() const { return channels_; }
    const SkimOptions &options() const { return options_; }
    // What the finder makes of the band, for measuring it.
    const ChannelFinder &finder() const { return finder_; }
    double seconds() const; // of input so far

    std::vector<SkimLine> lines;
    std::vector<HeardCall> heard;

    static constexpr std::size_t LINE_CHARS = 60;
    static constexpr double CLOSE_AFTER_S = 8.0;
    // A channel that opens first decodes this much of the audio before it: the station has
    // been keying a while when the finder is sure of it (about a second after it comes on, a
    // few tenths before its first character). No longer: the robust receiver, after two
    // seconds of noise alone, prints a few characters of it when the station appears.
    static constexpr double HISTORY_S = 1.5;
    // Two stations' Marks are at least this far apart; a found pair nearer a channel's Mark is
    // that channel's station.
    static constexpr double SPACING_HZ = 120.0;

private:
    void on_row();
    void track(SkimChannel &ch);
    void open_channel(double mark);
    void close_channel(std::size_t index);
    void receive(SkimChannel &ch, float x, std::int64_t at);
    void add_chars(SkimChannel &ch, std::u32string_view chars, double at_s);
    void end_line(SkimChannel &ch, bool cut = false);

    SkimOptions options_;
    Spectrum spectrum_;
    float row_median_ = 0.0f; // the median power of the latest row, taken once for all channels
    ChannelFinder finder_;
    std::vector<SkimChannel> channels_;
    std::vector<float> history_; // the last HISTORY_S of audio, a ring
    std::size_t history_pos_ = 0;
    std::int64_t samples_ = 0;
    std::uint32_t next_id_ = 1;
    std::u32string chars_;
};

} // namespace telvik
