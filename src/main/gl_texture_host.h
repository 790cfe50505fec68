#pragma once

#include "app/platform.h"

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

private:
    std::vector<unsigned> textures_;
};

} // namespace telvik
