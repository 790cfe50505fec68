#pragma once

// Runs telvik-cli (TELVIK_CLI_PATH) as a child process for the tests of its log commands, with
// standard output and error caught in files of the test's folder.

#include "data_folder_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/wait.h>

namespace telvik::testing {

struct CliResult {
    int code;
    std::string out, err;
};

// `telvik-cli COMMAND ARGS` (ARGS as a shell would split them) in the folder `root`.
inline CliResult run_cli(const std::filesystem::path &root, const std::string &command,
                         const std::string &args) {
    const auto out = root / "out.txt", err = root / "err.txt";
    const std::string cmd = std::string("'") + TELVIK_CLI_PATH + "' " + command + " " + args +
                            " >'" + out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
}

} // namespace telvik::testing
