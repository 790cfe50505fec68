// Copy against signal quality: character error rates of both receivers and of minimodem on
// simulated channels, printed as Markdown tables, and the curves against SNR as an SVG picture.
//
//   receiver_cer [--seconds S] [--seeds N] [--threads N] [--svg FILE] [--no-minimodem]
//                [--receivers LIST] [--tables LIST] [--snr FROM:TO]
//
// Each point is N seeds of S seconds of text (default 4 x 50 s, over three minutes). For quick
// rounds while tuning, `--receivers robust,ideal` runs only those (of classic, robust,
// minimodem, ideal), `--tables white,fading` only those tables (of white, fading, imbalance,
// other, noise) and `--snr -9:-5` only that part of the white-noise grid; the picture is written
// only by a run of the whole grid. The
// channel is dsp/channel_simulator.h; "ideal" is a receiver that knows where every bit is and
// compares the two matched filters there: the limit for non-coherent reception of this text.
#include "app/receive_pipeline.h"
#include "dsp/channel_simulator.h"
#include "dsp/code_set.h"
#include "dsp/gaussian_noise.h"
#include "dsp/sample_rate.h"
#include "text/utf8.h"
#include "wav/wav_writer.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace telvik {
namespace {

// Turns command-line options into lists of channel points, measures them on a pool of threads and
// prints the results. For each seed of a point, one simulated signal goes to the chosen receivers
// and their copies are scored against the sent text, so the columns of a row are comparable. The
// threads share the list of points but write to different ones, and the tables read them only
// after the threads have been joined. The enumerators index the names, the selection flags, the
// error counts and the curve styles, so these must keep the same order.
enum Rx { CLASSIC, ROBUST, MINIMODEM, IDEAL, RX_COUNT };
constexpr const char *RX_NAMES[RX_COUNT] = {"classic", "robust", "minimodem", "ideal"};

struct Options {
    double seconds = 50.0;
    int seeds = 4;
    // hardware_concurrency() may return 0 when the number is unknown; at least one worker is
    // needed or no point would be measured.
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::string svg = "docs/receiver-cer.svg";
    bool use[RX_COUNT] = {true, true, true, true};
    std::string tables = "white,fading,imbalance,other,noise";
    int snr_from = -12, snr_to = 6;
    // Commas are put round both the list and the name so that whole names match: "white,fading"
    // becomes ",white,fading," and contains ",fading,", while a shortened "fad" in the list would
    // not select the table.
    bool table(const char *name) const {
        return ("," + tables + ",").find(std::string(",") + name + ",") != std::string::npos;
    }
};

// One measured point: the channel and what each receiver made of it, summed over the seeds.
struct Point {
    ChannelSettings channel;
    bool afc = false;
    std::size_t errors[RX_COUNT] = {};
    // Grows once per seed, not once per receiver: it is the common denominator for the error
    // counts of all receivers.
    std::size_t chars = 0;
    double cer(Rx r) const { return chars == 0 ? 0.0 : double(errors[r]) / double(chars); }
};

// Builds a new pipeline for each signal, so no shift state or filter history passes from one seed
// to the next. finish() has to come after feed() and before the text is decoded.
std::u32string run_pipeline(const std::vector<float> &x, ReceiverKind kind, bool afc) {
    DemodSettings d; // telvik-cli's defaults: squelch 600, AFC only when asked for
    d.afc = afc;
    ReceivePipeline rx(d, CodeSet::Us, true, kind);
    std::string text;
    rx.feed(x, text);
    rx.finish(text);
    return utf8_decode(text);
}

// Hands the signal to the external program through a temporary WAV file and reads its copy from a
// pipe. If the file or the pipe cannot be opened, or the program prints nothing, the result is an
// empty string, which is then scored like any other copy.
std::u32string run_minimodem(const std::vector<float> &x, const std::string &tag) {
    const auto path = std::filesystem::temp_directory_path() /
                      fmt::format("receiver_cer_{}_{}.wav", ::getpid(), tag);
    {
        // The writer lives in its own block and is finished there, so the file is complete before
        // the command below opens it.
        auto w = WavWriter::create(path);
        if (!w)
            return {};
        w->write(x);
        std::move(*w).finish();
    }
    const std::string command =
        fmt::format("minimodem --rx -q -f '{}' rtty -M 2125 -S 2295 2>/dev/null", path.string());
    std::string out;
    if (FILE *p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        // Reads until fread returns 0, since a pipe may deliver the output in several pieces.
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        ::pclose(p);
    }
    std::filesystem::remove(path);
    return utf8_decode(out);
}

// Bit decisions where the transmitter put the bits: the matched filters of both tones compared
// at the end of each element, framing and shifts decoded as the receivers do.
std::u32string run_ideal(const std::vector<float> &x, const std::vector<ModElement> &elements,
                         const Keying &k, const ChannelSettings &ch) {
    const double bit = SAMPLE_HZ / k.baud;
    // The window is a whole number of samples although a bit seldom is: at 11025 Hz and 45.45 baud
    // a bit lasts 242.57 samples and n is 243.
    const auto n = static_cast<long>(std::lround(bit));
    std::vector<std::pair<double, bool>> starts; // element start (samples), Mark
    // Start times are summed as fractions and rounded only when used. Adding up rounded lengths
    // would move the windows further from the bits with each character.
    double t = 0.0;
    for (const ModElement &e : elements) {
        starts.emplace_back(t, e.mark);
        t += bit * e.length;
    }
    // Decides one element from the first bit length after its start, so a stop element longer than
    // one bit is judged by its first part. A window that reaches outside the signal counts as
    // Mark.
    const auto mark_at = [&](double start) {
        const long end = std::lround(start + bit), from = end - n;
        if (from < 0 || end > static_cast<long>(x.size()))
            return true;
        std::complex<double> m = 0.0, s = 0.0;
        for (long i = from; i < end; ++i) {
            const double tt = static_cast<double>(i) / SAMPLE_HZ;
            // The phase in cycles is the integral of the frequency error, hence the factor 0.5 on
            // the drift. With 40 Hz offset and 0.4 Hz/s drift, after 10 s it is 400 + 20 = 420
            // cycles. Both tones get the same term because the channel shifts them together.
            const double drift = ch.offset_hz * tt + 0.5 * ch.drift_hz_per_s * tt * tt;
            const double pm = 2.0 * std::numbers::pi * (k.mark * tt + drift);
            const double ps = 2.0 * std::numbers::pi * ((k.mark + k.shift) * tt + drift);
            m += static_cast<double>(x[i]) * std::polar(1.0, -pm);
            s += static_cast<double>(x[i]) * std::polar(1.0, -ps);
        }
        // Comparing squared magnitudes makes the result independent of the carrier phase. An exact
        // tie is read as Space.
        return std::norm(m) > std::norm(s);
    };
    std::u32string out;
    bool figs = false;
    // A character takes seven entries: start, five code elements and stop. The bound i + 6 drops
    // an incomplete one at the end.
    for (std::size_t i = 0; i + 6 < starts.size(); ++i) {
        if (starts[i].second)
            continue; // a start element is the only Space element that begins a character
        // The first code element is the lowest bit: Mark, Space, Mark, Space, Space gives 1 + 4 =
        // 5.
        int code = 0;
        for (int b = 1; b <= 5; ++b)
            code |= (mark_at(starts[i + b].first) ? 1 : 0) << (b - 1);
        const bool stop = mark_at(starts[i + 6].first);
        // Moves to the stop element; the loop's own increment then reaches the entry after it.
        // This comes before the stop test so that a rejected character is skipped whole and its
        // code elements are not taken for starts.
        i += 6;
        if (!stop)
            continue;
        // Shift codes print nothing and change the table for the characters that follow. A shift
        // lost to a bad stop element leaves the old table in force.
        if (code == CODE_FIGS || code == CODE_LTRS) {
            figs = code == CODE_FIGS;
            continue;
        }
        const char32_t c = figs ? FIGURES_US[code] : LETTERS[code];
        // A space returns to letters, so a wrongly received figures shift spoils at most the rest
        // of one word.
        if (c == U' ')
            figs = false;
        // A zero entry in the tables stands for a code without a printable character.
        if (c != 0)
            out.push_back(c);
    }
    return out;
}

// Adds the results of all seeds to one point. It expects the counts to start at zero and to have
// no other writer meanwhile.
void measure(Point &p, const Options &o) {
    const Keying k;
    for (int seed = 1; seed <= o.seeds; ++seed) {
        ChannelSettings ch = p.channel;
        // The seed depends only on the run number and the channel, so a repeated run gets the same
        // text and noise. fabs keeps a negative SNR from making the sum negative, which could not
        // be converted to an unsigned number: -5 dB contributes 5000.
        ch.seed = 1000003ULL * static_cast<std::uint64_t>(seed) +
                  static_cast<std::uint64_t>(std::fabs(ch.snr_db) * 1000 + ch.space_gain_db * 7 +
                                             ch.doppler_spread_hz * 131 + 17);
        // Converts the duration to a number of characters at 7.5 bits each: 50 s at 45 baud would
        // ask for 300.
        const std::string text =
            test_text(static_cast<std::size_t>(o.seconds * k.baud / 7.5), ch.seed);
        const auto elements = keyed_elements(text, k);
        const auto x = simulate_channel(elements, k, ch);
        const std::u32string sent = utf8_decode(text);
        // The length is taken after normalising because the rate should count characters as they
        // are compared, not the raw text.
        p.chars += normalise_copy(sent).size();
        if (o.use[CLASSIC])
            p.errors[CLASSIC] += copy_errors(sent, run_pipeline(x, ReceiverKind::Classic, p.afc));
        if (o.use[ROBUST])
            p.errors[ROBUST] += copy_errors(sent, run_pipeline(x, ReceiverKind::Robust, p.afc));
        // Two points can share a seed, for example -5 and +5 dB. The address of the point in the
        // tag keeps their temporary files apart when two threads work at once.
        if (o.use[MINIMODEM])
            p.errors[MINIMODEM] += copy_errors(
                sent,
                run_minimodem(x, fmt::format("{}_{}", ch.seed, static_cast<const void *>(&p))));
        if (o.use[IDEAL])
            p.errors[IDEAL] += copy_errors(sent, run_ideal(x, elements, k, ch));
    }
}

// Workers draw indices from one counter instead of fixed shares, so a thread with quick points
// goes on to others while slow ones finish. The atomic increment gives each index to one thread,
// and therefore the points themselves need no lock.
void run_all(std::vector<Point *> &points, const Options &o) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < o.threads; ++t)
        workers.emplace_back([&] {
            for (std::size_t i; (i = next++) < points.size();)
                measure(*points[i], o);
        });
    // Joining makes all results visible to the caller; the points must not be read before this.
    for (auto &w : workers)
        w.join();
}

std::string percent(double cer) {
    return fmt::format("{:.2f} %", 100.0 * cer);
}

// The SNR where the curve first falls to `level` and stays below it, interpolated in log CER
// between the grid points; nothing when it never does.
std::optional<double> crossing(const std::vector<Point> &grid, Rx r, double level) {
    // Searches from the highest SNR downwards, so the first point above the level is the last bad
    // one and a brief dip at lower SNR is ignored. If even the highest SNR is above the level
    // there is no crossing.
    for (std::size_t i = grid.size(); i-- > 0;) {
        if (grid[i].cer(r) > level) {
            if (i + 1 == grid.size())
                return std::nullopt;
            // The floor of 1e-5 keeps the logarithm finite when the next point had no errors.
            const double a = std::log(grid[i].cer(r)),
                         b = std::log(std::max(grid[i + 1].cer(r), 1e-5));
            // With CER 0.20 at -8 dB, 0.05 at -7 dB and a level of 0.10, f is 0.693 / 1.386 = 0.5
            // and the crossing lies at -7.5 dB.
            const double f = (a - std::log(level)) / (a - b);
            return grid[i].channel.snr_db +
                   f * (grid[i + 1].channel.snr_db - grid[i].channel.snr_db);
        }
    }
    // No point is above the level: the lowest SNR measured is returned, which the caller reads as
    // an upper bound.
    return grid.empty() ? std::nullopt : std::optional<double>(grid.front().channel.snr_db);
}

std::string crossing_text(const std::vector<Point> &grid, Rx r, double level) {
    const auto c = crossing(grid, r, level);
    if (!c)
        return "not reached";
    // An interpolated crossing lies above the first grid point, so equality means that the whole
    // grid was already good enough. The grid cannot be empty here, as crossing() would have
    // returned nothing.
    if (*c <= grid.front().channel.snr_db)
        return fmt::format("below {:.0f} dB", grid.front().channel.snr_db);
    return fmt::format("{:.1f} dB", *c);
}

// Draws the grid, then the curves and their legend. The grid needs at least two different SNR
// values in rising order, because the horizontal scale divides by their span.
void write_svg(const std::vector<Point> &grid, const Options &o, const std::string &path) {
    const double w = 720, h = 460, left = 70, right = 160, top = 30, bottom = 60;
    const double x0 = grid.front().channel.snr_db, x1 = grid.back().channel.snr_db;
    const double lo = -4, hi = 0; // log10 CER from 0.01 % to 100 %
    const auto px = [&](double snr) { return left + (snr - x0) / (x1 - x0) * (w - left - right); };
    // Logarithmic scale, with 100 % at the top. A CER of 1 % has the logarithm -2 and falls
    // halfway down: 30 + 2 / 4 * 370 = 215. Values outside the scale are held at its edge, and the
    // 1e-9 keeps zero out of the logarithm.
    const auto py = [&](double cer) {
        const double l = std::clamp(std::log10(std::max(cer, 1e-9)), lo, hi);
        return top + (hi - l) / (hi - lo) * (h - top - bottom);
    };
    std::string s = fmt::format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1}\" "
        "viewBox=\"0 0 {0} {1}\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"12\">\n"
        "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n",
        w, h);
    for (int d = static_cast<int>(lo); d <= static_cast<int>(hi); ++d) {
        const double y = py(std::pow(10.0, d));
        s +=
            fmt::format("<line x1=\"{}\" y1=\"{:.1f}\" x2=\"{}\" y2=\"{:.1f}\" stroke=\"#ddd\"/>\n",
                        left, y, w - right, y);
        // The exponent is raised by 2 to turn a fraction into percent: d = -4 is labelled 0.01 and
        // d = 0 is labelled 100.
        s += fmt::format("<text x=\"{}\" y=\"{:.1f}\" text-anchor=\"end\">{} %</text>\n", left - 6,
                         y + 4, std::pow(10.0, d + 2));
    }
    for (const Point &p : grid) {
        const double x = px(p.channel.snr_db);
        const int snr = static_cast<int>(std::lround(p.channel.snr_db));
        s +=
            fmt::format("<line x1=\"{:.1f}\" y1=\"{}\" x2=\"{:.1f}\" y2=\"{}\" stroke=\"#eee\"/>\n",
                        x, top, x, h - bottom);
        if (snr % 2 == 0)
            s += fmt::format("<text x=\"{:.1f}\" y=\"{}\" text-anchor=\"middle\">{}</text>\n", x,
                             h - bottom + 18, snr);
    }
    s += fmt::format("<text x=\"{:.1f}\" y=\"{}\" text-anchor=\"middle\">SNR in 2500 Hz (dB), "
                     "white noise</text>\n",
                     (left + w - right) / 2, h - 16);
    s += fmt::format("<text x=\"16\" y=\"{:.1f}\" text-anchor=\"middle\" transform=\"rotate(-90 "
                     "16 {:.1f})\">character error rate</text>\n",
                     (top + h - bottom) / 2, (top + h - bottom) / 2);
    s += fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"none\" "
                     "stroke=\"#444\"/>\n",
                     left, top, w - left - right, h - top - bottom);
    const char *colours[RX_COUNT] = {"#d9480f", "#1864ab", "#2b8a3e", "#868e96"};
    const char *dashes[RX_COUNT] = {"", "", "", " stroke-dasharray=\"5 4\""};
    int legend = 0;
    for (int r = 0; r < RX_COUNT; ++r) {
        if (!o.use[r])
            continue;
        std::string pts;
        for (const Point &p : grid) {
            if (p.cer(static_cast<Rx>(r)) <= 0.0)
                break; // error-free from here on: below the scale
            pts +=
                fmt::format("{:.1f},{:.1f} ", px(p.channel.snr_db), py(p.cer(static_cast<Rx>(r))));
        }
        s += fmt::format(
            "<polyline fill=\"none\" stroke=\"{}\" stroke-width=\"2\"{} points=\"{}\"/>\n",
            colours[r], dashes[r], pts);
        // The counter advances only for receivers that are drawn, so the legend has no gaps: its
        // lines stand at 50, 72, 94 and so on.
        const double ly = top + 20 + 22 * legend++;
        s += fmt::format("<line x1=\"{}\" y1=\"{:.1f}\" x2=\"{}\" y2=\"{:.1f}\" stroke=\"{}\" "
                         "stroke-width=\"2\"{}/>\n",
                         w - right + 14, ly, w - right + 40, ly, colours[r], dashes[r]);
        s += fmt::format("<text x=\"{}\" y=\"{:.1f}\">{}</text>\n", w - right + 46, ly + 4,
                         RX_NAMES[r]);
    }
    s += "</svg>\n";
    std::ofstream(path) << s;
}

// Skips unused receivers by the same test and in the same order as print_header(), which keeps the
// values under their headings.
void print_row(const std::string &label, const Point &p, const Options &o) {
    std::string row = "| " + label;
    for (int r = 0; r < RX_COUNT; ++r)
        if (o.use[r])
            row += " | " + percent(p.cer(static_cast<Rx>(r)));
    std::puts((row + " |").c_str());
}

void print_header(const std::string &first, const Options &o) {
    std::string h = "| " + first, rule = "|---";
    for (int r = 0; r < RX_COUNT; ++r)
        if (o.use[r]) {
            h += std::string(" | ") + RX_NAMES[r];
            rule += "|---";
        }
    std::puts((h + " |").c_str());
    std::puts((rule + "|").c_str());
}

int run(int argc, char **argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument and moves i past it, so that it is not parsed as an option. At
        // the end of the line it gives an empty string, which atoi and atof read as 0.
        const auto value = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (a == "--seconds")
            o.seconds = std::atof(value().c_str());
        else if (a == "--seeds")
            o.seeds = std::atoi(value().c_str());
        else if (a == "--threads")
            o.threads = static_cast<unsigned>(std::max(1, std::atoi(value().c_str())));
        else if (a == "--svg")
            o.svg = value();
        else if (a == "--no-minimodem")
            o.use[MINIMODEM] = false;
        else if (a == "--receivers") {
            const std::string list = "," + value() + ",";
            for (int r = 0; r < RX_COUNT; ++r)
                o.use[r] = list.find(std::string(",") + RX_NAMES[r] + ",") != std::string::npos;
        } else if (a == "--tables")
            o.tables = value();
        else if (a == "--snr") {
            const std::string v = value();
            // The search starts at the second character, since a number has to come first. "-9:-5"
            // splits into -9 and -5; a single "-7" has no colon and sets both ends to -7.
            const auto colon = v.find(':', 1);
            o.snr_from = std::atoi(v.substr(0, colon).c_str());
            o.snr_to = colon == std::string::npos ? o.snr_from : std::atoi(v.c_str() + colon + 1);
        } else {
            std::fprintf(stderr, "usage: receiver_cer [--seconds S] [--seeds N] [--threads N] "
                                 "[--svg FILE] [--no-minimodem] [--receivers LIST] "
                                 "[--tables LIST] [--snr FROM:TO]\n");
            return 2;
        }
    }
    // A partial grid must not replace the picture, and this condition also gives write_svg() the
    // range of SNR values it needs.
    const bool whole_grid = o.table("white") && o.snr_from <= -12 && o.snr_to >= 6;

    // A table that was not asked for leaves its list empty and costs no measuring time. The
    // printing below repeats the same tests before it indexes a list.
    std::vector<Point> grid;
    for (int snr = o.snr_from; snr <= o.snr_to && o.table("white"); ++snr)
        grid.push_back({.channel = {.snr_db = double(snr)}});
    std::vector<Point> fading;
    // Gives six rows, both channels at each SNR. The settings are copied in the loop so that
    // setting the SNR leaves the shared constants alone.
    for (const double snr : {10.0, 20.0, 30.0})
        for (ChannelSettings c : {MODERATE_FADING, POOR_FADING}) {
            if (!o.table("fading"))
                break;
            c.snr_db = snr;
            fading.push_back({.channel = c});
        }
    std::vector<Point> imbalance;
    for (int db = -30; db <= 30 && o.table("imbalance"); db += 5)
        imbalance.push_back({.channel = {.snr_db = 10.0, .space_gain_db = double(db)}});
    std::vector<Point> other;
    if (o.table("other"))
        other = {
            {.channel = {.snr_db = 6.0, .offset_hz = 40.0, .drift_hz_per_s = 0.4}, .afc = true},
            {.channel = {}},
        };

    // Holds pointers into the four lists, so none of them may grow or be reassigned from here on.
    std::vector<Point *> all;
    for (auto *v : {&grid, &fading, &imbalance, &other})
        for (Point &p : *v)
            all.push_back(&p);
    // Progress goes to stderr, leaving only the Markdown on stdout for redirection.
    std::fprintf(stderr, "%zu points x %d seeds x %.0f s on %u threads\n", all.size(), o.seeds,
                 o.seconds, o.threads);
    run_all(all, o);

    if (o.table("white")) {
        std::puts("### White noise\n");
        print_header("SNR (dB)", o);
        for (const Point &p : grid)
            print_row(fmt::format("{:+.0f}", p.channel.snr_db), p, o);
        std::puts("");
        print_header("Crossing", o);
        for (const double level : {0.10, 0.01}) {
            std::string row = fmt::format("| CER {:.0f} %", level * 100);
            for (int r = 0; r < RX_COUNT; ++r)
                if (o.use[r])
                    row += " | " + crossing_text(grid, static_cast<Rx>(r), level);
            std::puts((row + " |").c_str());
        }
    }
    if (o.table("fading")) {
        std::puts("\n### Two-path fading\n");
        print_header("Channel", o);
        for (const Point &p : fading)
            print_row(fmt::format("{} ({} Hz, {} ms), {:+.0f} dB",
                                  p.channel.doppler_spread_hz < 0.75 ? "moderate" : "poor",
                                  p.channel.doppler_spread_hz, p.channel.path_delay_ms,
                                  p.channel.snr_db),
                      p, o);
    }
    if (o.table("imbalance")) {
        std::puts("\n### Space level against Mark, +10 dB SNR\n");
        print_header("Space (dB)", o);
        for (const Point &p : imbalance)
            print_row(fmt::format("{:+.0f}", p.channel.space_gain_db), p, o);
        std::puts("");
        for (int r = 0; r < RX_COUNT; ++r) {
            if (!o.use[r])
                continue;
            // The widest run of levels around 0 dB with CER at most 1 %.
            std::size_t mid = imbalance.size() / 2, a = mid, b = mid;
            // The list has 13 levels from -30 to +30 dB in steps of 5, so the middle index 6 is 0
            // dB. If that level fails there is no run to widen.
            if (imbalance[mid].cer(static_cast<Rx>(r)) > 0.01) {
                std::printf("- %s: above 1 %% even with equal tones\n", RX_NAMES[r]);
                continue;
            }
            // Each side stops at its first level above 1 %; a good level beyond a bad one does not
            // count.
            while (a > 0 && imbalance[a - 1].cer(static_cast<Rx>(r)) <= 0.01)
                --a;
            while (b + 1 < imbalance.size() && imbalance[b + 1].cer(static_cast<Rx>(r)) <= 0.01)
                ++b;
            std::printf("- %s: CER <= 1 %% from %+.0f to %+.0f dB\n", RX_NAMES[r],
                        imbalance[a].channel.space_gain_db, imbalance[b].channel.space_gain_db);
        }
    }
    if (o.table("other")) {
        std::puts("\n### Other channels\n");
        print_header("Channel", o);
        print_row("40 Hz offset, 0.4 Hz/s drift, AFC on, +6 dB", other[0], o);
        print_row("clean", other[1], o);
    }

    // Ten minutes of white noise alone, default squelch: what each receiver prints anyway.
    if (o.table("noise")) {
        std::puts("\n### Noise alone, ten minutes, default squelch\n");
        std::vector<float> noise(600 * SAMPLE_HZ);
        // A fixed seed gives the receivers the same noise in every run, so a changed count comes
        // from the receiver.
        GaussianNoise g(4242);
        for (float &v : noise)
            v = static_cast<float>(0.1 * g.next());
        std::string head = "| ", rule = "|---", row = "| characters printed";
        // The ideal receiver is left out because it needs the list of transmitted elements, and
        // noise has none.
        for (const Rx r : {CLASSIC, ROBUST, MINIMODEM}) {
            if (!o.use[r])
                continue;
            head += std::string(" | ") + RX_NAMES[r];
            rule += "|---";
            row += fmt::format(
                " | {}",
                normalise_copy(r == MINIMODEM ? run_minimodem(noise, "noise")
                                              : run_pipeline(noise,
                                                             r == CLASSIC ? ReceiverKind::Classic
                                                                          : ReceiverKind::Robust,
                                                             false))
                    .size());
        }
        std::puts((head + " |\n" + rule + "|").c_str());
        std::puts((row + " |").c_str());
    }

    if (whole_grid) {
        write_svg(grid, o, o.svg);
        std::fprintf(stderr, "picture: %s\n", o.svg.c_str());
    }
    return 0;
}
} // namespace
} // namespace telvik

int main(int argc, char **argv) {
    return telvik::run(argc, argv);
}
