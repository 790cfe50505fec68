#include "audio/find_device.h"

#include <gtest/gtest.h>

namespace telvik {
namespace {

TEST(FindDevice, ExactNamesFirstThenTheSameNameWithOtherHwNumbers) {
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
        {"USB Audio CODEC: Audio (hw:4,0)", 2}, // plugged in again under new numbers
        {"USB Audio CODEC: Audio", 2},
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
}

} // namespace
} // namespace telvik
