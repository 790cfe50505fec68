/*
 * Decodes the RTTY stations in an audio input side by side and prints either their lines of text
 * or spots in cluster format. Each audio block goes to the skimmer, which gathers its results in
 * two lists; the printer then writes one of them out and empties both. When the input ends, the
 * skimmer is told to finish and the printer runs once more for what was still pending. A failed
 * write is reported back to the audio reader as false.
 */
#include "cli/audio_input.h"
#include "cli/cli_options.h"
#include "cli/commands.h"

#include "settings/settings.h"
#include "skim/skimmer.h"
#include "skim/spot.h"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <system_error>
#include <variant>

namespace telvik::cli {

namespace {

constexpr const char *SKIM_USAGE =
    "uso: telvik-cli skim [--shift HZ] [--baud BD] [--channels N]\n"
    "                     [--receiver classic|robust] [--codeset us|ita2] [--spots]\n"
    "                     [--dial-khz KHZ] [--mycall NOMINATIVO] FILE.wav|-\n"
    "Decodifica ogni stazione RTTY della banda passante. Senza --spots stampa una riga\n"
    "per riga di testo: SECONDI<TAB>MARK_HZ<TAB>TESTO; con --spots le segnalazioni nel\n"
    "formato dei DX cluster (frequenza: --dial-khz piu' il Mark, banda laterale superiore).\n"
    "FILE \"-\" legge dallo standard input PCM a 16 bit little-endian, mono, 11025 Hz,\n"
    "oppure un flusso WAV. \"--\" chiude le opzioni.\n";

constexpr OptionRange CHANNELS_RANGE{1.0, 64.0, ""};
constexpr OptionRange DIAL_RANGE{DIAL_KHZ_RANGE.lo, DIAL_KHZ_RANGE.hi, "kHz"};

struct SkimCommand {
    SkimOptions skim;
    bool spots = false;
    // The default is that of a fresh Settings object, not the value the user has saved.
    double dial_khz = Settings{}.dial_khz;
    std::string my_call = "N0CALL";
    std::string file;
};

// A spotter's callsign: letters, digits and "/" (as a cluster accepts it), upper-cased.
bool valid_call(std::string &call) {
    if (call.empty() || call.size() > 12)
        return false;
    for (char &c : call) {
        // Changes the caller's string in place, so "ab1c/p" comes back as "AB1C/P". A refused call
        // may be left partly upper-cased.
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/'))
            return false;
    }
    return true;
}

// Returns the options, or the exit code to end with after the help text or a usage error.
std::variant<SkimCommand, int> parse_options(std::span<const std::string> args) {
    const auto bad = [](std::string_view problem) {
        return usage_error("skim", problem, SKIM_USAGE);
    };
    SkimCommand o;
    // Held as a double so that it can share the path of the other numeric options; it becomes an
    // integer only after the checks at the end.
    double channels = static_cast<double>(o.skim.channels);
    bool have_file = false;
    ArgReader reader(args);
    while (!reader.done()) {
        const std::string name(reader.next());
        if (!reader.is_option()) {
            if (have_file)
                return bad(fmt::format("un solo file, non anche \"{}\"", name));
            o.file = name;
            have_file = true;
            continue;
        }
        if (name == "--help" || name == "-h")
            return print_usage(SKIM_USAGE);
        double *number = name == "--shift"      ? &o.skim.shift
                         : name == "--baud"     ? &o.skim.baud
                         : name == "--channels" ? &channels
                         : name == "--dial-khz" ? &o.dial_khz
                                                : nullptr;
        if (number != nullptr || name == "--codeset") {
            if (const auto problem = read_value(reader, name, number, o.skim.codeset))
                return bad(*problem);
            continue;
        }
        if (name == "--receiver" || name == "--mycall") {
            auto value = reader.value();
            if (!value)
                return bad(fmt::format("manca il valore di {}", name));
            // Tried for --mycall too, where the result is ignored because the tests below look at
            // the name first. valid_call runs only for --mycall and upper-cases the value that is
            // then stored.
            const auto kind = parse_receiver(*value);
            if (name == "--receiver" && kind)
                o.skim.receiver = *kind;
            else if (name == "--mycall" && valid_call(*value))
                o.my_call = *value;
            else
                return bad(fmt::format("valore non valido per {}: {}", name, *value));
            continue;
        }
        if (name == "--spots" && !reader.has_inline_value()) {
            o.spots = true;
            continue;
        }
        return bad(fmt::format("opzione non valida: {}", name));
    }
    if (!have_file)
        return bad("manca il file da decodificare");
    for (const Limit &limit :
         {Limit{"--shift", o.skim.shift, SHIFT_RANGE}, Limit{"--baud", o.skim.baud, BAUD_RANGE},
          Limit{"--channels", channels, CHANNELS_RANGE},
          Limit{"--dial-khz", o.dial_khz, DIAL_RANGE}})
        if (const auto problem = out_of_range(limit))
            return bad(*problem);
    // A count such as 2.5 lies within the range, and the cast below would quietly cut it to 2.
    if (channels != std::floor(channels))
        return bad(fmt::format("valore non valido per --channels: {}", channels));
    o.skim.channels = static_cast<std::size_t>(channels);
    return o;
}

// Prints what the skimmer produced since the last call: its lines, or the spots of the calls
// heard. False (with the message given) when standard output refuses it.
class Printer {
public:
    // Keeps a reference, so the options must outlive the printer. The clock is read here, which is
    // why the printer is built just before the audio is read.
    explicit Printer(const SkimCommand &options)
        : options_(options), start_(std::chrono::system_clock::now()) {}

    bool print(Skimmer &skimmer, bool flush) {
        std::string out;
        if (options_.spots) {
            for (const HeardCall &h : skimmer.heard) {
                if (h.call == options_.my_call)
                    continue; // the spotter's own signal is no spot
                Spot spot;
                // The dial is in kHz and the mark in Hz: a dial of 14080 with a mark of 2125 gives
                // 14082.125 kHz.
                spot.khz = options_.dial_khz + h.mark / 1000.0;
                spot.call = h.call;
                spot.snr_db = static_cast<int>(std::lround(h.snr_db));
                spot.baud = options_.skim.baud;
                // h.seconds counts from the start of the input. For a recording, the times
                // therefore come out as if it had begun when the command was started.
                spot.utc = start_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                        std::chrono::duration<double>(h.seconds));
                // The filter is a member and so remembers spots from earlier calls; one it does
                // not admit is left out of the output.
                if (repeats_.admit(spot))
                    out += format_spot(spot, options_.my_call) + "\n";
            }
        } else {
            for (const SkimLine &line : skimmer.lines)
                out += fmt::format("{:.1f}\t{:.0f}\t{}\n", line.seconds, line.mark, line.text);
        }
        // Both lists are emptied in either mode. Otherwise the printed one would be repeated at
        // the next call, and the unused one would grow for as long as the input lasts.
        skimmer.heard.clear();
        skimmer.lines.clear();
        // With nothing to print the write is skipped, but a requested flush still takes place.
        const bool ok =
            (out.empty() || std::fwrite(out.data(), 1, out.size(), stdout) == out.size()) &&
            (!flush || std::fflush(stdout) == 0);
        if (!ok)
            fmt::print(stderr,
                       "telvik-cli skim: scrittura sullo standard output non riuscita: {}\n",
                       std::error_code(errno, std::system_category()).message());
        return ok;
    }

private:
    const SkimCommand &options_;
    std::chrono::system_clock::time_point start_; // the input's start, for the spots' times
    SpotRepeats repeats_;
};

} // namespace

int run_skim(std::span<const std::string> args) {
    auto parsed = parse_options(args);
    if (const int *code = std::get_if<int>(&parsed))
        return *code;
    const auto &options = std::get<SkimCommand>(parsed);
    Skimmer skimmer(options.skim);
    Printer printer(options);
    // Standard input may be a live signal, so its output is flushed after each block and appears
    // as it is decoded, even through a pipe. A named file can wait for the last flush.
    const bool live = options.file == "-";
    const int code = read_audio("skim", options.file, [&](std::span<const float> block) {
        skimmer.feed(block);
        return printer.print(skimmer, live);
    });
    // After a failed read the skimmer is not finished, and its pending text is not printed.
    if (code != 0)
        return code;
    // Has to come before the last print, which only sees what is already in the skimmer's lists.
    skimmer.finish();
    return printer.print(skimmer, true) ? 0 : 1;
}

} // namespace telvik::cli
