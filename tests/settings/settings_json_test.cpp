/*
 * Fixes the exact text of the settings file and the rules for reading it back. One group of tests
 * compares written text with a hand-made default file and with nlohmann's output, and another
 * feeds settings_from_json texts that must be refused, accepted or corrected. Three outcomes are
 * kept apart: a malformed text gives nullopt for the whole file, a fault in the contest or logger
 * keys resets that group, and a number outside its range is pulled to the nearest limit. Keys
 * added later are written when they differ from their defaults, which keeps older files byte for
 * byte the same.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "settings/demod_settings_json.h"
#include "settings/json_text.h"
#include "settings/settings.h"

namespace telvik {
namespace {

// Written by hand, not generated: the exact bytes of a first settings file.
constexpr std::string_view DEFAULT_FILE = R"json({
  "demod": {
    "mark": 2125.0,
    "shift": 170.0,
    "baud": 45.45,
    "reverse": false,
    "iir_bw": 60.0,
    "smooth_fc": 70.0,
    "bpf": false,
    "bpf_taps": 56,
    "bpf_width": 100.0,
    "afc": true,
    "afc_sweep": 50.0,
    "afc_time": 8.0,
    "atc": true,
    "atc_time": 4.0,
    "squelch": 600.0,
    "majority": true,
    "ignore_frame_error": false,
    "limiter": true,
    "stop_bits": 1.5
  },
  "codeset": "Us",
  "uos": true,
  "my_call": "N0CALL",
  "my_name": "OP",
  "my_qth": "ITALIA",
  "input_device": null,
  "output_device": null,
  "tx_level": 0.5,
  "diddle": true,
  "ptt_port": null,
  "ptt_line": "Rts",
  "rev": 3,
  "ptt_invert": false,
  "tx_port": "Sound",
  "fsk_method": "Software",
  "fsk_line": "TxD",
  "fsk_invert": false,
  "timestamps": true,
  "autosave_text": false,
  "dark": true,
  "dial_khz": 14080.0,
  "macros": [
    {
      "label": "CQ",
      "text": "<TX>\nCQ CQ CQ DE <MYCALL> <MYCALL> <MYCALL>\nCQ CQ CQ DE <MYCALL> <MYCALL> <MYCALL> PSE K\n<RX>"
    },
    {
      "label": "Rispondi",
      "text": "<TX>\n<CALL> <CALL> DE <MYCALL> <MYCALL> <MYCALL> K\n<RX>"
    },
    {
      "label": "Rapporto",
      "text": "<TX>\n<CALL> DE <MYCALL>\nTNX FER CALL. UR RST <RST> <RST>\nNAME <MYNAME> <MYNAME> QTH <MYQTH> <MYQTH>\nHW? <CALL> DE <MYCALL> K\n<RX>"
    },
    {
      "label": "Contest",
      "text": "<TX>\n<CALL> TU 599 599 <MYCALL>\n<RX>"
    },
    {
      "label": "73",
      "text": "<TX>\n<CALL> DE <MYCALL> TNX FER QSO ES 73. <CALL> DE <MYCALL> SK\n<RX>"
    },
    {
      "label": "QRZ?",
      "text": "<TX>\nQRZ? DE <MYCALL> K\n<RX>"
    },
    {
      "label": "RYRY",
      "text": "<TX>\nRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRY\nTHE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789\n<RX>"
    },
    {
      "label": "Mio QTH",
      "text": "<MYCALL> NAME <MYNAME> QTH <MYQTH> "
    }
  ],
  "waterfall_gain": 0.0,
  "demo_noise": 0.25
})json";

// A record with every field away from its default, and strings that need escaping.
Settings unusual_settings() {
    Settings s;
    s.demod.mark = 1275.5;
    s.demod.shift = 850.0;
    s.demod.baud = 50.0;
    s.demod.reverse = true;
    s.demod.iir_bw = 0.1;
    s.demod.smooth_fc = 1e-7;
    s.demod.bpf = true;
    s.demod.bpf_taps = 3; // used as 8 by the receiver, stored as given
    // This lies above 2^53, where a double no longer holds every whole number, so the written
    // digits must lead back to the same double.
    s.demod.bpf_width = 123456789012345678.0;
    s.demod.afc = false;
    s.demod.afc_sweep = -5.0;
    s.demod.afc_time = 0.0;
    s.demod.atc = false;
    // Two thirds has no finite decimal form, so the round trip depends on enough digits being
    // written.
    s.demod.atc_time = 2.0 / 3.0;
    s.demod.squelch = 1200.0;
    s.demod.majority = false;
    s.demod.ignore_frame_error = true;
    s.demod.limiter = false;
    s.demod.stop_bits = 2.0;
    s.codeset = CodeSet::Ita2;
    s.uos = false;
    s.my_call = "Q9TEST/P";
    s.my_name = "NICCOLÒ \"NICO\"";
    // The backslash, the tab and the control character 1 need escapes in JSON, while the accented
    // letter and the tick are multi-byte UTF-8.
    s.my_qth = "Città\\Borgo\t\x01 ✓";
    s.input_device = "pulse";
    // An empty string is a set value and must not come back as null, which is how an unset device
    // is stored.
    s.output_device = "";
    s.tx_level = 0.1f;
    s.diddle = false;
    // The spaces at both ends must survive, so reading may not trim the port name.
    s.ptt_port = " /dev/ttyUSB0 ";
    s.ptt_line = PttLine::Both;
    // This is the largest 32-bit value. It also has to be 3 or more, because loading a lower
    // revision would reset ptt_line and tx_port and break the round trip.
    s.rev = 4294967295u;
    s.ptt_invert = true;
    s.tx_port = TxPort::SoundAndCom;
    s.fsk_method = FskMethod::Uart;
    s.fsk_line = FskLine::Dtr;
    s.fsk_invert = true;
    s.timestamps = false;
    s.autosave_text = true;
    s.dark = false;
    // Fields with a range must lie inside it here, since loading would alter them otherwise:
    // 7074.5 sits between the dial limits of 1800 and 148000.
    s.dial_khz = 7074.5;
    s.macros = {{"A", "line 1\nline 2\r\n"}, {"", ""}};
    s.waterfall_gain = -12.3f;
    s.demo_noise = 1.4f;
    s.tx_limit_minutes = 0;
    s.contest = "CQ-WW-RTTY";
    s.contest_exchange = "599 <NR> \"15\"";
    s.contest_serial = 4294967295u;
    s.logger_udp = true;
    s.logger_host = "logger.local";
    // The largest 16-bit port; 65536 is refused in the test of the logger keys.
    s.logger_port = 65535;
    return s;
}

TEST(SettingsJson, DefaultFileIsThePrettyForm) {
    EXPECT_EQ(settings_pretty_json(Settings{}), DEFAULT_FILE);
    EXPECT_EQ(settings_from_json(DEFAULT_FILE), Settings{});
}

TEST(SettingsJson, CompactFormHasNoWhitespaceBetweenTokens) {
    // An independent writer of the same tree: our compact text must be its compact dump.
    const auto tree = nlohmann::ordered_json::parse(DEFAULT_FILE);
    // The ordered type keeps the keys in file order. The plain nlohmann::json type sorts object
    // keys by name, and its dump would differ.
    EXPECT_EQ(settings_compact_json(Settings{}), tree.dump());
}

TEST(SettingsJson, EveryFieldRoundTripsInBothForms) {
    const Settings s = unusual_settings();
    // Guards the test itself: had the record equalled the defaults, a reader that ignored its
    // input could still pass.
    ASSERT_NE(s, Settings{});
    EXPECT_EQ(settings_from_json(settings_pretty_json(s)), s);
    EXPECT_EQ(settings_from_json(settings_compact_json(s)), s);
}

// A key newer than the rest: absent while it holds its default, so such a file stays as it was.
TEST(SettingsJson, TransmitLimitIsWrittenOnlyWhenChanged) {
    Settings s;
    s.tx_limit_minutes = 30;
    std::string expected(DEFAULT_FILE);
    // The last line break stands just before the closing brace, so the new key lands after
    // demo_noise, with the comma that must now follow 0.25.
    expected.insert(expected.rfind('\n'), ",\n  \"tx_limit_minutes\": 30");
    EXPECT_EQ(settings_pretty_json(s), expected);
    EXPECT_EQ(settings_from_json(expected), s);
    s.tx_limit_minutes = DEFAULT_TX_LIMIT_MINUTES;
    EXPECT_EQ(settings_pretty_json(s), DEFAULT_FILE);
}

TEST(SettingsJson, LaterKeysAreWrittenOnlyAwayFromTheirDefaults) {
    Settings s;
    s.contest_serial = 2;
    s.logger_port = 12060;
    const std::string pretty = settings_pretty_json(s);
    // The keys between these two, such as contest_exchange and logger_udp, hold their defaults and
    // leave no gap or stray comma.
    EXPECT_TRUE(pretty.ends_with("  \"demo_noise\": 0.25,\n"
                                 "  \"contest_serial\": 2,\n"
                                 "  \"logger_port\": 12060\n"
                                 "}"))
        << pretty;
    EXPECT_EQ(settings_from_json(pretty), s);
    // Set back to the defaults, the file is the old one again.
    s.contest_serial = 1;
    s.logger_port = 2333;
    EXPECT_EQ(settings_pretty_json(s), DEFAULT_FILE);
}

// A fault in the contest or the logger keys sets back that group alone; the rest of the file
// is kept.
TEST(SettingsJson, ContestAndLoggerKeysFallBackAlone) {
    struct Case {
        const char *keys;
        bool contest_kept, logger_kept;
    };
    // The limits are tested one step outside: 4294967296 is 2^32 and 65536 is 2^16, and both would
    // turn into 0 if narrowed without a check. A serial of 0 fits the type but is refused as well.
    for (const Case c : {
             Case{R"("contest":"CQ-WW-RTTY","contest_serial":7,"logger_port":12060)", true, true},
             Case{R"("contest":null,"contest_serial":7,"logger_port":12060)", false, true},
             Case{R"("contest":"CQ-WW-RTTY","contest_serial":-1,"logger_port":12060)", false, true},
             Case{R"("contest":"CQ-WW-RTTY","contest_serial":0,"logger_port":12060)", false, true},
             Case{R"("contest":"CQ-WW-RTTY","contest_serial":4294967296,"logger_port":12060)",
                  false, true},
             Case{R"("contest":"CQ-WW-RTTY","contest_exchange":5,"logger_port":12060)", false,
                  true},
             Case{R"("contest":"CQ-WW-RTTY","contest_serial":7,"logger_port":65536)", true, false},
             Case{R"("contest":"CQ-WW-RTTY","contest_serial":7,"logger_port":2333.5)", true, false},
             Case{R"("contest":"CQ-WW-RTTY","contest_serial":7,"logger_udp":"true")", true, false},
         }) {
        SCOPED_TRACE(c.keys);
        const auto s = settings_from_json(std::string(R"({"my_call":"Q9ME",)") + c.keys + "}");
        ASSERT_TRUE(s);
        EXPECT_EQ(s->my_call, "Q9ME");
        EXPECT_EQ(s->contest, c.contest_kept ? "CQ-WW-RTTY" : "");
        // The whole group falls back together: with "contest":null the serial returns to 1
        // although the text gives a valid 7.
        EXPECT_EQ(s->contest_serial, c.contest_kept ? 7u : 1u);
        EXPECT_EQ(s->logger_port, c.logger_kept ? 12060 : 2333);
        // Just the last case names logger_udp, and there it is a quoted word, so the flag stays
        // false in all of them.
        EXPECT_FALSE(s->logger_udp);
    }
}

TEST(SettingsJson, EmptyMacroListIsWrittenAsEmptyBrackets) {
    Settings s;
    s.macros.clear();
    const std::string text = settings_pretty_json(s);
    // An empty list stays on one line, with no break between the brackets.
    EXPECT_NE(text.find("\n  \"macros\": [],\n"), std::string::npos) << text;
    // An empty list in the file means no macros; the default ones must not be put back.
    EXPECT_EQ(settings_from_json(text)->macros, std::vector<Macro>{});
}

TEST(SettingsJson, NumbersAreShortestWithAFractionalPart) {
    struct Case {
        double d;
        const char *text;
    };
    // Plain notation still holds at 1e15 and 0.0001, and exponents appear at 1e16 and 1e-7. The
    // part before the exponent keeps its ".0" too, as in "1.0e16", so a whole value cannot be
    // mistaken for an integer.
    for (const Case &c : std::initializer_list<Case>{
             {2125.0, "2125.0"},
             {45.45, "45.45"},
             {0.0, "0.0"},
             {-0.0, "-0.0"},
             {-5.0, "-5.0"},
             {100000.0, "100000.0"},
             {1e15, "1000000000000000.0"},
             {1e16, "1.0e16"},
             {1.5e300, "1.5e300"},
             {0.0001, "0.0001"},
             {1e-7, "1.0e-7"},
             {2.0 / 3.0, "0.6666666666666666"},
         }) {
        std::string out;
        jsontext::append_double(out, c.d);
        EXPECT_EQ(out, c.text);
        // The independent parser confirms the value. Since -0.0 equals 0.0 in a comparison, the
        // sign of zero is checked by the text above and not here.
        EXPECT_EQ(nlohmann::json::parse(out).get<double>(), c.d) << out;
    }
    struct FloatCase {
        float f;
        const char *text;
    };
    // A float must get its own shortest digits. Widened to double first, 0.1f would print as
    // 0.10000000149011612.
    for (const FloatCase &c : std::initializer_list<FloatCase>{
             {0.5f, "0.5"},
             {0.1f, "0.1"},
             {-12.3f, "-12.3"},
             {0.25f, "0.25"},
             {3.0e38f, "3.0e38"},
         }) {
        std::string out;
        jsontext::append_float(out, c.f);
        EXPECT_EQ(out, c.text);
    }
}

TEST(SettingsJson, ThirtyTwoBitFieldsReadBackExactly) {
    // Read as a 64-bit number and narrowed, the shortest float digits of this value land on a
    // neighbour; it must still come back unchanged.
    for (const float f : {7.038531e-26f, 0.1f, 1.0f / 3.0f, 1e-45f, 3.4028235e38f}) {
        std::string out;
        jsontext::append_float(out, f);
        // The check takes the very detour through double, so append_float has to choose digits
        // that survive both the parse and the narrowing to float.
        EXPECT_EQ(static_cast<float>(nlohmann::json::parse(out).get<double>()), f) << out;
        Settings s;
        // Capping before the save leaves loading nothing to correct, so the comparison below can
        // be exact.
        s.waterfall_gain = std::min(f, 20.0f); // the largest value is pulled into the range
        EXPECT_EQ(settings_from_json(settings_compact_json(s))->waterfall_gain, s.waterfall_gain);
    }
}

TEST(SettingsJson, NonFiniteValuesAreWrittenReadably) {
    Settings s;
    // JSON has no notation for NaN or infinity, so the writer has to substitute a number or the
    // file could not be read again.
    s.dial_khz = std::numeric_limits<double>::quiet_NaN();
    s.tx_level = std::numeric_limits<float>::infinity();
    const auto back = settings_from_json(settings_pretty_json(s));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->dial_khz, DIAL_KHZ_RANGE.lo); // written as 0.0, then pulled into the range
    // Infinity comes back as 0.0, not as the upper limit 1.0 that an oversized finite number such
    // as 5 gives.
    EXPECT_EQ(back->tx_level, 0.0f);
}

TEST(SettingsJson, InvalidUtf8InAStringIsReplacedSoTheFileStaysReadable) {
    Settings s;
    // The literal is split because B is a hex digit and would be taken into the \xff escape. The
    // final \xc3 opens a two-byte character that never ends.
    s.my_name = "A\xff"
                "B\xc3";
    const auto back = settings_from_json(settings_compact_json(s));
    ASSERT_TRUE(back);
    // EF BF BD is U+FFFD, the replacement character. Each bad byte turns into one of them, and the
    // letters around it stay.
    EXPECT_EQ(back->my_name, "A\xEF\xBF\xBD"
                             "B\xEF\xBF\xBD");
}

// Texts that must be rejected as a whole (the loader then uses the defaults).
TEST(SettingsJson, MalformedTextsAreRejectedWhole) {
    const std::string demod = demod_settings_json(DemodSettings{});
    // Parses the text afresh on each call, because erase changes the tree, and returns a demod
    // object that lacks the given key.
    const auto without = [&](const char *key) {
        auto tree = nlohmann::ordered_json::parse(demod);
        tree.erase(key);
        return tree.dump();
    };
    // One fault anywhere refuses the whole text, even a repeated key that nothing reads, such as
    // "extra". Inside "demod" a missing key is a fault too, while the top level may leave keys
    // out.
    for (const std::string &text : std::vector<std::string>{
             "",
             " ",
             "[]",
             "null",
             "{",
             "{} x",
             "{}{}",
             "\xEF\xBB\xBF{}",       // byte order mark
             R"({"tx_port":"com"})", // enumeration names are case-sensitive
             R"({"codeset":"US"})",
             R"({"ptt_line":0})",
             R"({"fsk_method":null})",
             R"({"tx_level":"0.5"})", // a string is not a number
             R"({"tx_level":null})",
             R"({"dial_khz":1e400})", // not a finite number
             R"({"uos":1})",
             R"({"my_call":null})", // null only for the optional strings
             R"({"ptt_port":5})",
             R"({"rev":-1})",
             R"({"rev":4294967296})",
             R"({"rev":3.0})", // a fraction, even a whole one
             R"({"tx_limit_minutes":-1})",
             R"({"tx_limit_minutes":2.5})",
             R"({"rev":3e0})",
             R"({"rev":"3"})",
             R"({"uos":true,"uos":true})", // a key given twice
             R"({"extra":1,"extra":2})",
             R"({"macros":[{"label":"A"}]})", // a macro without "text"
             R"({"macros":[{"label":"A","text":"x","text":"y"}]})",
             R"({"macros":[{"label":"A","text":5}]})",
             R"({"macros":["A"]})",
             R"({"macros":{}})",
             R"({"demod":null})",
             R"({"my_name":"\ud800"})",    // a lone surrogate
             "{\"my_name\":\"A\xff\"}",    // invalid UTF-8
             "{\"my_name\":\"\xc0\xaf\"}", // overlong form
             "{\"my_name\":\"a\nb\"}",     // raw control character
             "{\"demod\":" + without("stop_bits") + "}",
             "{\"demod\":" + without("mark") + "}",
             "{\"demod\":" + demod.substr(0, demod.size() - 1) + ",\"afc\":true}}",
         }) {
        EXPECT_EQ(settings_from_json(text), std::nullopt) << text;
    }
}

TEST(SettingsJson, AcceptedTexts) {
    struct Case {
        std::string text;
        Settings expected;
    };
    // Builds the expected record from the defaults plus the one change a case is about, so the
    // comparison also shows that no other field moved.
    const auto with = [](auto change) {
        Settings s;
        change(s);
        return s;
    };
    const std::string demod = demod_settings_json(DemodSettings{});
    // Missing and unknown keys are accepted at the top level, and unknown ones also inside a macro
    // or the demod object. The revision -0 counts as the integer 0, so it takes the path of an old
    // file and ends as 3, the default.
    for (const Case &c : std::vector<Case>{
             {"{}", Settings{}},
             {" \t\r\n{ } \n\t", Settings{}},
             {R"({"unknown":{"deep":[1,2,{"x":null}]},"rev":3})", Settings{}},
             {R"({"ptt_port":null,"input_device":null})", Settings{}},
             {R"({"ptt_port":" COM3 "})", with([](Settings &s) { s.ptt_port = " COM3 "; })},
             {R"({"macros":[]})", with([](Settings &s) { s.macros.clear(); })},
             {R"({"dial_khz":7074,"tx_level":1})", with([](Settings &s) {
                  // Whole numbers without a fraction are accepted for floating-point fields,
                  // whereas rev refuses 3.0.
                  s.dial_khz = 7074.0;
                  s.tx_level = 1.0f;
              })},
             {R"({"rev":-0})", Settings{}},
             {R"({"tx_limit_minutes":0})", with([](Settings &s) { s.tx_limit_minutes = 0; })},
             // A value the window's control would not allow is pulled into its range, even
             // beyond the 32-bit range; the rest of the file is kept.
             {R"({"tx_level":3.5e38,"my_call":"Q9KEEP"})", with([](Settings &s) {
                  // 3.5e38 exceeds the largest float, about 3.4028e38. It must still end at the
                  // upper limit 1.0 and not be treated as a malformed number.
                  s.tx_level = 1.0f;
                  s.my_call = "Q9KEEP";
              })},
             {R"({"tx_level":-1e39})", with([](Settings &s) { s.tx_level = 0.0f; })},
             {R"({"tx_level":5})", with([](Settings &s) { s.tx_level = 1.0f; })},
             {R"({"demo_noise":3.40282350e38})", with([](Settings &s) { s.demo_noise = 1.5f; })},
             {R"({"waterfall_gain":-1e300})", with([](Settings &s) { s.waterfall_gain = -20.0f; })},
             {R"({"dial_khz":1e300})", with([](Settings &s) { s.dial_khz = 148000.0; })},
             {R"({"dial_khz":-5})", with([](Settings &s) { s.dial_khz = 1800.0; })},
             {R"({"macros":[{"text":"T","label":"L","colour":"red"}]})", with([](Settings &s) {
                  // The members are matched by key and not by position: the text gives "text"
                  // first, and the unknown "colour" is dropped.
                  s.macros = {{"L", "T"}};
              })},
             {"{\"demod\":" + demod.substr(0, demod.size() - 1) + ",\"gain\":2}}", Settings{}},
         }) {
        EXPECT_EQ(settings_from_json(c.text), c.expected) << c.text;
    }
}

TEST(SettingsJson, TenMacrosAllLoad) {
    Settings s;
    // The defaults hold eight macros, so this appends two and shows that the reader does not stop
    // at the default count.
    s.macros.resize(10, Macro{"X", "Y"});
    EXPECT_EQ(settings_from_json(settings_pretty_json(s))->macros.size(), 10u);
}

TEST(SettingsJson, RevisionStep) {
    struct Case {
        const char *text;
        std::uint32_t rev;
        PttLine line;
        TxPort port;
    };
    // A revision below 3, or none at all, resets ptt_line and tx_port to Rts and Sound and raises
    // rev to 3. From 3 upward both are kept and rev is not lowered: 7 stays 7. A missing rev
    // therefore counts as old, although a new Settings starts at 3.
    for (const Case &c : std::initializer_list<Case>{
             {R"({"rev":2,"ptt_line":"Dtr","tx_port":"Com"})", 3, PttLine::Rts, TxPort::Sound},
             {R"({"ptt_line":"Both","tx_port":"SoundAndCom"})", 3, PttLine::Rts, TxPort::Sound},
             {R"({"rev":0,"ptt_line":"Dtr"})", 3, PttLine::Rts, TxPort::Sound},
             {R"({"rev":3,"ptt_line":"Dtr","tx_port":"Com"})", 3, PttLine::Dtr, TxPort::Com},
             {R"({"rev":7,"ptt_line":"Both","tx_port":"Com"})", 7, PttLine::Both, TxPort::Com},
             {R"({"rev":4294967295,"ptt_line":"Dtr"})", 4294967295u, PttLine::Dtr, TxPort::Sound},
         }) {
        const auto s = settings_from_json(c.text);
        ASSERT_TRUE(s) << c.text;
        EXPECT_EQ(s->rev, c.rev) << c.text;
        EXPECT_EQ(s->ptt_line, c.line) << c.text;
        EXPECT_EQ(s->tx_port, c.port) << c.text;
    }
    // The other keys of an old file keep their values, and it is written back as revision 3.
    const auto old = settings_from_json(R"({"rev":2,"tx_port":"Com","fsk_line":"Rts"})");
    ASSERT_TRUE(old);
    // Rts is not the default for fsk_line, which is TxD, so the value must come from the text: the
    // revision step does not touch it.
    EXPECT_EQ(old->fsk_line, FskLine::Rts);
    EXPECT_NE(settings_pretty_json(*old).find("\n  \"rev\": 3,\n"), std::string::npos);
}

TEST(DemodSettingsJson, ReadsAllKeysIgnoresOthersAndWritesOnlyTheTable) {
    DemodSettings d;
    // A tap count of 3 is stored as given and must come back unchanged.
    d.bpf_taps = 3;
    d.mark = 915.0;
    std::string text = demod_settings_json(d);
    EXPECT_TRUE(text.starts_with(R"({"mark":915.0,"shift":170.0,"baud":45.45,"reverse":false,)"))
        << text;
    EXPECT_TRUE(text.ends_with(R"("limiter":true,"stop_bits":1.5})")) << text;
    // Index 1 is right after the opening brace, so the unknown key comes first and the reader must
    // skip its array to reach the known ones.
    text.insert(1, R"("future":[1,2],)");
    const auto back = demod_settings_from_json(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, d);
    // Unknown keys are not carried along, so they vanish at the next write.
    EXPECT_EQ(demod_settings_json(*back).find("future"), std::string::npos);
    for (const char *taps : {"-1", "3.0", "8.5", "null", "true"}) {
        std::string bad = demod_settings_json(DemodSettings{});
        // The first "56" in the text is the default tap count: the values before it (2125.0,
        // 170.0, 45.45, 60.0 and 70.0) do not contain these digits. A changed default would make
        // the search miss or hit another number.
        const auto at = bad.find("56");
        bad.replace(at, 2, taps);
        EXPECT_EQ(demod_settings_from_json(bad), std::nullopt) << bad;
    }
}

} // namespace
} // namespace telvik
