#pragma once

#include "app/frame_time.h"
#include "app/platform.h"
#include "app/rtty_app.h"
#include "audio/audio_io.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace telvik::test {

// APPDATA pointed at a fresh folder for the life of a test, so no test sees the user's files.
class TempAppData {
public:
    TempAppData() {
        std::string pattern = (std::filesystem::temp_directory_path() / "telvik-app-XXXXXX");
        root_ = mkdtemp(pattern.data());
        if (const char *old = std::getenv("APPDATA"))
            old_ = old;
        setenv("APPDATA", root_.c_str(), 1);
    }
    ~TempAppData() {
        if (old_)
            setenv("APPDATA", old_->c_str(), 1);
        else
            unsetenv("APPDATA");
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    const std::filesystem::path &root() const { return root_; }
    std::filesystem::path data() const { return root_ / "Telvik"; }

private:
    std::filesystem::path root_;
    std::optional<std::string> old_;
};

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

// A platform whose capture opener succeeds or fails as the test says, and remembers its calls.
struct FakePlatform {
    std::shared_ptr<std::vector<float>> captured = std::make_shared<std::vector<float>>();
    std::optional<std::string> open_error; // set: opening fails with this text
    std::vector<std::optional<std::string>> opened_devices;
    std::vector<std::pair<std::filesystem::path, RgbaImage>> written;

    Platform make() {
        Platform p;
        p.open_input = [this](const std::optional<std::string> &device)
            -> std::expected<std::unique_ptr<AudioInput>, std::string> {
            opened_devices.push_back(device);
            if (open_error)
                return std::unexpected(*open_error);
            return std::make_unique<FakeInput>(captured);
        };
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

} // namespace telvik::test
