// The window host on a real display (run through xvfb-run by ctest): screenshots, textures,
// closing. Each test opens its own window with a scripted client.

#include "main/window.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace telvik {
namespace {

using Script = std::function<void(int frame, TextureHost &, ui::FrameInput &, ui::FrameOutput &)>;

class ScriptedClient final : public ui::WindowClient {
public:
    ScriptedClient(TextureHost &textures, Script script, bool &destroyed)
        : textures_(textures), script_(std::move(script)), destroyed_(destroyed) {}
    ~ScriptedClient() override { destroyed_ = true; }
    void frame(ui::FrameInput &input, ui::FrameOutput &output) override {
        script_(++frame_, textures_, input, output);
        if (frame_ > 300) // never hang a test run
            output.close = true;
    }

private:
    TextureHost &textures_;
    Script script_;
    bool &destroyed_;
    int frame_ = 0;
};

int run(const Script &script, bool &destroyed, bool background = true) {
    WindowOptions options;
    options.background = background;
    return run_window(options, [&](TextureHost &textures) {
        return std::make_unique<ScriptedClient>(textures, script, destroyed);
    });
}

std::array<std::uint8_t, 4> pixel(const RgbaImage &image, int x, int y) {
    const auto *p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

constexpr std::array<std::uint8_t, 4> RED{255, 0, 0, 255}, GREEN{0, 255, 0, 255},
    BLUE{0, 0, 255, 255}, WHITE{255, 255, 255, 255};

TEST(WindowHost, ScreenshotArrivesOnceInTheNextFrameTopRowFirstAndOpaque) {
    std::optional<RgbaImage> picture;
    int arrived_in = 0, arrivals = 0;
    bool destroyed = false;
    const int status = run(
        [&](int frame, TextureHost &, ui::FrameInput &in, ui::FrameOutput &out) {
            // A red block in the top left corner, drawn with a translucent colour to see that
            // the picture's alpha is forced.
            ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(100, 50),
                                                          IM_COL32(255, 0, 0, 255));
            ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 60), ImVec2(100, 80),
                                                          IM_COL32(0, 0, 255, 128));
            if (in.screenshot) {
                ++arrivals;
                arrived_in = frame;
                picture = std::move(in.screenshot);
            }
            out.screenshot = frame == 3;
            out.close = frame == 8;
        },
        destroyed);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(arrivals, 1);
    EXPECT_EQ(arrived_in, 4);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, 1360);
    EXPECT_EQ(picture->height, 860);
    ASSERT_EQ(picture->pixels.size(), 1360u * 860u * 4u);
    EXPECT_EQ(pixel(*picture, 10, 10), RED);
    EXPECT_LT(pixel(*picture, 10, 859 - 10)[0], 100); // not red at the bottom: rows not upside down
    EXPECT_EQ(pixel(*picture, 10, 70)[3], 255);
    EXPECT_GT(pixel(*picture, 10, 70)[2], 100);
}

TEST(WindowHost, TexturesAreDrawnAndReplaced) {
    const RgbaImage quad{
        2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}};
    const RgbaImage wide{3, 1, {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255}};
    std::optional<Texture> texture;
    std::optional<RgbaImage> first, second;
    bool refused_bad = false, destroyed = false;
    run(
        [&](int frame, TextureHost &host, ui::FrameInput &in, ui::FrameOutput &out) {
            if (frame == 1) {
                texture = host.create("test", quad, false);
                refused_bad = !host.create("bad", RgbaImage{2, 2, {1, 2, 3}}, true) &&
                              !host.create("empty", RgbaImage{}, true);
            }
            if (frame == 5 && texture)
                host.update(*texture, wide); // another size
            if (texture)
                ImGui::GetForegroundDrawList()->AddImage(ui::texture_id(*texture), ImVec2(200, 200),
                                                         ImVec2(240, 240));
            out.screenshot = frame == 3 || frame == 6;
            if (in.screenshot)
                (first ? second : first) = std::move(in.screenshot);
            out.close = frame == 9;
        },
        destroyed);
    ASSERT_TRUE(texture.has_value());
    EXPECT_TRUE(refused_bad);
    EXPECT_EQ(texture->width, 3);
    EXPECT_EQ(texture->height, 1);
    ASSERT_TRUE(first && second);
    // Nearest filtering: each texel a 20 x 20 block, first row of the picture on top.
    EXPECT_EQ(pixel(*first, 205, 205), RED);
    EXPECT_EQ(pixel(*first, 235, 205), GREEN);
    EXPECT_EQ(pixel(*first, 205, 235), BLUE);
    EXPECT_EQ(pixel(*first, 235, 235), WHITE);
    EXPECT_EQ(pixel(*second, 205, 205), BLUE);
    EXPECT_EQ(pixel(*second, 235, 235), BLUE);
}

TEST(WindowHost, AKeyPressedAndReleasedBetweenTwoFramesIsStillDelivered) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool not installed";
    std::vector<ui::KeyPress> keys;
    bool destroyed = false;
    run(
        [&](int frame, TextureHost &, ui::FrameInput &in, ui::FrameOutput &out) {
            // Down and up again within microseconds, between two frames: the toolkit's own key
            // state never sees it down.
            if (frame == 10)
                std::system("xdotool keydown F5 keyup F5 key shift+F12 &");
            for (const ui::KeyPress &k : in.keys) // Shift itself is a key press too
                if (k.key >= ui::KEY_F1 && k.key <= ui::KEY_F12)
                    keys.push_back(k);
            out.close = keys.size() >= 2 || frame == 240;
        },
        destroyed, false);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], (ui::KeyPress{ui::key_f(5), 0, false}));
    EXPECT_EQ(keys[1], (ui::KeyPress{ui::KEY_F12, ui::MOD_SHIFT, false}));
}

} // namespace
} // namespace telvik
