#include "cli/commands.h"

#include <cstdio>

namespace telvik::cli {

int run_decode(std::span<const std::string>) {
    std::fputs("telvik-cli decode: non ancora disponibile\n", stderr);
    return 2;
}

} // namespace telvik::cli
