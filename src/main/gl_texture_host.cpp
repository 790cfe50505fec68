/*
 * Uploads RGBA pictures as OpenGL textures and keeps, for each one made, its id, a hash of its
 * content and the change number it last got. The three lists run in parallel, so one index found
 * by id serves them all. create() appends to them and update() rewrites an entry in place; both
 * draw the next number from one shared counter, which version() reports per texture. The calls
 * need the context that made the textures to be current.
 */
#include "main/gl_texture_host.h"

#include <GL/gl.h>

#include <algorithm>
#include <functional>
#include <string_view>

namespace telvik {

namespace {

std::size_t content_hash(const RgbaImage &image) {
    const std::string_view bytes(reinterpret_cast<const char *>(image.pixels.data()),
                                 image.pixels.size());
    return std::hash<std::string_view>{}(bytes) ^
           (static_cast<std::size_t>(image.width) << 32 | static_cast<std::size_t>(image.height));
}

// Widening before the multiplication keeps the product out of int range limits: a 2 by 3 picture
// must hold exactly 24 bytes. The uploads rely on this, since GL reads that many bytes from the
// pointer unchecked.
bool consistent(const RgbaImage &image) {
    return image.width > 0 && image.height > 0 &&
           image.pixels.size() == static_cast<std::size_t>(image.width) * image.height * 4;
}

// Keeps the caller's texture binding: the toolkit's renderer sets its own, other code may not.
class BindingGuard {
public:
    BindingGuard() { glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous_); }
    ~BindingGuard() { glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous_)); }
    BindingGuard(const BindingGuard &) = delete;
    BindingGuard &operator=(const BindingGuard &) = delete;

private:
    GLint previous_ = 0;
};

} // namespace

GlTextureHost::~GlTextureHost() {
    if (!textures_.empty())
        glDeleteTextures(static_cast<GLsizei>(textures_.size()), textures_.data());
}

std::optional<Texture> GlTextureHost::create(std::string_view /*name*/, const RgbaImage &image,
                                             bool linear) {
    if (!consistent(image))
        return std::nullopt;
    const BindingGuard guard;
    // Errors left by earlier GL calls are drained first, so that the check after the upload speaks
    // only for this texture.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint id = 0;
    glGenTextures(1, &id);
    if (id == 0)
        return std::nullopt;
    glBindTexture(GL_TEXTURE_2D, id);
    // The minifying filter has to be set: GL's default expects mipmaps, and with level 0 alone the
    // texture would be incomplete.
    const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, image.pixels.data());
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &id);
        return std::nullopt;
    }
    // The lists grow only once the upload has succeeded, and together, so their indices keep
    // matching. The counter is raised before use: the first texture gets version 1, and 0 stays
    // free for unknown ids.
    textures_.push_back(id);
    contents_.push_back(content_hash(image));
    versions_.push_back(++changes_);
    return Texture{id, image.width, image.height};
}

std::uint64_t GlTextureHost::version(std::uint64_t id) const {
    const auto found = std::find(textures_.begin(), textures_.end(), id);
    return found == textures_.end()
               ? 0
               : versions_[static_cast<std::size_t>(found - textures_.begin())];
}

void GlTextureHost::update(Texture &texture, const RgbaImage &image) {
    if (!consistent(image))
        return;
    const auto found = std::find(textures_.begin(), textures_.end(), texture.id);
    if (found == textures_.end())
        return;
    std::size_t &content = contents_[static_cast<std::size_t>(found - textures_.begin())];
    const std::size_t hash = content_hash(image);
    // The size is compared with the caller's Texture, which is why a resize below writes the new
    // size back into it.
    if (hash == content && image.width == texture.width && image.height == texture.height)
        return;
    content = hash;
    versions_[static_cast<std::size_t>(found - textures_.begin())] = ++changes_;
    const BindingGuard guard;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture.id));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // The same size reuses the existing storage; another size has to allocate it again under the
    // same id.
    if (image.width == texture.width && image.height == texture.height) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width, image.height, GL_RGBA,
                        GL_UNSIGNED_BYTE, image.pixels.data());
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, image.pixels.data());
        texture.width = image.width;
        texture.height = image.height;
    }
}

} // namespace telvik
