#include "headless_window.h"
#include "support/temp_app_data.h"

#include "app/ui/fonts.h"
#include "app/ui/logic/pane_texts.h"
#include "app/ui/text_view.h"
#include "settings/macro.h"
#include "settings/qso_log.h"

#include <gtest/gtest.h>

#include <limits>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace telvik {
namespace {

using test::TempAppData;

using ui::KeyPress;

std::string read_file(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string queued(const RttyApp &app) {
    std::string s;
    if (app.transmit.current())
        for (const char32_t c : app.transmit.current()->queue())
            s += static_cast<char>(c);
    return s;
}

// A headless window with a data folder of the test's own. Frames from the sound card with no
// sound card open, so no text arrives unless a test puts it there; transmissions go through
// the loop-back test, which needs neither sound card nor serial port.
class Panes : public testing::Test {
protected:
    void TearDown() override { w_.reset(); }
    test::HeadlessWindow &window(Platform p = {}, ImVec2 size = ImVec2(1360, 860)) {
        w_.reset(); // one toolkit context at a time
        w_ = std::make_unique<test::HeadlessWindow>(std::move(p), std::nullopt, size);
        w_->app->transmit.set_loopback(true);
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

    TempAppData appdata_;
    std::filesystem::path dir_ = appdata_.root();
    std::unique_ptr<test::HeadlessWindow> w_;
};

TEST_F(Panes, FunctionKeysRunTheirMacrosAndMissingOnesDoNothing) {
    auto &w = window();
    RttyApp &app = *w.app;
    app.settings.my_call = "Q9ME";
    w.frame({{ui::key_f(8)}}); // "Mio QTH" has no <TX>: not transmitting, it lands in the box
    EXPECT_FALSE(app.transmitting());
    EXPECT_EQ(app.transmit.text(), "Q9ME NAME OP QTH ITALIA ");
    w.frame({{ui::key_f(1)}}); // CQ starts a transmission
    EXPECT_TRUE(app.transmitting());
    EXPECT_NE(queued(app).find("CQ CQ CQ DE Q9ME"), std::string::npos);

    app.stop_tx();
    app.transmit.set_text("");
    app.settings.macros.resize(3);
    w.frame({{ui::key_f(5)}});
    EXPECT_FALSE(app.transmitting());
    EXPECT_EQ(app.transmit.text(), "");
}

// The loop-back choice holds for a whole transmission: its box only answers while receiving.
TEST_F(Panes, LoopbackBoxIsLockedWhileTransmitting) {
    auto &w = window();
    RttyApp &app = *w.app;
    w.frame({{ui::KEY_F12}});
    ASSERT_TRUE(app.transmitting());
    w.click(at("loopback"));
    EXPECT_TRUE(app.transmit.loopback());
    w.frame({{ui::KEY_F12}});
    ASSERT_FALSE(app.transmitting());
    w.click(at("loopback"));
    EXPECT_FALSE(app.transmit.loopback());
}

TEST_F(Panes, F12TogglesEscapeStopsAndBothInOneFrameRestart) {
    auto &w = window();
    RttyApp &app = *w.app;
    w.frame({{ui::KEY_F12}});
    EXPECT_TRUE(app.transmitting());
    w.frame({{ui::KEY_F12, 0, true}}); // the keyboard's repeat of a held key toggles again
    EXPECT_FALSE(app.transmitting());
    w.frame({{ui::KEY_ESCAPE}}); // Escape while receiving does nothing
    EXPECT_FALSE(app.transmitting());

    w.frame({{ui::KEY_F12}});
    app.transmit.enqueue(U"AB");
    w.frame({{ui::KEY_ESCAPE}, {ui::KEY_F12}});
    EXPECT_TRUE(app.transmitting());
    // It was stopped, which drops the queue, then restarted.
    EXPECT_TRUE(app.transmit.current()->queue().empty());
}

// A transmission that cannot start for a setting opens the settings window, where it is fixed.
TEST_F(Panes, AStartRefusedForASettingOpensTheSettingsWindow) {
    auto &w = window();
    RttyApp &app = *w.app;
    app.transmit.set_loopback(false);
    app.settings.tx_port = TxPort::Com; // FSK with no port chosen
    ASSERT_FALSE(shown("settings_window"));
    w.frame({{ui::KEY_F12}});
    w.frame();
    EXPECT_FALSE(app.transmitting());
    EXPECT_TRUE(w.ui.show_settings);
    EXPECT_TRUE(shown("settings_window"));
}

TEST_F(Panes, EnterSendsTheBoxWithOneLineFeedAndShiftEnterOnlyBreaksTheLine) {
    auto &w = window();
    RttyApp &app = *w.app;
    w.click(at("tx"));
    w.type("ABC");
    w.frame();
    EXPECT_EQ(app.transmit.text(), "ABC");
    w.frame({{ui::KEY_ENTER}});
    EXPECT_TRUE(app.transmitting());
    EXPECT_EQ(queued(app), "ABC\n");
    EXPECT_EQ(app.transmit.text(), "");
    // The box keeps the focus and starts afresh: the sent text does not come back.
    w.frames(2);
    w.type("d");
    w.frame();
    EXPECT_EQ(app.transmit.text(), "d");

    w.frame({{ui::KEY_ENTER, ui::MOD_SHIFT}});
    EXPECT_EQ(app.transmit.text(), "d\n");
    w.type("e");
    w.frame();
    app.stop_tx(); // a fresh, empty queue
    app.start_tx();
    // Enter in the middle of the text: the line break stays where the cursor was.
    w.frame({{263}}); // left arrow: between "d\n" and "e"
    w.frame({{ui::KEY_ENTER}});
    EXPECT_EQ(queued(app), "d\n\ne\n");

    // F12 while typing still toggles.
    w.type("x");
    w.frame();
    const bool before = app.transmitting();
    w.frame({{ui::KEY_F12}});
    EXPECT_NE(app.transmitting(), before);
}

TEST_F(Panes, EnterWithTheBoxNotFocusedSendsNothing) {
    auto &w = window();
    RttyApp &app = *w.app;
    app.transmit.set_text("HELLO");
    w.click(at("rx")); // the keyboard leaves the transmit box for the received text
    w.frame({{ui::KEY_ENTER}});
    EXPECT_FALSE(app.transmitting());
    EXPECT_EQ(app.transmit.text(), "HELLO");
    w.click(at("Invia")); // the button sends the text as it stands
    EXPECT_EQ(queued(app), "HELLO");
}

TEST_F(Panes, AMacroAppendedWhileTypingShowsInTheFocusedBox) {
    auto &w = window();
    RttyApp &app = *w.app;
    app.transmit.set_loopback(false); // no sound card: the macro cannot start a transmission
    w.click(at("tx"));
    w.type("AB ");
    w.frame();
    w.frame({{ui::key_f(8)}});
    w.type("Z");
    w.frame();
    EXPECT_EQ(app.transmit.text(), "AB N0CALL NAME OP QTH ITALIA Z");
}

TEST_F(Panes, CallsignButtonsOfferTheSixNewestAndFillTheQso) {
    auto &w = window();
    RttyApp &app = *w.app;
    app.calls = {"Q1AA", "Q2BB", "Q3CC", "Q4DD", "Q5EE", "Q6FF", "Q7GG", "Q8HH"};
    app.logbook.edit_row().call = "TYPED";
    w.frame();
    EXPECT_TRUE(shown("call5"));
    EXPECT_FALSE(shown("call6"));
    EXPECT_LT(at("call0").x, at("call1").x); // newest leftmost
    w.click(at("call0"));
    EXPECT_EQ(app.logbook.row().call, "Q8HH");
    w.click(at("call5"));
    EXPECT_EQ(app.logbook.row().call, "Q3CC");
}

TEST_F(Panes, SavingAQsoAppendsItWritesTheLogAndResetsTheRow) {
    auto &w = window();
    RttyApp &app = *w.app;
    app.logbook.edit_row().call = "  q9test ";
    app.logbook.edit_row().name = "Kivo ";
    app.logbook.edit_row().rst_rcvd = "579";
    w.click(at("save_qso"));
    ASSERT_EQ(app.logbook.entries().size(), 1u);
    const QsoEntry &e = app.logbook.entries()[0];
    EXPECT_EQ(e.call, "Q9TEST");
    EXPECT_EQ(e.name, "Kivo "); // as typed
    EXPECT_EQ(e.rst_sent, "599");
    EXPECT_EQ(e.rst_rcvd, "579");
    EXPECT_EQ(e.date, "2024-05-01");
    EXPECT_EQ(e.time, "14:05");
    EXPECT_EQ(e.freq_khz, 14080.0);
    EXPECT_EQ(app.status.text(), "QSO con Q9TEST salvato");
    EXPECT_EQ(app.logbook.row(), QsoEntry{});
    EXPECT_EQ(read_file(w.appdata.data() / "log.json"), log_to_json(app.logbook.entries()));
}

// A contact that could not be written is not reported as saved; the log window says the log
// is not saved, until a later save writes the whole log.
TEST_F(Panes, AQsoWhoseLogCannotBeWrittenSaysSoAndTheLogWindowToo) {
    auto &w = window();
    RttyApp &app = *w.app;
    const auto file = w.appdata.data() / "log.json";
    std::filesystem::create_directories(file); // a folder cannot be replaced by the log
    app.logbook.edit_row().call = "Q9ONE";
    w.click(at("save_qso"));
    ASSERT_EQ(app.logbook.entries().size(), 1u);
    EXPECT_EQ(app.status.text(), "Registro non salvato: Is a directory");
    w.ui.show_log = true;
    w.frames(4);
    EXPECT_TRUE(shown("log_unsaved"));

    std::filesystem::remove(file);
    app.logbook.edit_row().call = "Q9TWO";
    w.frames(20); // not a double click
    w.click(at("save_qso"));
    EXPECT_EQ(app.status.text(), "QSO con Q9TWO salvato");
    w.frames(2);
    EXPECT_FALSE(shown("log_unsaved"));
    EXPECT_EQ(load_log(w.appdata.data()), app.logbook.entries());
    EXPECT_EQ(app.logbook.entries().size(), 2u);
}

TEST_F(Panes, SavingWithABlankCallsignOnlySaysSo) {
    auto &w = window();
    RttyApp &app = *w.app;
    app.logbook.edit_row().call = "   ";
    app.logbook.edit_row().name = "OP";
    w.click(at("save_qso"));
    EXPECT_TRUE(app.logbook.entries().empty());
    EXPECT_EQ(app.status.text(), "Scrivi il nominativo prima di salvare");
    EXPECT_EQ(app.logbook.row().name, "OP");
    EXPECT_FALSE(std::filesystem::exists(w.appdata.data() / "log.json"));
}

// The field shows what it is given (a radio's reading may lie outside the range it holds a
// typed value to); only a value that is no number comes back into the range.
TEST_F(Panes, TheDialKeepsAReadingOutsideItsRange) {
    auto &w = window();
    for (const auto &[given, kept] :
         {std::pair{432100.0, 432100.0}, std::pair{474.2, 474.2}, std::pair{7074.5, 7074.5},
          std::pair{std::numeric_limits<double>::quiet_NaN(), 1800.0}}) {
        w.app->settings.dial_khz = given;
        w.frame();
        EXPECT_EQ(w.app->settings.dial_khz, kept) << given;
    }
}

constexpr int KEY_TAB = 258, KEY_SPACE = 32, KEY_DOWN = 264;
const KeyPress TAB{KEY_TAB}, BACK_TAB{KEY_TAB, ui::MOD_SHIFT};

// Presses `key` and waits for the toolkit to hand the keyboard over (it takes a frame or two).
void press(test::HeadlessWindow &w, KeyPress key) {
    w.frame({key});
    w.frames(2);
}

// Tab until `stop` has the keyboard (once round at most).
void tab_to(test::HeadlessWindow &w, const std::string &stop) {
    for (int i = 0; i < 12 && w.ui.focus.focused != stop; ++i)
        press(w, TAB);
    ASSERT_EQ(w.ui.focus.focused, stop);
}

// The keyboard's way round the bottom panel: where Tab and Shift+Tab land from the transmit
// box, which has the keyboard at start, in and out of a contest; and from the search box.
TEST_F(Panes, TabGoesRoundTheBottomPanelInReadingOrder) {
    const std::vector<std::string> plain{"tx",  "Invia", "loopback", "call", "name",
                                         "qth", "rsts",  "rstr",     "khz",  "save_qso"};
    std::vector<std::string> contest = plain;
    contest[6] = "exch_sent";
    contest[7] = "exch_rcvd";
    for (const auto &[name, ring] : {std::pair{"plain", plain}, std::pair{"contest", contest}}) {
        auto &w = window();
        if (ring == contest) {
            w.app->settings.contest = "CQ-WW-RTTY";
            w.frames(2);
        }
        EXPECT_EQ(w.ui.focus.focused, "tx") << name << ": at start";
        EXPECT_TRUE(ImGui::IsAnyItemActive()) << name << ": the box takes typing";
        for (std::size_t i = 1; i <= ring.size(); ++i) {
            press(w, TAB);
            EXPECT_EQ(w.ui.focus.focused, ring[i % ring.size()]) << name << ": Tab " << i;
        }
        for (std::size_t i = ring.size(); i-- > 0;) {
            press(w, BACK_TAB);
            EXPECT_EQ(w.ui.focus.focused, ring[i]) << name << ": Shift+Tab to " << ring[i];
        }
    }

    // From the search box Tab goes on into the ring; from nowhere too.
    auto &w = window();
    w.click(at("find"));
    EXPECT_EQ(w.ui.focus.focused, "find");
    press(w, TAB);
    EXPECT_EQ(w.ui.focus.focused, "tx");
    w.click(at("rx"));
    EXPECT_EQ(w.ui.focus.focused, "");
    press(w, BACK_TAB);
    EXPECT_EQ(w.ui.focus.focused, "save_qso");

    // In a floating window Tab goes through that window's boxes, as the toolkit does it.
    w.ui.show_settings = true;
    w.frames(3);
    w.click(at("my_call"));
    press(w, TAB);
    w.type("X");
    w.frame();
    EXPECT_EQ(w.app->settings.my_name, "X"); // the next box, its text selected and replaced
    EXPECT_EQ(w.ui.focus.focused, "");
}

// While the transmit box has the keyboard, one click works a control drawn before it: a source
// in the top bar, a macro button beside the box.
TEST_F(Panes, OneClickWorksAControlWhileTheTransmitBoxHasTheKeyboard) {
    auto &w = window();
    w.frames(6);
    ASSERT_EQ(w.ui.focus.focused, "tx");
    w.click(at("source.1"));
    EXPECT_EQ(w.app->source.kind(), Source::Demo);
    w.click(at("tx"));
    ASSERT_EQ(w.ui.focus.focused, "tx");
    w.click(at("F1"));
    EXPECT_TRUE(w.app->transmitting()) << "the macro goes out in the loop-back test";
}

// A QSO from the keyboard: Tab to the callsign, type it, Enter anywhere in the row saves; the
// keyboard goes back to the transmit box. Space works the buttons, the arrows the reports.
TEST_F(Panes, EnterInTheQsoRowSavesAndTheKeyboardGoesBackToTheTransmitBox) {
    for (const std::string box : {"call", "name", "qth", "rsts", "khz", "save_qso"}) {
        auto &w = window();
        RttyApp &app = *w.app;
        app.logbook.edit_row().call = "q9key";
        tab_to(w, box);
        press(w, {ui::KEY_ENTER});
        ASSERT_EQ(app.logbook.entries().size(), 1u) << box;
        EXPECT_EQ(app.logbook.entries()[0].call, "Q9KEY") << box;
        EXPECT_EQ(w.ui.focus.focused, "tx") << box;
    }

    auto &w = window();
    RttyApp &app = *w.app;
    app.transmit.set_text("CQ");
    tab_to(w, "Invia");
    press(w, {KEY_SPACE});
    EXPECT_EQ(queued(app), "CQ");
    app.stop_tx();
    tab_to(w, "loopback");
    press(w, {KEY_SPACE});
    EXPECT_FALSE(app.transmit.loopback());
    tab_to(w, "rstr");
    press(w, {KEY_DOWN});
    EXPECT_EQ(app.logbook.row().rst_rcvd, "579");
    // Enter with no callsign only says so, and the callsign box takes the keyboard.
    press(w, {ui::KEY_ENTER});
    EXPECT_TRUE(app.logbook.entries().empty());
    EXPECT_EQ(app.status.text(), "Scrivi il nominativo prima di salvare");
    EXPECT_EQ(w.ui.focus.focused, "call");
}

// Tabbing into "kHz" selects its text; a value typed there is taken on Enter or when the field
// is left, and only within the range: a stray key never moves the dial.
TEST_F(Panes, ATypedDialIsTakenOnlyWhenCompleteAndInRange) {
    struct Case {
        const char *typed;
        KeyPress leave;
        double dial;
        bool saved;
    };
    const Case cases[] = {
        {"7", TAB, 14080.0, false},
        {"7", {ui::KEY_ENTER}, 14080.0, false},
        {"200000", BACK_TAB, 14080.0, false},
        {"7074.5", TAB, 7074.5, false},
        {"7074.5", {ui::KEY_ENTER}, 7074.5, true},
        {"7074.5", {ui::KEY_ESCAPE}, 14080.0, false},
    };
    for (const Case &c : cases) {
        auto &w = window();
        RttyApp &app = *w.app;
        app.logbook.edit_row().call = "Q9DIAL";
        tab_to(w, "khz");
        w.type(c.typed); // replaces the selected text
        w.frame();
        EXPECT_EQ(app.settings.dial_khz, 14080.0) << c.typed << ": not while typing";
        press(w, c.leave);
        EXPECT_EQ(app.settings.dial_khz, c.dial) << c.typed << ", left with " << c.leave.key;
        EXPECT_EQ(app.logbook.entries().size(), c.saved ? 1u : 0u) << c.typed;
        if (c.dial == 14080.0 && c.leave.key != ui::KEY_ESCAPE) {
            EXPECT_EQ(app.status.text(), "Frequenza non valida: da 1800.0 a 148000.0 kHz")
                << c.typed;
        }
    }
}

// In the loop-back test the echo and what came back each keep lines of their own: the echo as
// sent, then the decoded copy below it, line for line.
TEST_F(Panes, TheLoopBackTestShowsTheEchoThenTheCopyOnLinesOfTheirOwn) {
    auto &w = window();
    RttyApp &app = *w.app;
    app.settings.timestamps = true; // a time stamp opens the copy's first line
    app.transmit.set_text("CQ DE Q7ABC\nQ7ABC K");
    w.frame({{ui::KEY_ENTER}});
    ASSERT_TRUE(app.transmitting());
    w.frames(8 * 60);
    app.stop_tx();
    w.frames(2);
    std::vector<std::string> shown;
    for (const Line &line : app.received.lines()) {
        std::string text;
        std::set<Kind> kinds;
        for (const auto &[kind, run] : line.runs) {
            kinds.insert(kind);
            if (kind != Kind::Info)
                text += (kind == Kind::Tx ? "tx:" : "rx:") + run;
        }
        EXPECT_LE(kinds.size() - kinds.count(Kind::Info), 1u) << "echo and copy mixed: " << text;
        if (!text.empty())
            shown.push_back(text);
    }
    // (The carrier's onset may frame one character from the noise before the copy.)
    const std::vector<std::string> expected{"tx:CQ DE Q7ABC", "rx:CQ DE Q7ABC", "tx:Q7ABC K",
                                            "rx:Q7ABC K"};
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(shown[i].substr(0, 3), expected[i].substr(0, 3)) << i;
        EXPECT_TRUE(shown[i].ends_with(expected[i].substr(3))) << shown[i];
    }
}

TEST_F(Panes, DeletingTheTopRowOfTheLogRemovesTheNewestAndRewritesTheFile) {
    auto &w = window();
    RttyApp &app = *w.app;
    for (const char *call : {"Q1AA", "Q2BB", "Q3CC"})
        app.logbook.edit_entries().push_back(QsoEntry{.date = "2024-05-01",
                                                      .time = "14:05",
                                                      .call = call,
                                                      .name = "",
                                                      .qth = "",
                                                      .rst_sent = "599",
                                                      .rst_rcvd = "599",
                                                      .freq_khz = 14080.0,
                                                      .note = ""});
    w.ui.show_log = true;
    w.frames(4); // a new window settles its size and place over its first frames
    EXPECT_LT(at("delete2").y, at("delete0").y); // newest on top
    w.click(at("delete2"));
    ASSERT_EQ(app.logbook.entries().size(), 2u);
    EXPECT_EQ(app.logbook.entries().back().call, "Q2BB");
    EXPECT_EQ(load_log(w.appdata.data()), app.logbook.entries());
}

// The settings window with two capture devices and one serial port.
class SettingsWindow : public Panes {
protected:
    test::HeadlessWindow &open() {
        Platform p;
        p.open_input = [this](const std::optional<std::string> &device) {
            opened.push_back(device.value_or("(default)"));
            return std::expected<std::unique_ptr<AudioInput>, std::string>(
                std::unexpected(std::string("no device here")));
        };
        // Tall enough for the whole window at its default place.
        auto &w = window(std::move(p), ImVec2(1360, 1200));
        opened.clear();
        w.ui.devices.inputs = [] { return std::vector<std::string>{"USB Audio", "pulse"}; };
        w.ui.devices.outputs = [] { return std::vector<std::string>{"pulse"}; };
        w.ui.devices.ports = [] { return std::vector<std::string>{"/dev/ttyUSB0"}; };
        w.ui.show_settings = true;
        w.frames(2);
        return w;
    }
    void choose(const std::string &combo, const std::string &entry) {
        w_->frames(20); // a person's pause: clicks in quick succession count as a double click
        w_->click(at(combo));
        w_->frame(); // a list is placed once its size is known, in its second frame
        w_->click(at(combo + "/" + entry));
    }
    std::vector<std::string> opened;
};

TEST_F(SettingsWindow, ADifferentCaptureDeviceReopensTheStreamTheSameOneDoesNot) {
    auto &w = open();
    Settings &s = w.app->settings;
    choose("in", "pulse");
    EXPECT_EQ(s.input_device, "pulse");
    EXPECT_EQ(opened, std::vector<std::string>{"pulse"});
    choose("in", "pulse");
    EXPECT_EQ(opened.size(), 1u);
    choose("in", "Predefinito");
    EXPECT_EQ(s.input_device, std::nullopt);
    EXPECT_EQ(opened, (std::vector<std::string>{"pulse", "(default)"}));

    w.app->output_device_changed();
    choose("out", "pulse");
    EXPECT_EQ(s.output_device, "pulse");
    choose("pttp", "/dev/ttyUSB0");
    EXPECT_EQ(s.ptt_port, "/dev/ttyUSB0");
}

// The device lists are asked for again when the window opens and with "Aggiorna", which closes
// the capture stream so the sound library can start again, then opens it again.
TEST_F(SettingsWindow, AggiornaStartsTheSoundLibraryAgainAndReopensTheCard) {
    int refreshes = 0;
    Platform p;
    p.open_input = [this](const std::optional<std::string> &device) {
        opened.push_back(device.value_or("(default)"));
        return std::expected<std::unique_ptr<AudioInput>, std::string>(
            std::unexpected(std::string("no device here")));
    };
    p.refresh_audio = [&] {
        ++refreshes;
        return true;
    };
    auto &w = window(std::move(p), ImVec2(1360, 1200));
    opened.clear();
    w.ui.show_settings = true;
    w.frames(2);
    EXPECT_EQ(refreshes, 1);      // on opening
    EXPECT_EQ(opened.size(), 1u); // the card that could not be opened is tried again
    w.frames(20);
    w.click(at("refresh_devices"));
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(SettingsWindow, AStoredDeviceThatIsGoneStaysUntilTheOperatorChooses) {
    auto &w = open();
    w.app->settings.input_device = "Old card";
    w.frame();
    w.click(at("in"));
    EXPECT_TRUE(shown("in/USB Audio"));
    EXPECT_FALSE(shown("in/Old card"));
    EXPECT_EQ(w.app->settings.input_device, "Old card");
    EXPECT_TRUE(opened.empty());
}

TEST_F(SettingsWindow, FskRowsWarningAndNoteFollowThePortMethodAndLines) {
    auto &w = open();
    Settings &s = w.app->settings;
    struct Case {
        TxPort port;
        FskMethod method;
        FskLine fsk;
        PttLine ptt;
        bool method_row, line_row, warning;
    };
    const Case cases[] = {
        {TxPort::Sound, FskMethod::Software, FskLine::Rts, PttLine::Rts, false, false, false},
        {TxPort::Com, FskMethod::Uart, FskLine::Rts, PttLine::Rts, true, false, false},
        {TxPort::Com, FskMethod::Software, FskLine::Rts, PttLine::Both, true, true, true},
        {TxPort::SoundAndCom, FskMethod::Software, FskLine::Dtr, PttLine::Dtr, true, true, true},
        {TxPort::Com, FskMethod::Software, FskLine::TxD, PttLine::Both, true, true, false},
        {TxPort::Com, FskMethod::Software, FskLine::Dtr, PttLine::Rts, true, true, false},
    };
    for (const Case &c : cases) {
        s.tx_port = c.port;
        s.fsk_method = c.method;
        s.fsk_line = c.fsk;
        s.ptt_line = c.ptt;
        w.frame();
        const int n = static_cast<int>(&c - cases);
        EXPECT_EQ(shown("fskm"), c.method_row) << n;
        EXPECT_EQ(shown("fsk_line/TxD"), c.line_row) << n;
        EXPECT_EQ(shown("line_warning"), c.warning) << n;
        EXPECT_EQ(shown("software_note"), c.line_row) << n;
    }
    // Hidden rows keep their values; the grid's choices edit the settings.
    EXPECT_EQ(s.fsk_line, FskLine::Dtr);
    w.click(at("ptt_line/DTR"));
    EXPECT_EQ(s.ptt_line, PttLine::Dtr);
    w.click(at("fsk_line/RTS"));
    EXPECT_EQ(s.fsk_line, FskLine::Rts);
    choose("txport", "Audio (AFSK) dalla scheda");
    EXPECT_EQ(s.tx_port, TxPort::Sound);
    EXPECT_EQ(s.fsk_line, FskLine::Rts);
    choose("code", "ITA2 (europeo)");
    EXPECT_EQ(s.codeset, CodeSet::Ita2);
    w.click(at("Ora UTC all'inizio di ogni ricezione"));
    EXPECT_FALSE(s.timestamps);
}

// The route of a running transmission is shown but cannot be changed until it ends; the
// transmit limit is a field of its own.
TEST_F(SettingsWindow, RouteFieldsHoldStillWhileTransmitting) {
    auto &w = open();
    Settings &s = w.app->settings;
    w.app->transmit.set_loopback(true);
    w.app->start_tx();
    ASSERT_TRUE(w.app->transmitting());
    w.frame();
    const TxRoute before = tx_route(s, false);
    w.click(at("ptt_line/DTR"));
    for (const char *combo : {"txport", "pttp", "out"}) {
        w.frames(20);
        w.click(at(combo));
        w.frames(2);
        EXPECT_FALSE(shown(std::string(combo) + "/Predefinito")) << combo << " opened";
        EXPECT_FALSE(shown(std::string(combo) + "/Audio (AFSK) dalla scheda")) << combo;
        EXPECT_FALSE(shown(std::string(combo) + "/Nessuno (VOX)")) << combo;
    }
    EXPECT_EQ(tx_route(s, false), before);

    w.app->stop_tx();
    choose("pttp", "/dev/ttyUSB0");
    EXPECT_EQ(s.ptt_port, "/dev/ttyUSB0");
    w.frames(20);
    w.click(at("ptt_line/DTR"));
    EXPECT_EQ(s.ptt_line, PttLine::Dtr);

    EXPECT_EQ(s.tx_limit_minutes, DEFAULT_TX_LIMIT_MINUTES);
    w.frames(20);
    const auto field = w.ui.probes.items.at("tx_limit");
    w.click(ImVec2(field.min.x + 5, field.centre().y)); // the number, not its buttons
    w.frame({{65, ui::MOD_CONTROL}});                   // Ctrl+A: the whole number
    w.type("0");
    w.frame({{ui::KEY_ENTER}});
    w.frame();
    EXPECT_EQ(s.tx_limit_minutes, 0u);
}

TEST_F(SettingsWindow, TheEditorShowsEveryMacroAndRestoringGivesTheDefaults) {
    auto &w = open();
    Settings &s = w.app->settings;
    s.macros.push_back({"Nove", "9"});
    s.macros.push_back({"Dieci", "10"});
    w.frame();
    EXPECT_TRUE(shown("macro10/label"));
    EXPECT_FALSE(shown("F9")); // only eight buttons
    // The two macros more made the window's content longer than the window: scrolled down.
    for (int i = 0; i < 10; ++i) {
        w.wheel = -5;
        w.frame({}, w.ui.probes.items.at("settings_window").centre());
    }
    w.click(at("restore_macros"));
    EXPECT_EQ(s.macros, default_macros());
}

TEST_F(Panes, DraggingOverTheReceivedTextSelectsItAndCtrlCCopiesIt) {
    auto &w = window();
    RttyApp &app = *w.app;
    app.received.replace(
        {Line{{{Kind::Info, "[14:05Z]"}}}, Line{{{Kind::Rx, "CQ DE Q9TEST K"}}}, Line{}});
    w.frame();
    ImFont *mono = ui::font(ui::Face::Mono, 15);
    const float adv = mono->GetCharAdvance('A'), row = mono->FontSize;
    const auto &rx = w.ui.probes.items.at("rx");
    const ImVec2 origin(rx.min.x + 8, rx.min.y + 8);
    auto char_at = [&](float col, float line) {
        return ImVec2(origin.x + (col + 0.2f) * adv, origin.y + (line + 0.5f) * row);
    };
    // From "14" on the first line to just after "DE" on the second.
    w.frame({}, char_at(1, 0));
    w.frame({}, char_at(1, 0), true);
    w.frame({}, char_at(4, 1), true);
    w.frame({}, char_at(5, 1), true);
    w.frame({}, char_at(5, 1));
    w.frame({{67, ui::MOD_CONTROL}});
    EXPECT_STREQ(ImGui::GetClipboardText(), "14:05Z]\nCQ DE");

    // A double click takes the word; the colours stay out of the copied text.
    w.frame({}, char_at(8, 1));
    w.frame({}, char_at(8, 1), true);
    w.frame({}, char_at(8, 1));
    w.frame({}, char_at(8, 1), true);
    w.frame({}, char_at(8, 1));
    w.frame({{67, ui::MOD_CONTROL}});
    EXPECT_STREQ(ImGui::GetClipboardText(), "Q9TEST");

    // Ctrl+C while typing in the transmit box is the box's, not the view's.
    w.click(at("tx"));
    ImGui::SetClipboardText("unchanged");
    w.frame({{67, ui::MOD_CONTROL}});
    EXPECT_STREQ(ImGui::GetClipboardText(), "unchanged");
}

TEST_F(Panes, ThePaneShowsTheNewest400LinesAndEndsWithALineFeed) {
    auto &w = window();
    RttyApp &app = *w.app;
    std::vector<Line> lines;
    for (int i = 0; i < 401; ++i)
        lines.push_back(Line{{{Kind::Rx, "L" + std::to_string(i)}}});
    app.received.replace(std::move(lines));
    w.frame();
    w.click(w.ui.probes.items.at("rx").centre()); // the view takes the keyboard's copy keys
    w.frame({{65, ui::MOD_CONTROL}});
    w.frame({{67, ui::MOD_CONTROL}});
    const std::string copied = ImGui::GetClipboardText();
    EXPECT_EQ(copied.substr(0, 4), "L1\nL");
    EXPECT_EQ(copied.substr(copied.size() - 5), "L400\n");

    // "Pulisci" leaves one empty line and keeps the heard callsigns.
    app.calls = {"Q9TEST"};
    w.click(at("Pulisci"));
    EXPECT_EQ(app.received.lines(), std::vector<Line>{Line{}});
    EXPECT_EQ(app.calls.size(), 1u);
}

// Escape stops a transmission and leaves every box as typed: the toolkit would otherwise put
// back the text the box held when it got the focus.
TEST_F(Panes, EscapeKeepsWhatWasTypedInEveryBox) {
    auto &w = window();
    RttyApp &app = *w.app;
    // The field is reached anew each time: the QSO row's lives in the log book.
    const auto check = [&](const char *place, const std::function<std::string &()> &field) {
        SCOPED_TRACE(place);
        field() = "AB";
        w.frames(20); // a person's pause: no double click
        w.click(at(place));
        w.frame({{269}}); // End
        w.type("CD");
        w.frame();
        ASSERT_EQ(field(), "ABCD");
        w.frame({{ui::KEY_F12}});
        ASSERT_TRUE(app.transmitting());
        w.frame({{ui::KEY_ESCAPE}});
        EXPECT_FALSE(app.transmitting());
        w.frames(2);
        EXPECT_EQ(field(), "ABCD");
    };
    check("call", [&]() -> std::string & { return app.logbook.edit_row().call; });
    check("name", [&]() -> std::string & { return app.logbook.edit_row().name; });
    check("find", [&]() -> std::string & { return app.rx_filter; });
    w.ui.show_settings = true;
    w.frames(3);
    check("my_call", [&]() -> std::string & { return app.settings.my_call; });
}

// A typed output level (Ctrl+click on the slider) stays within 0..1: above 1 the tones clip.
TEST_F(SettingsWindow, ATypedOutputLevelIsClampedOnEntry) {
    auto &w = open();
    for (const auto &[typed, kept] : {std::pair{"5", 1.0f}, std::pair{"1e39", 1.0f},
                                      std::pair{"-2", 0.0f}, std::pair{"0.25", 0.25f}}) {
        SCOPED_TRACE(typed);
        w.frames(20);
        w.ctrl_held = true;
        w.click(at("tx_level"));
        w.ctrl_held = false;
        w.type(typed); // replaces the value, which the box has selected
        w.frame();
        w.frame({{ui::KEY_ENTER}});
        w.frame();
        EXPECT_EQ(w.app->settings.tx_level, kept);
    }
}

// Ctrl+Enter sends the transmit box as Enter does, and the box keeps the keyboard.
TEST_F(Panes, CtrlEnterSendsTheBox) {
    auto &w = window();
    RttyApp &app = *w.app;
    w.click(at("tx"));
    w.type("ABC");
    w.frame();
    w.frame({{ui::KEY_ENTER, ui::MOD_CONTROL}});
    EXPECT_TRUE(app.transmitting());
    EXPECT_EQ(queued(app), "ABC\n");
    EXPECT_EQ(app.transmit.text(), "");
    w.frames(2);
    w.type("d");
    w.frame();
    EXPECT_EQ(app.transmit.text(), "d");
}

// "Seleziona tutto" from the view's menu leaves Ctrl+C to the view.
TEST_F(Panes, CtrlCCopiesAfterSelectAllFromTheMenu) {
    auto &w = window();
    RttyApp &app = *w.app;
    app.received.replace({Line{{{Kind::Rx, "CQ DE Q9TEST"}}}, Line{}});
    w.frame();
    const ImVec2 inside = at("rx");
    w.frame({}, inside);
    w.frame({}, inside, false, true);
    w.frame({}, inside);
    w.frame({}, inside);
    ASSERT_TRUE(shown("rx_menu/Seleziona tutto"));
    w.click(at("rx_menu/Seleziona tutto"));
    ImGui::SetClipboardText("unchanged");
    w.frame({{67, ui::MOD_CONTROL}});
    EXPECT_STREQ(ImGui::GetClipboardText(), "CQ DE Q9TEST\n\n");
}

// A typed dial frequency keeps the one decimal the box shows, also in the saved contact.
TEST_F(Panes, ATypedDialKeepsOneDecimal) {
    auto &w = window();
    RttyApp &app = *w.app;
    w.ctrl_held = true;
    w.click(at("khz"));
    w.ctrl_held = false;
    w.type("14080.04");
    w.frame();
    w.frame({{ui::KEY_ENTER}});
    w.frame();
    EXPECT_EQ(app.settings.dial_khz, 14080.0);
    app.logbook.edit_row().call = "Q9TEST";
    w.click(at("save_qso"));
    ASSERT_EQ(app.logbook.entries().size(), 1u);
    EXPECT_EQ(app.logbook.entries()[0].freq_khz, 14080.0);
}

} // namespace
} // namespace telvik
