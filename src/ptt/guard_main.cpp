// The serial port's guardian (see ptt/port_guard.h); started by telvik, never by hand.
#include "ptt/port_guard.h"

int main() {
    return telvik::run_port_guard(telvik::GUARD_PORT_FD, telvik::GUARD_CONTROL_FD);
}
