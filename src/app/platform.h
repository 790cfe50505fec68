#pragma once

#include "app/rgba_image.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace telvik {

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
    virtual std::optional<Texture> create(std::string_view name, const RgbaImage& image,
                                          bool linear) = 0;
    virtual void update(Texture& texture, const RgbaImage& image) = 0;
};

} // namespace telvik
