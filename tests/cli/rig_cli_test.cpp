/*
 * Runs the program's rig command and checks its exit code, output and error text. The connection
 * comes from a Hamlib model number, a rigctld server or a saved settings file, and a good reading
 * is one line with the frequency in kHz and the mode. Code 2 marks refused options, code 1 a
 * well-formed request that fails.
 */
#include "cli/cli_process.h"
#include "support/rigctld.h"
#include "support/temp_app_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace telvik {
namespace {

using test::run_cli;

TEST(CliRig, ListsHamlibsModels) {
    const auto r = run_cli({"rig", "--list"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The leading newline ties the match to the start of a line, so model 1 cannot be found inside
    // a number such as 11.
    EXPECT_NE(r.out.find("\n1\tHamlib\tDummy\t"), std::string::npos);
    EXPECT_EQ(r.out.find("\n2\tHamlib\tNET rigctl"), std::string::npos); // the rigctld choice
    EXPECT_GT(std::count(r.out.begin(), r.out.end(), '\n'), 100);
}

TEST(CliRig, ReadsHamlibsDummyRadio) {
    const auto r = run_cli({"rig", "--model", "1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "145000.000 kHz FM\n"); // the dummy's state when it starts
    EXPECT_EQ(r.err, "");
}

TEST(CliRig, ReadsARigctldServerAndTellsWhenItIsGone) {
    if (!test::have_program("rigctld") || !test::have_program("rigctl"))
        GTEST_SKIP() << "rigctld not installed";
    test::Rigctld server;
    ASSERT_TRUE(server.start());
    // 14083000 Hz must come back as 14083.000 kHz, and USB differs from the FM the dummy test
    // reads, so the result shows that this state was fetched.
    ASSERT_TRUE(server.rigctl({"F", "14083000", "M", "USB", "2400"}));
    const std::string address = "127.0.0.1:" + std::to_string(server.port());
    auto r = run_cli({"rig", "--rigctld", address});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "14083.000 kHz USB\n");

    // The address was built while the server ran, so the second call goes to the same port and
    // only the server is gone.
    server.stop();
    r = run_cli({"rig", "--rigctld", address});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("telvik-cli rig: CAT non disponibile: ")) << r.err;
}

TEST(CliRig, UsesTheConnectionOfTheSettingsWhenGivenNone) {
    test::TempAppData data;
    const test::AppDataEnvironment env(data);
    std::filesystem::create_directories(data.data());
    {
        // The inner scope closes the stream, which writes the file out before the program starts.
        std::ofstream f(data.data() / "settings.json");
        f << R"({"rig":"Hamlib","rig_model":1})";
    }
    const auto r = run_cli({"rig"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "145000.000 kHz FM\n");
}

TEST(CliRig, BadOptionsAreRefused) {
    struct Case {
        std::vector<std::string> args;
        const char *problem;
    };
    for (const Case &c : std::vector<Case>{
             {{"rig", "--model"}, "manca il valore di --model"},
             {{"rig", "--model", "x"}, "valore non valido per --model: x"},
             {{"rig", "--model", "0"}, "valore non valido per --model: 0"},
             {{"rig", "--model", "1", "--speed", "-9600"}, "valore non valido per --speed"},
             {{"rig", "--rigctld", "host:0"}, "valore non valido per --rigctld: host:0"},
             {{"rig", "--rigctld", ":4532"}, "valore non valido per --rigctld"},
             {{"rig", "--rigctld", "h:1", "--model", "1"}, "--rigctld non si combina"},
             {{"rig", "--port", "/dev/ttyUSB0"}, "--port e --speed vanno con --model"},
             {{"rig", "--list", "--model", "1"}, "--list va usato da solo"},
             {{"rig", "--frequency", "7040"}, "opzione sconosciuta: --frequency"},
             {{"rig", "extra"}, "argomento inatteso: extra"},
         }) {
        const auto r = run_cli(c.args);
        EXPECT_EQ(r.exit_code, 2) << c.problem;
        // Only the start of the message is compared, so a case may give just its first words.
        EXPECT_TRUE(r.err.starts_with(std::string("telvik-cli rig: ") + c.problem)) << r.err;
        EXPECT_EQ(r.out, "") << c.problem;
    }
    // Unlike 0, this number is accepted as an option value, so the unknown model ends with code 1
    // and not 2.
    const auto unknown = run_cli({"rig", "--model", "999999"});
    EXPECT_EQ(unknown.exit_code, 1);
    EXPECT_NE(unknown.err.find("modello 999999 sconosciuto"), std::string::npos) << unknown.err;
}

} // namespace
} // namespace telvik
