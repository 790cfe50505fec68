#include "cli/commands.h"

#include <cstdio>

namespace telvik::cli {

int run_encode(std::span<const std::string>) {
    std::fputs("telvik-cli encode: non ancora disponibile\n", stderr);
    return 2;
}

} // namespace telvik::cli
