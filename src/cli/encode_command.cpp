/*
 * Turns a text into an RTTY recording: the options are parsed, the text comes from the arguments
 * or standard input, and 16-bit samples are written after a WAV header. The text goes through the
 * modulator twice with the same options. The first pass only counts samples, because the header
 * that holds the length is written before the audio; the second pass converts and writes them, so
 * both must yield the same number. Write errors are kept in the output object until its last step,
 * which also puts a finished file in place.
 */
#include "cli/cli_options.h"
#include "cli/commands.h"

#include "dsp/demod_settings.h"
#include "dsp/modulator.h"
#include "dsp/sample_rate.h"
#include "settings/safe_file.h"
#include "text/utf8.h"
#include "wav/wav_writer.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include <unistd.h>

namespace telvik::cli {

namespace {

constexpr const char *ENCODE_USAGE =
    "uso: telvik-cli encode [--mark HZ] [--shift HZ] [--baud BD] [--stop-bits N] [--reverse]\n"
    "                       [--codeset us|ita2] [--no-uos] [--level X] -o USCITA.wav|- [TESTO]\n"
    "Senza TESTO il testo viene letto dallo standard input; \"--\" chiude le opzioni\n"
    "(così il testo può cominciare con \"-\"). \"-o -\" scrive il WAV sullo standard output.\n";

// Less than one stop bit leaves the receiver no room to find the next start.
constexpr OptionRange STOP_BITS_RANGE{1.0, 10.0, ""};
// Above 1 the tones would clip.
constexpr OptionRange LEVEL_RANGE{0.0, 1.0, ""};

struct EncodeOptions {
    DemodSettings demod;
    CodeSet codeset = CodeSet::Us;
    bool uos = true;
    double level = 0.5;
    std::string out;
    // Unset means the text comes from standard input. A set but empty string still counts as a
    // text, so nothing is read then.
    std::optional<std::string> text;
};

// Returns the options, or an exit code when the caller must stop at once, after the help text or a
// usage error. Ranges are checked after the loop, so the order of the options does not matter.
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
        // Points at the field the option fills, so that one read_value call serves all five
        // numeric options. Null means the name is none of them.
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
        // A switch with a value attached is not taken here; it falls through to the invalid option
        // message instead of having its value ignored.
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
    for (const Limit &limit :
         {Limit{"--mark", o.demod.mark, MARK_RANGE}, Limit{"--shift", o.demod.shift, SHIFT_RANGE},
          Limit{"--baud", o.demod.baud, BAUD_RANGE},
          Limit{"--stop-bits", o.demod.stop_bits, STOP_BITS_RANGE},
          Limit{"--level", o.level, LEVEL_RANGE}})
        if (const auto problem = out_of_range(limit))
            return bad(*problem);
    // Needs both mark and shift, so it can only run once the whole command line is read.
    if (const auto problem = space_out_of_range(o.demod.mark, o.demod.shift))
        return bad(*problem);
    return o;
}

// Collects bytes until end of file. A pipe or terminal may hand over fewer bytes than the buffer
// holds, so a short read does not end the loop; only 0 does.
std::expected<std::string, std::string> read_stdin() {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // A signal that arrives before any data is no failure, so the same read is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::unexpected(std::error_code(errno, std::system_category()).message());
        if (n == 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// Runs the modulator over the whole text, handing `out` blocks of samples: half a second of
// steady Mark for the receiver to settle on, the two LTRS of `start` and the text, fed one
// character at a time as the transmitter does, then a quarter second of Mark after the last
// stop element.
template <typename Out> void modulate(const EncodeOptions &o, std::u32string_view text, Out out) {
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
    std::vector<float> block;
    // The loop below compares size with capacity, so this reserve sets the block length: at least
    // 4096 samples for each call of `out`, with no reallocation.
    block.reserve(4096);
    // Pulls samples for as long as `running` agrees. A partly filled block is left in place, so
    // the second call carries on where the first stopped.
    const auto send = [&](auto running) {
        while (running()) {
            block.push_back(static_cast<float>(mod.next()) * level);
            if (block.size() == block.capacity()) {
                out(std::span<const float>(block));
                block.clear();
            }
        }
    };
    mod.start();
    // Pushed to the front so that the steady Mark precedes what `start` queued. The length is in
    // signal elements, baud times seconds: at 50 baud, 0.5 s is 25 elements.
    mod.queue.push_front({true, mod.baud * 0.5});
    std::size_t next_char = 0;
    // The condition runs before each sample and also refills the queue. Feeding only while fewer
    // than 7 are queued keeps the queue short for a long text, and a character that adds nothing
    // just lets the loop take the next one.
    send([&] {
        while (mod.queued() < 7 && next_char < text.size())
            mod.queue_text(text.substr(next_char++, 1));
        return mod.level != ToneLevel::None || !mod.queue.empty();
    });
    mod.queue.push_back({true, mod.baud * 0.25});
    send([&] { return mod.level != ToneLevel::None || !mod.queue.empty(); });
    // The last block is usually short, and it is empty when the samples filled whole blocks, so
    // `out` has to accept a length of zero.
    out(std::span<const float>(block));
}

// Where the WAV goes: a file that replaces the old one only when complete, or standard output.
class WavOut {
public:
    // The name "-" gives an object without a file, which the other methods take to mean standard
    // output.
    static std::expected<WavOut, std::string> open(const std::string &name) {
        if (name == "-")
            return WavOut(std::nullopt);
        auto file = ReplacementFile::open(name);
        if (!file)
            return std::unexpected(file.error());
        return WavOut(std::move(*file));
    }
    // After the first error further writes do nothing. The first message is kept, and the caller
    // needs to check only finish().
    void write(std::string_view bytes) {
        if (!error_.empty())
            return;
        if (file_) {
            if (auto written = file_->write(bytes); !written)
                error_ = written.error();
        } else if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
            error_ = std::error_code(errno, std::system_category()).message();
        }
    }
    // Commits the file only if no write has failed. Standard output is flushed because stdio may
    // accept bytes into its buffer and meet the error only when they are passed on.
    std::expected<void, std::string> finish() {
        if (error_.empty() && file_)
            if (auto done = file_->commit(); !done)
                error_ = done.error();
        if (error_.empty() && !file_ && std::fflush(stdout) != 0)
            error_ = std::error_code(errno, std::system_category()).message();
        if (!error_.empty())
            return std::unexpected(error_);
        return {};
    }

private:
    explicit WavOut(std::optional<ReplacementFile> file) : file_(std::move(file)) {}
    std::optional<ReplacementFile> file_;
    std::string error_;
};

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
            fmt::print(stderr, "telvik-cli encode: impossibile leggere il testo: {}\n",
                       input.error());
            return 1;
        }
        text = utf8_decode(*input);
    }

    // The header comes first and must hold the length, also on a pipe that cannot be rewound:
    // a first pass counts the samples (the modulator is far faster than the audio it makes).
    std::uint64_t count = 0;
    modulate(o, text, [&](std::span<const float> block) { count += block.size(); });
    const std::string shown = o.out == "-" ? "lo standard output" : o.out;
    // Checked before the output is opened, so a text that is too long leaves the old file alone,
    // and before the count is narrowed to 32 bits for the header.
    if (count > WAV_MAX_SAMPLES) {
        fmt::print(stderr, "telvik-cli encode: testo troppo lungo per un file WAV ({} s)\n",
                   count / SAMPLE_HZ);
        return 1;
    }
    auto out = WavOut::open(o.out);
    if (!out) {
        fmt::print(stderr, "telvik-cli encode: impossibile scrivere {}: {}\n", shown, out.error());
        return 1;
    }
    const auto head = header(static_cast<std::uint32_t>(count));
    out->write(std::string_view(reinterpret_cast<const char *>(head.data()), head.size()));
    std::string bytes;
    modulate(o, text, [&](std::span<const float> block) {
        bytes.clear();
        for (const float x : block) {
            // WAV stores the low byte first, and splitting by hand gives that order on every host.
            // Through the unsigned type a sample of -2 becomes 0xFFFE and is written as FE FF.
            const auto v = static_cast<std::uint16_t>(wav_sample(x));
            bytes += static_cast<char>(v & 0xFF);
            bytes += static_cast<char>(v >> 8);
        }
        out->write(bytes);
    });
    if (auto done = out->finish(); !done) {
        // A full disk must not pass for a finished file; the old file stays as it was.
        fmt::print(stderr, "telvik-cli encode: impossibile scrivere {}: {}\n", shown, done.error());
        return 1;
    }
    return 0;
}

} // namespace telvik::cli
