// What the operator reads in the window: contrast in both looks, windows that fit and scroll,
// menus and readouts in their places, the strong titles, and the pointer on the waterfall.

#include "headless_window.h"

#include "app/ui/logic/pane_texts.h"
#include "app/ui/theme.h"
#include "settings/macro.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace telvik {
namespace {

using Colours = std::map<ImU32, int>;

ImVec4 unpack(ImU32 c) {
    return ImGui::ColorConvertU32ToFloat4(c);
}

// Relative luminance of an opaque colour (sRGB).
double luminance(const ImVec4 &c) {
    const auto lin = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.x) + 0.7152 * lin(c.y) + 0.0722 * lin(c.z);
}

// The contrast ratio of colour `c` (composited over `under`) against `under`.
double contrast(const ImVec4 &c, const ImVec4 &under) {
    const ImVec4 over(c.x * c.w + under.x * (1 - c.w), c.y * c.w + under.y * (1 - c.w),
                      c.z * c.w + under.z * (1 - c.w), 1);
    const double a = luminance(over), b = luminance(under);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The colour most vertices of a control have, apart from its text and its transparent edges.
ImU32 fill_of(const Colours &colours, ImU32 text) {
    ImU32 best = 0;
    int most = 0;
    for (const auto &[c, n] : colours)
        if (c != text && (c >> IM_COL32_A_SHIFT) != 0 && n > most) {
            best = c;
            most = n;
        }
    return best;
}

class Reading : public testing::Test {
protected:
    test::HeadlessWindow &window(ImVec2 size = ImVec2(1360, 860), bool dark = true) {
        w_.reset();
        w_ = std::make_unique<test::HeadlessWindow>(Platform{}, std::nullopt, size);
        w_->app->settings.dark = dark;
        ui::apply_theme(dark);
        w_->frames(3);
        return *w_;
    }
    const ui::Probe &probe(const std::string &name) const {
        const auto it = w_->ui.probes.items.find(name);
        if (it == w_->ui.probes.items.end()) {
            ADD_FAILURE() << "no probe " << name;
            static const ui::Probe none;
            return none;
        }
        return it->second;
    }
    // The colours drawn over a control, with a pixel or two around it for the strong copy.
    Colours colours(const std::string &name) const {
        const ui::Probe &p = probe(name);
        return test::HeadlessWindow::colours_in(ImVec2(p.min.x - 2, p.min.y - 2),
                                                ImVec2(p.max.x + 2, p.max.y + 2));
    }
    static bool inside(const ui::Probe &p, const ui::Probe &area) {
        return p.min.x >= area.min.x && p.min.y >= area.min.y && p.max.x <= area.max.x &&
               p.max.y <= area.max.y;
    }
    void TearDown() override { w_.reset(); }
    std::unique_ptr<test::HeadlessWindow> w_;
};

// A toggle that is on stands out from the panel clearly more than one that is off, in both
// looks (AFC starts on, REV off).
TEST_F(Reading, TogglesThatAreOnStandOutInBothThemes) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        auto &w = window(ImVec2(1360, 860), dark);
        ASSERT_TRUE(w.app->settings.demod.afc);
        ASSERT_FALSE(w.app->settings.demod.reverse);
        const ImVec4 panel = ui::panel_fill();
        const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
        const double on = contrast(unpack(fill_of(colours("AFC"), text)), panel);
        const double off = contrast(unpack(fill_of(colours("REV"), text)), panel);
        EXPECT_GT(on, 1.5 * off) << "on " << on << ", off " << off;
    }
}

// Callsigns read on the light background; the dark look keeps its yellow; the buttons' hover
// text is in the normal text colour.
TEST_F(Reading, CallsignsReadOnTheLightThemeAndTheirHoverTextIsPlain) {
    const ui::RxColours light = ui::rx_colours(false), dark = ui::rx_colours(true);
    EXPECT_EQ(dark.callsign, IM_COL32(255, 210, 90, 255));
    EXPECT_GE(contrast(unpack(light.callsign), unpack(light.background)), 3.0);

    for (const bool is_dark : {true, false}) {
        SCOPED_TRACE(is_dark ? "dark" : "light");
        auto &w = window(ImVec2(1360, 860), is_dark);
        w.app->calls = {"Q9TEST"};
        w.frame();
        const ImU32 call = ui::rx_colours(is_dark).callsign;
        EXPECT_GT(colours("call0")[call], 0); // the button's letters
        for (int i = 0; i < 60; ++i)
            w.frame({}, probe("call0").centre());
        const ImGuiWindow *tip = ImGui::FindWindowByName("##Tooltip_00");
        ASSERT_NE(tip, nullptr);
        ASSERT_TRUE(tip->Active);
        int yellow = 0, plain = 0;
        for (const ImDrawVert &v : tip->DrawList->VtxBuffer) {
            yellow += v.col == call;
            plain += v.col == ImGui::GetColorU32(ImGuiCol_Text);
        }
        EXPECT_EQ(yellow, 0);
        EXPECT_GT(plain, 0);
    }
}

// In the light look a word found by the search and a callsign button, at rest and under the
// pointer, read at 4.5:1 at least.
TEST_F(Reading, TheLightLooksHighlightsRead) {
    const ui::RxColours light = ui::rx_colours(false);
    Line line;
    line.runs = {{Kind::Info, "[14:05Z] "}, {Kind::Rx, "CQ Q9TEST "}, {Kind::Tx, "QRZ"}};
    for (const std::string_view filter : {"14", "CQ", "Q9", "QRZ"}) {
        const auto shown = ui::rx_text_lines(std::span(&line, 1), filter, false);
        int found = 0;
        for (const ui::TextSpan &span : shown[0].spans)
            if (span.background != 0) {
                ++found;
                EXPECT_GE(contrast(unpack(span.colour), unpack(span.background)), 4.5) << filter;
            }
        EXPECT_EQ(found, 1) << filter;
    }

    auto &w = window(ImVec2(1360, 860), false);
    w.app->calls = {"Q9TEST"};
    w.frames(2);
    const ImU32 at_rest = fill_of(colours("call0"), light.callsign);
    for (int i = 0; i < 5; ++i)
        w.frame({}, probe("call0").centre());
    const ImU32 hovered = fill_of(colours("call0"), light.callsign);
    EXPECT_NE(hovered, at_rest);
    for (const ImU32 fill : {at_rest, hovered})
        EXPECT_GE(contrast(unpack(light.callsign), unpack(fill)), 4.5) << std::hex << fill;
}

// The settings window fits the main window at the default and at the smallest size, and
// scrolls to its last button.
TEST_F(Reading, TheSettingsWindowFitsAndScrolls) {
    for (const ImVec2 size : {ImVec2(1360, 860), ImVec2(1000, 640)}) {
        SCOPED_TRACE(size.y);
        auto &w = window(size);
        w.app->settings.macros.resize(2);
        w.ui.show_settings = true;
        w.frames(4);
        const ui::Probe screen{{}, ImVec2(0, 0), size};
        const ui::Probe win = probe("settings_window");
        EXPECT_TRUE(inside(win, screen)) << win.min.y << " " << win.max.y;
        for (int i = 0; i < 40; ++i) {
            w.wheel = -5;
            w.frame({}, win.centre());
        }
        const ui::Probe restore = probe("restore_macros");
        ASSERT_TRUE(inside(restore, probe("settings_window")));
        w.frames(20);
        w.click(restore.centre());
        EXPECT_EQ(w.app->settings.macros, default_macros());
    }
}

// The log window grows with the log up to the list's height, then the list scrolls; only the
// rows in sight are drawn.
TEST_F(Reading, TheLogWindowGrowsAndDrawsOnlyTheRowsInSight) {
    auto &w = window();
    w.ui.show_log = true;
    w.frames(3);
    for (int n = 1; n <= 12; ++n) {
        SCOPED_TRACE(n);
        QsoEntry e;
        e.call = "Q9N" + std::to_string(n);
        w.app->logbook.edit_entries().push_back(e);
        w.frames(3);
        EXPECT_TRUE(inside(probe("delete" + std::to_string(n - 1)), probe("log_window")));
        if (n <= 2) {
            EXPECT_EQ(probe("log_count").caption, n == 1 ? "1 collegamento" : "2 collegamenti");
        }
    }

    w.app->logbook.edit_entries().assign(30000, QsoEntry{});
    w.frames(3);
    int rows = 0;
    for (const auto &[name, p] : w.ui.probes.items)
        rows += name.starts_with("delete");
    EXPECT_LT(rows, 60);
    EXPECT_TRUE(w.ui.probes.items.contains("delete29999")); // the newest, at the top
    EXPECT_TRUE(inside(probe("log_window"), ui::Probe{{}, ImVec2(0, 0), ImVec2(1360, 860)}));
}

// At the smallest size nothing is cut: the QSO row in a contest ends inside the window, the log
// window's last column stays in it however wide an exchange is, and the three floating windows
// open one below and right of the other, each title bar and close button in sight.
TEST_F(Reading, AtTheSmallestSizeNothingIsCut) {
    const ImVec2 size(1000, 640);
    const ui::Probe screen{{}, ImVec2(0, 0), size};
    auto &w = window(size);
    w.app->settings.contest = "CQ-WW-RTTY";
    QsoEntry e;
    e.call = "Q9WIDE";
    e.exch_sent = "599 001 IT CQ-WORLD-WIDE-RTTY MULTI-OP ASSISTED";
    e.exch_rcvd = "599 123 DL";
    w.app->logbook.edit_entries().push_back(e);
    w.ui.show_settings = w.ui.show_log = w.ui.show_guide = true;
    w.frames(6);
    for (const char *name : {"call", "exch_sent", "exch_rcvd", "khz", "save_qso", "tx", "Invia"})
        EXPECT_TRUE(inside(probe(name), screen)) << name;
    const ui::Probe log = probe("log_window");
    EXPECT_TRUE(inside(log, screen));
    EXPECT_TRUE(inside(probe("delete0"), log));

    // Drawn in this order, each over the one before.
    const float title_h = ImGui::GetFrameHeight();
    const std::vector<ui::Probe> order{probe("settings_window"), log, probe("guide_window")};
    for (std::size_t i = 0; i < order.size(); ++i)
        for (std::size_t k = i + 1; k < order.size(); ++k) {
            const ui::Probe &below = order[i], &over = order[k];
            for (const ImVec2 p : {ImVec2(below.min.x + 4, below.min.y + title_h / 2),
                                   ImVec2(below.max.x - 10, below.min.y + title_h / 2)})
                EXPECT_FALSE(p.x >= over.min.x && p.x <= over.max.x && p.y >= over.min.y &&
                             p.y <= over.max.y)
                    << "window " << k << " over the title bar of window " << i;
        }

    // The operator makes the log window taller by its corner; it stays so.
    w.ui.show_settings = w.ui.show_guide = false;
    w.frames(2);
    const ImVec2 corner(log.max.x - 3, log.max.y - 3);
    w.frame({}, corner);
    for (int dy = 0; dy <= 120; dy += 20)
        w.frame({}, ImVec2(corner.x, corner.y + static_cast<float>(dy)), true);
    w.frame({}, ImVec2(corner.x, corner.y + 120));
    w.frames(3);
    EXPECT_NEAR(probe("log_window").max.y, log.max.y + 120, 2);
}

// The File menu drops down from its button's lower edge.
TEST_F(Reading, TheFileMenuDropsDownBelowItsButton) {
    auto &w = window();
    const ui::Probe button = probe("file");
    w.click(button.centre());
    w.frame();
    const ui::Probe first = probe("file.open");
    EXPECT_GE(first.min.y, button.max.y);
    EXPECT_NEAR(first.min.x, button.min.x, 16);
}

// The program's name and the "Demodulatore" title are strong (each glyph drawn twice); the
// header is no bright selection bar in the dark look.
TEST_F(Reading, TheNameAndTheDemodulatorTitleAreStrong) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        window(ImVec2(1360, 860), dark);
        EXPECT_EQ(colours("program_name")[IM_COL32(255, 80, 90, 255)], 2 * 4 * 6);
        const Colours header = colours("demod");
        EXPECT_GE(header.at(ImGui::GetColorU32(ImGuiCol_Text)), 2 * 4 * 12);
        EXPECT_FALSE(header.contains(ImGui::GetColorU32(ImGuiCol_Header)));
    }
}

// A right click puts the Space under the pointer, and a right drag keeps it there: the Mark
// never jumps to the pointer.
TEST_F(Reading, ARightDragMovesTheSpaceNotTheMark) {
    auto &w = window();
    w.app->settings.demod.afc = false;
    const ui::WaterfallGeometry g = w.ui.waterfall.geometry;
    const double shift = w.app->settings.demod.shift;
    const float y = g.y0 + 150;
    float x = std::round(g.x_of(2000));
    w.frame({}, ImVec2(x, y));
    w.frame({}, ImVec2(x, y), false, true);
    EXPECT_EQ(w.app->settings.demod.mark, std::round(g.freq_at(x) - shift));
    for (int i = 0; i < 10; ++i) {
        x += i == 0 ? 10 : 4; // the first step is past the toolkit's drag threshold
        w.frame({}, ImVec2(x, y), false, true);
        EXPECT_EQ(w.app->settings.demod.mark, std::round(g.freq_at(x) - shift)) << x;
    }
    w.frame({}, ImVec2(x, y));
}

// Near the right edge the hover readout stays inside the waterfall.
TEST_F(Reading, TheHoverReadoutStaysInsideTheWaterfall) {
    auto &w = window();
    const ui::WaterfallGeometry g = w.ui.waterfall.geometry;
    for (const float x : {g.x0 + 10, g.x0 + g.w - 40, g.x0 + g.w - 2}) {
        SCOPED_TRACE(x);
        w.frame({}, ImVec2(x, g.y0 + 150));
        const ui::Probe readout = probe("hover_readout");
        EXPECT_LE(readout.max.x, g.x0 + g.w);
        EXPECT_GE(readout.min.x, g.x0);
    }
}

// The status and the sound-card messages at the foot of the side panel stay in sight at the
// default size, also with the demodulator's settings open.
TEST_F(Reading, TheSidePanelMessagesStayInSight) {
    auto &w = window();
    w.app->status.say("Ingresso: una scheda dal nome piuttosto lungo (48000 Hz)");
    w.app->status.set_audio_error(
        "Scheda audio non disponibile: nessun dispositivo di ingresso trovato");
    w.frame();
    w.click(probe("demod").centre());
    w.frames(3);
    ASSERT_TRUE(w.ui.probes.items.contains("reset")); // the demodulator's settings are open
    for (const char *m : {"message0", "message1"}) {
        SCOPED_TRACE(m);
        EXPECT_TRUE(inside(probe(m), probe("side")));
    }
}

} // namespace
} // namespace telvik
