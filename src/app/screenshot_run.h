#pragma once

#include "app/platform.h"
#include "app/rgba_image.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

namespace telvik {

// A screenshot run: the window is drawn for a fixed number of frames, its picture written to
// `path`, and the window closed. Outside one it does nothing.
class ScreenshotRun {
public:
    explicit ScreenshotRun(std::optional<std::filesystem::path> path = {}, std::uint32_t frames = 0)
        : path_(std::move(path)), wanted_frames_(frames) {}

    bool on() const { return path_.has_value(); }
    const std::optional<std::filesystem::path> &path() const { return path_; }
    std::uint32_t frames() const { return frames_; }
    bool requested() const { return requested_; }

    // Counts a drawn frame; true exactly once, when the picture should be taken.
    bool frame_drawn();
    // Writes the picture (failures ignored); false outside a screenshot run.
    bool write(const RgbaImage &picture, const ImageWriter &writer) const;

private:
    std::optional<std::filesystem::path> path_;
    std::uint32_t wanted_frames_;
    std::uint32_t frames_ = 0;
    bool requested_ = false;
};

} // namespace telvik
