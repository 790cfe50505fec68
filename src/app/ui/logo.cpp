/*
 * Decodes PNG bytes into an RgbaImage that owns its pixels. logo_rgba passes the embedded bytes to
 * decode_png, which checks size and signature before the decoder sees them and reports each
 * failure as an empty optional.
 */
#include "app/ui/logo.h"

#include "app/ui/embedded_assets.h"

#include <stb_image.h>

#include <algorithm>
#include <array>
#include <climits>

namespace telvik::ui {

std::optional<RgbaImage> decode_png(std::span<const std::uint8_t> bytes) {
    static constexpr std::array<std::uint8_t, 8> SIGNATURE{0x89, 'P',  'N',  'G',
                                                           '\r', '\n', 0x1A, '\n'};
    // The decoder reads other formats too; only a PNG is a logo.
    if (bytes.size() < SIGNATURE.size() || bytes.size() > INT_MAX ||
        !std::equal(SIGNATURE.begin(), SIGNATURE.end(), bytes.begin()))
        return std::nullopt;
    int width = 0, height = 0, channels = 0;
    // The final 4 makes the decoder deliver four bytes per pixel whatever the file holds; the
    // length computed below relies on it.
    stbi_uc *pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width,
                                            &height, &channels, 4);
    if (pixels == nullptr)
        return std::nullopt;
    RgbaImage image;
    image.width = width;
    image.height = height;
    // Widening the width first makes the whole product size_t arithmetic, so it does not overflow
    // int.
    image.pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
    stbi_image_free(pixels);
    return image;
}

std::optional<RgbaImage> logo_rgba() {
    return decode_png(logo_png());
}

} // namespace telvik::ui
