// Helper of the tests of whole processes: opens PORT with PTT on RTS, keys it and waits to be
// ended, as a transmitting program does.
//   port_holder PORT INVERT [GUARD_PROGRAM]    prints "keyed" once PTT is on
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "ptt/posix_serial_port.h"
#include "ptt/ptt.h"

int main(int argc, char **argv) {
    using namespace telvik;
    if (argc < 3)
        return 2;
    const bool invert = std::strcmp(argv[2], "1") == 0;
    auto ptt =
        Ptt::open(argv[1], PttWire::Rts, invert, posix_serial_opener(argc > 3 ? argv[3] : ""));
    if (!ptt) {
        std::fprintf(stderr, "%s\n", ptt.error().c_str());
        return 1;
    }
    ptt->set(true);
    std::printf("keyed\n");
    std::fflush(stdout);
    for (;;)
        pause();
}
