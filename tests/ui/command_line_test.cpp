/*
 * Feeds argument lists to parse_command_line and compares either the whole parsed CommandLine or
 * the start of the error message. A table drives both outcomes: each row becomes an argv with a
 * program name in front, and its error field decides which outcome is required.
 */
#include "main/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace telvik {
namespace {

// Passing {} for screenshot or max_fps gives an empty optional, meaning the option was not given,
// not an empty path or 0.
CommandLine line(std::optional<std::filesystem::path> screenshot, std::optional<int> max_fps = {},
                 bool help = false, bool version = false) {
    CommandLine c;
    c.screenshot = std::move(screenshot);
    c.max_fps = max_fps;
    c.help = help;
    c.version = version;
    return c;
}

TEST(CommandLine, OptionsTheirValuesAndWhatIsRefused) {
    struct Case {
        std::vector<const char *> args; // after the program name
        CommandLine expected;
        const char *error = nullptr; // the message starts with this
    };
    // The last of repeated options wins, and parsing goes on after -h. With several mistakes the
    // first is reported: x.png before the missing value. For --max-fps, 1 and 1000 pass while 0
    // and 1001 fail; the twenty-digit number exceeds 64 bits and must be refused, not wrapped.
    const Case cases[] = {
        {{}, {}, nullptr},
        {{"--screenshot", "out/shot.png"}, line("out/shot.png"), nullptr},
        {{"--screenshot=a b.png"}, line("a b.png"), nullptr},
        {{"--screenshot", "a.png", "--screenshot", "b.png"}, line("b.png"), nullptr},
        {{"--screenshot", "--max-fps"}, line("--max-fps"), nullptr}, // a value, as it stands
        {{"--max-fps", "30"}, line({}, 30), nullptr},
        {{"--max-fps=1"}, line({}, 1), nullptr},
        {{"--max-fps", "1000", "--screenshot", "x.png"}, line("x.png", 1000), nullptr},
        {{"--help"}, line({}, {}, true), nullptr},
        {{"-h", "--version"}, line({}, {}, true, true), nullptr},
        {{"--screenshot"}, {}, "manca il valore di --screenshot"},
        {{"--screenshot="}, {}, "--screenshot vuole il percorso"},
        {{"x.png", "--screenshot"}, {}, "argomento inatteso: x.png"},
        {{"-v"}, {}, "opzione sconosciuta: -v"},
        {{"--Screenshot", "b.png"}, {}, "opzione sconosciuta: --Screenshot"},
        {{"--version=2"}, {}, "--version non vuole un valore"},
        {{"--max-fps"}, {}, "manca il valore di --max-fps"},
        {{"--max-fps", "0"}, {}, "--max-fps vuole"},
        {{"--max-fps", "1001"}, {}, "--max-fps vuole"},
        {{"--max-fps", "-5"}, {}, "--max-fps vuole"},
        {{"--max-fps", "30x"}, {}, "--max-fps vuole"},
        {{"--max-fps", "2.5"}, {}, "--max-fps vuole"},
        {{"--max-fps="}, {}, "--max-fps vuole"},
        {{"--max-fps", "99999999999999999999"}, {}, "--max-fps vuole"},
    };
    for (const Case &c : cases) {
        // No null pointer ends this array, so the parser must stop at the count it is given.
        std::vector<const char *> argv{"telvik"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto got = parse_command_line(static_cast<int>(argv.size()), argv.data());
        const std::string shown = testing::PrintToString(c.args);
        // Must be ASSERT: past it, a failed parse guarantees that c.error is not null for
        // starts_with below.
        ASSERT_EQ(!got.has_value(), c.error != nullptr) << shown;
        if (got)
            EXPECT_EQ(*got, c.expected) << shown;
        else
            EXPECT_TRUE(got.error().starts_with(c.error)) << shown << ": " << got.error();
    }
    // The program's own name is not an argument.
    const char *own[] = {"--frob"};
    EXPECT_TRUE(parse_command_line(1, own));
}

} // namespace
} // namespace telvik
