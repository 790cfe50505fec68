/*
 * Reads a radio's frequency and mode once and prints them on one line, or lists the known models.
 * The connection comes from a network address, from a model with its port and speed, or from the
 * saved settings, and each of these ends as one RigOptions value that opens the rig. Options are
 * collected first and their combinations checked afterwards, so their order does not matter.
 */
#include "cli/cli_options.h"
#include "cli/commands.h"

#include "rig/hamlib_rig.h"
#include "rig/rig_link.h"
#include "settings/safe_file.h"
#include "settings/settings.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <optional>

namespace telvik::cli {

namespace {

constexpr const char *RIG_USAGE =
    "uso: telvik-cli rig [--model N [--port PORTA] [--speed BAUD] | --rigctld HOST:PORTA]\n"
    "     telvik-cli rig --list\n"
    "Legge frequenza e modo della radio attraverso Hamlib. Senza opzioni usa il collegamento\n"
    "scelto nelle impostazioni; --list elenca i modelli (numero, costruttore, modello, stato).\n";

// Accepts the text only if all of it is a decimal number from lo to hi, both included. from_chars
// stops at the first foreign character, so "96x" ends early and is refused; empty text and
// overflow set the error code.
std::optional<int> parse_whole(std::string_view text, int lo, int hi) {
    int n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || n < lo || n > hi)
        return std::nullopt;
    return n;
}

int list_models() {
    std::string out;
    for (const RigModelInfo &m : rig_models())
        out += fmt::format("{}\t{}\t{}\t{}\n", m.model, m.maker, m.name, m.status);
    // The flush belongs to the test, since a write into the buffer can succeed and still fail
    // later.
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
        std::fputs("telvik-cli rig: scrittura sullo standard output non riuscita\n", stderr);
        return 1;
    }
    return 0;
}

} // namespace

int run_rig(std::span<const std::string> args) {
    std::optional<int> model, speed;
    std::optional<std::string> port;
    std::optional<RigOptions> network;
    bool list = false;
    ArgReader reader(args);
    while (!reader.done()) {
        const std::string name(reader.next());
        if (!reader.is_option())
            return usage_error("rig", fmt::format("argomento inatteso: {}", name), RIG_USAGE);
        if (name == "--help" || name == "-h")
            return print_usage(RIG_USAGE);
        if (name == "--list") {
            if (reader.has_inline_value())
                return usage_error("rig", "--list non vuole un valore", RIG_USAGE);
            list = true;
            continue;
        }
        // Unknown names stop here, so the code below deals with just four options, all taking a
        // value, and its last branch can only be --rigctld.
        if (name != "--model" && name != "--port" && name != "--speed" && name != "--rigctld")
            return usage_error("rig", fmt::format("opzione sconosciuta: {}", name), RIG_USAGE);
        const auto value = reader.value();
        if (!value)
            return usage_error("rig", fmt::format("manca il valore di {}", name), RIG_USAGE);
        const auto bad = [&] {
            return usage_error("rig", fmt::format("valore non valido per {}: {}", name, *value),
                               RIG_USAGE);
        };
        if (name == "--model") {
            // Stores and tests in one step: an unset result means the value was refused, and the
            // command ends.
            if (!(model = parse_whole(*value, 1, 0x7fffffff)))
                return bad();
        } else if (name == "--speed") {
            if (!(speed = parse_whole(*value, 1, MAX_RIG_SPEED)))
                return bad();
        } else if (name == "--port") {
            if (value->empty())
                return bad();
            port = *value;
        } else if (!(network = parse_rigctld_address(*value))) {
            return bad();
        }
    }
    if (list) {
        if (model || speed || port || network)
            return usage_error("rig", "--list va usato da solo", RIG_USAGE);
        return list_models();
    }
    // Without this check the network branch below would win and the other options would be dropped
    // silently.
    if (network && (model || speed || port))
        return usage_error("rig", "--rigctld non si combina con --model, --port e --speed",
                           RIG_USAGE);
    // On their own these would fall through to the saved settings and be ignored without a word.
    if (!model && (speed || port))
        return usage_error("rig", "--port e --speed vanno con --model", RIG_USAGE);

    RigOptions options;
    if (network) {
        options = *network;
    } else if (model) {
        options.kind = RigKind::Model;
        options.model = *model;
        // An empty port and a speed of 0 stand for "not given". The loop above refuses both as
        // typed values, so they cannot be confused with one.
        options.serial = port.value_or("");
        options.speed = speed.value_or(0);
    } else {
        // The connection chosen in the window, read without touching the settings file.
        const auto text = read_whole_file(data_dir() / "settings.json");
        const auto s = text ? settings_from_json(*text) : std::nullopt;
        // An unreadable file, settings that do not parse and a radio never chosen all end in the
        // same message.
        if (!s || s->rig.kind == RigKind::None)
            return usage_error("rig", "nessuna radio scelta nelle impostazioni", RIG_USAGE);
        options = s->rig;
    }
    // Runs before the rig is opened, and also covers a model number that came from the settings.
    if (options.kind == RigKind::Model && !find_rig_model(options.model)) {
        fmt::print(stderr, "telvik-cli rig: modello {} sconosciuto (vedi telvik-cli rig --list)\n",
                   options.model);
        return 1;
    }

    auto rig = make_hamlib_rig();
    auto opened = rig->open(options);
    // Reads only after a successful open and otherwise passes on the error of open, so one test
    // below serves both. The rig is closed before that test, whatever the outcome.
    auto reading = opened ? rig->read() : std::unexpected(opened.error());
    rig->close();
    if (!reading) {
        fmt::print(stderr, "telvik-cli rig: CAT non disponibile: {}\n", reading.error());
        return 1;
    }
    // Three decimals of a kHz show single hertz: 14085120 Hz prints as 14085.120 kHz. An empty
    // mode is left out together with its space.
    const std::string line =
        reading->mode.empty()
            ? fmt::format("{:.3f} kHz\n", reading->freq_hz / 1000.0)
            : fmt::format("{:.3f} kHz {}\n", reading->freq_hz / 1000.0, reading->mode);
    std::fputs(line.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace telvik::cli
