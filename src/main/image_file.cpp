/*
 * Checks that a picture's buffer matches its size, makes the target folder and hands the pixels to
 * the stb_image_write encoder that the extension picks. Each refusal comes back as a message for
 * the operator.
 */
#include "main/image_file.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <system_error>

namespace telvik {

std::expected<void, std::string> write_image(const std::filesystem::path &path,
                                             const RgbaImage &image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4)
        return std::unexpected("immagine vuota");
    std::string ext = path.extension().string();
    // Taking the character as unsigned keeps bytes above 127 within what tolower accepts; ".PNG"
    // becomes ".png".
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });

    // A folder that cannot be made shows up as a failed write below.
    std::error_code ignored;
    // A bare file name such as "a.png" has no parent, so there is no folder to make.
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ignored);

    const std::string name = path.string();
    const int w = image.width, h = image.height;
    const void *data = image.pixels.data();
    int ok = 0;
    // PNG also takes the bytes per row, here w * 4 because rows are packed without padding.
    if (ext == ".png")
        ok = stbi_write_png(name.c_str(), w, h, 4, data, w * 4);
    else if (ext == ".bmp")
        ok = stbi_write_bmp(name.c_str(), w, h, 4, data);
    else if (ext == ".tga")
        ok = stbi_write_tga(name.c_str(), w, h, 4, data);
    else if (ext == ".jpg" || ext == ".jpeg")
        ok = stbi_write_jpg(name.c_str(), w, h, 4, data, 92);
    else
        return std::unexpected("formato immagine sconosciuto: " + path.filename().string());
    if (ok == 0)
        return std::unexpected("impossibile scrivere " + name);
    return {};
}

} // namespace telvik
