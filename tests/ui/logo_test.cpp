/*
 * Checks that the embedded logo decodes to the expected size and shape, and that decode_png gives
 * an empty result for damaged or foreign data.
 */
#include "app/ui/embedded_assets.h"
#include "app/ui/logo.h"

#include <gtest/gtest.h>

#include <vector>

namespace telvik::ui {
namespace {

TEST(Logo, DecodesTo128By128Rgba) {
    const auto logo = logo_rgba();
    ASSERT_TRUE(logo.has_value());
    EXPECT_EQ(logo->width, 128);
    EXPECT_EQ(logo->height, 128);
    // Stops here on a wrong size, since the lines below index into the pixels.
    ASSERT_EQ(logo->pixels.size(), 128u * 128u * 4u);
    // A round badge: transparent corners, an opaque centre.
    EXPECT_EQ(logo->pixels[3], 0);
    // Alpha of column 64, row 64: byte 33027.
    EXPECT_EQ(logo->pixels[(64 * 128 + 64) * 4 + 3], 255);
}

TEST(Logo, AnythingButAWholePngGivesNothing) {
    const auto png = logo_png();
    const std::vector<std::uint8_t> truncated(png.begin(), png.begin() + png.size() / 2);
    std::vector<std::uint8_t> corrupted(png.begin(), png.end());
    // Starts beyond the PNG signature and header chunk, 33 bytes together, so those stay intact.
    for (std::size_t i = 40; i < corrupted.size(); i += 7)
        corrupted[i] ^= 0x5A;
    const std::vector<std::uint8_t> bmp{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(decode_png({}).has_value());
    EXPECT_FALSE(decode_png(truncated).has_value());
    EXPECT_FALSE(decode_png(corrupted).has_value());
    EXPECT_FALSE(decode_png(bmp).has_value());
}

} // namespace
} // namespace telvik::ui
