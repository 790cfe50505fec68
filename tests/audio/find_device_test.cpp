#include "audio/find_device.h"

#include <gtest/gtest.h>

namespace telvik {
namespace {

TEST(FindDevice, ExactNamesFirstThenTheOneNameWithOtherHwNumbers) {
    const std::vector<std::string> names = {
        "pulse",
        "default",
        "USB Audio CODEC: Audio (hw:1,0)",
        "USB Audio CODEC: Audio (hw:2,0)",
        "HDA Intel PCH: ALC892 Analog (hw:0,0)",
        "pulse",
        "Loopback(hw:3,10)",
    };
    struct Case {
        const char *wanted;
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {
        {"pulse", 0}, // the first of two equal names
        {"default", 1},
        {"USB Audio CODEC: Audio (hw:2,0)", 3}, // exact beats the earlier near match
        // Two cards of that name (one per radio): which one was meant cannot be told.
        {"USB Audio CODEC: Audio (hw:4,0)", std::nullopt},
        {"USB Audio CODEC: Audio", std::nullopt},
        {"HDA Intel PCH: ALC892 Analog (hw:0,1)", 4},
        {"Loopback (hw:0,0)", 6},
        {"USB Audio CODEC: Audio (hw:x,0)", std::nullopt}, // not a hw part
        {"USB Audio CODEC: Audio (hw:1)", std::nullopt},
        {"USB Audio CODEC (hw:1,0)", std::nullopt},
        {"Pulse", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &tc : cases)
        EXPECT_EQ(find_device(names, tc.wanted), tc.expected) << tc.wanted;
    EXPECT_EQ(find_device({}, "pulse"), std::nullopt);

    // With one of the two unplugged, the one left stands in (the window says so).
    const std::vector<std::string> one = {"pulse", "USB Audio CODEC: Audio (hw:1,0)"};
    EXPECT_EQ(find_device(one, "USB Audio CODEC: Audio (hw:2,0)"), 1u);
    EXPECT_EQ(find_device(one, "USB Audio CODEC: Audio"), 1u);
}

} // namespace
} // namespace telvik
