#include "cli/commands.h"

#include <cstdio>

namespace telvik::cli {

int run_adif(std::span<const std::string>) {
    std::fputs("telvik-cli adif: non ancora disponibile\n", stderr);
    return 2;
}

} // namespace telvik::cli
