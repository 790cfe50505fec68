#pragma once

#include "app/rgba_image.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace telvik {

class AudioInput;

// A picture uploaded to the graphics card; `id` is the toolkit's texture id.
struct Texture {
    std::uint64_t id = 0;
    int width = 0;
    int height = 0;
};

// Where the application's pictures go: the window's GL textures, or a fake in tests.
class TextureHost {
public:
    virtual ~TextureHost() = default;
    virtual std::optional<Texture> create(std::string_view name, const RgbaImage &image,
                                          bool linear) = 0;
    virtual void update(Texture &texture, const RgbaImage &image) = 0;
};

using InputOpener = std::function<std::expected<std::unique_ptr<AudioInput>, std::string>(
    const std::optional<std::string> &device)>;
// Writes a picture in the format the path's extension names; false when it could not.
using ImageWriter = std::function<bool(const std::filesystem::path &, const RgbaImage &)>;

// The services the application asks of the machine it runs on. The window fills in the real
// ones; tests plug in scripted versions. An empty service counts as unavailable.
struct Platform {
    TextureHost *textures = nullptr;                     // not owned; outlives the application
    std::function<std::optional<RgbaImage>()> load_logo; // the decoded logo, none if undecodable
    std::function<void(bool dark)> apply_theme;          // the look of the window
    InputOpener open_input;                              // the capture stream by device name
    ImageWriter write_image;                             // the screenshot
};

} // namespace telvik
