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

// The reader's problem, with the file it is about ("lo standard input" for "-").
int cannot_open(const DecodeOptions &options, std::string_view problem) {
    fmt::print(stderr, "telvik-cli decode: impossibile aprire {}: {}\n",
               options.file == "-" ? "lo standard input" : options.file, problem);
    return 1;
}

int decode_wav(const DecodeOptions &options, WavReader &reader) {
    ReceivePipeline receiver = make_pipeline(options);
    std::string text;
    std::vector<float> block(1 << 14);
    for (;;) {
        const auto got = reader.read(block);
        if (!got)
            return cannot_open(options, got.error());
        if (*got == 0)
            break;
        receiver.feed(std::span<const float>(block).first(*got), text);
        report_search(receiver);
        if (!print(text, false))
            return 1;
    }
    const bool ok = finish(receiver, text);
    report_search(receiver);
    return ok ? 0 : 1;
}

int decode_file(const DecodeOptions &options) {
    auto reader = WavReader::open(options.file, WAV_MAX_SECONDS);
    if (!reader)
        return cannot_open(options, reader.error());
    return decode_wav(options, *reader);
}

// Standard input: a WAV stream when it starts like one, else raw signed 16-bit little-endian
// mono at the internal rate, as `arecord -f S16_LE -r 11025 -c 1` gives it. Each character is
// printed as soon as it is decoded.
int decode_stdin(const DecodeOptions &options) {
    const auto read_error = [&options] {
        return cannot_open(options, std::error_code(errno, std::system_category()).message());
    };
    std::uint8_t bytes[4096 + 1];
    std::size_t have = 0; // the first bytes, to tell a WAV stream from raw samples
    while (have < 12) {
        const ssize_t n = ::read(STDIN_FILENO, bytes + have, 12 - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return read_error();
        if (n == 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    if (have >= 4 && std::memcmp(bytes, "RIFF", 4) == 0) {
        auto reader = WavReader::from_stream(STDIN_FILENO, std::span(bytes, have));
        if (!reader)
            return cannot_open(options, reader.error());
        return decode_wav(options, *reader);
    }

    ReceivePipeline receiver = make_pipeline(options);
    std::size_t carried = have; // bytes not yet turned into samples
    std::vector<float> block;
    std::string text;
    for (bool first = true;; first = false) {
        ssize_t n = 0;
        if (!first) {
            n = ::read(STDIN_FILENO, bytes + carried, sizeof bytes - 1 - carried);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return read_error();
            if (n == 0) {
                const bool ok = finish(receiver, text);
                report_search(receiver);
                return ok ? 0 : 1;
            }
        }
        const std::size_t total = carried + static_cast<std::size_t>(n);
        block.clear();
        for (std::size_t i = 0; i + 1 < total; i += 2) {
            const auto v = static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8);
            block.push_back(static_cast<float>(v) / 32768.0f);
        }
        carried = total % 2;
        if (carried != 0)
            bytes[0] = bytes[total - 1];
        receiver.feed(block, text);
        report_search(receiver);
        if (!text.empty() && !print(text, true))
            return 1;
        if (first && have < 12) { // the input ended within its first bytes
            const bool ok = finish(receiver, text);
            report_search(receiver);
            return ok ? 0 : 1;
        }
    }
}

} // namespace

int run_decode(std::span<const std::string> args) {
    auto parsed = parse_options(args);
    if (const int *code = std::get_if<int>(&parsed))
        return *code;
    const auto &options = std::get<DecodeOptions>(parsed);
    return options.file == "-" ? decode_stdin(options) : decode_file(options);
}

} // namespace telvik::cli
