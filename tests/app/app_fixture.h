#pragma once

#include "app/frame_time.h"
#include "app/platform.h"
#include "app/receive_pipeline.h"
#include "app/rtty_app.h"
#include "audio/audio_io.h"
#include "ptt/ptt_test_support.h"
#include "ptt/sim_serial_port.h"
#include "support/temp_app_data.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace telvik::test {

inline std::optional<std::string> read_file(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Both clocks under the test's control. Starts at 2024-05-01 14:05:00 UTC.
struct FakeClock {
    std::chrono::steady_clock::time_point mono{std::chrono::hours(1000)};
    std::chrono::system_clock::time_point utc{std::chrono::seconds(1714572300)};

    FrameTime now() const { return {mono, utc}; }
    void advance(double seconds) {
        const auto d = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(seconds));
        mono += d;
        utc += std::chrono::duration_cast<std::chrono::system_clock::duration>(d);
    }
};

// A capture stream whose queue the test fills.
class FakeInput : public AudioInput {
public:
    explicit FakeInput(std::shared_ptr<std::vector<float>> queue) : queue_(std::move(queue)) {}
    std::vector<float> take() override { return std::exchange(*queue_, {}); }
    const std::string &device_name() const override { return name_; }
    std::uint32_t rate() const override { return 48000; }

private:
    std::shared_ptr<std::vector<float>> queue_;
    std::string name_ = "Scheda finta";
};

// What a fake playback device holds: the queue the application fills and what the test has
// "played" from it so far.
struct Playback {
    std::deque<float> queue;
    std::vector<float> played;
    std::vector<std::size_t> cleared_at; // queue length at each clear
    std::uint64_t underruns = 0;
    std::optional<std::string> lost; // set: the device is gone
    double latency = 0.0;

    // Plays `n` samples as a device would, silence once the queue is empty; nothing once lost.
    void play(std::size_t n) {
        for (std::size_t i = 0; i < n && !queue.empty() && !lost; ++i) {
            played.push_back(queue.front());
            queue.pop_front();
        }
    }
};

class FakeOutput : public AudioOutput {
public:
    explicit FakeOutput(std::shared_ptr<Playback> state) : state_(std::move(state)) {}
    void push(std::span<const float> samples) override {
        state_->queue.insert(state_->queue.end(), samples.begin(), samples.end());
    }
    void clear() override {
        state_->cleared_at.push_back(state_->queue.size());
        state_->queue.clear();
    }
    std::size_t queued() const override { return state_->queue.size(); }
    const std::string &device_name() const override { return name_; }
    std::uint64_t played() const override { return state_->played.size(); }
    std::uint64_t underruns() const override { return state_->underruns; }
    std::optional<std::string> lost() const override { return state_->lost; }
    double latency() const override { return state_->latency; }

private:
    std::shared_ptr<Playback> state_;
    std::string name_ = "Uscita finta";
};

// A platform whose capture opener succeeds or fails as the test says, and remembers its calls.
// Playback, the serial port (a simulated one on a keyer clock the test moves) and the file
// dialogs (answered from a script) are fakes too.
struct FakePlatform {
    TempAppData appdata; // the data folder of make()'s storage
    std::shared_ptr<std::vector<float>> captured = std::make_shared<std::vector<float>>();
    std::optional<std::string> open_error; // set: opening fails with this text
    std::vector<std::optional<std::string>> opened_devices;
    std::vector<std::pair<std::filesystem::path, RgbaImage>> written;

    std::shared_ptr<Playback> playback = std::make_shared<Playback>();
    std::optional<std::string> output_error;
    std::vector<std::optional<std::string>> opened_outputs;

    std::shared_ptr<ManualTimer> keyer_clock =
        std::make_shared<ManualTimer>(ManualTimer::Mode::Stepped);
    std::shared_ptr<SimPort> port =
        std::make_shared<SimPort>([clock = keyer_clock] { return clock->now(); });
    std::vector<std::string> opened_ports;

    struct DialogCall {
        bool save = false;
        FileDialog dialog;
        bool operator==(const DialogCall &) const = default;
    };
    std::vector<DialogCall> dialogs;
    std::deque<std::optional<std::filesystem::path>> answers; // none left: cancelled
    std::function<void()> on_dialog;                          // called as a dialog opens

    RigOpener open_rig; // empty: no rig control

    Platform make() {
        Platform p;
        p.storage = appdata.storage();
        p.open_output = [this](const std::optional<std::string> &device)
            -> std::expected<std::unique_ptr<AudioOutput>, std::string> {
            opened_outputs.push_back(device);
            if (output_error)
                return std::unexpected(*output_error);
            return std::make_unique<FakeOutput>(playback);
        };
        p.open_serial = [this](const std::string &path) {
            opened_ports.push_back(path);
            return port->open(path);
        };
        p.ptt_env.timer = keyer_clock;
        auto dialog = [this](bool save) {
            return [this, save](const FileDialog &d) -> std::optional<std::filesystem::path> {
                dialogs.push_back({save, d});
                if (on_dialog)
                    on_dialog();
                if (answers.empty())
                    return std::nullopt;
                auto answer = answers.front();
                answers.pop_front();
                return answer;
            };
        };
        p.open_dialog = dialog(false);
        p.save_dialog = dialog(true);
        p.open_input = [this](const std::optional<std::string> &device)
            -> std::expected<std::unique_ptr<AudioInput>, std::string> {
            opened_devices.push_back(device);
            if (open_error)
                return std::unexpected(*open_error);
            return std::make_unique<FakeInput>(captured);
        };
        p.open_rig = open_rig;
        p.write_image = [this](const std::filesystem::path &path, const RgbaImage &image) {
            written.emplace_back(path, image);
            return true;
        };
        return p;
    }
};

// Runs whole frames, `dt` seconds apart.
inline void run_frames(RttyApp &app, FakeClock &clock, int frames, double dt = 1.0 / 60.0) {
    for (int i = 0; i < frames; ++i) {
        clock.advance(dt);
        app.step(clock.now());
        app.end_frame();
    }
}

// The text of a line: all runs, or only those of one kind.
inline std::string line_text(const Line &line, std::optional<Kind> only = std::nullopt) {
    std::string text;
    for (const auto &[kind, run] : line.runs)
        if (!only || kind == *only)
            text += run;
    return text;
}

// What a receiver makes of audio at 11025 Hz. It hears silence for a second before and after:
// a receiver fed nothing ever before may take the carrier's onset for a character.
inline std::string decode(const std::vector<float> &audio) {
    std::vector<float> heard(11025, 0.0f);
    heard.insert(heard.end(), audio.begin(), audio.end());
    heard.resize(heard.size() + 11025, 0.0f);
    ReceivePipeline rx(DemodSettings{});
    std::string text;
    rx.feed(heard, text);
    return text;
}

} // namespace telvik::test
