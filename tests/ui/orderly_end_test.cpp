// What the process-wide end handlers do where the orderly end cannot run: a second end signal
// and a fatal signal put the serial port at rest and give back its settings before the
// process ends. Each case runs in a child process on a pseudo-terminal.

#include "main/orderly_end.h"
#include "ptt/posix_serial_port.h"
#include "ptt/ptt.h"

#include <gtest/gtest.h>

#include <asm/termbits.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace telvik {
namespace {

TEST(OrderlyEnd, ASecondEndSignalOrACrashPutsThePortAtRestAndEnds) {
    struct Case {
        const char *name;
        int first, second; // second 0: one signal only
        bool exited;       // _exit(status) rather than killed by a signal
        int status;        // the exit status, or the signal
    };
    const Case cases[] = {
        {"SIGTERM twice", SIGTERM, SIGTERM, true, 128 + SIGTERM},
        {"SIGINT then SIGHUP", SIGINT, SIGHUP, true, 128 + SIGHUP},
        {"abort", SIGABRT, 0, false, SIGABRT},
        {"segmentation fault", SIGSEGV, 0, false, SIGSEGV},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        const std::string path = ptsname(master);
        // Another holder of the device, so that the exclusive mark would outlive the child.
        const int bridge = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(bridge, 0);
        termios2 before{};
        ASSERT_EQ(ioctl(bridge, TCGETS2, &before), 0);
        ASSERT_NE(before.c_lflag & ICANON, 0u);

        const pid_t child = fork();
        if (child == 0) {
            signal(SIGABRT, SIG_DFL);
            OrderlyEnd end;
            auto ptt = Ptt::open(path, PttWire::Rts, true);
            if (!ptt)
                _exit(90);
            // The UART method makes the port raw (a pseudo-terminal then refuses it).
            (void)ptt->start_fsk(45.45);
            ptt->set(true);
            raise(c.first);
            if (c.second != 0)
                raise(c.second);
            _exit(91); // the first end signal alone only asks for an orderly end
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (c.exited) {
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), c.status);
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), c.status);
        }
        termios2 after{};
        ASSERT_EQ(ioctl(bridge, TCGETS2, &after), 0);
        EXPECT_NE(after.c_lflag & ICANON, 0u) << "the settings found at open are back";
        EXPECT_EQ(after.c_cflag & HUPCL, 0u) << "no hang-up with inverted PTT";
        int exclusive = -1;
        ASSERT_EQ(ioctl(bridge, TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 0) << "the exclusive mark is cleared";
        close(bridge);
        close(master);
    }
}

} // namespace
} // namespace telvik
