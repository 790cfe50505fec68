#pragma once

#include "app/platform.h"
#include "audio/audio_io.h"
#include "dsp/modulator.h"
#include "wav/wav_writer.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace telvik {

// Where received samples come from when not transmitting; not stored between runs.
enum class Source : std::uint8_t { Soundcard = 0, Demo = 1, File = 2 };

// The demonstration transmitter as it starts: 2131 Hz Mark, 170 Hz shift, 45.45 Bd.
Modulator demo_modulator();

// What the receiver hears when no transmission runs: the sound card's capture stream, the
// demonstration (its transmitter, the texts it has sent, its noise) or a file being played; and
// the recorder that keeps a copy of what the receiver is fed, whatever the source.
class SampleSource {
public:
    SampleSource();

    Source kind() const { return kind_; }
    // Leaving the sound card drops what it captured up to now; the demonstration restarts its
    // transmitter (with the next of its texts). The same source again changes nothing. The
    // capture stream is not opened here: see `open_input`.
    void select(Source next);

    // This frame's samples of the chosen source, `step_s` seconds of them (eight times that of
    // a file played fast); `file_ended` is set when a file has just played its last.
    std::vector<float> take(double step_s, double demo_noise, bool &file_ended);
    // `n` samples of the demonstration at noise level `demo_noise`.
    std::vector<float> demo_samples(std::size_t n, double demo_noise);
    // The loop-back test's samples as the receiver hears them: a little quieter, with noise
    // from the demonstration's generator.
    void add_loop_noise(std::span<float> samples);

    // The sound card. Opening closes the stream first; it gives the text for the status line
    // (the device and its rate), or why no stream could be opened.
    std::expected<std::string, std::string> open_input(const InputOpener &open,
                                                       const std::optional<std::string> &device);
    void close_input();
    bool has_input() const { return input_ != nullptr; }
    // Deaf while transmitting: what the card heard meanwhile is thrown away.
    void drop_captured();
    // The stored device was missing and the one card of that name was opened instead: which.
    const std::optional<std::string> &input_note() const { return input_note_; }

    // The file to play, from its start; `name` as the window shows it.
    void load_file(std::string name, std::vector<float> samples);
    const std::string &file_name() const { return play_name_; }
    std::size_t file_samples() const { return play_samples_.size(); }
    std::size_t play_position() const { return play_pos_; }
    void seek(std::size_t position) { play_pos_ = position; }
    bool fast_play() const { return fast_play_; }
    void set_fast_play(bool fast) { fast_play_ = fast; }

    // Recording: present while the received audio is recorded.
    const WavWriter *recorder() const { return recorder_ ? &*recorder_ : nullptr; }
    void start_recording(WavWriter writer);
    // Completes the file; the seconds it holds. None when nothing was being recorded.
    std::optional<double> stop_recording();
    // Appends what the receiver is fed to the recording, if one runs.
    void record(std::span<const float> block);

    const Modulator &demo() const { return demo_mod_; }
    std::uint64_t demo_texts_sent() const { return demo_index_; }
    std::uint64_t noise_state() const { return noise_state_; }

    // Moves when the source, its file, the recording or the capture note changes.
    std::uint64_t changes() const { return changes_; }

private:
    Source kind_ = Source::Soundcard;
    Modulator demo_mod_;
    std::uint64_t demo_index_ = 0;      // texts queued so far
    std::uint64_t noise_state_ = 12345; // of the demonstration's and the loop-back test's noise
    std::unique_ptr<AudioInput> input_; // none when it could not be opened
    std::optional<std::string> input_note_;
    std::optional<WavWriter> recorder_;
    std::string play_name_;
    std::vector<float> play_samples_;
    std::size_t play_pos_ = 0;
    bool fast_play_ = false;
    std::uint64_t changes_ = 0;
};

// What the side panel says when the stream opened on another device than the stored one (the
// one card of that name, under other numbers); nothing when it is the stored one or the default.
std::optional<std::string> substitute_note(std::string_view direction,
                                           const std::optional<std::string> &stored,
                                           const std::string &opened);

} // namespace telvik
