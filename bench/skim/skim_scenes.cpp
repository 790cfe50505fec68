// The skimmer on the band scenes: for each station whether and when it was found, its copy in
// its channel against the same receiver tuned to it by hand, the ghost channels, and the spots'
// precision and recall. Minutes of work: run by hand, see BENCHMARKS.md.
//   skim_scenes [--seeds A,B,...] [--write DIR]
// --write also writes each scene of the first seed as DIR/scene<N>.wav.

#include "app/receive_pipeline.h"
#include "skim/band_scene.h"
#include "skim/skimmer.h"
#include "skim/spot.h"
#include "text/utf8.h"
#include "wav/wav_writer.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace telvik;

namespace {

// A mark exactly this far off no longer matches: 29.9 Hz away is the same station, 30.0 Hz is not.
// Channels and spots are both judged by it.
constexpr double SAME_STATION_HZ = 30.0;
// A copy this bad, tuned by hand, is no copy: the receiver cannot take that station there.
constexpr double UNCOPIED_CER = 0.5;

// found_after_s means something only while found is true. Both error rates are overwritten for
// every station, also for one that was missed.
struct StationFigures {
    bool found = false;
    double found_after_s = 0; // from its first character to its channel's opening
    double cer = 1, cer_hand = 1;
};

// stations runs parallel to the scene's own list, index for index. spotted is a set, so a call
// spotted several times counts once towards recall, while spots and true_spots count each admitted
// spot.
struct SceneFigures {
    std::vector<StationFigures> stations;
    int ghost_channels = 0;
    std::size_t ghost_chars = 0;
    std::set<std::string> spotted;
    int spots = 0, true_spots = 0;
    double seconds_of_work = 0;
};

// The first match in scene order wins. -1 means no station is near, which makes a channel a ghost
// and a spot false.
int station_at(const BandScene &scene, double mark) {
    for (std::size_t i = 0; i < scene.stations.size(); ++i)
        if (std::fabs(scene.stations[i].mark - mark) < SAME_STATION_HZ)
            return static_cast<int>(i);
    return -1;
}

// Plays the audio through one skimmer, collecting text by channel id, and only afterwards assigns
// channels to stations and scores them. Then each station is decoded again by a receiver set to
// its true mark, as the yardstick.
SceneFigures measure(const BandScene &scene, const SceneAudio &audio) {
    SceneFigures f;
    f.stations.resize(scene.stations.size());
    Skimmer skimmer{SkimOptions{}};
    std::map<std::uint32_t, std::string> text;
    // Kept by id outside the skimmer, so that a channel no longer listed at the end is still
    // scored.
    std::map<std::uint32_t, double> opened, mark;
    SpotRepeats repeats;
    // A fixed base instead of the current time: spot times then depend only on the position in the
    // audio, and a call heard at 12.5 s is stamped base + 12500 ms in every run.
    const auto utc = std::chrono::system_clock::time_point{} + std::chrono::hours(500000);
    // Moves what the skimmer has put out since the last call into the maps and counters. It has to
    // run after each feed and once more after finish().
    const auto take = [&] {
        for (const SkimChannel &ch : skimmer.channels())
            if (!opened.contains(ch.id)) {
                opened[ch.id] = ch.opened_s;
                mark[ch.id] = ch.demod.mark;
            }
        // An uncut line gets a space so that its last word does not run into the next line; a cut
        // line is continued directly. The mark of the latest line replaces the one noted at
        // opening and decides which station the channel belongs to.
        for (const SkimLine &l : skimmer.lines) {
            text[l.channel] += l.cut ? l.text : l.text + " ";
            mark[l.channel] = l.mark;
        }
        for (const HeardCall &h : skimmer.heard) {
            // The mark in Hz is added in kHz: 1500 Hz gives 14081.5.
            Spot s{14080.0 + h.mark / 1000.0, h.call, 0, 45.45,
                   utc + std::chrono::milliseconds(std::lround(h.seconds * 1000))};
            // Repeats that are turned away count neither as spots nor as true ones, so they do not
            // weigh on precision.
            if (!repeats.admit(s))
                continue;
            ++f.spots;
            // A true spot needs both the place and the call: the right call at another station's
            // mark is false, and so is a misread call at the right mark.
            const int st = station_at(scene, h.mark);
            if (st >= 0 && scene.stations[static_cast<std::size_t>(st)].call == h.call) {
                ++f.true_spots;
                f.spotted.insert(h.call);
            }
        }
        // take() reads both lists from the start, so entries left here would be added again next
        // time.
        skimmer.lines.clear();
        skimmer.heard.clear();
    };
    const auto t0 = std::chrono::steady_clock::now();
    // The last block may be short: 5000 samples go in as 2048, 2048 and 904.
    for (std::size_t i = 0; i < audio.samples.size(); i += 2048) {
        skimmer.feed(std::span<const float>(audio.samples)
                         .subspan(i, std::min<std::size_t>(2048, audio.samples.size() - i)));
        take();
    }
    skimmer.finish();
    take();
    // Taken before the scoring and the decoding by hand, so the speed covers the skimmer and its
    // collection only.
    f.seconds_of_work =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    // Several channels on one station are joined in order of id and scored as one copy, so text
    // copied twice counts against it.
    std::vector<std::string> copies(scene.stations.size());
    for (const auto &[id, m] : mark) {
        const int st = station_at(scene, m);
        if (st < 0) {
            ++f.ghost_channels;
            f.ghost_chars += text[id].size();
            continue;
        }
        StationFigures &sf = f.stations[static_cast<std::size_t>(st)];
        const double after = opened[id] - audio.first_char_s[static_cast<std::size_t>(st)];
        // The earliest channel counts: with the first character at 5.0 s and channels opened at
        // 6.0 s and 7.5 s, the result is 1.0 s.
        sf.found_after_s = sf.found ? std::min(sf.found_after_s, after) : after;
        sf.found = true;
        copies[static_cast<std::size_t>(st)] += text[id];
    }
    for (std::size_t i = 0; i < scene.stations.size(); ++i) {
        // Compared as code points, so a character of several bytes is one error and not several.
        const std::u32string sent = utf8_decode(audio.texts[i]);
        f.stations[i].cer = char_error_rate(sent, utf8_decode(copies[i]));
        DemodSettings hand;
        hand.mark = scene.stations[i].mark;
        hand.afc = false; // tuned exactly: the scenes do not drift
        ReceivePipeline by_hand(hand, CodeSet::Us, true, ReceiverKind::Robust);
        std::string copy;
        by_hand.feed(audio.samples, copy);
        by_hand.finish(copy);
        f.stations[i].cer_hand = char_error_rate(sent, utf8_decode(copy));
    }
    return f;
}

// A comma is stepped over and anything else after a number ends the list: "2,3x4" gives 2 and 3.
// The break also stops the loop where strtoull makes no progress.
std::vector<std::uint64_t> parse_seeds(const char *list) {
    std::vector<std::uint64_t> seeds;
    for (const char *p = list; *p != '\0';) {
        char *end = nullptr;
        seeds.push_back(std::strtoull(p, &end, 10));
        p = *end == ',' ? end + 1 : end;
        if (end == p && *p != '\0')
            break;
    }
    return seeds;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<std::uint64_t> seeds{2, 3, 4}; // seed 1 and the tests' scenes were tuned on
    std::string write_dir;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--seeds")
            seeds = parse_seeds(argv[i + 1]);
        else if (a == "--write")
            write_dir = argv[i + 1];
    }
    // Per scene over all seeds.
    struct Totals {
        std::string name;
        // The fields ending in _0db cover only stations at 0 dB or more.
        int stations = 0, stations_0db = 0, found_0db = 0, late = 0, ghosts = 0, uncopied = 0;
        std::size_t ghost_chars = 0;
        int spots = 0, true_spots = 0, spotted_0db = 0;
        // The worst values start far below any real one, so that even a negative first value
        // replaces them.
        double worst_delay = -1e9, worst_cer_gap = -1e9, sum_cer = 0, sum_hand = 0;
        double audio_s = 0, work_s = 0;
    };
    std::vector<Totals> totals;
    for (const std::uint64_t seed : seeds) {
        const auto scenes = benchmark_scenes(seed);
        // Rows are made from the first seed's scenes and later seeds add to them by index, which
        // relies on every seed giving the same scenes in the same order.
        if (totals.empty())
            for (const BandScene &s : scenes)
                totals.push_back(Totals{s.name});
        for (std::size_t n = 0; n < scenes.size(); ++n) {
            const BandScene &scene = scenes[n];
            const SceneAudio audio = render_scene(scene);
            if (!write_dir.empty() && seed == seeds.front()) {
                auto wav = WavWriter::create(fmt::format("{}/scene{}.wav", write_dir, n + 1));
                if (wav) {
                    // A scene louder than full scale (a station at +40 dB) is scaled down to
                    // fit: clipped, it would carry products of its own that are no station.
                    float peak = 0.0f;
                    for (const float x : audio.samples)
                        peak = std::max(peak, std::fabs(x));
                    // Scaling works on a copy, so the measurement below still gets the audio at
                    // its own level. A peak of 1.8 halves every sample.
                    std::vector<float> out = audio.samples;
                    if (peak > 0.9f)
                        for (float &x : out)
                            x *= 0.9f / peak;
                    wav->write(out);
                    std::move(*wav).finish();
                }
            }
            const SceneFigures f = measure(scene, audio);
            Totals &t = totals[n];
            t.audio_s += scene.seconds;
            t.work_s += f.seconds_of_work;
            t.ghosts += f.ghost_channels;
            t.ghost_chars += f.ghost_chars;
            t.spots += f.spots;
            t.true_spots += f.true_spots;
            fmt::print("seed {} scene \"{}\": {} ghost channels, spots {}/{}\n", seed, scene.name,
                       f.ghost_channels, f.true_spots, f.spots);
            for (std::size_t i = 0; i < scene.stations.size(); ++i) {
                const SceneStation &st = scene.stations[i];
                const StationFigures &sf = f.stations[i];
                fmt::print("  {:7} {:5.0f} Hz {:+4.0f} dB{}: {} after {:+5.1f} s, CER {:5.2f} % "
                           "(by hand {:5.2f} %){}\n",
                           st.call, st.mark, st.snr_db, st.doppler_spread_hz > 0 ? " fading" : "",
                           sf.found ? "found" : "MISSED", sf.found_after_s, 100 * sf.cer,
                           100 * sf.cer_hand, f.spotted.contains(st.call) ? ", spotted" : "");
                ++t.stations;
                t.sum_cer += sf.cer;
                t.sum_hand += sf.cer_hand;
                // Weaker stations count in the mean error rates and the printed lines, but not in
                // recall, delay or gap.
                if (st.snr_db < 0)
                    continue;
                ++t.stations_0db;
                if (f.spotted.contains(st.call))
                    ++t.spotted_0db;
                if (!sf.found)
                    continue;
                ++t.found_0db;
                t.worst_delay = std::max(t.worst_delay, sf.found_after_s);
                if (sf.found_after_s > 3.0)
                    ++t.late;
                // The gap counts where the receiver copies at all when tuned by hand; where it
                // does not (a much stronger neighbour), it is counted apart.
                if (sf.cer_hand < UNCOPIED_CER)
                    t.worst_cer_gap = std::max(t.worst_cer_gap, sf.cer - sf.cer_hand);
                else
                    ++t.uncopied;
            }
        }
    }
    fmt::print("\n| Scene | Stations >= 0 dB found | Latest found after first character | "
               "Worst CER gap to tuned by hand (>= 0 dB) | Not copied by hand either | "
               "Mean CER skimmer / by hand (all) | "
               "Ghost channels (characters) | Spot precision | Spot recall (>= 0 dB) | Speed |\n"
               "|---|---|---|---|---|---|---|---|---|---|\n");
    // With nothing to divide by, precision and recall read 100 %. Speed is audio time over work
    // time: 60 s done in 0.5 s is 120x.
    for (const Totals &t : totals)
        fmt::print(
            "| {} | {}/{} | {:.1f} s | {:+.2f} points | {} | {:.2f} % / {:.2f} % | {} ({}) | "
            "{:.0f} % ({}/{}) | {:.0f} % ({}/{}) | {:.0f}x |\n",
            t.name, t.found_0db, t.stations_0db, t.worst_delay, 100 * t.worst_cer_gap, t.uncopied,
            100 * t.sum_cer / t.stations, 100 * t.sum_hand / t.stations, t.ghosts, t.ghost_chars,
            t.spots ? 100.0 * t.true_spots / t.spots : 100.0, t.true_spots, t.spots,
            t.stations_0db ? 100.0 * t.spotted_0db / t.stations_0db : 100.0, t.spotted_0db,
            t.stations_0db, t.audio_s / t.work_s);
    return 0;
}
