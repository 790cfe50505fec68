/*
 * Checks how two options are read from an argument array laid out like main's. Table rows list
 * only what follows the program name, and the loops put "telvik" in front before the call. Both
 * options take their value from the next argument, the first occurrence wins, and the form joined
 * with "=" does not count. A missing value differs: the path is then simply absent, while the
 * frame rate gives an error.
 */
#include "main/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace telvik {
namespace {

TEST(CommandLine, ScreenshotPathIsTheArgumentAfterTheFirstOption) {
    struct Case {
        std::vector<const char *> args; // after the program name
        std::optional<std::filesystem::path> expected;
    };
    const Case cases[] = {
        {{}, std::nullopt},
        {{"--screenshot", "out/shot.png"}, "out/shot.png"},
        {{"-v", "--screenshot", "a.png", "--screenshot", "b.png"}, "a.png"},
        {{"--screenshot", "--screenshot"}, "--screenshot"},
        {{"x.png", "--screenshot"}, std::nullopt}, // the option last: no path
        {{"--screenshot=a.png", "--Screenshot", "b.png"}, std::nullopt},
    };
    for (const Case &c : cases) {
        std::vector<const char *> argv{"telvik"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // Unlike main's argv, this array has no null pointer after its last element, so the count
        // alone marks the end.
        EXPECT_EQ(screenshot_path(static_cast<int>(argv.size()), argv.data()), c.expected)
            << testing::PrintToString(c.args);
    }
    // The program's own name is not an argument.
    const char *own[] = {"--screenshot", "a.png"};
    EXPECT_EQ(screenshot_path(2, own), std::nullopt);
}

TEST(CommandLine, MaxFpsIsAWholeNumberInRangeOrAMessage) {
    struct Case {
        std::vector<const char *> args; // after the program name
        std::optional<int> expected;    // nothing: the option absent
        bool error;
    };
    // The limits are tried from both sides: 1 and 1000 pass, 0 and 1001 fail. The 20-digit value
    // exceeds a 64-bit integer, so overflow must also end in an error.
    const Case cases[] = {
        {{}, std::nullopt, false},
        {{"--max-fps", "30"}, 30, false},
        {{"--max-fps", "1"}, 1, false},
        {{"--max-fps", "1000"}, 1000, false},
        {{"--screenshot", "a.png", "--max-fps", "24", "--max-fps", "5"}, 24, false},
        {{"--max-fps=30"}, std::nullopt, false}, // not this option's spelling
        {{"--max-fps"}, std::nullopt, true},
        {{"--max-fps", "0"}, std::nullopt, true},
        {{"--max-fps", "1001"}, std::nullopt, true},
        {{"--max-fps", "-5"}, std::nullopt, true},
        {{"--max-fps", "30x"}, std::nullopt, true},
        {{"--max-fps", "2.5"}, std::nullopt, true},
        {{"--max-fps", ""}, std::nullopt, true},
        {{"--max-fps", "99999999999999999999"}, std::nullopt, true},
    };
    for (const Case &c : cases) {
        std::vector<const char *> argv{"telvik"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto got = max_fps_option(static_cast<int>(argv.size()), argv.data());
        ASSERT_EQ(!got.has_value(), c.error) << testing::PrintToString(c.args);
        // A result without an error may still hold nothing, as for an empty command line, so *got
        // is itself an optional.
        if (got)
            EXPECT_EQ(*got, c.expected) << testing::PrintToString(c.args);
        else
            EXPECT_NE(got.error().find("--max-fps"), std::string::npos) << got.error();
    }
}

} // namespace
} // namespace telvik
