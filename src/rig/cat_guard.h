#pragma once

#include "rig/rig_backend.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace telvik {

// PTT by command has a guardian too: while the radio may be keyed, a small process (the same
// program as the serial port's guardian, with the job "cat") stands ready to release it if
// this process dies. For rigctld it holds a connection of its own from the start; for a model
// on a serial port it opens the same model, port and speed once this process has gone and the
// port is free. It sends PTT off and reads PTT back until the radio says it is off.
//
// Messages on the control socket: 's' stands it down (the radio is confirmed off), 'g' sends
// it to work at once (this process has let go of the radio without a confirmed release). The
// end of the socket without either, or SIGTERM, SIGINT or SIGHUP, sends it to work too.
inline constexpr char CAT_GUARD_STAND_DOWN = 's';
inline constexpr char CAT_GUARD_TAKE_OVER = 'g';

// The guardian's command line after the program's name, and back. Only the fields of the
// connection's kind travel.
std::vector<std::string> cat_guard_args(const RigOptions &options);
std::optional<RigOptions> parse_cat_guard_args(const std::vector<std::string> &args);

struct CatGuardTiming {
    std::chrono::milliseconds retry{250};      // between attempts
    std::chrono::milliseconds give_up{120000}; // attempts stop after this long
};

// The guardian's whole work, with install_guard_signals() in force in its process; returns its
// exit status (0: stood down or the radio confirmed
// off). `factory` makes the connection (Hamlib's in the real guardian).
int run_cat_guard(int control_fd, const RigOptions &options, const RigBackendFactory &factory,
                  CatGuardTiming timing = {});

// The window's side of one guardian, held while the radio may be keyed.
class PttGuard {
public:
    virtual ~PttGuard() = default; // dropped without a word: the guardian goes to work
    virtual void stand_down() = 0; // the radio is confirmed off
    virtual void take_over() = 0;  // this process let go of the radio while it may be keyed
};
using PttGuardFactory = std::function<std::unique_ptr<PttGuard>(const RigOptions &)>;

// Guardians started from `program`; none are made when it is empty.
PttGuardFactory cat_guard_factory(std::filesystem::path program);

} // namespace telvik
