/*
 * Pins down how the rig connection and the ptt_cat flag travel between Settings and its JSON text.
 * The tests write a Settings value with the pretty or compact writer, compare the tail of the
 * text, and read it back through settings_from_json. Faulty input is built by joining JSON
 * fragments to a small fixed object or to the default text. A bad rig value resets the rig options
 * as a group, whereas a bad ptt_cat resets that flag and leaves the rig kind alone.
 */
#include <gtest/gtest.h>

#include "settings/settings.h"

#include <string>
#include <vector>

namespace telvik {
namespace {

// The text of the default settings with `members` added before the closing brace.
std::string default_text_with(const std::string &members) {
    std::string text = settings_compact_json(Settings{});
    // The compact text ends in the closing brace, so size() - 1 is the brace's index. The object
    // already has members, so a comma must lead the addition.
    text.insert(text.size() - 1, "," + members);
    return text;
}

TEST(RigSettings, DefaultsWriteNoNewKeys) {
    const std::string text = settings_pretty_json(Settings{});
    // The first pattern has no closing quote, so it also catches rig_model, rig_serial and any
    // other key that starts with rig.
    for (const char *key : {"\"rig", "\"ptt_cat\""})
        EXPECT_EQ(text.find(key), std::string::npos) << key;
    EXPECT_TRUE(text.ends_with("  \"demo_noise\": 0.25\n}")) << text;
}

TEST(RigSettings, EveryFieldRoundTripsAndOnlyChangedKeysAreWritten) {
    Settings s;
    s.rig.kind = RigKind::Rigctld;
    s.rig.model = 3073;
    s.rig.serial = "/dev/serial/by-id/usb-Radio \"A\"";
    s.rig.speed = 19200;
    s.rig.host = "radio.local";
    s.rig.tcp_port = 4533;
    s.ptt_cat = true;
    const std::string text = settings_pretty_json(s);
    EXPECT_TRUE(text.ends_with("  \"demo_noise\": 0.25,\n"
                               "  \"rig\": \"Rigctld\",\n"
                               "  \"rig_model\": 3073,\n"
                               "  \"rig_serial\": \"/dev/serial/by-id/usb-Radio \\\"A\\\"\",\n"
                               "  \"rig_speed\": 19200,\n"
                               "  \"rig_host\": \"radio.local\",\n"
                               "  \"rig_tcp_port\": 4533,\n"
                               "  \"ptt_cat\": true\n}"))
        << text;
    EXPECT_EQ(settings_from_json(text), s);

    Settings one;
    one.rig.kind = RigKind::Model;
    one.rig.model = 1;
    // RigKind::Model is stored as "Hamlib". The speed, serial, host and port still hold their
    // defaults and stay out of the text.
    const std::string short_text = settings_compact_json(one);
    EXPECT_TRUE(short_text.ends_with(R"("demo_noise":0.25,"rig":"Hamlib","rig_model":1})"))
        << short_text;
    EXPECT_EQ(settings_from_json(short_text), one);
}

// A faulty rig key drops the rig connection alone; everything else in the file is kept.
TEST(RigSettings, MalformedRigKeysLoadAsNoRigAndKeepTheRest) {
    // 4294967297 is 2^32 + 1: cut to 32 bits it would become the valid model 1, so the range has
    // to be checked before narrowing. Likewise 65536 is one past the largest 16-bit port.
    for (const std::string &members : std::vector<std::string>{
             R"("rig":"hamlib","rig_model":1)", // names are case-sensitive
             R"("rig":"Nessuno")",
             R"("rig":null)",
             R"("rig":"Hamlib")", // a model choice without a model
             R"("rig":"Hamlib","rig_model":0)",
             R"("rig":"Hamlib","rig_model":-1)",
             R"("rig":"Hamlib","rig_model":1.5)",
             R"("rig":"Hamlib","rig_model":"1")",
             R"("rig":"Hamlib","rig_model":4294967297)",
             R"("rig":"Hamlib","rig_model":1,"rig_speed":-9600)",
             R"("rig":"Hamlib","rig_model":1,"rig_speed":"9600")",
             R"("rig":"Hamlib","rig_model":1,"rig_serial":null)",
             R"("rig":"Rigctld","rig_tcp_port":0)",
             R"("rig":"Rigctld","rig_tcp_port":65536)",
             R"("rig":"Rigctld","rig_host":"")",
             R"("rig":"Rigctld","rig_host":5)",
         }) {
        const std::string text = R"({"my_call":"Q9KEEP","uos":false,)" + members + "}";
        const auto s = settings_from_json(text);
        ASSERT_TRUE(s) << text;
        EXPECT_EQ(s->rig, RigOptions{}) << text;
        EXPECT_EQ(s->my_call, "Q9KEEP") << text;
        // The default for uos is true, so false here shows that the value came from the text.
        EXPECT_FALSE(s->uos) << text;
    }
}

TEST(RigSettings, MalformedCatPttNeverKeysByCommand) {
    // The flag accepts a JSON boolean alone: the number 1, the quoted word and null each leave it
    // false.
    for (const char *value : {"1", "\"true\"", "null"}) {
        const auto s = settings_from_json(
            default_text_with(std::string(R"("rig":"Rigctld","ptt_cat":)") + value));
        ASSERT_TRUE(s) << value;
        EXPECT_FALSE(s->ptt_cat) << value;
        EXPECT_EQ(s->rig.kind, RigKind::Rigctld) << value;
    }
}

} // namespace
} // namespace telvik
