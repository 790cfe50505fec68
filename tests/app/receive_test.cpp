#include "app_fixture.h"

#include "app/demo_texts.h"
#include "dsp/modulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace telvik::test {
namespace {

// A line feed ends a line, so one at the end adds no empty line, while two in a row give an empty
// line between them.
std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> out;
    while (!text.empty()) {
        const auto lf = text.find('\n');
        out.emplace_back(text.substr(0, lf));
        // Without a line feed the rest is taken whole. Adding one to npos would give zero, remove
        // nothing and loop for ever.
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    }
    return out;
}

// The modulator is passed by reference and keeps its phase and queue, so a further call would
// continue the same signal.
std::vector<float> modulate(Modulator &m, std::size_t n) {
    std::vector<float> out(n);
    for (auto &s : out)
        s = static_cast<float>(0.5 * m.next());
    return out;
}

class Receive : public ::testing::Test {
protected:
    FakePlatform fake;
    FakeClock clock;
    RttyApp app{fake.make(), std::nullopt, clock.now()};
};

TEST_F(Receive, DemonstrationIsDecodedLineByLineWithATimeStamp) {
    app.select_source(Source::Demo);
    run_frames(app, clock, 70 * 60); // seventy seconds: one round of texts and a bit

    // The first burst after start opens with a stamp of the UTC time.
    ASSERT_GE(app.received.lines().size(), 3u);
    ASSERT_FALSE(app.received.lines()[1].runs.empty());
    EXPECT_EQ(app.received.lines()[1].runs[0],
              std::make_pair(Kind::Info, std::string("[14:05Z] ")));

    std::vector<std::string> decoded;
    // Written as i + 1 < size because size - 1 would wrap round if there were no lines.
    for (std::size_t i = 1; i + 1 < app.received.lines().size(); ++i)
        decoded.push_back(line_text(app.received.lines()[i], Kind::Rx));

    std::vector<std::string> expected;
    // Starts at text 1 and wraps round: with three texts the order would be 1, 2, 0.
    for (std::size_t t = 1; t <= DEMO_TEXTS.size(); ++t)
        for (auto &line : split_lines(DEMO_TEXTS[t % DEMO_TEXTS.size()]))
            expected.push_back(line);

    // Text 0 starts while the receiver is still locking on; from text 1 on all is exact.
    const auto first = std::find(decoded.begin(), decoded.end(), expected.front());
    ASSERT_NE(first, decoded.end()) << "CQ line not decoded";
    // Makes sure enough lines follow the match, or the range built below would run past the end.
    ASSERT_GE(decoded.end() - first, static_cast<std::ptrdiff_t>(expected.size()));
    EXPECT_EQ(std::vector<std::string>(first, first + static_cast<std::ptrdiff_t>(expected.size())),
              expected);

    // One continuous signal: one stamp only.
    std::size_t stamps = 0;
    for (const auto &line : app.received.lines())
        for (const auto &[kind, text] : line.runs)
            stamps += kind == Kind::Info && text.starts_with("[");
    EXPECT_EQ(stamps, 1u);

    // Heard again at the end of the round, Q0DEMO is the newest.
    EXPECT_EQ(app.calls, (std::vector<std::string>{"Q9TEST", "Q0DEMO"}));
}

TEST_F(Receive, BellAndCarriageReturnNeverReachTextOrWord) {
    Modulator m;
    m.start();
    // The bell and the carriage return stand inside the callsign, so either of them would split
    // the word if it were let through.
    m.queue_text("RYRYRY Q9\aTE\rST RYRY\n");
    app.process_block(modulate(m, 11025 * 6));

    std::string all;
    // The bar marks where each line ends, so the search below also proves that the line feed
    // closed the line.
    for (const auto &line : app.received.lines())
        all += line_text(line, Kind::Rx) + "|";
    EXPECT_NE(all.find("Q9TEST RYRY|"), std::string::npos) << all;
    EXPECT_EQ(all.find_first_of("\a\r"), std::string::npos);
    EXPECT_EQ(app.calls, (std::vector<std::string>{"Q9TEST"}));
}

TEST_F(Receive, TimeStampAfterMoreThanTwoSecondsOfClosedSquelch) {
    struct Case {
        std::uint64_t closed;
        bool new_stamp;
    };
    // At 11025 samples a second, 22050 samples are exactly two seconds, which is not yet more than
    // two. One sample more is.
    for (const Case c : {Case{22050, false}, Case{22051, true}}) {
        SCOPED_TRACE(c.closed);
        RttyApp a{fake.make(), std::nullopt, clock.now()};
        const std::vector<float> one{0.0f};
        auto stamps = [&] {
            std::size_t n = 0;
            for (const auto &line : a.received.lines())
                n += !line.runs.empty() && line.runs[0].first == Kind::Info &&
                     line.runs[0].second.starts_with("[");
            return n;
        };
        // Force the squelch open or shut, sample by sample.
        a.receiver.classic().settings.squelch = 0.0;
        a.process_block(one);
        ASSERT_EQ(stamps(), 1u);
        // No signal level can reach infinity, so the squelch stays shut whatever is fed.
        a.receiver.classic().settings.squelch = std::numeric_limits<double>::infinity();
        for (std::uint64_t i = 0; i < c.closed; ++i)
            a.process_block(one);
        EXPECT_EQ(a.quiet_samples, c.closed);
        // The burst counts as going on through the whole allowed gap. Once it is over, the next
        // opening of the squelch gets a new stamp.
        EXPECT_EQ(a.rx_active, !c.new_stamp);
        a.receiver.classic().settings.squelch = 0.0;
        a.process_block(one);
        EXPECT_EQ(stamps(), c.new_stamp ? 2u : 1u);
    }
}

TEST_F(Receive, NoTimeStampsWhenTurnedOff) {
    app.settings.timestamps = false;
    app.receiver.classic().settings.squelch = 0.0;
    app.process_block(std::vector<float>(100, 0.0f));
    // The squelch did open, so the missing stamp comes from the setting and not from a receiver
    // that heard nothing.
    EXPECT_TRUE(app.rx_active);
    EXPECT_TRUE(app.received.lines().back().runs.empty());
}

TEST_F(Receive, ScopeKeepsTheLast1100PointsAndAFloorUnderThePeak) {
    app.process_block(std::vector<float>(1500, 0.0f));
    EXPECT_EQ(app.scope.size(), SCOPE_POINTS);
    // On silence the peak decays, but it must stop at this floor rather than reach zero.
    EXPECT_GE(app.scope_peak, 0.001f);
    EXPECT_LT(app.scope_peak, 0.1f); // decays from its start value on silence
}

TEST_F(Receive, AfcFollowsTheSignalExceptWhileTransmittingWithoutLoopBack) {
    struct Case {
        bool afc, transmitting, loopback, moves;
    };
    // Tuning is held while sending without loop-back, as what is heard then is not the station's
    // own signal sent back for reception.
    for (const Case c : {Case{true, false, false, true}, Case{true, true, false, false},
                         Case{true, true, true, true}, Case{false, false, false, false}}) {
        SCOPED_TRACE(::testing::Message() << c.afc << c.transmitting << c.loopback);
        RttyApp a{fake.make(), std::nullopt, clock.now()};
        // The demonstration sends its Mark at 2131 Hz; start 40 Hz above it.
        a.settings.demod.mark = 2171.0;
        a.settings.demod.afc = c.afc;
        a.transmit.set_loopback(c.loopback);
        if (c.transmitting)
            a.start_tx();
        // A start can be refused. Without this check the case would quietly test plain reception.
        ASSERT_EQ(a.transmitting(), c.transmitting);
        a.run_samples_demo(11025 * 3);
        if (c.moves) {
            EXPECT_LT(a.settings.demod.mark, 2171.0);
            // The Mark moves from 2171 down towards 2131 without running far past it, and stays in
            // whole hertz.
            EXPECT_GE(a.settings.demod.mark, 2125.0);
            EXPECT_EQ(a.settings.demod.mark, std::floor(a.settings.demod.mark));
        } else {
            EXPECT_EQ(a.settings.demod.mark, 2171.0);
        }
    }
}

TEST_F(Receive, SpectrumRowsScrollIntoTheWaterfall) {
    const WaterfallImage blank;
    app.process_block(std::vector<float>(100, 0.1f)); // no row completed yet
    EXPECT_EQ(app.waterfall_image.rgba, blank.rgba);
    app.run_samples_demo(4096);
    EXPECT_NE(app.waterfall_image.rgba, blank.rgba);
    // Rows are removed once drawn, or the next block would scroll them into the picture again.
    EXPECT_TRUE(app.receiver.spectrum.rows.empty());
}

TEST_F(Receive, DailyFileGetsEachReceivedLineUnderItsUtcDate) {
    // Start ten seconds before midnight: lines finished after it go to the next day's file.
    clock.utc = std::chrono::system_clock::time_point{std::chrono::seconds(1714607990)};
    RttyApp a{fake.make(), std::nullopt, clock.now()};
    a.settings.autosave_text = true;
    a.select_source(Source::Demo);
    run_frames(a, clock, 25 * 60);

    const auto day1 = read_file(fake.appdata.data() / "ricevuto-20240501.txt");
    const auto day2 = read_file(fake.appdata.data() / "ricevuto-20240502.txt");
    ASSERT_TRUE(day1 && day2);
    EXPECT_TRUE(day1->starts_with("[23:59Z] ")) << *day1;

    // Every line ended by a line feed, with all its runs; the welcome message is not there.
    std::string expected;
    for (std::size_t i = 1; i + 1 < a.received.lines().size(); ++i)
        expected += line_text(a.received.lines()[i]) + "\n";
    // The two files joined must equal the text shown, so no line is lost or written twice at
    // midnight.
    EXPECT_EQ(*day1 + *day2, expected);
}

TEST_F(Receive, DailyFileRecordsAnEmptyLineAsALineFeed) {
    // Called directly while the current line is still empty. The file is created all the same, so
    // blank lines are kept in the record.
    app.autosave_line();
    EXPECT_EQ(read_file(fake.appdata.data() / "ricevuto-20240501.txt"), "\n");
}

} // namespace
} // namespace telvik::test
