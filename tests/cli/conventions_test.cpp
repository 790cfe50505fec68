// What every command of both programs keeps: help and version on standard output with exit 0,
// a bad command line on standard error with the usage and exit 2, and a failure exit 1 with a
// message that starts with the program and command and names the file.
#include "cli/cli_process.h"
#include "support/test_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace telvik {
namespace {

struct Convention {
    std::vector<std::string> args; // for telvik-cli; "telvik" first for the window
    int exit_code;
    std::string out;           // standard output starts with this ("" : is empty)
    std::string err;           // standard error starts with this ("" : is empty)
    std::string err_also = {}; // and contains this
};

test::CliResult run(std::vector<std::string> args) {
    if (!args.empty() && args.front() == "telvik") {
#ifdef TELVIK_WINDOW_PATH
        // None of these may need a display, or wait for one.
        args.front() = TELVIK_WINDOW_PATH;
        args.insert(args.begin(), {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"});
        return test::run_program("/usr/bin/env", args);
#endif
    }
    return test::run_cli(args);
}

TEST(Conventions, EveryCommandOfBothPrograms) {
    const std::filesystem::path dir = test::own_test_dir();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string missing = (dir / "missing.json").string();
    const std::string no_dir = (dir / "no" / "out.wav").string();
    const std::string version = TELVIK_VERSION;
    std::vector<Convention> cases = {
        {{"telvik", "--help"}, 0, "uso: telvik [", ""},
        {{"telvik", "-h"}, 0, "uso: telvik [", ""},
        {{"telvik", "--version"}, 0, "telvik " + version + "\n", ""},
        {{"telvik", "--frob"}, 2, "", "telvik: opzione sconosciuta: --frob\nuso: telvik"},
        {{"telvik", "picture.png"}, 2, "", "telvik: argomento inatteso: picture.png\nuso:"},
        {{"telvik", "--help=yes"}, 2, "", "telvik: --help non vuole un valore\nuso:"},
        {{"telvik", "--screenshot"}, 2, "", "telvik: manca il valore di --screenshot\nuso:"},
        {{"telvik", "--screenshot="}, 2, "", "telvik: --screenshot vuole il percorso"},
        {{"telvik", "--max-fps"}, 2, "", "telvik: manca il valore di --max-fps\nuso:"},
        {{"telvik", "--max-fps=0"}, 2, "", "telvik: --max-fps vuole", "non «0»"},
        {{"telvik", "--screenshot", "shot.gif"}, 1, "", "telvik: formato immagine sconosciuto"},
        {{"--help"}, 0, "uso: telvik-cli decode", ""},
        {{"--version"}, 0, "telvik-cli " + version + "\n", ""},
        {{}, 2, "", "uso: telvik-cli"},
        {{"frob"}, 2, "", "telvik-cli: comando sconosciuto: frob\nuso: telvik-cli"},
        {{"--frob"}, 2, "", "telvik-cli: opzione sconosciuta: --frob\nuso: telvik-cli"},
        {{"decode", missing}, 1, "", "telvik-cli decode: impossibile aprire " + missing + ": "},
        {{"encode", "-o", no_dir, "RY"},
         1,
         "",
         "telvik-cli encode: impossibile scrivere " + no_dir},
        {{"adif", missing}, 1, "", "telvik-cli adif: impossibile leggere " + missing + ": "},
        {{"cabrillo", "--contest", "X", "--call", "Q9A", missing},
         1,
         "",
         "telvik-cli cabrillo: impossibile leggere " + missing + ": "},
    };
    for (const std::string command : {"decode", "encode", "adif", "cabrillo", "rig", "skim"}) {
        cases.push_back({{command, "-h"}, 0, "uso: telvik-cli " + command, ""});
        cases.push_back({{command, "--help"}, 0, "uso: telvik-cli " + command, ""});
        cases.push_back({{command, "--frob"},
                         2,
                         "",
                         "telvik-cli " + command + ": ",
                         "--frob\nuso: telvik-cli " + command});
        cases.push_back({{command, "--frob=1"}, 2, "", "telvik-cli " + command + ": "});
    }
    for (const Convention &c : cases) {
#ifndef TELVIK_WINDOW_PATH
        if (!c.args.empty() && c.args.front() == "telvik")
            continue; // a build without the window
#endif
        const auto r = run(c.args);
        const std::string shown = testing::PrintToString(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << shown << "\n" << r.err;
        if (c.out.empty()) {
            EXPECT_EQ(r.out, "") << shown;
        } else {
            EXPECT_TRUE(r.out.starts_with(c.out)) << shown << "\n" << r.out;
        }
        if (c.err.empty()) {
            EXPECT_EQ(r.err, "") << shown;
        } else {
            EXPECT_TRUE(r.err.starts_with(c.err)) << shown << "\n" << r.err;
        }
        EXPECT_NE(r.err.find(c.err_also), std::string::npos) << shown << "\n" << r.err;
        // A message is one line, the usage after it.
        if (c.exit_code != 0 && !r.err.starts_with("uso:")) {
            const auto first_end = r.err.find('\n');
            EXPECT_TRUE(first_end == r.err.size() - 1 ||
                        r.err.substr(first_end + 1).starts_with("uso:"))
                << shown << "\n"
                << r.err;
        }
    }
    EXPECT_FALSE(std::filesystem::exists("shot.gif"));
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace telvik
