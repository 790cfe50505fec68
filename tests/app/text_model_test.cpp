/*
 * Checks the received-text pane as a list of lines made of coloured runs, and the random source
 * behind the noise generator. The last line is the open one that new text is added to, and it may
 * be empty. The generator tests pin exact values, so any change in its arithmetic or order of
 * draws shows.
 */
#include "app_fixture.h"

#include "dsp/gaussian_noise.h"

#include <gtest/gtest.h>

#include <cmath>

namespace telvik::test {
namespace {

class TextModel : public ::testing::Test {
protected:
    FakePlatform fake;
    RttyApp app{fake.make()};
};

TEST_F(TextModel, StartsWithWelcomeAndAnEmptyCurrentLine) {
    ASSERT_EQ(app.received.lines().size(), 2u);
    EXPECT_EQ(app.received.lines()[0], (Line{{{Kind::Info, std::string(WELCOME)}}}));
    EXPECT_TRUE(app.received.lines()[1].runs.empty());
}

TEST_F(TextModel, PushTextExtendsARunOfTheSameKindOnly) {
    app.received.push_text(Kind::Rx, "AB");
    app.received.push_text(Kind::Rx, "C");
    app.received.push_text(Kind::Tx, "D");
    // Only the last run can grow: E starts a new run although an Rx run already exists before D.
    app.received.push_text(Kind::Rx, "E");
    EXPECT_EQ(app.received.lines().back(),
              (Line{{{Kind::Rx, "ABC"}, {Kind::Tx, "D"}, {Kind::Rx, "E"}}}));
}

TEST_F(TextModel, CloseLineAddsALineOnlyAfterText) {
    const auto before = app.received.lines().size();
    app.received.close_line();
    EXPECT_EQ(app.received.lines().size(), before);
    app.received.push_text(Kind::Rx, "X");
    app.received.close_line();
    EXPECT_EQ(app.received.lines().size(), before + 1);
    EXPECT_TRUE(app.received.lines().back().runs.empty());
}

TEST_F(TextModel, InfoNeverSharesALineWithReceivedText) {
    app.received.push_text(Kind::Rx, "CQ CQ");
    // Closes the open line, adds the message as a line of its own and leaves an empty one open,
    // hence the three lines checked from the end.
    app.received.info("Messaggio");
    const auto n = app.received.lines().size();
    EXPECT_EQ(app.received.lines()[n - 3], (Line{{{Kind::Rx, "CQ CQ"}}}));
    EXPECT_EQ(app.received.lines()[n - 2], (Line{{{Kind::Info, "Messaggio"}}}));
    EXPECT_TRUE(app.received.lines()[n - 1].runs.empty());
}

TEST_F(TextModel, The3001stLineDropsThe500Oldest) {
    // Removes the welcome line so that the counts below are exact.
    app.received.replace({Line{}});
    for (int i = 0; i < 2999; ++i) {
        app.received.push_text(Kind::Rx, std::to_string(i));
        app.received.push_line();
    }
    ASSERT_EQ(app.received.lines().size(), 3000u); // 2999 numbered lines and the current one
    app.received.push_text(Kind::Rx, "2999");
    app.received.push_line();
    // The push makes 3001 lines, and dropping 500 leaves 2501. Lines "0" to "499" are gone.
    ASSERT_EQ(app.received.lines().size(), 2501u);
    EXPECT_EQ(line_text(app.received.lines().front()), "500");
    EXPECT_EQ(line_text(app.received.lines()[app.received.lines().size() - 2]), "2999");
    EXPECT_TRUE(app.received.lines().back().runs.empty());
}

TEST(NoiseGenerator, FirstValuesFromSeed12345) {
    // Worked out separately with arbitrary-precision integers and the C library's log and cos.
    std::uint64_t state = 12345;
    EXPECT_EQ(xorshift_step(state), 13289605635609u);
    EXPECT_EQ(xorshift_step(state), 11245129090807876197u);

    state = 12345;
    EXPECT_DOUBLE_EQ(gaussian(state), -4.106517424420723);
    // One Gaussian value uses two steps, so the state now equals the second raw value above.
    EXPECT_EQ(state, 11245129090807876197u);
    EXPECT_DOUBLE_EQ(gaussian(state), 0.6596452327125085);
    EXPECT_DOUBLE_EQ(gaussian(state), 1.1890021205837233);
}

TEST(NoiseGenerator, ZeroDrawIsClampedNotInfinite) {
    // State 0 stays 0, so u1 = 0 would give log(0); the clamp keeps the value finite.
    std::uint64_t state = 0;
    // The second draw is 0 as well, and cos(0) = 1 leaves just the square root, about 7.43.
    EXPECT_DOUBLE_EQ(gaussian(state), std::sqrt(-2.0 * std::log(1e-12)));
}

} // namespace
} // namespace telvik::test
