/*
 * Supplies the receiver with blocks of samples from one of three places: the sound card's input
 * stream, a synthesised demonstration or a loaded recording. The selected kind decides which
 * branch a frame's request takes; the demonstration and the file turn elapsed time into a sample
 * count, while the card hands over what it has captured. A recorder can run beside any of them.
 * The change counter moves when something worth showing changes, not for each block.
 */
#include "app/sample_source.h"

#include "app/demo_texts.h"
#include "dsp/gaussian_noise.h"
#include "dsp/sample_rate.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace telvik {

namespace {

// Below this many bit elements the demonstration queues its next text.
constexpr std::size_t DEMO_REFILL = 7;
// At this speed a 0.02 s step takes 0.16 s of the recording.
constexpr double FAST_PLAY_SPEED = 8.0;

} // namespace

Modulator demo_modulator() {
    Modulator m;
    m.mark = 2131.0;
    m.shift = 170.0;
    m.baud = RTTY_BAUD;
    m.stop_bits = 1.5;
    m.reverse = false;
    m.encoder = BaudotEncoder{};
    m.diddle = true;
    return m;
}

SampleSource::SampleSource() : demo_mod_(demo_modulator()) {}

void SampleSource::select(Source next) {
    // Choosing the current source again does nothing, so a running demonstration is not restarted.
    if (next == kind_)
        return;
    kind_ = next;
    ++changes_;
    if (next != Source::Soundcard)
        drop_captured(); // what was captured up to the switch is not heard
    if (next == Source::Demo) {
        demo_mod_ = demo_modulator();
        demo_mod_.start();
    }
}

std::vector<float> SampleSource::take(double step_s, double demo_noise, bool &file_ended) {
    file_ended = false;
    switch (kind_) {
    case Source::Soundcard:
        return input_ ? input_->take() : std::vector<float>{};
    case Source::Demo:
        return demo_samples(static_cast<std::size_t>(SAMPLE_HZ * step_s), demo_noise);
    case Source::File: {
        const double speed = fast_play_ ? FAST_PLAY_SPEED : 1.0;
        const auto n = static_cast<std::size_t>(SAMPLE_HZ * step_s * speed);
        const std::size_t begin = std::min(play_pos_, play_samples_.size());
        const std::size_t end = std::min(begin + n, play_samples_.size());
        play_pos_ = end;
        // True only for the block that reaches the end: with 100 samples left and 160 wanted, 100
        // are returned and the end reported; the next call finds begin equal to end and reports
        // nothing.
        file_ended = begin < end && end == play_samples_.size();
        return {play_samples_.begin() + static_cast<std::ptrdiff_t>(begin),
                play_samples_.begin() + static_cast<std::ptrdiff_t>(end)};
    }
    }
    return {};
}

std::vector<float> SampleSource::demo_samples(std::size_t n, double demo_noise) {
    std::vector<float> block;
    block.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Checked before every sample, so a block can run from one text into the next without a
        // gap.
        if (demo_mod_.queued() < DEMO_REFILL) {
            demo_mod_.queue_text(DEMO_TEXTS[demo_index_ % DEMO_TEXTS.size()]);
            ++demo_index_;
        }
        const double s = demo_mod_.next();
        const double g = gaussian(noise_state_);
        block.push_back(static_cast<float>(0.35 * (demo_noise * g + s)));
    }
    return block;
}

// Works in place and draws from the same noise state as the demonstration.
void SampleSource::add_loop_noise(std::span<float> samples) {
    for (float &s : samples)
        s = static_cast<float>(0.8 * s + 0.02 * gaussian(noise_state_));
}

std::expected<std::string, std::string>
SampleSource::open_input(const InputOpener &open, const std::optional<std::string> &device) {
    const std::optional<std::string> note_before = input_note_;
    // The old stream is closed before the new one is opened, so a failure leaves no input at all.
    input_.reset();
    input_note_.reset();
    auto opened = open ? open(device)
                       : std::expected<std::unique_ptr<AudioInput>, std::string>(
                             std::unexpected(std::string("nessun ingresso audio")));
    // An opener that succeeds with a null pointer counts as a failure too.
    if (!opened || !*opened) {
        if (note_before)
            ++changes_;
        return std::unexpected(opened ? std::string("nessun ingresso audio") : opened.error());
    }
    std::string said =
        fmt::format("Ingresso: {} ({} Hz)", (*opened)->device_name(), (*opened)->rate());
    input_note_ = substitute_note("Ingresso", device, (*opened)->device_name());
    if (input_note_ != note_before)
        ++changes_;
    input_ = std::move(*opened);
    return said;
}

void SampleSource::close_input() {
    input_.reset();
}

void SampleSource::drop_captured() {
    if (input_)
        input_->take();
}

// Rewinding here matters when a file is already the source, since select() then returns early.
void SampleSource::load_file(std::string name, std::vector<float> samples) {
    play_name_ = std::move(name);
    play_samples_ = std::move(samples);
    play_pos_ = 0;
    ++changes_;
}

void SampleSource::start_recording(WavWriter writer) {
    recorder_ = std::move(writer);
    ++changes_;
}

std::optional<double> SampleSource::stop_recording() {
    if (!recorder_)
        return std::nullopt;
    // The length is read before finish(), which consumes the writer.
    WavWriter finished = std::move(*recorder_);
    recorder_.reset();
    ++changes_;
    const double seconds = finished.samples() / static_cast<double>(SAMPLE_HZ);
    std::move(finished).finish();
    return seconds;
}

void SampleSource::record(std::span<const float> block) {
    if (recorder_)
        recorder_->write(block);
}

std::optional<std::string> substitute_note(std::string_view direction,
                                           const std::optional<std::string> &stored,
                                           const std::string &opened) {
    // No note when no device was chosen, the opened name is unknown or both names agree.
    if (!stored || opened.empty() || *stored == opened)
        return std::nullopt;
    return fmt::format("{}: «{}» non c'è, aperto «{}»", direction, *stored, opened);
}

} // namespace telvik
