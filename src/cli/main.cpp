#include "cli/commands.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char *USAGE = "uso: telvik-cli decode [opzioni] FILE.wav|-\n"
                              "     telvik-cli encode [opzioni] -o USCITA.wav [TESTO]\n"
                              "     telvik-cli adif [REGISTRO.json]\n"
                              "Opzioni: telvik-cli COMANDO --help\n";

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    const std::string command = args.front();
    if (command == "--help") {
        std::fputs(USAGE, stdout);
        return 0;
    }
    const std::span<const std::string> rest(args.data() + 1, args.size() - 1);
    if (command == "decode")
        return telvik::cli::run_decode(rest);
    if (command == "encode")
        return telvik::cli::run_encode(rest);
    if (command == "adif")
        return telvik::cli::run_adif(rest);
    std::fputs(USAGE, stderr);
    return 2;
}
