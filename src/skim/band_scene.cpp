/*
 * Builds artificial band audio with known contents: several RTTY stations, steady carriers and
 * common noise, together with the text each station sent and when its first character starts. A
 * scene is only a description; rendering it makes a text for each station, cuts it to the time
 * available, keys it through a simulated channel and adds the result to one shared buffer, then
 * adds the carriers and the noise. The random seeds all derive from the scene's seed, so a scene
 * can be rendered again with the same inputs.
 */
#include "skim/band_scene.h"

#include "dsp/gaussian_noise.h"
#include "dsp/sample_rate.h"
#include "settings/callsign.h"

#include <cmath>
#include <numbers>

namespace telvik {

namespace {

constexpr double RATE = SAMPLE_HZ;
constexpr double NOISE_SIGMA = 0.015; // the common noise, over the whole band
constexpr double NOISE_BAND_HZ = 2500.0;
// Characters a second at 45.45 baud with 1.5 stop bits.
constexpr double CHARS_PER_S = 45.45 / 7.5;

double noise_in_band() {
    // White noise spreads its power evenly from 0 to RATE / 2, so this is the share inside the
    // 2500 Hz reference band: 0.015² × 2500 / (RATE / 2), or 1.125 / RATE. Signal-to-noise ratios
    // in a scene refer to this power.
    return NOISE_SIGMA * NOISE_SIGMA * NOISE_BAND_HZ / (RATE / 2.0);
}

bool calling_word(std::string_view w) {
    return w == "CQ" || w == "DE" || w == "TEST" || w == "QRZ";
}

} // namespace

std::string station_text(std::string_view call, std::size_t chars, std::uint64_t seed) {
    const std::string filler_source = test_text(chars + 200, seed);
    std::vector<std::string> filler;
    std::string word;
    // The added space flushes the last word, which would otherwise stay in `word`. Calling words
    // and anything shaped like a callsign are dropped, so the filler names no station other than
    // `call`.
    for (const char c : filler_source + " ") {
        if (c == ' ' || c == '\n') {
            if (!word.empty() && !calling_word(word) && !is_callsign(word))
                filler.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    std::string text;
    std::size_t next = 0;
    // Whole blocks are appended, so the text usually runs past `chars`, and render_scene trims it.
    // The loop ends even with no filler words, because the calling line alone makes the text grow.
    while (text.size() < chars) {
        text += "CQ TEST ";
        text += call;
        text += ' ';
        text += call;
        text += " K\n";
        std::string line;
        for (int n = 0; n < 8 && next < filler.size(); ++n) {
            line += filler[next++];
            line += ' ';
        }
        // Restarts the filler once it is used up, so the last line before the restart can be
        // shorter: ten words give a line of eight, then one of two.
        if (next >= filler.size())
            next = 0;
        text += line + "\n";
    }
    return text;
}

SceneAudio render_scene(const BandScene &scene) {
    const auto total = static_cast<std::size_t>(scene.seconds * RATE);
    SceneAudio audio;
    audio.samples.assign(total, 0.0f);
    std::uint64_t k = 0;
    for (const SceneStation &st : scene.stations) {
        ++k;
        const double airtime = scene.seconds - st.start_s - 1.5;
        // Only an estimate to get enough text: a station starting at 0 in a 90 s scene gets 88.5 ×
        // 6.06, or 536 characters. The maximum with 0 matters because converting a negative double
        // to an unsigned type is undefined.
        const auto chars = static_cast<std::size_t>(std::max(0.0, airtime * CHARS_PER_S));
        std::string text = station_text(st.call, chars, scene.seed * 1000 + k);
        Keying keying;
        keying.mark = st.mark;
        keying.shift = st.shift;
        // Only what fits before the end of the scene is on the air (and counts as sent): the
        // longest prefix whose keying fits, letter and figure shifts included.
        const double max_bits = (scene.seconds - st.start_s) * keying.baud;
        const auto bits_of = [&](std::size_t n) {
            double bits = 0;
            for (const ModElement &e : keyed_elements(text.substr(0, n), keying, 1.0, 0.0))
                bits += e.length;
            return bits;
        };
        std::size_t lo = 0, hi = text.size();
        while (lo < hi) {
            // Rounding up is what ends the search: with lo 4 and hi 5, rounding down would give 4
            // again and set lo to itself for ever. The search relies on a longer prefix not taking
            // fewer bits. If nothing fits, the text becomes empty.
            const std::size_t mid = (lo + hi + 1) / 2;
            if (bits_of(mid) <= max_bits)
                lo = mid;
            else
                hi = mid - 1;
        }
        text.resize(lo);
        const auto elements = keyed_elements(text, keying, 1.0, 0.0);
        const double char_bits = 7.5;
        ChannelSettings channel;
        channel.doppler_spread_hz = st.doppler_spread_hz;
        channel.path_delay_ms = st.path_delay_ms;
        channel.drift_hz_per_s = st.drift_hz_per_s;
        channel.seed = scene.seed * 7919 + k;
        // 20 dB means 100 times the reference noise power, hence 10 times its rms.
        const double rms = std::sqrt(noise_in_band() * std::pow(10.0, st.snr_db / 10.0));
        const auto signal = simulate_channel(elements, keying, channel, rms);
        const auto at = static_cast<std::size_t>(st.start_s * RATE);
        for (std::size_t i = 0; i < signal.size() && at + i < total; ++i)
            audio.samples[at + i] += signal[i];
        audio.texts.push_back(std::move(text));
        // One second plus three character times after the start: at 45.45 baud 22.5 / 45.45 is
        // 0.495 s, so a station starting at 0 has 1.495 s here. Both lists follow the order of
        // scene.stations.
        audio.first_char_s.push_back(st.start_s + 1.0 + 3 * char_bits / keying.baud);
    }
    for (const SceneCarrier &c : scene.carriers) {
        // A sine of amplitude A has the power A² / 2, hence the factor 2.
        const double amp = std::sqrt(2.0 * noise_in_band() * std::pow(10.0, c.snr_db / 10.0));
        const double w = 2.0 * std::numbers::pi * c.hz / RATE;
        for (std::size_t i = 0; i < total; ++i)
            audio.samples[i] += static_cast<float>(amp * std::sin(w * static_cast<double>(i)));
    }
    // Added once over the finished sum, so the stations share one noise floor and their levels
    // stay comparable.
    GaussianNoise noise(scene.seed * 104729 + 17);
    for (float &x : audio.samples)
        x += static_cast<float>(NOISE_SIGMA * noise.next());
    return audio;
}

std::vector<BandScene> benchmark_scenes(std::uint64_t seed) {
    // Marks on a 300 Hz grid over 350..2450 Hz, each station a little off it.
    const auto mark = [&](int slot, int n) {
        // The remainder gives an offset from -10 to +10 Hz. With seed 1, slot 0 and n 0, 37 % 21
        // is 16 and the mark is 356 Hz.
        return 350.0 + 300.0 * slot + static_cast<double>((seed * 37 + n * 11) % 21) - 10.0;
    };
    const auto call = [&](int n) {
        // With seed 1 and n 0 this gives "Q2DHB". The step of 5 in the first letter after the
        // digit repeats only after 26 values of n, so calls within a scene differ.
        std::string c = "Q";
        c += static_cast<char>('1' + (n + seed) % 9);
        c += static_cast<char>('A' + (seed * 3 + n * 5) % 26);
        c += static_cast<char>('A' + (seed * 7 + n * 11) % 26);
        c += static_cast<char>('A' + (n * 13 + seed) % 26);
        return c;
    };
    std::vector<BandScene> scenes;
    {
        BandScene s{"5 forti, senza evanescenza", 90.0, {}, {}, seed};
        for (int n = 0; n < 5; ++n)
            s.stations.push_back({call(n), mark(n, n), 12.0 + 2.0 * n, 2.0 * n});
        scenes.push_back(s);
    }
    {
        BandScene s{"8 stazioni, 0..+20 dB, evanescenza", 120.0, {}, {}, seed + 1};
        const double snrs[8] = {0, 3, 6, 10, 14, 20, 2, 8};
        for (int n = 0; n < 8; ++n) {
            SceneStation st{call(n + 10), mark(n, n + 10), snrs[n], 3.0 * n};
            // Stations 1, 4 and 7 fade, at 3, 14 and 8 dB, so weak and stronger signals are both
            // covered.
            if (n % 3 == 1) {
                st.doppler_spread_hz = 0.5;
                st.path_delay_ms = 1.0;
            }
            s.stations.push_back(st);
        }
        scenes.push_back(s);
    }
    {
        BandScene s{"6 deboli, -3..+3 dB", 120.0, {}, {}, seed + 2};
        const double snrs[6] = {-3, 0, 3, 0, 1, 2};
        for (int n = 0; n < 6; ++n) {
            SceneStation st{call(n + 20), mark(n + 1, n + 20), snrs[n], 4.0 * n};
            if (n == 4) {
                st.doppler_spread_hz = 1.0;
                st.path_delay_ms = 2.0;
            }
            s.stations.push_back(st);
        }
        scenes.push_back(s);
    }
    {
        // Traps: a lone carrier, two steady carriers a shift apart (no keying), beside
        // three stations.
        BandScene s{"3 stazioni e portanti", 90.0, {}, {}, seed + 3};
        for (int n = 0; n < 3; ++n)
            s.stations.push_back({call(n + 30), mark(2 * n, n + 30), 6.0 + 4.0 * n, 5.0 * n});
        // The stations use slots 0, 2 and 4, which puts the carriers between them. Both carriers
        // of the pair call mark(3, 41), so their offsets are equal and the spacing is exactly 170
        // Hz.
        s.carriers = {{mark(1, 40), 15.0}, {mark(3, 41), 12.0}, {mark(3, 41) + 170.0, 12.0}};
        scenes.push_back(s);
    }
    {
        // A very strong station, fading, whose keying's sidebands stand far above the noise
        // for hundreds of hertz, with real stations beside it: one 18 dB weaker 300 Hz above,
        // one 600 Hz below.
        BandScene s{"una a +40 dB e vicine", 90.0, {}, {}, seed + 4};
        SceneStation strong{call(50), mark(3, 50), 40.0, 0.0, 0.5, 1.0};
        // The difference of the two marks adds only a small offset, 15 or -6 Hz depending on the
        // seed, so the upper neighbour lies 315 or 294 Hz above the strong station.
        s.stations = {strong,
                      {call(51), strong.mark + 300.0 + mark(0, 51) - mark(0, 0), 22.0, 4.0},
                      {call(52), mark(1, 52), 10.0, 8.0}};
        scenes.push_back(s);
    }
    return scenes;
}

} // namespace telvik
