// The guardians (see ptt/port_guard.h and rig/cat_guard.h); started by telvik, never by hand.
//   telvik-ptt-guard                         the serial port's lines, the port at descriptor 3
//   telvik-ptt-guard cat rigctld HOST PORT   PTT by command through rigctld
//   telvik-ptt-guard cat model N PORT SPEED  PTT by command to a model on a serial port
#include "ptt/port_guard.h"
#include "rig/cat_guard.h"
#include "rig/hamlib_rig.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char **argv) {
    using namespace telvik;
    if (argc == 1)
        return run_port_guard(GUARD_PORT_FD, GUARD_CONTROL_FD);
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto options = parse_cat_guard_args(args);
    if (!options) {
        std::fputs("telvik-ptt-guard: avviato da telvik, non a mano\n", stderr);
        return 2;
    }
    install_guard_signals();
    return run_cat_guard(GUARD_CONTROL_FD, *options, make_hamlib_rig);
}
