/*
 * Builds a Cabrillo log from a stored QSO log and writes it to standard output. Arguments are
 * parsed first, the stored settings then fill in a missing contest or call, and only after both
 * are accepted is the log read, parsed and exported. Usage problems return 2 and failures to read,
 * parse or write return 1; nothing reaches standard output before the log has been parsed.
 */
#include "cli/cli_options.h"
#include "cli/commands.h"

#include "settings/cabrillo.h"
#include "settings/qso_log.h"
#include "settings/safe_file.h"
#include "settings/settings.h"
#include "text/words.h"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

namespace telvik::cli {

namespace {

constexpr const char *CABRILLO_USAGE =
    "uso: telvik-cli cabrillo [--contest NOME] [--call NOMINATIVO] [REGISTRO.json]\n"
    "Scrive sullo standard output il registro Cabrillo 3.0 dei QSO del contest; senza file\n"
    "usa log.json della cartella dati. Contest e nominativo vengono dalle impostazioni\n"
    "quando non sono indicati.\n"
    "  --contest NOME       il contest come lo scrive il Cabrillo (per esempio CQ-WW-RTTY)\n"
    "  --call NOMINATIVO    il nominativo usato nel contest\n";

// A file of the data folder, found without creating the folder: before the window first ran
// the files are the legacy folder's.
std::filesystem::path stored_file(const char *name) {
    // With an error code the existence tests don't throw; a path that cannot be examined counts as
    // absent.
    std::error_code ec;
    const auto dir = data_dir_path(), legacy = legacy_dir_path() / name;
    // Once the data folder exists it wins even if the file is not in it, and the later read then
    // fails on that path. The legacy file is chosen only when the folder is absent and that file
    // exists.
    return !std::filesystem::exists(dir, ec) && std::filesystem::exists(legacy, ec) ? legacy
                                                                                    : dir / name;
}

// The data folder's settings, read without touching the file; the defaults when unreadable.
Settings stored_settings() {
    // An unreadable file, invalid JSON and a thrown exception all fall through to the defaults, so
    // the caller needs no error path.
    try {
        if (const auto text = read_whole_file(stored_file("settings.json")))
            if (auto s = settings_from_json(*text))
                return *std::move(s);
    } catch (const std::exception &) {
    }
    return Settings{};
}

} // namespace

int run_cabrillo(std::span<const std::string> args) {
    std::optional<std::filesystem::path> file;
    std::optional<std::string> contest, call;
    ArgReader reader(args);
    while (!reader.done()) {
        const std::string name(reader.next());
        if (!reader.is_option()) {
            if (file)
                return usage_error("cabrillo", fmt::format("un solo file, non anche \"{}\"", name),
                                   CABRILLO_USAGE);
            file = name;
            continue;
        }
        if (name == "--help" || name == "-h")
            return print_usage(CABRILLO_USAGE);
        // A repeated option overwrites the earlier value. An explicit empty value, as in
        // "--contest=", still counts as given: the settings don't replace it and the empty check
        // below refuses it.
        if (name == "--contest" || name == "--call") {
            auto v = reader.value();
            if (!v)
                return usage_error("cabrillo", fmt::format("{} vuole un valore", name),
                                   CABRILLO_USAGE);
            (name == "--contest" ? contest : call) = std::string(trim_white(*v));
            continue;
        }
        return usage_error("cabrillo", fmt::format("opzione sconosciuta: {}", name),
                           CABRILLO_USAGE);
    }

    // Must be noted before the settings fill in the call, because afterwards the two origins look
    // the same and the placeholder test applies only to a stored call.
    const bool call_given = call.has_value();
    if (!contest || !call) {
        // The settings are read only when at least one value is missing, so a command line with
        // both does not depend on them.
        const Settings s = stored_settings();
        if (!contest)
            contest = std::string(trim_white(s.contest));
        if (!call)
            call = std::string(trim_white(s.my_call));
    }
    if (contest->empty())
        return usage_error("cabrillo", "nessun contest: indicalo con --contest", CABRILLO_USAGE);
    // The settings' placeholder would send the log in nobody's name; one given here is taken.
    if (call->empty() || (!call_given && !cabrillo_call_set(*call)))
        return usage_error("cabrillo", "nessun nominativo: indicalo con --call", CABRILLO_USAGE);

    // Read the file directly: an export must never move or rewrite the user's log.
    const std::filesystem::path path = file ? *file : stored_file("log.json");
    const auto text = read_whole_file(path);
    if (!text) {
        fmt::print(stderr, "telvik-cli cabrillo: impossibile leggere {}: {}\n", path.string(),
                   text.error());
        return 1;
    }
    const auto log = log_from_json(*text);
    if (!log) {
        fmt::print(stderr, "telvik-cli cabrillo: {} non è un registro valido\n", path.string());
        return 1;
    }
    const std::string out = cabrillo(*log, *contest, *call);
    // fwrite may only fill the buffer, so a full disk can first show up in fflush; both must
    // succeed before 0 is returned.
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
        std::fputs("telvik-cli cabrillo: scrittura sullo standard output non riuscita\n", stderr);
        return 1;
    }
    return 0;
}

} // namespace telvik::cli
