/*
 * Picks two options out of the raw argument list, each by its own scan that the first occurrence
 * of the option settles.
 */
#include "main/command_line.h"

#include <charconv>
#include <string_view>

namespace telvik {

std::optional<std::filesystem::path> screenshot_path(int argc, const char *const *argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--screenshot") {
            if (i + 1 < argc)
                return std::filesystem::path(argv[i + 1]);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::expected<std::optional<int>, std::string> max_fps_option(int argc, const char *const *argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) != "--max-fps")
            continue;
        // A missing argument becomes an empty value, so it takes the same error path as an empty
        // one.
        const std::string_view value = i + 1 < argc ? argv[i + 1] : "";
        int n = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
        // Parsing stops at the first non-digit, so "60fps" would pass as 60 without the comparison
        // of end; a number too large for int arrives here as an error.
        if (value.empty() || error != std::errc{} || end != value.data() + value.size() || n < 1 ||
            n > MAX_FPS_LIMIT)
            return std::unexpected(
                "--max-fps vuole il numero massimo di immagini al secondo, un intero da 1 a " +
                std::to_string(MAX_FPS_LIMIT) +
                (value.empty() ? std::string(", dopo l'opzione")
                               : ", non «" + std::string(value) + "»"));
        return n;
    }
    return std::nullopt;
}

} // namespace telvik
