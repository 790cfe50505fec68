/*
 * Encodes an RGBA picture in memory and hands the finished bytes to write_file_atomically. The
 * extension alone picks the format: image_format_problem and write_image both ask format_of, so a
 * caller can check a path early and get the same verdict later. The picture and the format are
 * checked before anything is encoded, and folders are made only after encoding has worked.
 */
#include "main/image_file.h"

#include "settings/safe_file.h"

#include <fmt/format.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <system_error>

namespace telvik {

namespace {

enum class Format { Png, Bmp, Tga, Jpeg };

// Only the extension is lower-cased: "a.JPG" gives Jpeg. A file called just ".png" has no
// extension for std::filesystem, so it gives nothing.
std::optional<Format> format_of(const std::filesystem::path &path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".png")
        return Format::Png;
    if (ext == ".bmp")
        return Format::Bmp;
    if (ext == ".tga")
        return Format::Tga;
    if (ext == ".jpg" || ext == ".jpeg")
        return Format::Jpeg;
    return std::nullopt;
}

// The encoder may call this many times for one picture, so each piece is added to the string
// behind `context`.
void append(void *context, void *data, int size) {
    static_cast<std::string *>(context)->append(static_cast<const char *>(data),
                                                static_cast<std::size_t>(size));
}

} // namespace

std::optional<std::string> image_format_problem(const std::filesystem::path &path) {
    if (format_of(path))
        return std::nullopt;
    return fmt::format("formato immagine sconosciuto: {} (PNG, BMP, TGA o JPEG secondo "
                       "l'estensione)",
                       path.filename().string());
}

std::expected<void, std::string> write_image(const std::filesystem::path &path,
                                             const RgbaImage &image) {
    // The encoders get no buffer length and read width * height * 4 bytes, so a 2 x 3 picture must
    // hold exactly 24. The cast makes the product std::size_t, not int.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4)
        return std::unexpected("immagine vuota");
    const auto format = format_of(path);
    // Dereferencing is valid because a message exists exactly when format_of finds nothing.
    if (!format)
        return std::unexpected(*image_format_problem(path));

    // The picture is made in memory, so that a failed write costs no old file.
    std::string bytes;
    const int w = image.width, h = image.height;
    const void *data = image.pixels.data();
    int ok = 0;
    switch (*format) {
    case Format::Png:
        // PNG alone takes a row stride in bytes; the rows are packed.
        ok = stbi_write_png_to_func(append, &bytes, w, h, 4, data, w * 4);
        break;
    case Format::Bmp:
        ok = stbi_write_bmp_to_func(append, &bytes, w, h, 4, data);
        break;
    case Format::Tga:
        ok = stbi_write_tga_to_func(append, &bytes, w, h, 4, data);
        break;
    case Format::Jpeg:
        ok = stbi_write_jpg_to_func(append, &bytes, w, h, 4, data, 92);
        break;
    }
    if (ok == 0)
        return std::unexpected(
            fmt::format("impossibile scrivere {}: codifica non riuscita", path.string()));

    // A folder that cannot be made shows up as a failed write below.
    std::error_code ignored;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ignored);
    if (auto written = write_file_atomically(path, bytes); !written)
        return std::unexpected(
            fmt::format("impossibile scrivere {}: {}", path.string(), written.error()));
    return {};
}

} // namespace telvik
