// How strong a keyed station's sidebands read in the channel finder, against distance from its
// tones: one station alone, and for every Mark bin around it that passes the finder's tests
// for a station (level, keying, swing), the highest its weaker tone reads against the station's
// own over all spectrum rows (beyond the spacing the skimmer keeps between stations). The finder's
// sideband limit is printed beside it. Run by hand, see BENCHMARKS.md.
//   skim_sidebands [--snr DB] [--fading HZ] [--seeds A,B,...]
// --fading: two-path fading with this Doppler spread and a delay of twice as many ms.

#include "skim/band_scene.h"
#include "skim/channel_finder.h"
#include "skim/skimmer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <span>
#include <vector>

using namespace telvik;

int main(int argc, char **argv) {
    double snr = 40.0, fading = 0.0;
    std::vector<std::uint64_t> seeds{21};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--snr") == 0)
            snr = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--fading") == 0)
            fading = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seeds") == 0) {
            seeds.clear();
            for (char *p = argv[i + 1]; *p != '\0';) {
                char *end = nullptr;
                seeds.push_back(std::strtoull(p, &end, 10));
                if (end == p)
                    break;
                p = *end == ',' ? end + 1 : end;
            }
        } else {
            fmt::print(stderr, "uso: skim_sidebands [--snr DB] [--fading HZ] [--seeds A,B]\n");
            return 2;
        }
    }
    constexpr double MARK = 1500.0, SHIFT = 170.0;
    // The farther tone's distance from the station's nearer tone, as the finder reads it.
    const auto gap = [](double mark) {
        const auto from = [](double hz) {
            return std::min(std::fabs(hz - MARK), std::fabs(hz - MARK - SHIFT));
        };
        return std::max(from(mark), from(mark + SHIFT));
    };
    std::map<int, double> worst; // per 50 Hz of gap, dB
    for (const std::uint64_t seed : seeds) {
        BandScene scene{"", 60.0, {}, {}, seed};
        scene.stations.push_back({"Q1ABC", MARK, snr, 1.0, fading, 2.0 * fading});
        const SceneAudio audio = render_scene(scene);
        // The skimmer's own finder, fed a sample at a time so that every row is seen.
        Skimmer skimmer{SkimOptions{}};
        const ChannelFinder &finder = skimmer.finder();
        for (const float x : audio.samples) {
            const std::size_t rows = finder.rows_seen();
            skimmer.feed(std::span<const float>(&x, 1));
            skimmer.lines.clear();
            skimmer.heard.clear();
            if (finder.rows_seen() == rows)
                continue;
            const auto station = finder.pair_at(MARK);
            if (!station || finder.rows_seen() < 60)
                continue;
            for (double mark = 300.0; mark <= 2700.0; mark += 2.5) { // the nearest bin's pair
                const auto p = finder.pair_at(mark);
                if (!p || std::fabs(p->mark - MARK) < Skimmer::SPACING_HZ ||
                    p->level < ChannelFinder::OPEN_LEVEL ||
                    p->keying < ChannelFinder::OPEN_KEYING || p->swing < ChannelFinder::OPEN_SWING)
                    continue;
                const int bucket = static_cast<int>(gap(p->mark) / 50.0) * 50;
                const double db = 10.0 * std::log10(p->level / station->level);
                auto [it, fresh] = worst.try_emplace(bucket, db);
                if (!fresh)
                    it->second = std::max(it->second, db);
            }
        }
    }
    fmt::print("| Distance from the nearer tone | Highest sideband, dB | Finder's limit, dB |\n"
               "|---|---|---|\n");
    for (const auto &[bucket, db] : worst)
        fmt::print("| {}-{} Hz | {:.1f} | {:.1f} |\n", bucket, bucket + 50, db,
                   -ChannelFinder::sideband_db(bucket));
}
