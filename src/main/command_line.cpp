#include "main/command_line.h"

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

} // namespace telvik
