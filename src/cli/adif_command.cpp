/*
 * Exports a stored log as ADIF text on standard output. The arguments choose at most one file, or
 * else a default path is worked out; the file is then read whole, parsed and converted before the
 * first byte is written, so an unreadable or invalid log leaves standard output empty. Messages
 * about failures go to standard error.
 */
#include "cli/cli_options.h"
#include "cli/commands.h"

#include "settings/qso_log.h"
#include "settings/safe_file.h"
#include "settings/settings.h"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <optional>

namespace telvik::cli {

namespace {

constexpr const char *ADIF_USAGE =
    "uso: telvik-cli adif [REGISTRO.json]\n"
    "Scrive il registro in formato ADIF sullo standard output; senza file usa log.json\n"
    "della cartella dati.\n";

} // namespace

int run_adif(std::span<const std::string> args) {
    std::optional<std::filesystem::path> file;
    ArgReader reader(args);
    while (!reader.done()) {
        const std::string name(reader.next());
        // Tells about the argument next() has just returned, so it must follow that call.
        if (!reader.is_option()) {
            if (file)
                return usage_error("adif", fmt::format("un solo file, non anche \"{}\"", name),
                                   ADIF_USAGE);
            file = name;
            continue;
        }
        if (name == "--help" || name == "-h")
            return print_usage(ADIF_USAGE);
        return usage_error("adif", fmt::format("opzione sconosciuta: {}", name), ADIF_USAGE);
    }

    // Read the file directly: an export must never move or rewrite the user's log.
    // Nor create the data folder: before the window first ran, the log is the legacy one.
    std::filesystem::path path;
    if (file) {
        path = *file;
    } else {
        // With an error_code, exists() reports a failed check through ec instead of throwing.
        std::error_code ec;
        const auto dir = data_dir_path(), legacy = legacy_dir_path() / "log.json";
        path = !std::filesystem::exists(dir, ec) && std::filesystem::exists(legacy, ec)
                   ? legacy
                   : dir / "log.json";
    }
    const auto text = read_whole_file(path);
    if (!text) {
        fmt::print(stderr, "telvik-cli adif: impossibile leggere {}: {}\n", path.string(),
                   text.error());
        return 1;
    }
    const auto log = log_from_json(*text);
    if (!log) {
        fmt::print(stderr, "telvik-cli adif: {} non è un registro valido\n", path.string());
        return 1;
    }
    const std::string out = adif(*log);
    // fwrite may only fill the buffer; a full disk can show up as late as the flush, so both must
    // succeed before 0 is returned.
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
        std::fputs("telvik-cli adif: scrittura sullo standard output non riuscita\n", stderr);
        return 1;
    }
    return 0;
}

} // namespace telvik::cli
