#include "skim/band_scene.h"
#include "skim/channel_finder.h"
#include "spectrum/spectrum.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace telvik;

namespace {

std::vector<FoundPair> found_in(const BandScene &scene) {
    const SceneAudio audio = render_scene(scene);
    Spectrum spectrum;
    ChannelFinder finder(170.0);
    for (const float x : audio.samples)
        if (spectrum.push(x)) {
            finder.add_row(spectrum.spectrum_db);
            spectrum.rows.clear();
        }
    return finder.stations(120.0);
}

} // namespace

// What is no station (noise, a carrier, two steady carriers a shift apart) is never found; a
// keyed station is found at its Mark, never at its Space or between two stations.
TEST(ChannelFinder, FindsKeyedPairsAndNothingElse) {
    struct Case {
        const char *name;
        BandScene scene;
        std::vector<double> marks;
    };
    const Case cases[] = {
        {"noise", {"", 15.0, {}, {}, 3}, {}},
        {"carrier", {"", 15.0, {}, {{1200.0, 20.0}}, 4}, {}},
        {"two carriers", {"", 15.0, {}, {{1000.0, 15.0}, {1170.0, 15.0}}, 5}, {}},
        {"one station", {"", 15.0, {{"Q1AB", 1500.0, 10.0}}, {}, 6}, {1500.0}},
        // The Space of the lower at 1170 and the Mark of the upper at 1270: no pair between.
        {"neighbours",
         {"", 15.0, {{"Q1AB", 1000.0, 15.0}, {"Q2CD", 1270.0, 0.0}}, {}, 7},
         {1000.0, 1270.0}},
    };
    for (const Case &c : cases) {
        const auto found = found_in(c.scene);
        ASSERT_EQ(found.size(), c.marks.size()) << c.name;
        for (const double mark : c.marks) {
            const bool near = std::any_of(found.begin(), found.end(), [&](const FoundPair &p) {
                return std::fabs(p.mark - mark) <= 2 * BIN_HZ;
            });
            EXPECT_TRUE(near) << c.name << " " << mark;
        }
    }
}

// A shift that leaves no room for a pair (a hand-edited settings file) finds nothing and reads
// nothing outside the row.
TEST(ChannelFinder, ShiftWithoutRoomFindsNothing) {
    const SceneAudio audio = render_scene({"", 5.0, {{"Q1AB", 1500.0, 10.0}}, {}, 8});
    for (const double shift : {0.0, 2700.0, 5000.0, -1e9, std::nan("")}) {
        Spectrum spectrum;
        ChannelFinder finder(shift);
        for (const float x : audio.samples)
            if (spectrum.push(x))
                finder.add_row(spectrum.spectrum_db);
        EXPECT_TRUE(finder.stations(120.0).empty()) << shift;
        EXPECT_FALSE(finder.pair_at(1500.0)) << shift;
    }
}

// A station's Mark is read to a hertz or two wherever it falls between the bins (5.4 Hz apart),
// strong or weak and faded: a few hertz off, the robust receiver copies a faded station far
// worse.
TEST(ChannelFinder, ReadsTheMarkFinerThanABin) {
    struct Case {
        double snr_db, spread_hz, delay_ms;
    };
    const Case kinds[] = {{12.0, 0.0, 0.0}, {3.0, 0.5, 1.0}};
    std::uint64_t seed = 20;
    double sum = 0.0;
    int n = 0;
    for (const Case &k : kinds)
        for (const double mark : {1000.0, 1002.0, 1004.5, 1841.0, 1844.0}) {
            SceneStation st{"Q1AB", mark, k.snr_db, 0.0, k.spread_hz, k.delay_ms};
            const SceneAudio audio = render_scene({"", 15.0, {st}, {}, ++seed});
            // Read as the skimmer does, when the station is first found.
            Spectrum spectrum;
            ChannelFinder finder(170.0);
            std::vector<FoundPair> found;
            for (std::size_t i = 0; i < audio.samples.size() && found.empty(); ++i)
                if (spectrum.push(audio.samples[i])) {
                    finder.add_row(spectrum.spectrum_db);
                    spectrum.rows.clear();
                    found = finder.stations(120.0);
                }
            ASSERT_FALSE(found.empty()) << mark << " at " << k.snr_db << " dB";
            const double error = finder.fine_mark(found[0].mark) - mark;
            EXPECT_LE(std::fabs(error), 1.5) << mark << " at " << k.snr_db << " dB";
            sum += std::fabs(error);
            ++n;
        }
    // The nearest bin alone would be 1.3 Hz off on average.
    EXPECT_LE(sum / n, 1.0);
}
