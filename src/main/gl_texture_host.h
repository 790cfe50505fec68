#pragma once

#include "app/platform.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace telvik {

// Textures in the window's OpenGL context. Owns every texture it makes and deletes them when it
// is destroyed, which must happen while that context is still current.
class GlTextureHost final : public TextureHost {
public:
    GlTextureHost() = default;
    GlTextureHost(const GlTextureHost &) = delete;
    GlTextureHost &operator=(const GlTextureHost &) = delete;
    ~GlTextureHost() override;

    // Nothing for an empty or inconsistent picture, or one the graphics card refuses.
    std::optional<Texture> create(std::string_view name, const RgbaImage &image,
                                  bool linear) override;
    // Replaces the content; a picture of another size resizes the texture. Ignores textures it
    // did not make and inconsistent pictures.
    void update(Texture &texture, const RgbaImage &image) override;

    std::size_t count() const { return textures_.size(); }
    // Moves whenever a texture is made or its content changes: a picture drawn with an unchanged
    // list of draw commands may still look different. Updating with the same content again
    // uploads nothing and leaves it as it is.
    std::uint64_t changes() const { return changes_; }
    // The value of changes() when this texture last changed; 0 for ids it did not make.
    std::uint64_t version(std::uint64_t id) const;

private:
    std::vector<unsigned> textures_;
    std::vector<std::size_t> contents_;   // a hash of each texture's pixels, as in textures_
    std::vector<std::uint64_t> versions_; // as in textures_
    std::uint64_t changes_ = 0;
};

} // namespace telvik
