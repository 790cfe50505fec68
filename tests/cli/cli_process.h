#pragma once

// Runs the built telvik-cli (or another program) as a child process with its three standard
// streams on pipes.

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace telvik::test {

struct CliResult {
    int exit_code = -1; // -1 when the program did not exit normally
    std::string out, err;
};

class CliProcess {
public:
    explicit CliProcess(const std::vector<std::string> &args,
                        const std::string &program = TELVIK_CLI_PATH);
    ~CliProcess();
    CliProcess(const CliProcess &) = delete;
    CliProcess &operator=(const CliProcess &) = delete;

    // Writes all of `bytes` to the program's standard input, collecting its output meanwhile.
    void write_in(std::string_view bytes);
    void close_in();
    // Collects output until standard output holds at least `size` bytes, the program closes it,
    // or `timeout_ms` passes (a guard against a hung program, not a speed check).
    void read_out_until(std::size_t size, int timeout_ms);
    const std::string &out() const { return result_.out; }
    // Closes standard input, collects everything and waits for the exit.
    CliResult finish();

private:
    bool pump(int timeout_ms, int write_fd, std::string_view *pending);

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    CliResult result_;
};

// The whole run: arguments, standard input, and what came back.
CliResult run_cli(const std::vector<std::string> &args, std::string_view input = {});
// The same for `program`, found by its path.
CliResult run_program(const std::string &program, const std::vector<std::string> &args,
                      std::string_view input = {});

} // namespace telvik::test
