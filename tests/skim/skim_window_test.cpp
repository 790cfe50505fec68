#include "skim/band_scene.h"
#include "ui/headless_window.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>

using namespace telvik;

namespace {

const ui::Probe *find(test::HeadlessWindow &w, std::string_view name) {
    const auto it = w.ui.probes.items.find(name);
    return it == w.ui.probes.items.end() ? nullptr : &it->second;
}

} // namespace

// The switch turns the skimmer on with its channel list and server; the band's stations show
// as rows with their calls, and a click on a row tunes the main receiver there.
TEST(SkimWindow, SwitchListAndClickToTune) {
    test::HeadlessWindow w;
    w.app->settings.spot_port = 0; // a free port, whatever else runs here
    w.frames(8); // the transmit box has taken the keyboard: one click still works the switch
    EXPECT_EQ(find(w, "canali"), nullptr); // off by default: no list
    const ui::Probe *sw = find(w, "skimmer");
    ASSERT_NE(sw, nullptr);
    w.click(sw->centre());
    ASSERT_TRUE(w.app->settings.skimmer);
    w.frame();
    EXPECT_NE(find(w, "canali"), nullptr);
    ASSERT_NE(w.app->skim.server(), nullptr) << w.app->skim.server_error().value_or("");

    BandScene scene;
    scene.seconds = 20.0;
    scene.seed = 9;
    scene.stations = {{"Q2WIN", 1200.0, 12.0, 0.0}};
    const SceneAudio audio = render_scene(scene);
    for (std::size_t i = 0; i < audio.samples.size(); i += 2048)
        w.app->process_block(
            std::span<const float>(audio.samples)
                .subspan(i, std::min<std::size_t>(2048, audio.samples.size() - i)));
    w.frame();
    const Skimmer *skimmer = w.app->skim.skimmer();
    ASSERT_NE(skimmer, nullptr);
    ASSERT_EQ(skimmer->channels().size(), 1u);
    const double mark = skimmer->channels()[0].demod.mark;
    EXPECT_NEAR(mark, 1200.0, 10.0);
    const ui::Probe *row = find(w, fmt::format("canale{:.0f}", mark));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->caption, "Q2WIN");
    w.app->settings.demod.mark = 2125.0;
    w.click(row->centre());
    EXPECT_EQ(w.app->settings.demod.mark, mark);
    EXPECT_EQ(w.app->skim.recent_spots().size(), 1u);

    w.click(find(w, "skimmer")->centre()); // off again: list and server gone
    w.frame();
    EXPECT_EQ(find(w, "canali"), nullptr);
    EXPECT_EQ(w.app->skim.server(), nullptr);
}
