#include "app/receive_pipeline.h"
#include "skim/band_scene.h"
#include "skim/skimmer.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

using namespace telvik;

namespace {

// A small band: four stations (one fading, one starting late and drifting), a lone carrier and two
// steady carriers a shift apart.
BandScene test_scene() {
    BandScene s;
    s.name = "test";
    s.seconds = 45.0;
    s.seed = 11;
    s.stations = {
        {"Q1ABC", 620.0, 12.0, 0.0},
        {"Q2DEF", 1010.0, 3.0, 4.0},
        {"Q3GHI", 1480.0, 8.0, 1.0, 0.5, 1.0},
        {"Q4JK", 2210.0, 15.0, 12.0, 0.0, 0.0, 0.4}, // drifts 13 Hz
    };
    s.carriers = {{1820.0, 15.0}, {300.0, 10.0}, {470.0, 10.0}};
    return s;
}

struct Result {
    std::map<std::uint32_t, std::string> text; // per channel
    std::map<std::uint32_t, double> mark, first_s;
    std::vector<HeardCall> heard;
};

Result skim(const std::vector<float> &samples, std::size_t block) {
    Skimmer skimmer(SkimOptions{});
    Result r;
    const auto take = [&] {
        for (const SkimLine &l : skimmer.lines) {
            r.text[l.channel] += l.cut ? l.text : l.text + " ";
            r.mark[l.channel] = l.mark;
            if (!r.first_s.contains(l.channel))
                r.first_s[l.channel] = l.seconds;
        }
        skimmer.lines.clear();
        r.heard.insert(r.heard.end(), skimmer.heard.begin(), skimmer.heard.end());
        skimmer.heard.clear();
    };
    for (std::size_t i = 0; i < samples.size(); i += block) {
        const std::size_t n = std::min(block, samples.size() - i);
        skimmer.feed(std::span<const float>(samples).subspan(i, n));
        take();
    }
    skimmer.finish();
    take();
    return r;
}

} // namespace

// Every station gets a channel that copies it, nothing prints where no station is, and the
// calls heard are exactly the stations' own.
TEST(Skimmer, CopiesEveryStationWithoutGhostsAndHearsTheirCalls) {
    const BandScene scene = test_scene();
    const SceneAudio audio = render_scene(scene);
    const Result r = skim(audio.samples, 4096);

    for (const auto &[id, mark] : r.mark) {
        const bool on_a_station =
            std::any_of(scene.stations.begin(), scene.stations.end(),
                        [&](const SceneStation &st) { return std::fabs(st.mark - mark) < 30.0; });
        EXPECT_TRUE(on_a_station) << "text at " << mark << " Hz: " << r.text.at(id);
    }
    for (std::size_t i = 0; i < scene.stations.size(); ++i) {
        const SceneStation &st = scene.stations[i];
        std::string copy;
        double first = 1e9;
        for (const auto &[id, mark] : r.mark)
            if (std::fabs(st.mark - mark) < 30.0) {
                copy += r.text.at(id);
                first = std::min(first, r.first_s.at(id));
            }
        // The same receiver tuned to the station by hand, on the same band.
        DemodSettings by_hand;
        by_hand.mark = st.mark;
        by_hand.afc = false; // tuned exactly: the scene does not drift
        ReceivePipeline hand(by_hand, CodeSet::Us, true, ReceiverKind::Robust);
        std::string hand_copy;
        hand.feed(audio.samples, hand_copy);
        hand.finish(hand_copy);
        const std::u32string sent = utf8_decode(audio.texts[i]);
        const double cer = char_error_rate(sent, utf8_decode(copy));
        EXPECT_LT(cer, char_error_rate(sent, utf8_decode(hand_copy)) + 0.02)
            << st.call << ": " << copy;
        // The first line starts with the station's first characters: it was found in time.
        EXPECT_LT(first, audio.first_char_s[i] + 1.0) << st.call;
    }
    std::set<std::string> calls;
    for (const HeardCall &h : r.heard)
        calls.insert(h.call);
    EXPECT_EQ(calls, (std::set<std::string>{"Q1ABC", "Q2DEF", "Q3GHI", "Q4JK"}));
}

// The text does not depend on how the samples are split into blocks.
TEST(Skimmer, BlockSizeDoesNotChangeTheText) {
    BandScene scene = test_scene();
    scene.seconds = 20.0;
    const SceneAudio audio = render_scene(scene);
    const Result a = skim(audio.samples, 1), b = skim(audio.samples, 10000);
    EXPECT_EQ(a.text, b.text);
    EXPECT_FALSE(a.text.empty());
}

// One very strong station (or a file without noise) keys sidebands 100-600 Hz either side of its
// tones that take turns as its tones do, far above the noise: it gets one channel that copies
// it, and no channel opens on its sidebands.
TEST(Skimmer, StrongStationOpensNoChannelOnItsSidebands) {
    struct Case {
        const char *name;
        double snr_db, doppler_spread_hz, path_delay_ms;
    };
    const Case cases[] = {
        {"+40 dB", 40.0, 0.0, 0.0},
        {"+40 dB, fading", 40.0, 0.5, 1.0},
        {"no noise", std::numeric_limits<double>::infinity(), 0.0, 0.0},
    };
    constexpr double MARK = 1500.0;
    for (const Case &c : cases) {
        const std::string sent = station_text("Q1ABC", 200, 5);
        Keying keying;
        keying.mark = MARK;
        ChannelSettings channel;
        channel.snr_db = c.snr_db;
        channel.doppler_spread_hz = c.doppler_spread_hz;
        channel.path_delay_ms = c.path_delay_ms;
        channel.seed = 21;
        const auto samples = simulate_channel(keyed_elements(sent, keying), keying, channel);
        const Result r = skim(samples, 4096);
        std::string channels;
        for (const auto &[id, mark] : r.mark)
            channels += std::to_string(std::lround(mark)) + " Hz: " + r.text.at(id) + "\n";
        ASSERT_EQ(r.mark.size(), 1u) << c.name << "\n" << channels;
        const auto &[id, mark] = *r.mark.begin();
        EXPECT_NEAR(mark, MARK, 10.0) << c.name;
        EXPECT_LT(char_error_rate(utf8_decode(sent), utf8_decode(r.text.at(id))), 0.02)
            << c.name << ": " << r.text.at(id);
    }
}

// The real station beside a very strong one, 18 dB weaker with its Mark 130 Hz above the strong
// one's Space, is no sideband: both get a channel that copies them, and nothing else opens.
TEST(Skimmer, WeakNeighbourOfAStrongStationIsNoSideband) {
    BandScene scene{"", 30.0, {}, {}, 13};
    scene.stations = {{"Q1ABC", 1200.0, 40.0, 0.0}, {"Q2DEF", 1500.0, 22.0, 2.0}};
    const SceneAudio audio = render_scene(scene);
    const Result r = skim(audio.samples, 4096);
    std::string channels;
    for (const auto &[id, mark] : r.mark)
        channels += std::to_string(std::lround(mark)) + " Hz: " + r.text.at(id) + "\n";
    ASSERT_EQ(r.mark.size(), 2u) << channels;
    for (std::size_t i = 0; i < scene.stations.size(); ++i) {
        const auto at = std::find_if(r.mark.begin(), r.mark.end(), [&](const auto &m) {
            return std::fabs(m.second - scene.stations[i].mark) < 10.0;
        });
        ASSERT_NE(at, r.mark.end()) << scene.stations[i].call << "\n" << channels;
        EXPECT_LT(char_error_rate(utf8_decode(audio.texts[i]), utf8_decode(r.text.at(at->first))),
                  0.02)
            << channels;
    }
}
