/*
 * Entry point of the program: the first argument picks the subcommand, which gets the arguments
 * after it and whose result becomes the exit code. This level itself returns 2 for a missing or
 * unknown command and 1 when its own output fails or memory runs out.
 */
#include "cli/commands.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr const char *USAGE = "uso: telvik-cli decode [opzioni] FILE.wav|-\n"
                              "     telvik-cli skim [opzioni] [--spots] FILE.wav|-\n"
                              "     telvik-cli encode [opzioni] -o USCITA.wav|- [TESTO]\n"
                              "     telvik-cli adif [REGISTRO.json]\n"
                              "     telvik-cli cabrillo [opzioni] [REGISTRO.json]\n"
                              "     telvik-cli rig [--model N --port P --speed S | "
                              "--rigctld HOST:PORTA | --list]\n"
                              "     telvik-cli --help | --version\n"
                              "Opzioni: telvik-cli COMANDO --help\n";

int run(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    // The flush is part of the test because buffered text can still fail on its way out, for
    // example to a full disk.
    if (args.front() == "--help" || args.front() == "-h")
        return std::fputs(USAGE, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
    if (args.front() == "--version")
        return std::printf("telvik-cli %s\n", TELVIK_VERSION) > 0 && std::fflush(stdout) == 0 ? 0
                                                                                              : 1;
    const std::string command = args.front();
    // A view into `args` without the command name, empty when the command stands alone. It stays
    // valid because the command runs to its end before `args` goes away.
    const std::span<const std::string> rest(args.data() + 1, args.size() - 1);
    if (command == "decode")
        return telvik::cli::run_decode(rest);
    if (command == "skim")
        return telvik::cli::run_skim(rest);
    if (command == "encode")
        return telvik::cli::run_encode(rest);
    if (command == "adif")
        return telvik::cli::run_adif(rest);
    if (command == "cabrillo")
        return telvik::cli::run_cabrillo(rest);
    if (command == "rig")
        return telvik::cli::run_rig(rest);
    // The leading dash only picks the wording; the usage text follows in both cases.
    std::fprintf(stderr, "telvik-cli: %s: %s\n%s",
                 command.starts_with('-') ? "opzione sconosciuta" : "comando sconosciuto",
                 command.c_str(), USAGE);
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc &) {
        // A fixed string needs no formatting and no string object, which matters when an
        // allocation has just failed.
        std::fputs("telvik-cli: memoria insufficiente\n", stderr);
        return 1;
    }
}
