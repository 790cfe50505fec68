// The top bar, the control panel and the waterfall view driven through whole headless frames
// with an invented pointer: what a click or a choice leaves in the application.
#include "headless_window.h"
#include "support/temp_app_data.h"

#include "app/ui/logic/control_panel_texts.h"
#include "app/ui/theme.h"
#include "receive/signal_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace telvik {
namespace {

using test::TempAppData;

class ControlsPanels : public testing::Test {
protected:
    // A window whose dialogs are counted and answer with `answer` (empty: cancelled), and whose
    // sound card never opens.
    std::unique_ptr<test::HeadlessWindow> window(ImVec2 size = ImVec2(1360, 860)) {
        Platform p;
        p.open_dialog = [this](const FileDialog &) {
            ++open_dialogs;
            return open_answer;
        };
        p.save_dialog = [this](const FileDialog &d) {
            saved_dialogs.push_back(d);
            return save_answer;
        };
        p.open_input = [this](const std::optional<std::string> &)
            -> std::expected<std::unique_ptr<AudioInput>, std::string> {
            ++inputs_opened;
            return std::unexpected(std::string("nessun ingresso audio"));
        };
        auto w = std::make_unique<test::HeadlessWindow>(std::move(p), std::nullopt, size);
        w->frames(3); // the transmit box has taken the keyboard
        return w;
    }

    static const ui::Probe &item(test::HeadlessWindow &w, std::string_view name) {
        const auto it = w.ui.probes.items.find(name);
        if (it == w.ui.probes.items.end()) {
            ADD_FAILURE() << "no item " << name;
            static const ui::Probe none;
            return none;
        }
        return it->second;
    }
    static bool shown(test::HeadlessWindow &w, std::string_view name) {
        return w.ui.probes.items.contains(name);
    }

    // The pointer arrives, presses and releases over a point, then two quiet frames so that
    // pop-ups settle.
    static ui::FrameOutput click_at(test::HeadlessWindow &w, ImVec2 at, bool right = false) {
        w.frame({}, at);
        w.frame({}, at, !right, right);
        const ui::FrameOutput out = w.frame({}, at);
        w.frame({}, ImVec2(-1, -1));
        w.frame({}, ImVec2(-1, -1));
        return out;
    }
    static ui::FrameOutput click(test::HeadlessWindow &w, std::string_view name) {
        return click_at(w, item(w, name).centre());
    }

    TempAppData appdata_;
    std::filesystem::path dir_ = appdata_.root();
    int open_dialogs = 0, inputs_opened = 0;
    std::vector<FileDialog> saved_dialogs;
    std::optional<std::filesystem::path> open_answer, save_answer;
};

// Two seconds of demonstration with every panel and window: the drawing leaves a trail of one
// segment per pair of scope points, painted into a texture of its own as the spectrum trace is,
// the waterfall picture uploaded every frame into another, the view's rectangle across the
// central panel and the clock of the frame in the top bar.
TEST_F(ControlsPanels, DemonstrationDrawsEveryPanelFor120Frames) {
    auto w = window();
    w->app->select_source(Source::Demo);
    w->ui.show_settings = w->ui.show_log = w->ui.show_guide = true;
    w->frames(119);
    EXPECT_EQ(w->app->scope.size(), SCOPE_POINTS);
    EXPECT_EQ(w->ui.scope.trail.size(), SCOPE_POINTS - 1);
    EXPECT_EQ(w->textures.names, (std::vector<std::string>{"scope", "waterfall", "trace"}));
    EXPECT_EQ(w->textures.updates_of["waterfall"], 3 + 119 - 1); // each frame after the first
    EXPECT_EQ(w->ui.waterfall.upload.pixels, w->app->waterfall_image.rgba);
    const ui::WaterfallGeometry g = w->ui.waterfall.geometry;
    EXPECT_GT(g.w, 900.0f);
    EXPECT_LT(g.x0 + g.w, 1360.0f - 310.0f);
    EXPECT_EQ(item(*w, "clock").caption, "14:05:02 UTC");
    EXPECT_TRUE(shown(*w, "noise")); // only with the demonstration
    EXPECT_EQ(item(*w, "space").caption,
              ui::space_text(w->app->settings.demod.mark, w->app->settings.demod.shift));
}

TEST_F(ControlsPanels, LogButtonCountsEntriesAndTogglesTheLogWindow) {
    auto w = window();
    EXPECT_EQ(item(*w, "log").caption, "📒 Registro (0)");
    w->app->logbook.edit_entries().push_back(QsoEntry{});
    w->frame();
    EXPECT_EQ(item(*w, "log").caption, "📒 Registro (1)");
    click(*w, "log");
    EXPECT_TRUE(w->ui.show_log);
    click(*w, "settings");
    click(*w, "guide");
    EXPECT_TRUE(w->ui.show_settings && w->ui.show_guide);
    click(*w, "log");
    EXPECT_FALSE(w->ui.show_log);
}

// A click tunes the Mark (a right click the Space) to the pointer, rounded and kept within
// 200 .. 2700 - shift; a shift that leaves no range keeps the Mark; hovering changes nothing.
// The toolkit puts the pointer on whole pixels, so the cases name pixels.
TEST_F(ControlsPanels, WaterfallClicksTuneTheMark) {
    auto w = window();
    w->app->settings.demod.afc = false;
    const ui::WaterfallGeometry g = w->ui.waterfall.geometry;
    ASSERT_EQ(g.x0, std::floor(g.x0));
    // Pixels near 1000 Hz whose frequency lies just below and just above a half.
    float below = 0, above = 0;
    for (float x = std::floor(g.x_of(990)); x < g.x_of(1010); ++x) {
        const double frac = g.freq_at(x) - std::floor(g.freq_at(x));
        if (frac > 0.2 && frac < 0.5)
            below = x;
        if (frac > 0.5 && frac < 0.8)
            above = x;
    }
    ASSERT_TRUE(below > 0 && above > 0);
    const float at_2295 = std::round(g.x_of(2295));
    struct Case {
        const char *what;
        float x;
        bool right, press;
        double shift, expected;
    };
    const Case cases[] = {
        {"left edge", g.x0, false, true, 170, 200},
        {"right edge", g.x0 + g.w - 1, false, true, 170, 2530},
        {"just below a half", below, false, true, 170, std::floor(g.freq_at(below))},
        {"just above a half", above, false, true, 170, std::ceil(g.freq_at(above))},
        {"right click puts the Space there", at_2295, true, true, 170,
         std::round(g.freq_at(at_2295) - 170)},
        {"hover only", g.x_of(700), false, false, 170, 1500},
        {"shift too large for any Mark", g.x_of(1000), false, true, 3000, 1500},
    };
    for (const Case &c : cases) {
        w->app->settings.demod.shift = c.shift;
        w->app->settings.demod.mark = 1500;
        const ImVec2 at(c.x, g.y0 + 150);
        if (c.press)
            click_at(*w, at, c.right);
        else
            w->frame({}, at);
        EXPECT_EQ(w->app->settings.demod.mark, c.expected) << c.what;
    }
    EXPECT_NEAR(std::round(g.freq_at(at_2295) - 170), 2125, 2);
    w->app->settings.demod.shift = 170;
    w->frame();
    EXPECT_EQ(w->app->receiver.settings.mark, 1500); // the receiver follows the last Mark
}

// A drag moves the Mark with the pointer every frame, also beyond the view's edge.
TEST_F(ControlsPanels, WaterfallDragFollowsThePointer) {
    auto w = window();
    w->app->settings.demod.afc = false;
    const ui::WaterfallGeometry g = w->ui.waterfall.geometry;
    const float y = g.y0 + 100;
    const auto drag_to = [&](float x, float dy = 0) {
        w->frame({}, ImVec2(x, y + dy), true);
        return std::round(g.freq_at(x));
    };
    EXPECT_EQ(w->app->settings.demod.mark, drag_to(300));
    EXPECT_EQ(w->app->settings.demod.mark, drag_to(400));
    EXPECT_EQ(w->app->settings.demod.mark, drag_to(500, 300)); // below the view: still dragging
    drag_to(g.x0 - 40);
    EXPECT_EQ(w->app->settings.demod.mark, 200);
    w->frame({}, ImVec2(600, y));
    EXPECT_EQ(w->app->settings.demod.mark, 200); // released
}

// Lists set their fields; a shift that narrows the range pulls the Mark in at the next drawing
// of its row, also after a preset put it outside again.
TEST_F(ControlsPanels, ShiftAndPresetChoicesPullTheMarkIntoRange) {
    auto w = window();
    w->app->settings.demod.afc = false;
    w->app->settings.demod.mark = 2125;
    click(*w, "shift");
    ASSERT_TRUE(shown(*w, "shift/850"));
    w->frame({}, item(*w, "shift/850").centre(), true);
    w->frame({}, item(*w, "shift/850").centre());
    EXPECT_EQ(w->app->settings.demod.shift, 850);
    EXPECT_EQ(w->app->settings.demod.mark, 2125); // until the row is drawn again
    w->frame();
    EXPECT_EQ(w->app->settings.demod.mark, 1850);
    w->frame();
    EXPECT_EQ(w->app->receiver.settings.mark, 1850);

    click(*w, "markp");
    EXPECT_EQ(item(*w, "markp").caption, "preset");
    w->frame({}, item(*w, "markp/2125").centre(), true);
    w->frame({}, item(*w, "markp/2125").centre());
    EXPECT_EQ(w->app->settings.demod.mark, 2125);
    w->frame();
    EXPECT_EQ(w->app->settings.demod.mark, 1850);

    click(*w, "baud");
    click(*w, "baud/50 baud");
    EXPECT_EQ(w->app->settings.demod.baud, 50);
    EXPECT_EQ(item(*w, "baud").caption, "50 baud");
}

TEST_F(ControlsPanels, TogglesInvertTheirFields) {
    auto w = window();
    const DemodSettings before = w->app->settings.demod;
    for (const char *name : {"AFC", "ATC", "REV", "BPF", "UOS"})
        click(*w, name);
    const DemodSettings &d = w->app->settings.demod;
    EXPECT_EQ(d.afc, !before.afc);
    EXPECT_EQ(d.atc, !before.atc);
    EXPECT_EQ(d.reverse, !before.reverse);
    EXPECT_EQ(d.bpf, !before.bpf);
    EXPECT_FALSE(w->app->settings.uos);
}

// "Ripristina valori originali" gives back every demodulator default but leaves the other
// settings of the panel alone.
TEST_F(ControlsPanels, RestoreGivesBackTheDemodulatorDefaults) {
    auto w = window(ImVec2(1360, 1300)); // the open group fits without scrolling
    EXPECT_FALSE(shown(*w, "reset"));    // folded away at start
    click(*w, "demod");
    ASSERT_TRUE(shown(*w, "reset"));
    DemodSettings &d = w->app->settings.demod;
    d.mark = 1000;
    d.shift = 850;
    d.reverse = d.bpf = true;
    d.afc = d.atc = false;
    d.iir_bw = 200;
    d.stop_bits = 2;
    w->app->settings.uos = false;
    w->app->settings.waterfall_gain = 7;
    click(*w, "reset");
    EXPECT_EQ(w->app->settings.demod, DemodSettings{});
    EXPECT_FALSE(w->app->settings.uos);
    EXPECT_EQ(w->app->settings.waterfall_gain, 7);
}

// "Ricevitore" in the "Demodulatore" group: the choice is the setting, and the next frame
// receives with it; the restore button leaves it alone.
TEST_F(ControlsPanels, ReceiverChoiceSwitchesTheReceiver) {
    auto w = window(ImVec2(1360, 1300));
    click(*w, "demod");
    EXPECT_EQ(item(*w, "receiver").caption, "Classico");
    click(*w, "receiver");
    ASSERT_TRUE(shown(*w, "receiver/Robusto (fading)"));
    w->frame({}, item(*w, "receiver/Robusto (fading)").centre(), true);
    w->frame({}, item(*w, "receiver/Robusto (fading)").centre());
    EXPECT_EQ(w->app->settings.receiver, ReceiverKind::Robust);
    w->frame();
    EXPECT_EQ(w->app->receiver.kind(), ReceiverKind::Robust);
    EXPECT_EQ(item(*w, "receiver").caption, "Robusto (fading)");
    click(*w, "reset");
    EXPECT_EQ(w->app->settings.receiver, ReceiverKind::Robust);
}

TEST_F(ControlsPanels, SignalSearchFindsTheDemonstration) {
    auto w = window();
    click(*w, "search"); // nothing heard yet
    EXPECT_EQ(w->app->status.text(), NO_SIGNAL_TEXT);
    EXPECT_EQ(w->app->settings.demod.mark, 2125);

    w->app->select_source(Source::Demo);
    w->app->settings.demod.afc = false;
    w->app->settings.demod.mark = 1500;
    w->app->settings.demod.shift = 425;
    w->frames(120);
    click(*w, "search");
    // Within a few bins of the demonstration's 2131 Hz: the search reads one moment's spectrum.
    EXPECT_NEAR(w->app->settings.demod.mark, 2131, 16) << w->app->status.text();
    EXPECT_EQ(w->app->settings.demod.shift, 170);
    EXPECT_TRUE(w->app->status.text().starts_with("Segnale trovato: Mark 21"))
        << w->app->status.text();
    EXPECT_TRUE(w->app->status.text().ends_with(" Hz, shift 170 Hz")) << w->app->status.text();
}

// The source choice goes through select_source: the sound card is opened when chosen (and only
// then), "📁 File" asks for a file while none is loaded and plays a loaded one without asking.
TEST_F(ControlsPanels, SourceChoice) {
    auto w = window(ImVec2(1360, 1000)); // the playback controls and the messages in sight
    const int opened = inputs_opened;
    click(*w, "source.1");
    EXPECT_EQ(w->app->source.kind(), Source::Demo);
    EXPECT_TRUE(shown(*w, "noise"));
    click(*w, "source.0");
    EXPECT_EQ(w->app->source.kind(), Source::Soundcard);
    EXPECT_EQ(inputs_opened, opened + 1);
    EXPECT_FALSE(shown(*w, "noise"));
    click(*w, "source.0");
    EXPECT_EQ(inputs_opened, opened + 1);

    click(*w, "source.2"); // no file: the dialog, cancelled
    EXPECT_EQ(open_dialogs, 1);
    EXPECT_EQ(w->app->source.kind(), Source::Soundcard);
    EXPECT_FALSE(shown(*w, "progress"));

    w->app->source.load_file("",
                             std::vector<float>(1000000, 0.0f)); // plays on while the test clicks
    w->app->source.seek(420000);
    click(*w, "source.2");
    EXPECT_EQ(open_dialogs, 1);
    EXPECT_EQ(w->app->source.kind(), Source::File);
    EXPECT_EQ(item(*w, "progress").caption, "42%");
    click(*w, "rewind");
    EXPECT_LT(w->app->source.play_position(), 1000u);
    EXPECT_EQ(item(*w, "progress").caption, "0%");
    click(*w, "fast");
    EXPECT_TRUE(w->app->source.fast_play());
}

// The File menu runs its operations; recording changes the entry and shows the indicator;
// "Esci" closes the window.
TEST_F(ControlsPanels, FileMenu) {
    auto w = window();
    click(*w, "file");
    EXPECT_EQ(item(*w, "file.record").caption, "⏺ Registra l'audio ricevuto…");
    click(*w, "file.open");
    EXPECT_EQ(open_dialogs, 1);
    EXPECT_FALSE(shown(*w, "file.save")); // the menu has closed

    save_answer = dir_ / "rec.wav";
    click(*w, "file");
    click(*w, "file.record");
    ASSERT_EQ(saved_dialogs.size(), 1u);
    EXPECT_EQ(saved_dialogs[0].extension, "wav");
    ASSERT_TRUE(w->app->source.recorder());
    EXPECT_EQ(item(*w, "rec").caption, "⏺ REC 0s");
    click(*w, "file");
    EXPECT_EQ(item(*w, "file.record").caption, "⏹ Ferma registrazione");
    click(*w, "file.record");
    EXPECT_FALSE(w->app->source.recorder());
    EXPECT_FALSE(shown(*w, "rec"));

    save_answer.reset();
    click(*w, "file");
    click(*w, "file.save");
    click(*w, "file");
    click(*w, "file.adif");
    EXPECT_EQ(saved_dialogs.size(), 3u);

    click(*w, "file");
    EXPECT_FALSE(w->app->close_requested());
    const auto at = item(*w, "file.quit").centre();
    w->frame({}, at, true);
    EXPECT_TRUE(w->frame({}, at).close);
}

TEST_F(ControlsPanels, ThemeButtonSwitchesTheLook) {
    auto w = window();
    EXPECT_EQ(item(*w, "theme").caption, "☀");
    click(*w, "theme");
    EXPECT_FALSE(w->app->settings.dark);
    EXPECT_EQ(item(*w, "theme").caption, "🌙");
    const ImVec4 light = ui::theme_style(false).Colors[ImGuiCol_WindowBg];
    const ImVec4 now = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    EXPECT_EQ(now.x, light.x);
    EXPECT_EQ(now.z, light.z);
    click(*w, "theme");
    EXPECT_TRUE(w->app->settings.dark);
}

} // namespace
} // namespace telvik
