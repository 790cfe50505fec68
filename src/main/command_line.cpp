/*
 * Reads the arguments in one pass from left to right, filling a CommandLine or giving back an
 * Italian message for the operator. A "--" argument is split at its first "=", then sorted into a
 * plain flag or an option that takes a value. The first error ends the pass and drops what was
 * read before it. Nothing is printed here: help and version are only flagged for the caller.
 */
#include "main/command_line.h"

#include <fmt/format.h>

#include <charconv>
#include <string_view>

namespace telvik {

const char *const WINDOW_USAGE =
    "uso: telvik [--screenshot IMMAGINE] [--max-fps N]\n"
    "     telvik --help | --version\n"
    "  --screenshot IMMAGINE  nove secondi di demo, poi l'immagine della finestra (PNG, BMP,\n"
    "                         TGA o JPEG secondo l'estensione) ed esce\n"
    "  --max-fps N            al massimo N immagini al secondo (da 1 a 1000; 60 se non dato)\n";

namespace {

// The number must fill the whole value: from_chars stops at the first character it cannot use, so
// "30fps" leaves `end` short and is refused. An overflow sets `error`, and "-5" parses but fails
// the range.
std::expected<int, std::string> frame_cap(std::string_view value) {
    int n = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (!value.empty() && error == std::errc{} && end == value.data() + value.size() && n >= 1 &&
        n <= MAX_FPS_LIMIT)
        return n;
    return std::unexpected(fmt::format(
        "--max-fps vuole il numero massimo di immagini al secondo, un intero da 1 a {}, non «{}»",
        MAX_FPS_LIMIT, value));
}

} // namespace

std::expected<CommandLine, std::string> parse_command_line(int argc, const char *const *argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::optional<std::string_view> inline_value;
        // Only long options are split, so "-h=1" stays whole and ends as an unknown option.
        // "--max-fps=" gives an empty value, not a missing one, so the next argument is left
        // alone.
        if (arg.starts_with("--"))
            if (const auto eq = arg.find('='); eq != std::string_view::npos) {
                inline_value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
            }
        const bool takes_value = arg == "--screenshot" || arg == "--max-fps";
        if (!takes_value) {
            if (inline_value)
                return std::unexpected(fmt::format("{} non vuole un valore", arg));
            if (arg == "--help" || arg == "-h")
                line.help = true;
            else if (arg == "--version")
                line.version = true;
            else if (arg.starts_with('-'))
                return std::unexpected(fmt::format("opzione sconosciuta: {}", arg));
            else
                return std::unexpected(fmt::format("argomento inatteso: {}", arg));
            continue;
        }
        // The next argument is taken whatever it looks like: after "--screenshot", "--help"
        // becomes the path.
        std::string_view value;
        if (inline_value)
            value = *inline_value;
        else if (i + 1 < argc)
            value = argv[++i];
        else
            return std::unexpected(fmt::format("manca il valore di {}", arg));
        if (arg == "--screenshot") {
            if (value.empty())
                return std::unexpected("--screenshot vuole il percorso dell'immagine");
            line.screenshot = std::filesystem::path(value);
        } else {
            const auto n = frame_cap(value);
            if (!n)
                return std::unexpected(n.error());
            line.max_fps = *n;
        }
    }
    return line;
}

} // namespace telvik
