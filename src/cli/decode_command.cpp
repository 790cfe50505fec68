#include "cli/audio_input.h"
#include "cli/cli_options.h"
#include "cli/commands.h"

#include "app/receive_pipeline.h"
#include "text/utf8.h"
#include "wav/read_wav.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <system_error>
#include <variant>
#include <vector>

#include <unistd.h>

namespace telvik::cli {

namespace {

// Signal tracking follows a drifting signal as the window does, but only when asked for:
// a recording made on a known frequency decodes best where it was tuned.
DemodSettings without_afc() {
    DemodSettings d;
    d.afc = false;
    return d;
}

constexpr const char *DECODE_USAGE =
    "uso: telvik-cli decode [--mark HZ] [--shift HZ] [--baud BD] [--reverse] [--bpf]\n"
    "                       [--squelch N] [--codeset us|ita2] [--no-uos]\n"
    "                       [--ignore-frame-error] [--afc] [--search]\n"
    "                       [--receiver classic|robust] FILE.wav\n"
    "FILE \"-\" legge dallo standard input PCM a 16 bit little-endian, mono, 11025 Hz,\n"
    "oppure un flusso WAV. \"--\" chiude le opzioni.\n";

struct DecodeOptions {
    DemodSettings demod = without_afc();
    CodeSet codeset = CodeSet::Us;
    bool uos = true;
    ReceiverKind receiver = ReceiverKind::Classic;
    bool search = false; // find the signal in the first seconds, as the window's button does
    std::string file;
};

// What a receiver can be set to; outside, the option is refused rather than run to nonsense.
constexpr OptionRange SQUELCH_RANGE{0.0, 1200.0, ""};

// Parses the options; on a bad one prints the usage and returns its exit code.
std::variant<DecodeOptions, int> parse_options(std::span<const std::string> args) {
    const auto bad = [](std::string_view problem) {
        return usage_error("decode", problem, DECODE_USAGE);
    };
    DecodeOptions o;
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
            return print_usage(DECODE_USAGE);
        double *number = name == "--mark"      ? &o.demod.mark
                         : name == "--shift"   ? &o.demod.shift
                         : name == "--baud"    ? &o.demod.baud
                         : name == "--squelch" ? &o.demod.squelch
                                               : nullptr;
        if (number != nullptr || name == "--codeset") {
            if (const auto problem = read_value(reader, name, number, o.codeset))
                return bad(*problem);
            continue;
        }
        if (name == "--receiver") {
            const auto value = reader.value();
            if (!value)
                return bad(fmt::format("manca il valore di {}", name));
            const auto kind = parse_receiver(*value);
            if (!kind)
                return bad(fmt::format("valore non valido per {}: {}", name, *value));
            o.receiver = *kind;
            continue;
        }
        bool *flag = name == "--reverse"              ? &o.demod.reverse
                     : name == "--bpf"                ? &o.demod.bpf
                     : name == "--ignore-frame-error" ? &o.demod.ignore_frame_error
                     : name == "--afc"                ? &o.demod.afc
                     : name == "--search"             ? &o.search
                                                      : nullptr;
        if ((flag != nullptr || name == "--no-uos") && !reader.has_inline_value()) {
            if (flag != nullptr)
                *flag = true;
            else
                o.uos = false;
            continue;
        }
        return bad(fmt::format("opzione non valida: {}", name));
    }
    if (!have_file)
        return bad("manca il file da decodificare");
    for (const Limit &limit :
         {Limit{"--mark", o.demod.mark, MARK_RANGE}, Limit{"--shift", o.demod.shift, SHIFT_RANGE},
          Limit{"--baud", o.demod.baud, BAUD_RANGE},
          Limit{"--squelch", o.demod.squelch, SQUELCH_RANGE}})
        if (const auto problem = out_of_range(limit))
            return bad(*problem);
    // The receivers would quietly narrow the shift to fit, and decode nothing.
    if (const auto problem = space_out_of_range(o.demod.mark, o.demod.shift))
        return bad(*problem);
    return o;
}

// The last character printed, so that the output can end with a line break as text does.
char last_printed = '\n';

// Writes the decoded text; false (with the message given) when standard output refuses it, a
// full disk or a closed pipe with SIGPIPE ignored: nobody would read the rest.
bool print(std::string &text, bool flush) {
    const bool ok =
        (text.empty() || std::fwrite(text.data(), 1, text.size(), stdout) == text.size()) &&
        (!flush || std::fflush(stdout) == 0);
    if (!text.empty())
        last_printed = text.back();
    text.clear();
    if (!ok)
        fmt::print(stderr, "telvik-cli decode: scrittura sullo standard output non riuscita: {}\n",
                   std::error_code(errno, std::system_category()).message());
    return ok;
}

// The signal search's report, once, on standard error (standard output holds only the text).
void report_search(ReceivePipeline &receiver) {
    if (receiver.search_status.empty())
        return;
    fmt::print(stderr, "telvik-cli decode: {}\n", receiver.search_status);
    receiver.search_status.clear();
}

// A WAV file or stream, a block at a time, the text printed as it comes.
ReceivePipeline make_pipeline(const DecodeOptions &options) {
    return ReceivePipeline(options.demod, options.codeset, options.uos, options.receiver,
                           options.search);
}

// The input has ended: a search still waiting runs on what came, and says what it found.
bool finish(ReceivePipeline &receiver, std::string &text) {
    receiver.finish(text);
    if (!text.empty())
        last_printed = text.back();
    if (last_printed != '\n')
        text += '\n';
    return print(text, true);
}

// The whole input through the receive chain; each block's text printed as it is decoded, at
// once when the input is a live stream.
int decode(const DecodeOptions &options) {
    ReceivePipeline receiver = make_pipeline(options);
    std::string text;
    const bool live = options.file == "-";
    const int code = read_audio("decode", options.file, [&](std::span<const float> block) {
        receiver.feed(block, text);
        report_search(receiver);
        return print(text, live);
    });
    if (code != 0)
        return code;
    const bool ok = finish(receiver, text);
    report_search(receiver);
    return ok ? 0 : 1;
}

} // namespace

int run_decode(std::span<const std::string> args) {
    auto parsed = parse_options(args);
    if (const int *code = std::get_if<int>(&parsed))
        return *code;
    const auto &options = std::get<DecodeOptions>(parsed);
    return decode(options);
}

} // namespace telvik::cli
