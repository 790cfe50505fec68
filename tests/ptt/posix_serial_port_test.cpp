#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "ptt/posix_serial_port.h"
#include "ptt/ptt.h"

namespace telvik::test {
namespace {

namespace fs = std::filesystem;

// A pseudo-terminal: a real tty device for the POSIX port, with the master end to look at it.
struct Pty {
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0)
            path = ptsname(master);
    }
    ~Pty() {
        if (master >= 0)
            close(master);
    }
    termios slave_termios() const {
        termios t{}; // the master's termios calls act on the slave
        tcgetattr(master, &t);
        return t;
    }
    int master = -1;
    std::string path;
};

TEST(PosixSerialPort, OpenErrorsCarryTheNameAndTheSystemText) {
    const auto missing = Ptt::open("/dev/telvik-no-such-port", PttWire::Rts, false);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "/dev/telvik-no-such-port: No such file or directory");
    const auto not_tty = Ptt::open(" /dev/null", PttWire::Rts, false);
    ASSERT_FALSE(not_tty);
    EXPECT_EQ(not_tty.error(), " /dev/null: Inappropriate ioctl for device");

    EXPECT_EQ(posix_open_error(EACCES).rfind("Permission denied (", 0), 0u);
    EXPECT_NE(posix_open_error(EACCES).find("dialout"), std::string::npos);
    EXPECT_EQ(posix_open_error(ENOENT), "No such file or directory");
}

TEST(PosixSerialPort, OpensExclusivelyWithTheHangUpOfThePolarityAndGivesTheSettingsBack) {
    struct Case {
        bool invert;
        bool hang_up_before; // as another program left the port
        bool hang_up_open;   // while Telvik holds it
        bool hang_up_after;  // once Telvik has closed it
    };
    // Inverted PTT: a hang-up would key the transmitter, so it stays off even afterwards.
    const Case cases[] = {
        {false, true, true, true},
        {false, false, true, false},
        {true, true, false, false},
        {true, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "invert " << c.invert << " hang-up before " << c.hang_up_before);
        Pty pty;
        ASSERT_FALSE(pty.path.empty());
        termios t = pty.slave_termios();
        t.c_cflag = (t.c_cflag & ~HUPCL) | (c.hang_up_before ? HUPCL : 0);
        t.c_lflag |= ICANON;
        cfsetospeed(&t, B1200);
        ASSERT_EQ(tcsetattr(pty.master, TCSANOW, &t), 0);

        std::optional<Ptt> ptt;
        {
            auto opened = Ptt::open(pty.path, PttWire::Rts, c.invert);
            ASSERT_TRUE(opened) << opened.error();
            ptt.emplace(std::move(*opened));
        }
        EXPECT_EQ((pty.slave_termios().c_cflag & HUPCL) != 0, c.hang_up_open);
        // The UART method configures the port (a pseudo-terminal then refuses it, see below).
        EXPECT_FALSE(ptt->start_fsk(45.45));
        EXPECT_EQ(pty.slave_termios().c_lflag & ICANON, 0u) << "raw while open";
        EXPECT_EQ((pty.slave_termios().c_cflag & HUPCL) != 0, c.hang_up_open);
        const auto second = Ptt::open(pty.path, PttWire::Dtr, false);
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error(), pty.path + ": Device or resource busy");
        ptt.reset();

        const termios after = pty.slave_termios();
        EXPECT_EQ((after.c_cflag & HUPCL) != 0, c.hang_up_after);
        EXPECT_NE(after.c_lflag & ICANON, 0u);
        EXPECT_EQ(cfgetospeed(&after), static_cast<speed_t>(B1200));
        EXPECT_TRUE(Ptt::open(pty.path, PttWire::Dtr, false)) << "closing releases the port";
    }
}

// The errno of opening `path` read-write as an unprivileged user (0 when it opened), or
// nothing when this process can neither be nor become one. Root ignores the exclusive mark,
// so root switches to nobody in a child.
std::optional<int> open_errno_unprivileged(const std::string &path) {
    if (geteuid() != 0) {
        const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        const int error = fd < 0 ? errno : 0;
        if (fd >= 0)
            close(fd);
        return error;
    }
    int status = 0;
    const pid_t child = fork();
    if (child == 0) {
        constexpr uid_t NOBODY = 65534;
        if (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0)
            _exit(255);
        const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        _exit(fd < 0 ? (errno & 0x7f) : 0);
    }
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) == 255)
        return std::nullopt;
    return WEXITSTATUS(status);
}

TEST(PosixSerialPort, ClosingClearsTheExclusiveMarkForLaterUnprivilegedOpens) {
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    ASSERT_EQ(chmod(pty.path.c_str(), 0666), 0);
    // Another holder (a bridge) keeps the device open throughout: the mark outlives Telvik's
    // descriptor unless it is cleared.
    const int bridge = open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(bridge, 0);
    {
        auto ptt = Ptt::open(pty.path, PttWire::Rts, false);
        ASSERT_TRUE(ptt) << ptt.error();
        const auto held = open_errno_unprivileged(pty.path);
        if (!held) {
            close(bridge);
            GTEST_SKIP() << "running as root without the right to switch to user nobody "
                            "(setuid refused), so no unprivileged open can be tried";
        }
        EXPECT_EQ(*held, EBUSY) << "the mark holds while Telvik has the port";
    }
    const auto after = open_errno_unprivileged(pty.path);
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, 0) << "errno " << *after << " after Telvik closed the port";
    close(bridge);
}

// A pseudo-terminal has no modem lines: every line call fails, and says why, for each way of
// keying PTT.
TEST(PosixSerialPort, LineCallsThatFailReportTheSystemText) {
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    for (const PttWire line : {PttWire::Rts, PttWire::Dtr, PttWire::Both}) {
        SCOPED_TRACE(static_cast<int>(line));
        auto ptt = Ptt::open(pty.path, line, false);
        ASSERT_TRUE(ptt) << ptt.error();
        for (const bool on : {true, false}) {
            const auto set = ptt->set(on);
            ASSERT_FALSE(set);
            EXPECT_EQ(set.error(), std::system_category().message(ENOTTY)) << set.error();
        }
    }
}

TEST(PosixSerialPort, WritesCharactersAndReadsTheConfigurationBack) {
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    auto port = open_posix_serial_port(pty.path);
    ASSERT_TRUE(port) << port.error();

    ASSERT_TRUE((*port)->transmit_char(0x15));
    char got = 0;
    for (int i = 0; i < 200 && read(pty.master, &got, 1) != 1; ++i)
        usleep(1000);
    EXPECT_EQ(got, 0x15);
    ASSERT_TRUE((*port)->status());

    LineConfig c = (*port)->config().value();
    c.baud = 9600;
    c.data_bits = 8;
    c.stop_bits = StopBits::Two;
    EXPECT_TRUE((*port)->set_config(c));
    EXPECT_EQ((*port)->config()->stop_bits, StopBits::Two);
    EXPECT_EQ((*port)->config()->baud, 9600u);

    // Two stop bits do not exist with 5-bit characters, and 1.5 only with them.
    c.data_bits = 5;
    EXPECT_FALSE((*port)->set_config(c));
    c.data_bits = 8;
    c.stop_bits = StopBits::OneAndHalf;
    EXPECT_FALSE((*port)->set_config(c));
}

TEST(PosixSerialPort, ADeviceThatKeepsEightBitsRefusesTheUartMethod) {
    // A pseudo-terminal always reads back 8-bit characters, whatever it was given.
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    auto ptt = Ptt::open(pty.path, PttWire::Rts, false);
    ASSERT_TRUE(ptt) << ptt.error();
    const auto started = ptt->start_fsk(45.45);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "la porta non accetta 45 baud con 5 bit; serve un'interfaccia che "
                               "supporti l'FSK (o usa l'audio)");
}

TEST(ListPorts, OffersWhatExistsInItsOrder) {
    const fs::path root = fs::temp_directory_path() / ("telvik-ports-" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path dev = root / "dev", sys = root / "sys";
    fs::create_directories(dev / "serial" / "by-id");
    for (const char *name : {"ttyUSB10", "ttyUSB2", "ttyACM0", "ttyS0", "ttyS1", "ttyS10", "ttyS2",
                             "ttySx", "ttyUSB", "tty1", "console"})
        std::ofstream(dev / name).put('\n');
    fs::create_symlink("../../ttyUSB2", dev / "serial" / "by-id" / "usb-b-port0");
    fs::create_symlink("../../ttyUSB10", dev / "serial" / "by-id" / "usb-a-port0");
    // ttyS0 has a UART, ttyS1 is an empty slot, ttyS2's type cannot be read, ttyS10 has none.
    for (const auto &[name, type] : {std::pair{"ttyS0", "4"}, std::pair{"ttyS1", "0"}}) {
        fs::create_directories(sys / name);
        std::ofstream(sys / name / "type") << type << '\n';
    }
    fs::create_directories(sys / "ttyS2");

    const auto ports = list_ports({.dev = dev, .sys_tty = sys});
    const std::vector<std::string> expected = {
        (dev / "serial/by-id/usb-a-port0").string(),
        (dev / "serial/by-id/usb-b-port0").string(),
        (dev / "ttyUSB2").string(),
        (dev / "ttyUSB10").string(),
        (dev / "ttyACM0").string(),
        (dev / "ttyS0").string(),
        (dev / "ttyS2").string(),
        (dev / "ttyS10").string(),
    };
    EXPECT_EQ(ports, expected);
    EXPECT_TRUE(list_ports({.dev = root / "none", .sys_tty = sys}).empty());
    fs::remove_all(root);
}

} // namespace
} // namespace telvik::test
