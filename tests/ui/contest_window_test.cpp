#include "headless_window.h"
#include "support/temp_app_data.h"

#include "app/ui/fonts.h"
#include "settings/qso_log.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace telvik {
namespace {

// The window in contest operation: a data folder of the test's own, no sound card.
class ContestWindow : public testing::Test {
protected:
    test::HeadlessWindow &window(ImVec2 size = ImVec2(1360, 1200)) {
        w_ = std::make_unique<test::HeadlessWindow>(Platform{}, std::nullopt, size);
        w_->frames(3);
        return *w_;
    }
    ImVec2 at(const std::string &place) {
        const auto &places = w_->ui.probes.items;
        const auto it = places.find(place);
        EXPECT_NE(it, places.end()) << place;
        return it == places.end() ? ImVec2(-100, -100) : it->second.centre();
    }
    bool shown(const std::string &place) const { return w_->ui.probes.items.contains(place); }
    // A click after a person's pause, so that two in a row are not a double click.
    void click(const std::string &place) {
        w_->frames(20);
        w_->click(at(place));
    }
    void double_click(ImVec2 p) {
        w_->frames(20);
        w_->frame({}, p);
        w_->frame({}, p, true);
        w_->frame({}, p);
        w_->frame({}, p, true);
        w_->frame({}, p);
    }

    test::TempAppData appdata_;
    std::unique_ptr<test::HeadlessWindow> w_;
};

TEST_F(ContestWindow, TheContestTabEditsTheContestAndLoggerSettings) {
    auto &w = window();
    Settings &s = w.app->settings;
    w.ui.show_settings = true;
    w.frames(2);
    EXPECT_TRUE(shown("my_call")); // the first tab is the one of every setting so far
    EXPECT_FALSE(shown("contest"));
    click("tab_contest");
    w.frame();
    EXPECT_FALSE(shown("my_call"));
    ASSERT_TRUE(shown("contest"));
    EXPECT_TRUE(w.ui.probes.items.at("contest_exchange").caption.empty());

    click("contest");
    w.type("cq-ww-rtty");
    w.frames(2);
    EXPECT_EQ(s.contest, "CQ-WW-RTTY"); // Cabrillo's names are upper case

    EXPECT_FALSE(s.logger_udp);
    click("Invia ogni QSO al logger (UDP)");
    EXPECT_TRUE(s.logger_udp);
    click("logger_port");
    w.frame({{65, ui::MOD_CONTROL}}); // select all, then type over it
    w.type("12060");
    w.frames(2);
    EXPECT_EQ(s.logger_port, 12060);

    click("tab_general");
    w.frame();
    EXPECT_TRUE(shown("my_call"));
    EXPECT_FALSE(shown("contest"));
}

TEST_F(ContestWindow, TheQsoRowShowsTheExchangesAndSavingAdvancesTheNumber) {
    auto &w = window();
    RttyApp &app = *w.app;
    w.frame();
    EXPECT_TRUE(shown("rsts")); // outside a contest: the reports
    EXPECT_FALSE(shown("exch_sent"));

    app.settings.contest = "CQ-WPX-RTTY";
    app.settings.contest_serial = 41;
    w.frames(2);
    EXPECT_FALSE(shown("rsts"));
    ASSERT_TRUE(shown("exch_rcvd"));
    EXPECT_EQ(app.logbook.row().exch_sent, "599 041");
    click("exch_rcvd");
    w.type("599 007");
    app.logbook.edit_row().call = "q9abc";
    w.frame();
    click("save_qso");
    ASSERT_EQ(app.logbook.entries().size(), 1u);
    EXPECT_EQ(app.logbook.entries()[0].call, "Q9ABC");
    EXPECT_EQ(app.logbook.entries()[0].exch_sent, "599 041");
    EXPECT_EQ(app.logbook.entries()[0].exch_rcvd, "599 007");
    EXPECT_EQ(app.logbook.entries()[0].contest, "CQ-WPX-RTTY");
    EXPECT_EQ(app.settings.contest_serial, 42u);
    w.frame();
    EXPECT_EQ(app.logbook.row().exch_sent, "599 042");
    EXPECT_EQ(app.logbook.row().exch_rcvd, "");
    EXPECT_FALSE(shown("qso_warning"));

    // Saved with "Ric." empty: saved all the same, and said so in orange beside the row until
    // the next contact is saved with its exchange.
    app.logbook.edit_row().call = "Q9NOX";
    app.logbook.edit_row().exch_rcvd = "  ";
    w.frame();
    click("save_qso");
    w.frame();
    ASSERT_EQ(app.logbook.entries().size(), 2u);
    ASSERT_TRUE(shown("qso_warning"));
    EXPECT_EQ(w.ui.probes.items.at("qso_warning").caption,
              "QSO con Q9NOX salvato senza lo scambio ricevuto («Ric.» vuoto)");
    app.logbook.edit_row().call = "Q9ABD";
    app.logbook.edit_row().exch_rcvd = "599 008";
    w.frames(20); // not a double click
    click("save_qso");
    w.frame();
    ASSERT_EQ(app.logbook.entries().size(), 3u);
    EXPECT_FALSE(shown("qso_warning"));

    // A hand-off to the logger that failed is said beside the save button until one succeeds.
    EXPECT_FALSE(shown("logger_error"));
    app.logbook.logger_answered("porta 0");
    w.frame();
    ASSERT_TRUE(shown("logger_error"));
    EXPECT_EQ(w.ui.probes.items.at("logger_error").caption, *app.logbook.logger_error());
    EXPECT_GT(at("logger_error").x, at("save_qso").x);
}

TEST_F(ContestWindow, DuplicatesAreMarkedBesideTheCallAndOnTheHeardButton) {
    auto &w = window();
    RttyApp &app = *w.app;
    QsoEntry e;
    e.call = "Q9AA";
    e.freq_khz = 14085.0;
    app.logbook.replace({e});
    app.calls = {"Q9AA", "Q9BB"};
    app.logbook.edit_row().call = "q9aa";
    w.frame();
    EXPECT_TRUE(shown("duplicate"));
    EXPECT_EQ(w.ui.probes.items.at("call1").caption, "DUPLICATO"); // Q9AA, the older one
    EXPECT_EQ(w.ui.probes.items.at("call0").caption, "");
    const float save_x = at("save_qso").x;

    app.settings.dial_khz = 7040.0; // another band
    w.frame();
    EXPECT_FALSE(shown("duplicate"));
    EXPECT_EQ(w.ui.probes.items.at("call1").caption, "");
    EXPECT_EQ(at("save_qso").x, save_x); // the row holds still

    app.settings.dial_khz = 14001.0;
    app.settings.contest = "CQ-WW-RTTY"; // in a contest only its own contacts count
    w.frame();
    EXPECT_FALSE(shown("duplicate"));
}

TEST_F(ContestWindow, DoubleClicksCopyTheCallsignAndInAContestTheExchange) {
    auto &w = window(ImVec2(1360, 860));
    RttyApp &app = *w.app;
    app.received.replace({Line{{{Kind::Rx, "Q9ZZ DE Q9XYZ 599 014 014"}}}, Line{}});
    w.frame();
    ImFont *mono = ui::font(ui::Face::Mono, 15);
    const float adv = mono->GetCharAdvance('A'), row = mono->FontSize;
    const ui::Probe rx = w.ui.probes.items.at("rx"); // a copy: the probes are noted afresh
    auto char_at = [&](float col) {
        return ImVec2(rx.min.x + 8 + (col + 0.2f) * adv, rx.min.y + 8 + 0.5f * row);
    };
    double_click(char_at(10)); // in Q9XYZ
    EXPECT_EQ(app.logbook.row().call, "Q9XYZ");
    double_click(char_at(19)); // 014: outside a contest, nothing
    EXPECT_EQ(app.logbook.row().exch_rcvd, "");
    EXPECT_EQ(app.logbook.row().call, "Q9XYZ");

    app.settings.contest = "CQ-WPX-RTTY";
    double_click(char_at(19));

    EXPECT_EQ(app.logbook.row().exch_rcvd, "014");
    EXPECT_EQ(app.logbook.row().call, "Q9XYZ");
}

TEST_F(ContestWindow, TheFileMenuExportsCabrillo) {
    auto &w = window();
    click("file");
    w.frame();
    click("file.cabrillo");
    // Not in a contest: the status says where to choose one; no dialog is asked for.
    EXPECT_EQ(w.app->status.text(), "Per il Cabrillo scegli il contest in Impostazioni → Contest");
}

} // namespace
} // namespace telvik
