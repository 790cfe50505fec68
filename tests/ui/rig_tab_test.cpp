#include "rig/hamlib_rig.h"
#include "rig/rig_worker.h"
#include "support/rigctld.h"
#include "support/temp_app_data.h"
#include "ui/headless_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace telvik {
namespace {

using namespace std::chrono_literals;

// The "Radio (CAT)" tab and the top bar, with Hamlib's dummy radio in this process behind the
// real link and its thread.
class RigTab : public testing::Test {
protected:
    void SetUp() override {
        Platform p;
        p.open_rig = [] {
            return std::make_unique<RigWorker>(make_hamlib_rig, RigTiming{50ms, 200ms});
        };
        w = std::make_unique<test::HeadlessWindow>(std::move(p), std::nullopt, ImVec2(1360, 1200));
        w->app->transmit.set_loopback(true);
        w->ui.devices.ports = [] { return std::vector<std::string>{"/dev/ttyUSB0"}; };
        w->ui.show_settings = true;
        w->frames(3);
        click("tab_rig");
    }
    void TearDown() override { w.reset(); }

    bool shown(const std::string &place) const { return w->ui.probes.items.contains(place); }
    const ui::Probe &probe(const std::string &place) const {
        static const ui::Probe none{};
        const auto it = w->ui.probes.items.find(place);
        EXPECT_NE(it, w->ui.probes.items.end()) << place;
        return it == w->ui.probes.items.end() ? none : it->second;
    }
    void click(const std::string &place) {
        w->frames(20); // a person's pause: quick clicks would count as a double click
        w->click(probe(place).centre());
    }
    void choose(const std::string &combo, const std::string &entry) {
        click(combo);
        w->frame(); // a list is placed once its size is known
        w->click(probe(combo + "/" + entry).centre());
    }
    // Frames until `done`; the link runs on real time.
    bool frames_until(const std::function<bool()> &done) {
        return test::eventually([&] {
            w->frame();
            return done();
        });
    }
    std::string top_bar_rig() const {
        const auto it = w->ui.probes.items.find("rig");
        return it == w->ui.probes.items.end() ? std::string() : it->second.caption;
    }

    test::TempAppData data;
    std::unique_ptr<test::HeadlessWindow> w;
};

TEST_F(RigTab, AModelFoundBySearchConnectsShowsInTheTopBarAndDisconnects) {
    EXPECT_FALSE(shown("rig_models"));
    EXPECT_FALSE(shown("rig")); // no rig: nothing in the top bar
    choose("rig_kind", "Modello Hamlib");
    EXPECT_EQ(w->app->settings.rig.kind, RigKind::Model);
    w->ui.rig.search = "hamlib dummy";
    w->frames(2);
    click("rig_models/1");
    EXPECT_EQ(w->app->settings.rig.model, 1);
    choose("rig_port", "/dev/ttyUSB0");
    EXPECT_EQ(w->app->settings.rig.serial, "/dev/ttyUSB0");
    choose("rig_speed", "19200 baud");
    EXPECT_EQ(w->app->settings.rig.speed, 19200);

    click("rig_connect");
    ASSERT_TRUE(frames_until([&] { return top_bar_rig() == "145000.0 kHz FM"; })) << top_bar_rig();
    EXPECT_EQ(w->app->settings.dial_khz, 145000.0);
    EXPECT_EQ(probe("rig_state").caption, "145000.0 kHz FM");

    click("rig_disconnect");
    w->frames(2);
    EXPECT_EQ(w->app->rig.status().state, RigState::Off);
    EXPECT_FALSE(shown("rig"));
    EXPECT_TRUE(shown("rig_connect"));
}

TEST_F(RigTab, AnUnreachableRigctldShowsHamlibsReasonAndNoneDisconnects) {
    choose("rig_kind", "rigctld in rete");
    EXPECT_EQ(w->app->settings.rig.host, "127.0.0.1");
    w->app->settings.rig.tcp_port = test::free_tcp_port();
    click("rig_connect");
    ASSERT_TRUE(frames_until([&] { return top_bar_rig().starts_with("CAT non disponibile: "); }))
        << top_bar_rig();
    EXPECT_TRUE(shown("rig_disconnect")); // it keeps trying until told not to
    choose("rig_kind", "Nessuno");
    w->frames(2);
    EXPECT_EQ(w->app->rig.status().state, RigState::Off);
    EXPECT_FALSE(shown("rig"));
}

// PTT by command is a choice of "Linea PTT" on screen, its own key in the settings.
TEST_F(RigTab, TheCatChoiceOfThePttLineKeepsTheStoredLine) {
    click("tab_general");
    click("ptt_line/DTR");
    EXPECT_EQ(w->app->settings.ptt_line, PttLine::Dtr);
    EXPECT_TRUE(shown("Invertita"));
    EXPECT_FALSE(shown("cat_warning"));
    click("ptt_line/CAT (comando alla radio)");
    EXPECT_TRUE(w->app->settings.ptt_cat);
    EXPECT_EQ(w->app->settings.ptt_line, PttLine::Dtr);
    w->frame();
    EXPECT_FALSE(shown("Invertita"));  // no line is switched
    EXPECT_TRUE(shown("cat_warning")); // no radio chosen yet
    const std::string text = settings_pretty_json(w->app->settings);
    EXPECT_NE(text.find("\"ptt_line\": \"Dtr\""), std::string::npos);
    EXPECT_NE(text.find("\"ptt_cat\": true"), std::string::npos);
    click("ptt_line/RTS");
    EXPECT_FALSE(w->app->settings.ptt_cat);
    EXPECT_EQ(w->app->settings.ptt_line, PttLine::Rts);
}

// Dragging "kHz" tunes the radio once the drag ends, and readings leave the field alone
// meanwhile.
TEST_F(RigTab, SettingTheDialTunesTheConnectedRadio) {
    w->app->settings.rig.kind = RigKind::Model;
    w->app->settings.rig.model = RIG_MODEL_TEST;
    w->app->connect_rig();
    ASSERT_TRUE(frames_until([&] { return w->app->settings.dial_khz == 145000.0; }));
    w->ui.show_settings = false;
    w->frames(2);
    const ImVec2 at = probe("khz").centre();
    w->frame({}, at);
    w->frame({}, at, true);
    for (int i = 1; i <= 10; ++i)
        w->frame({}, ImVec2(at.x - 10.0f * static_cast<float>(i), at.y), true);
    const double dragged = w->app->settings.dial_khz;
    EXPECT_LT(dragged, 145000.0);
    w->frame({}, ImVec2(at.x - 100.0f, at.y));
    ASSERT_TRUE(frames_until([&] {
        return w->app->rig.status().freq_hz && *w->app->rig.status().freq_hz == dragged * 1000.0;
    }));
    EXPECT_EQ(w->app->settings.dial_khz, dragged);
}

// Another speed chosen while connected connects again with it; a radio far outside the dial's
// range (70 cm) stays as read in the field, which is drawn every frame.
TEST_F(RigTab, AChangeWhileConnectedReconnectsAndTheDialKeepsWhatTheRadioSays) {
    w->app->settings.rig.kind = RigKind::Model;
    w->app->settings.rig.model = RIG_MODEL_TEST;
    w->app->connect_rig();
    ASSERT_TRUE(frames_until([&] { return w->app->rig_connected(); }));
    choose("rig_speed", "19200 baud");
    ASSERT_TRUE(frames_until([&] {
        const RigStatus &s = w->app->rig.status();
        return s.state == RigState::Connected && s.options && s.options->speed == 19200;
    }));

    w->app->tune_rig(432100.0);
    ASSERT_TRUE(frames_until([&] {
        return w->app->rig.status().freq_hz && *w->app->rig.status().freq_hz == 432100000.0;
    }));
    w->ui.show_settings = false;
    w->frames(5);
    EXPECT_EQ(w->app->settings.dial_khz, 432100.0);
}

} // namespace
} // namespace telvik
