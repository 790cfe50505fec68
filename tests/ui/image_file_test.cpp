/*
 * Writes small generated pictures with write_image into a temporary folder of the test's own and
 * judges the results from outside. Good files are opened twice, once raw for their first bytes and
 * once through stb_image for size and pixels. Bad requests must come back as an empty result.
 */
#include "main/image_file.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstring>
#include <filesystem>

namespace telvik {
namespace {

namespace fs = std::filesystem;

class ImageFileTest : public testing::Test {
protected:
    void SetUp() override {
        // The seed and the test's name go into the path, so tests of one run do not share a
        // folder.
        dir_ =
            fs::temp_directory_path() /
            ("telvik_image_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run left under the same name. The folder is not made here, so
        // write_image has to create it.
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// A picture whose every pixel differs, with a translucent column to see what becomes of alpha.
RgbaImage gradient(int w, int h) {
    RgbaImage image{w, h, {}};
    // Row by row, four bytes a pixel. Colours stay distinct up to 16 by 16: x = 11 gives 176, but
    // x = 16 would wrap to 0.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.pixels.insert(image.pixels.end(),
                                {static_cast<std::uint8_t>(x * 16),
                                 static_cast<std::uint8_t>(y * 16), static_cast<std::uint8_t>(128),
                                 static_cast<std::uint8_t>(x == 0 ? 60 : 255)});
    return image;
}

TEST_F(ImageFileTest, TheExtensionChoosesTheFormat) {
    const RgbaImage image = gradient(12, 7);
    struct Case {
        const char *name;
        // An empty magic compares nothing, so the TGA is checked by decoding alone.
        const char *magic;
        bool exact; // lossless with alpha
    };
    const Case cases[] = {
        {"a.png", "\x89PNG", true}, {"b.PNG", "\x89PNG", true},   {"c.bmp", "BM", true},
        {"d.tga", "", true},        {"e.jpg", "\xFF\xD8", false}, {"f.JPEG", "\xFF\xD8", false},
    };
    for (const Case &c : cases) {
        const fs::path path = dir_ / "new" / "folders" / c.name;
        ASSERT_TRUE(write_image(path, image).has_value()) << c.name;
        std::FILE *f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr) << c.name;
        char head[4] = {};
        std::fread(head, 1, sizeof head, f);
        std::fclose(f);
        // The length comes from the magic because "\x89PNG" fills all four bytes of head and
        // leaves no terminator.
        EXPECT_EQ(std::string_view(head, std::strlen(c.magic)), c.magic) << c.name;

        int w = 0, h = 0, n = 0;
        // The 4 asks for RGBA whatever the file stores, matching the layout of image.pixels.
        stbi_uc *pixels = stbi_load(path.c_str(), &w, &h, &n, 4);
        ASSERT_NE(pixels, nullptr) << c.name;
        EXPECT_EQ(w, 12);
        EXPECT_EQ(h, 7);
        if (c.exact) {
            EXPECT_TRUE(std::equal(image.pixels.begin(), image.pixels.end(), pixels)) << c.name;
        }
        stbi_image_free(pixels);
    }
}

TEST_F(ImageFileTest, FailuresAreReportedNotThrown) {
    const RgbaImage image = gradient(4, 4);
    EXPECT_FALSE(write_image(dir_ / "shot.gif", image).has_value());
    EXPECT_FALSE(write_image(dir_ / "shot", image).has_value());
    EXPECT_FALSE(fs::exists(dir_ / "shot.gif"));
    EXPECT_FALSE(write_image(dir_ / "empty.png", RgbaImage{}).has_value());
    // A 4 by 4 picture needs 64 bytes and this one has three.
    EXPECT_FALSE(write_image(dir_ / "short.png", RgbaImage{4, 4, {1, 2, 3}}).has_value());
    // A parent that is a file cannot become a folder.
    ASSERT_TRUE(write_image(dir_ / "file.png", image).has_value());
    EXPECT_FALSE(write_image(dir_ / "file.png" / "inside.png", image).has_value());
}

} // namespace
} // namespace telvik
