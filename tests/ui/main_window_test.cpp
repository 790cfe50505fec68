#include "headless_window.h"
#include "support/temp_app_data.h"

#include "app/ui/glyphs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace telvik {
namespace {

using test::TempAppData;

// A data folder of the test's own, so nothing of the user's is read or written.
class MainWindow : public testing::Test {
protected:
    TempAppData appdata_;
    std::filesystem::path dir_ = appdata_.root();
};

std::string all_text(const RttyApp &app) {
    std::string s;
    for (const auto &line : app.received.lines()) {
        for (const auto &[kind, t] : line.runs)
            s += t;
        s += '\n';
    }
    return s;
}

// The demonstration drawn frame after frame, every panel and window: the drawing keeps the
// frame cycle going (text decoded, waterfall uploaded every frame) and never trips the toolkit.
TEST_F(MainWindow, DrawsEveryPanelThroughTwoSecondsOfDemonstration) {
    test::HeadlessWindow w;
    w.app->select_source(Source::Demo);
    w.ui.show_settings = w.ui.show_log = w.ui.show_guide = true;
    w.frames(120);
    EXPECT_EQ(w.app->screenshot.frames(), 120u);
    EXPECT_EQ(w.textures.created, 3); // the waterfall, the scope and the trace, each made once
    EXPECT_GE(w.textures.updated, 119);
    EXPECT_FALSE(w.app->receiver.char_count() == 0 &&
                 w.app->receiver.spectrum.noise_floor == -80.0f);
}

// Screenshot mode asks for the picture on frame 120 and closes once it has been written.
TEST_F(MainWindow, ScreenshotModeAsksOnFrame120AndCloses) {
    Platform p;
    int written = 0;
    p.write_image = [&](const std::filesystem::path &, const RgbaImage &) {
        ++written;
        return true;
    };
    test::HeadlessWindow w(std::move(p), dir_ / "shot.png");
    for (int i = 1; i < 120; ++i)
        EXPECT_FALSE(w.frame().screenshot) << i;
    EXPECT_TRUE(w.frame().screenshot);
    EXPECT_NE(all_text(*w.app).find("Q0DEMO"), std::string::npos);
    EXPECT_EQ(written, 0);
}

} // namespace
} // namespace telvik
