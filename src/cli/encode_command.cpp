/*
 * Turns text from the arguments or from standard input into a WAV recording of keyed tones.
 * parse_options yields either checked options or an exit code; run_encode then decodes the text as
 * UTF-8, opens the output, configures a Modulator and pulls its samples through send into the
 * writer. The text is read in full before the output is created, so a failed read does not touch
 * the output path.
 */
#include "cli/cli_options.h"
#include "cli/commands.h"

#include "dsp/demod_settings.h"
#include "dsp/modulator.h"
#include "dsp/sample_rate.h"
#include "text/utf8.h"
#include "wav/wav_writer.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <expected>
#include <optional>
#include <system_error>
#include <variant>
#include <vector>

#include <unistd.h>

namespace telvik::cli {

namespace {

constexpr const char *ENCODE_USAGE =
    "uso: telvik-cli encode [--mark HZ] [--shift HZ] [--baud BD] [--stop-bits N] [--reverse]\n"
    "                       [--codeset us|ita2] [--no-uos] [--level X] -o USCITA.wav [TESTO]\n"
    "Senza TESTO il testo viene letto dallo standard input; \"--\" chiude le opzioni\n"
    "(così il testo può cominciare con \"-\").\n";

constexpr double MAX_STOP_BITS = 10.0;
// Above 1 the tones would clip.
constexpr OptionRange LEVEL_RANGE{0.0, 1.0, ""};

// Starts out as the defaults and is overwritten option by option. An engaged but empty text still
// counts as given: standard input is read only when no text argument appeared.
struct EncodeOptions {
    DemodSettings demod;
    CodeSet codeset = CodeSet::Us;
    bool uos = true;
    double level = 0.5;
    std::string out;
    std::optional<std::string> text;
};

// The int alternative is an exit status that ends the command at once; it carries the result of
// --help as well as that of a usage error.
std::variant<EncodeOptions, int> parse_options(std::span<const std::string> args) {
    const auto bad = [](std::string_view problem) {
        return usage_error("encode", problem, ENCODE_USAGE);
    };
    EncodeOptions o;
    bool have_out = false;
    ArgReader reader(args);
    while (!reader.done()) {
        const std::string name(reader.next());
        if (!reader.is_option()) {
            // Several words are one text, as the shell split it.
            o.text = o.text ? *o.text + " " + name : name;
            continue;
        }
        if (name == "--help" || name == "-h")
            return print_usage(ENCODE_USAGE);
        // Points at the field that a numeric option fills, so that one read_value call serves all
        // of them. When that call is reached with a null pointer, the option is --codeset and the
        // result belongs in o.codeset.
        double *number = name == "--mark"        ? &o.demod.mark
                         : name == "--shift"     ? &o.demod.shift
                         : name == "--baud"      ? &o.demod.baud
                         : name == "--stop-bits" ? &o.demod.stop_bits
                         : name == "--level"     ? &o.level
                                                 : nullptr;
        if (name == "-o") {
            const auto text = reader.value();
            if (!text)
                return bad(fmt::format("manca il valore di {}", name));
            o.out = *text;
            have_out = true;
            continue;
        }
        if (number != nullptr || name == "--codeset") {
            if (const auto problem = read_value(reader, name, number, o.codeset))
                return bad(*problem);
            continue;
        }
        // A switch with an attached value fails this test and ends in the invalid-option error
        // below, rather than having its value ignored.
        if ((name == "--reverse" || name == "--no-uos") && !reader.has_inline_value()) {
            if (name == "--reverse")
                o.demod.reverse = true;
            else
                o.uos = false;
            continue;
        }
        return bad(fmt::format("opzione non valida: {}", name));
    }
    if (!have_out || o.out.empty())
        return bad("manca il file di uscita (-o USCITA.wav)");
    // Checked after the loop, so the limits apply to the last value of a repeated option and to
    // the defaults too.
    for (const Limit &limit :
         {Limit{"--mark", o.demod.mark, MARK_RANGE}, Limit{"--shift", o.demod.shift, SHIFT_RANGE},
          Limit{"--baud", o.demod.baud, BAUD_RANGE}, Limit{"--level", o.level, LEVEL_RANGE}})
        if (const auto problem = out_of_range(limit))
            return bad(*problem);
    // Both ends are accepted: 0 and 10 pass, 10.5 is refused.
    if (o.demod.stop_bits < 0.0 || o.demod.stop_bits > MAX_STOP_BITS)
        return bad(fmt::format("bit di stop fuori dall'intervallo 0..{}: {}", MAX_STOP_BITS,
                               o.demod.stop_bits));
    return o;
}

std::expected<std::string, std::string> read_stdin() {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // A signal can interrupt the read before any byte arrives. That is not a failure, so the
        // call is repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::unexpected(std::error_code(errno, std::system_category()).message());
        if (n == 0)
            return text;
        // A pipe may deliver fewer bytes than asked for, so exactly n are appended; a short read
        // does not end the text, only a read of 0 does.
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// Sends modulator samples into the recording until `running` says the material has been sent.
template <typename Running>
void send(Modulator &mod, float level, WavWriter &writer, Running running) {
    std::vector<float> block;
    block.reserve(4096);
    // The condition is asked before each sample, which lets the caller's lambda refill the queue
    // while sending goes on.
    while (running()) {
        block.push_back(static_cast<float>(mod.next()) * level);
        // reserve may grant more than 4096, so the size is compared with the real capacity: the
        // block goes out just before it would have to reallocate.
        if (block.size() == block.capacity()) {
            writer.write(block);
            block.clear();
        }
    }
    // The samples left after the last full block; without this write the end of the material would
    // be missing.
    writer.write(block);
}

} // namespace

int run_encode(std::span<const std::string> args) {
    auto parsed = parse_options(args);
    if (const int *code = std::get_if<int>(&parsed))
        return *code;
    const auto &o = std::get<EncodeOptions>(parsed);

    std::u32string text;
    if (o.text) {
        text = utf8_decode(*o.text);
    } else {
        const auto input = read_stdin();
        if (!input) {
            fmt::print(stderr, "Impossibile leggere il testo: {}\n", input.error());
            return 1;
        }
        text = utf8_decode(*input);
    }

    auto writer = WavWriter::create(o.out);
    if (!writer) {
        fmt::print(stderr, "Impossibile scrivere il file: {}\n", writer.error());
        return 1;
    }

    Modulator mod;
    mod.mark = o.demod.mark;
    mod.shift = o.demod.shift;
    mod.baud = o.demod.baud;
    mod.stop_bits = o.demod.stop_bits;
    mod.reverse = o.demod.reverse;
    mod.encoder.uos = o.uos;
    mod.encoder.codeset = o.codeset;
    mod.diddle = false;
    const auto level = static_cast<float>(o.level);

    // Half a second of steady Mark for the receiver to settle on, then the two LTRS of `start`
    // and the text, fed one character at a time as the transmitter does.
    mod.start();
    // Element lengths are in bits, hence seconds times baud: half a second at 50 baud is 25. It
    // goes to the front because start has already queued its own elements.
    mod.queue.push_front({true, mod.baud * 0.5});
    std::size_t next_char = 0;
    // The queue can be empty while the last element is still sounding, so sending goes on until
    // the level is None as well.
    send(mod, level, *writer, [&] {
        while (mod.queued() < 7 && next_char < text.size())
            mod.queue_text(std::u32string_view(text).substr(next_char++, 1));
        return mod.level != ToneLevel::None || !mod.queue.empty();
    });
    // A quarter second of Mark after the last stop element.
    mod.queue.push_back({true, mod.baud * 0.25});
    // The closing Mark is queued only now because the first send appends text as it runs, which
    // would have landed behind it. No text is left here, so the condition just drains the queue.
    send(mod, level, *writer, [&] { return mod.level != ToneLevel::None || !mod.queue.empty(); });

    const std::string error = writer->error();
    std::move(*writer).finish();
    if (!error.empty()) {
        // A full disk must not pass for a finished file.
        fmt::print(stderr, "Impossibile scrivere il file: {}\n", error);
        return 1;
    }
    return 0;
}

} // namespace telvik::cli
