// Copy against signal quality: character error rates of both receivers (the robust one with AFC
// off and on) and of minimodem on simulated channels, printed as Markdown tables with the error
// counts, the curves against SNR as an SVG picture and the fading and short-over rows as bars.
//
//   receiver_cer [--seconds S] [--seeds N] [--seed-base B] [--threads N] [--svg FILE]
//                [--bars FILE] [--no-minimodem] [--receivers LIST] [--tables LIST]
//                [--snr FROM:TO] [--show]
//
// Each point is N seeds of S seconds of text (default 4 x 50 s, over three minutes); a
// short-over row is 5 N files. For quick rounds while tuning, `--receivers robust,ideal` runs
// only those (of classic, robust, robust-afc, minimodem, ideal), `--tables white,fading` only
// those tables (of white, fading, flat, overs, offset, interference, speed, imbalance, other,
// noise) and `--snr -9:-5` only that part of the white-noise grid; tune with `--seed-base 100`
// (other texts, other noise) and report with the default seeds. The pictures are written only by
// a full run (every table, every receiver, the whole grid); `--show` prints the robust
// receiver's copy of each file it got wrong. The channel is
// dsp/channel_simulator.h; "ideal" is a receiver that knows where every bit is and compares the
// two matched filters there: the limit for non-coherent reception of this text.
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

enum Rx { CLASSIC, ROBUST, ROBUST_AFC, MINIMODEM, IDEAL, RX_COUNT };
constexpr const char *RX_NAMES[RX_COUNT] = {"classic", "robust", "robust-afc", "minimodem",
                                            "ideal"};
constexpr const char *ALL_TABLES =
    "white,fading,flat,overs,offset,interference,speed,imbalance,other,noise";

struct Options {
    double seconds = 50.0;
    int seeds = 4;
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    int seed_base = 0;
    bool show = false; // the robust receiver's copy of every file it got wrong, on stderr
    std::string svg = "docs/receiver-cer.svg";
    std::string bars = "docs/receiver-fading-overs.svg";
    bool use[RX_COUNT] = {true, true, true, true, true};
    std::string tables = ALL_TABLES;
    int snr_from = -12, snr_to = 6;
    bool table(const char *name) const {
        return ("," + tables + ",").find(std::string(",") + name + ",") != std::string::npos;
    }
};

// One measured point: the channel and what each receiver made of it, summed over the seeds.
struct Point {
    ChannelSettings channel;
    bool afc = false; // classic and robust with AFC too (the robust-afc column always has it)
    Keying keying{};
    int overs = 0; // 0: one long text per seed; else short overs per file after silence
    int files_per_seed = 1;
    double over_s = 4.0, silence_s = 2.0;
    std::size_t errors[RX_COUNT] = {};
    std::size_t silent[RX_COUNT] = {}; // files that printed nothing (short-over rows)
    std::size_t chars = 0, files = 0;
    double cer(Rx r) const { return chars == 0 ? 0.0 : double(errors[r]) / double(chars); }
};

std::u32string run_pipeline(const std::vector<float> &x, ReceiverKind kind, bool afc,
                            const Keying &k) {
    DemodSettings d; // telvik-cli's defaults: squelch 600, AFC only when asked for
    d.afc = afc;
    d.baud = k.baud;
    ReceivePipeline rx(d, CodeSet::Us, true, kind);
    std::string text;
    rx.feed(x, text);
    rx.finish(text);
    return utf8_decode(text);
}

std::u32string run_minimodem(const std::vector<float> &x, const std::string &tag,
                             const Keying &k = {}) {
    const auto path = std::filesystem::temp_directory_path() /
                      fmt::format("receiver_cer_{}_{}.wav", ::getpid(), tag);
    {
        auto w = WavWriter::create(path);
        if (!w)
            return {};
        w->write(x);
        std::move(*w).finish();
    }
    const std::string command =
        fmt::format("minimodem --rx -q -f '{}' -5 --stopbits {} {} -M {} -S {} 2>/dev/null",
                    path.string(), k.stop_bits, k.baud, k.mark, k.mark + k.shift);
    std::string out;
    if (FILE *p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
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

void measure(Point &p, const Options &o) {
    const Keying &k = p.keying;
    for (int seed = 1; seed <= o.seeds * p.files_per_seed; ++seed) {
        ChannelSettings ch = p.channel;
        ch.seed = 1000003ULL * static_cast<std::uint64_t>(seed + o.seed_base) +
                  static_cast<std::uint64_t>(std::fabs(ch.snr_db) * 1000 + ch.space_gain_db * 7 +
                                             ch.doppler_spread_hz * 131 +
                                             std::fabs(ch.offset_hz) * 37 + k.baud * 3 + 17);
        std::string text;
        std::vector<ModElement> elements;
        std::vector<float> x;
        if (p.overs == 0) {
            text = test_text(static_cast<std::size_t>(o.seconds * k.baud / 7.5), ch.seed);
            elements = keyed_elements(text, k);
            x = simulate_channel(elements, k, ch);
        } else {
            // Each over: half a second of Mark, the text, a third of a second of Mark.
            std::vector<std::vector<ModElement>> overs;
            for (int i = 0; i < p.overs; ++i) {
                const std::string t = test_text(static_cast<std::size_t>(p.over_s * k.baud / 7.5),
                                                ch.seed * 7 + static_cast<std::uint64_t>(i));
                overs.push_back(keyed_elements(t, k, 0.5, 0.3));
                text += t + "\n";
            }
            x = simulate_overs(overs, k, ch, p.silence_s);
        }
        const std::u32string sent = utf8_decode(text);
        p.chars += normalise_copy(sent).size();
        ++p.files;
        const auto count = [&](Rx r, const std::u32string &got) {
            p.errors[r] += copy_errors(sent, got);
            p.silent[r] += normalise_copy(got).empty() ? 1 : 0;
        };
        if (o.use[CLASSIC])
            count(CLASSIC, run_pipeline(x, ReceiverKind::Classic, p.afc, k));
        if (o.use[ROBUST]) {
            const std::u32string got = run_pipeline(x, ReceiverKind::Robust, p.afc, k);
            if (o.show && copy_errors(sent, got) > 0)
                std::fprintf(stderr, "%zu errors\n  sent %s\n  got  %s\n", copy_errors(sent, got),
                             utf8_encode(normalise_copy(sent)).c_str(),
                             utf8_encode(normalise_copy(got)).c_str());
            count(ROBUST, got);
        }
        if (o.use[ROBUST_AFC])
            count(ROBUST_AFC, run_pipeline(x, ReceiverKind::Robust, true, k));
        if (o.use[MINIMODEM])
            count(
                MINIMODEM,
                run_minimodem(x, fmt::format("{}_{}", ch.seed, static_cast<const void *>(&p)), k));
        if (o.use[IDEAL] && p.overs == 0)
            count(IDEAL, run_ideal(x, elements, k, ch));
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

// The rate with its error count, and for short overs how many files printed nothing.
std::string cell(const Point &p, Rx r) {
    if (r == IDEAL && p.overs > 0)
        return "-";
    std::string c = fmt::format("{} ({})", percent(p.cer(r)), p.errors[r]);
    if (p.overs == 1)
        c += fmt::format(", {} of {} silent", p.silent[r], p.files);
    return c;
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

constexpr const char *COLOURS[RX_COUNT] = {"#d9480f", "#1864ab", "#4dabf7", "#2b8a3e", "#868e96"};

std::string svg_head(double w, double h) {
    return fmt::format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1}\" "
        "viewBox=\"0 0 {0} {1}\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"12\">\n"
        "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n",
        w, h);
}

// The fading and short-over rows as bars per receiver, CER on a log scale (0.01 % to 100 %;
// an error-free row shows as a stub at the floor).
void write_bars(const std::vector<std::pair<std::string, const Point *>> &rows,
                const std::string &path) {
    const Rx shown[] = {CLASSIC, ROBUST, ROBUST_AFC, MINIMODEM};
    const double bar = 7, group = bar * 4 + 8, left = 250, right = 130, top = 30, bottom = 40;
    const double w = 820, h = top + bottom + group * static_cast<double>(rows.size());
    const double lo = -4, hi = 0;
    const auto px = [&](double cer) {
        const double l = std::clamp(std::log10(std::max(cer, 1e-9)), lo, hi);
        return left + (l - lo) / (hi - lo) * (w - left - right);
    };
    std::string s = svg_head(w, h);
    for (int d = static_cast<int>(lo); d <= static_cast<int>(hi); ++d) {
        const double x = px(std::pow(10.0, d));
        s += fmt::format("<line x1=\"{:.1f}\" y1=\"{}\" x2=\"{:.1f}\" y2=\"{}\" "
                         "stroke=\"#ddd\"/>\n",
                         x, top, x, h - bottom);
        s += fmt::format("<text x=\"{:.1f}\" y=\"{}\" text-anchor=\"middle\">{} %</text>\n", x,
                         h - bottom + 16, std::pow(10.0, d + 2));
    }
    s += fmt::format("<text x=\"{:.1f}\" y=\"{}\" text-anchor=\"middle\">character error rate "
                     "(log scale)</text>\n",
                     (left + w - right) / 2, h - 8);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double y0 = top + group * static_cast<double>(i);
        s += fmt::format("<text x=\"{}\" y=\"{:.1f}\" text-anchor=\"end\">{}</text>\n", left - 6,
                         y0 + group / 2 + 2, rows[i].first);
        for (int j = 0; j < 4; ++j) {
            const double x1 = std::max(px(rows[i].second->cer(shown[j])), left + 2);
            s += fmt::format("<rect x=\"{}\" y=\"{:.1f}\" width=\"{:.1f}\" height=\"{}\" "
                             "fill=\"{}\"/>\n",
                             left, y0 + 4 + bar * j, x1 - left, bar - 1, COLOURS[shown[j]]);
        }
    }
    for (int j = 0; j < 4; ++j) {
        const double ly = top + 14 + 20 * j;
        s += fmt::format("<rect x=\"{}\" y=\"{}\" width=\"20\" height=\"8\" fill=\"{}\"/>\n",
                         w - right + 12, ly - 8, COLOURS[shown[j]]);
        s += fmt::format("<text x=\"{}\" y=\"{}\">{}</text>\n", w - right + 38, ly,
                         RX_NAMES[shown[j]]);
    }
    s += "</svg>\n";
    std::ofstream(path) << s;
}

void write_svg(const std::vector<Point> &grid, const Options &o, const std::string &path) {
    const double w = 720, h = 460, left = 70, right = 160, top = 30, bottom = 60;
    const double x0 = grid.front().channel.snr_db, x1 = grid.back().channel.snr_db;
    const double lo = -4, hi = 0; // log10 CER from 0.01 % to 100 %
    const auto px = [&](double snr) { return left + (snr - x0) / (x1 - x0) * (w - left - right); };
    const auto py = [&](double cer) {
        const double l = std::clamp(std::log10(std::max(cer, 1e-9)), lo, hi);
        return top + (hi - l) / (hi - lo) * (h - top - bottom);
    };
    std::string s = svg_head(w, h);
    for (int d = static_cast<int>(lo); d <= static_cast<int>(hi); ++d) {
        const double y = py(std::pow(10.0, d));
        s +=
            fmt::format("<line x1=\"{}\" y1=\"{:.1f}\" x2=\"{}\" y2=\"{:.1f}\" stroke=\"#ddd\"/>\n",
                        left, y, w - right, y);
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
    const char *dashes[RX_COUNT] = {"", "", " stroke-dasharray=\"2 2\"", "",
                                    " stroke-dasharray=\"5 4\""};
    int legend = 0;
    for (int r = 0; r < RX_COUNT; ++r) {
        if (!o.use[r])
            continue;
        std::string pts, marks;
        for (const Point &p : grid) {
            // An error-free point sits on the floor of the scale, drawn hollow.
            const double cer = p.cer(static_cast<Rx>(r));
            const double x = px(p.channel.snr_db), y = py(cer);
            pts += fmt::format("{:.1f},{:.1f} ", x, y);
            marks += fmt::format("<circle cx=\"{:.1f}\" cy=\"{:.1f}\" r=\"3\" stroke=\"{}\" "
                                 "fill=\"{}\"/>\n",
                                 x, y, COLOURS[r], cer > 0.0 ? COLOURS[r] : "white");
        }
        s += fmt::format(
            "<polyline fill=\"none\" stroke=\"{}\" stroke-width=\"2\"{} points=\"{}\"/>\n",
            COLOURS[r], dashes[r], pts);
        s += marks;
        const double ly = top + 20 + 22 * legend++;
        s += fmt::format("<line x1=\"{}\" y1=\"{:.1f}\" x2=\"{}\" y2=\"{:.1f}\" stroke=\"{}\" "
                         "stroke-width=\"2\"{}/>\n",
                         w - right + 14, ly, w - right + 40, ly, COLOURS[r], dashes[r]);
        s += fmt::format("<text x=\"{}\" y=\"{:.1f}\">{}</text>\n", w - right + 46, ly + 4,
                         RX_NAMES[r]);
    }
    s += "</svg>\n";
    std::ofstream(path) << s;
}

void print_row(const std::string &label, const Point &p, const Options &o) {
    std::string row = "| " + label;
    for (int r = 0; r < RX_COUNT; ++r)
        if (o.use[r])
            row += " | " + cell(p, static_cast<Rx>(r));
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

// A table of labelled rows, measured together with the others.
struct Table {
    const char *name, *title;
    std::vector<std::pair<std::string, Point>> rows;
};

void add(Table &t, std::string label, Point p) {
    t.rows.emplace_back(std::move(label), std::move(p));
}

std::vector<Table> other_tables(const Options &o) {
    std::vector<Table> tables;
    const auto wanted = [&](const char *name, const char *title) -> Table * {
        if (!o.table(name))
            return nullptr;
        tables.push_back({name, title, {}});
        return &tables.back();
    };
    if (Table *t = wanted("fading", "Two-path fading"))
        for (const double snr : {10.0, 20.0, 30.0})
            for (ChannelSettings c : {MODERATE_FADING, POOR_FADING}) {
                c.snr_db = snr;
                add(*t,
                    fmt::format("{} ({} Hz, {} ms), {:+.0f} dB",
                                c.doppler_spread_hz < 0.75 ? "moderate" : "poor",
                                c.doppler_spread_hz, c.path_delay_ms, snr),
                    {.channel = c});
            }
    if (Table *t = wanted("flat", "Flat (single-path) Rayleigh fading"))
        for (const double spread : {0.1, 0.5, 1.0, 2.0})
            for (const double snr : {10.0, 20.0, 30.0}) {
                ChannelSettings c = FLAT_FADING;
                c.doppler_spread_hz = spread;
                c.snr_db = snr;
                add(*t, fmt::format("flat {} Hz, {:+.0f} dB", spread, snr), {.channel = c});
            }
    if (Table *t = wanted("overs", "Short overs after silence")) {
        // One over of 4 s after 2 s of noise alone per file, five files per seed; six overs of
        // 4 s in one file, 3 s of noise alone before each and after the last.
        for (const double snr : {-8.0, -7.0, -6.0, -5.0})
            add(*t, fmt::format("one over per file, {:+.0f} dB", snr),
                {.channel = {.snr_db = snr}, .overs = 1, .files_per_seed = 5});
        for (const double snr : {-7.0, -5.0})
            add(*t, fmt::format("six overs in one file, {:+.0f} dB", snr),
                {.channel = {.snr_db = snr}, .overs = 6, .silence_s = 3.0});
    }
    if (Table *t = wanted("offset", "Off tune, AFC off (robust-afc: AFC on)")) {
        for (const double off : {-40.0, -30.0, -20.0, -10.0, 10.0, 20.0, 30.0, 40.0})
            add(*t, fmt::format("{:+.0f} Hz, +10 dB", off),
                {.channel = {.snr_db = 10.0, .offset_hz = off}});
        add(*t, "+25 Hz, -5 dB", {.channel = {.snr_db = -5.0, .offset_hz = 25.0}});
    }
    if (Table *t = wanted("interference", "Interference")) {
        add(*t, "carrier 60 Hz above Mark, 10 dB over a -5 dB signal",
            {.channel = {.snr_db = -5.0, .carrier_hz = 2185.0, .carrier_db = 10.0}});
        add(*t, "carrier 60 Hz below Mark, 10 dB over a -5 dB signal",
            {.channel = {.snr_db = -5.0, .carrier_hz = 2065.0, .carrier_db = 10.0}});
        add(*t, "second signal 250 Hz above, 12 dB over a +10 dB signal",
            {.channel = {.snr_db = 10.0, .neighbour_hz = 250.0, .neighbour_db = 12.0}});
        add(*t, "second signal 250 Hz below, 12 dB over a +10 dB signal",
            {.channel = {.snr_db = 10.0, .neighbour_hz = -250.0, .neighbour_db = 12.0}});
        // A weak station whose Mark lies 140 Hz above the Space of one 18 dB stronger, where
        // the strong one's tones leak into filters that are not on them; the overs come after
        // 10 s of the strong station alone, as when the operator tunes to a weak caller.
        add(*t, "station 18 dB stronger 310 Hz below, +2 dB",
            {.channel = {.snr_db = 2.0, .neighbour_hz = -310.0, .neighbour_db = 18.0}});
        add(*t, "station 18 dB stronger 310 Hz below, one over per file after 10 s, +2 dB",
            {.channel = {.snr_db = 2.0, .neighbour_hz = -310.0, .neighbour_db = 18.0},
             .overs = 1,
             .files_per_seed = 5,
             .silence_s = 10.0});
        add(*t, "clicks, 5 a second 20 dB over the signal, +10 dB",
            {.channel = {.snr_db = 10.0, .clicks_per_s = 5.0, .click_db = 20.0}});
        add(*t, "clicks, 5 a second 30 dB over the signal, -3 dB",
            {.channel = {.snr_db = -3.0, .clicks_per_s = 5.0, .click_db = 30.0}});
    }
    if (Table *t = wanted("speed", "Other speeds, white noise"))
        for (const double baud : {50.0, 75.0})
            for (const double snr : {-6.0, -3.0}) {
                Point p{.channel = {.snr_db = snr}};
                p.keying.baud = baud;
                add(*t, fmt::format("{} baud, {:+.0f} dB", baud, snr), p);
            }
    if (Table *t = wanted("imbalance", "Space level against Mark, +10 dB SNR"))
        for (int db = -30; db <= 30; db += 5)
            add(*t, fmt::format("{:+d}", db),
                {.channel = {.snr_db = 10.0, .space_gain_db = double(db)}});
    if (Table *t = wanted("other", "Other channels")) {
        add(*t, "40 Hz offset, 0.4 Hz/s drift, AFC on, +6 dB",
            {.channel = {.snr_db = 6.0, .offset_hz = 40.0, .drift_hz_per_s = 0.4}, .afc = true});
        add(*t, "clean", {.channel = {}});
    }
    return tables;
}

int run(int argc, char **argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (a == "--seconds")
            o.seconds = std::atof(value().c_str());
        else if (a == "--seeds")
            o.seeds = std::atoi(value().c_str());
        else if (a == "--seed-base")
            o.seed_base = std::atoi(value().c_str());
        else if (a == "--threads")
            o.threads = static_cast<unsigned>(std::max(1, std::atoi(value().c_str())));
        else if (a == "--svg")
            o.svg = value();
        else if (a == "--bars")
            o.bars = value();
        else if (a == "--show")
            o.show = true;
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
            const auto colon = v.find(':', 1);
            o.snr_from = std::atoi(v.substr(0, colon).c_str());
            o.snr_to = colon == std::string::npos ? o.snr_from : std::atoi(v.c_str() + colon + 1);
        } else {
            std::fprintf(stderr, "usage: receiver_cer [--seconds S] [--seeds N] [--seed-base B] "
                                 "[--threads N] [--svg FILE] [--bars FILE] [--no-minimodem] "
                                 "[--receivers LIST] [--tables LIST] [--snr FROM:TO] [--show]\n");
            return 2;
        }
    }
    // Only a full run draws the pictures: a partial one would leave them disagreeing with the
    // tables in BENCHMARKS.md.
    bool full = o.tables == ALL_TABLES && o.snr_from <= -12 && o.snr_to >= 6;
    for (const bool u : o.use)
        full = full && u;

    std::vector<Point> grid;
    for (int snr = o.snr_from; snr <= o.snr_to && o.table("white"); ++snr)
        grid.push_back({.channel = {.snr_db = double(snr)}});
    std::vector<Table> tables = other_tables(o);

    std::vector<Point *> all;
    for (Point &p : grid)
        all.push_back(&p);
    for (Table &t : tables)
        for (auto &row : t.rows)
            all.push_back(&row.second);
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
    for (const Table &t : tables) {
        std::printf("\n### %s\n\n", t.title);
        print_header(t.name == std::string("imbalance") ? "Space (dB)" : "Channel", o);
        for (const auto &[label, p] : t.rows)
            print_row(label, p, o);
        if (t.name != std::string("imbalance"))
            continue;
        std::puts("");
        for (int r = 0; r < RX_COUNT; ++r) {
            if (!o.use[r])
                continue;
            // The widest run of levels around 0 dB with CER at most 1 %.
            const auto &rows = t.rows;
            std::size_t mid = rows.size() / 2, a = mid, b = mid;
            if (rows[mid].second.cer(static_cast<Rx>(r)) > 0.01) {
                std::printf("- %s: above 1 %% even with equal tones\n", RX_NAMES[r]);
                continue;
            }
            while (a > 0 && rows[a - 1].second.cer(static_cast<Rx>(r)) <= 0.01)
                --a;
            while (b + 1 < rows.size() && rows[b + 1].second.cer(static_cast<Rx>(r)) <= 0.01)
                ++b;
            std::printf("- %s: CER <= 1 %% from %+.0f to %+.0f dB\n", RX_NAMES[r],
                        rows[a].second.channel.space_gain_db, rows[b].second.channel.space_gain_db);
        }
    }

    // Ten minutes of white noise alone, default squelch: what each receiver prints anyway.
    if (o.table("noise")) {
        std::puts("\n### Noise alone, ten minutes, default squelch\n");
        std::vector<float> noise(600 * SAMPLE_HZ);
        GaussianNoise g(4242 + static_cast<std::uint64_t>(o.seed_base));
        for (float &v : noise)
            v = static_cast<float>(0.1 * g.next());
        std::string head = "| ", rule = "|---", row = "| characters printed";
        for (const Rx r : {CLASSIC, ROBUST, ROBUST_AFC, MINIMODEM}) {
            if (!o.use[r])
                continue;
            head += std::string(" | ") + RX_NAMES[r];
            rule += "|---";
            const std::u32string got =
                r == MINIMODEM
                    ? run_minimodem(noise, "noise")
                    : run_pipeline(noise,
                                   r == CLASSIC ? ReceiverKind::Classic : ReceiverKind::Robust,
                                   r == ROBUST_AFC, Keying{});
            row += fmt::format(" | {}", normalise_copy(got).size());
        }
        std::puts((head + " |\n" + rule + "|").c_str());
        std::puts((row + " |").c_str());
    }

    if (full) {
        write_svg(grid, o, o.svg);
        std::vector<std::pair<std::string, const Point *>> bars;
        for (const Table &t : tables)
            if (t.name == std::string("fading") || t.name == std::string("flat") ||
                t.name == std::string("overs"))
                for (const auto &[label, p] : t.rows)
                    bars.emplace_back(label, &p);
        write_bars(bars, o.bars);
        std::fprintf(stderr, "pictures: %s, %s\n", o.svg.c_str(), o.bars.c_str());
    }
    return 0;
}
} // namespace
} // namespace telvik

int main(int argc, char **argv) {
    return telvik::run(argc, argv);
}
