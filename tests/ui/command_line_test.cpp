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
        EXPECT_EQ(screenshot_path(static_cast<int>(argv.size()), argv.data()), c.expected)
            << testing::PrintToString(c.args);
    }
    // The program's own name is not an argument.
    const char *own[] = {"--screenshot", "a.png"};
    EXPECT_EQ(screenshot_path(2, own), std::nullopt);
}

} // namespace
} // namespace telvik
