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
    "                       [--ignore-frame-error] [--afc] FILE.wav\n"
    "FILE \"-\" legge PCM a 16 bit little-endian, mono, 11025 Hz dallo standard input.\n";

struct DecodeOptions {
    DemodSettings demod = without_afc();
    CodeSet codeset = CodeSet::Us;
    bool uos = true;
    std::string file;
};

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
        if (name == "--help") {
            std::fputs(DECODE_USAGE, stderr);
            return 0;
        }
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
        bool *flag = name == "--reverse"              ? &o.demod.reverse
                     : name == "--bpf"                ? &o.demod.bpf
                     : name == "--ignore-frame-error" ? &o.demod.ignore_frame_error
                     : name == "--afc"                ? &o.demod.afc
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
    return o;
}

void print(const std::string &text) {
    if (!text.empty())
        std::fwrite(text.data(), 1, text.size(), stdout);
}

int decode_file(const DecodeOptions &options) {
    const auto samples = read_wav(options.file);
    if (!samples) {
        fmt::print(stderr, "Impossibile aprire il file: {}\n", samples.error());
        return 1;
    }
    ReceivePipeline receiver(options.demod, options.codeset, options.uos);
    std::string text;
    // In pieces, so a long recording prints as it goes instead of all at the end.
    constexpr std::size_t PIECE = 1 << 16;
    const std::span<const float> all(*samples);
    for (std::size_t at = 0; at < all.size(); at += PIECE) {
        receiver.feed(all.subspan(at, std::min(PIECE, all.size() - at)), text);
        print(text);
        text.clear();
    }
    std::fflush(stdout);
    return 0;
}

// Raw signed 16-bit little-endian mono at the internal rate, as `arecord -f S16_LE -r 11025
// -c 1` gives it. Each character is printed as soon as it is decoded.
int decode_stdin(const DecodeOptions &options) {
    ReceivePipeline receiver(options.demod, options.codeset, options.uos);
    std::uint8_t bytes[4096 + 1];
    std::size_t carried = 0; // an odd byte left over from the previous read
    std::vector<float> block;
    std::string text;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, bytes + carried, sizeof bytes - 1 - carried);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            fmt::print(stderr, "Impossibile aprire il file: {}\n",
                       std::error_code(errno, std::system_category()).message());
            return 1;
        }
        if (n == 0)
            return 0;
        const std::size_t have = carried + static_cast<std::size_t>(n);
        block.clear();
        for (std::size_t i = 0; i + 1 < have; i += 2) {
            const auto v = static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8);
            block.push_back(static_cast<float>(v) / 32768.0f);
        }
        carried = have % 2;
        if (carried != 0)
            bytes[0] = bytes[have - 1];
        receiver.feed(block, text);
        if (!text.empty()) {
            print(text);
            std::fflush(stdout);
            text.clear();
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
