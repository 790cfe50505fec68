// Only the kernel's termios2 interface is used here (<termios.h> would clash with it): it is
// the one that sets an arbitrary rate such as 45 baud (BOTHER).
#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "ptt/posix_serial_port.h"

namespace telvik {
namespace {

std::string system_text(int error_number) {
    return std::system_category().message(error_number);
}

class PosixSerialPort final : public SerialPort {
public:
    explicit PosixSerialPort(int fd) : fd_(fd) {}
    ~PosixSerialPort() override { ::close(fd_); }
    PosixSerialPort(const PosixSerialPort &) = delete;
    PosixSerialPort &operator=(const PosixSerialPort &) = delete;

    std::expected<void, std::string> set_rts(bool asserted) override {
        return modem_line(TIOCM_RTS, asserted);
    }
    std::expected<void, std::string> set_dtr(bool asserted) override {
        return modem_line(TIOCM_DTR, asserted);
    }
    std::expected<void, std::string> set_break(bool on) override {
        if (ioctl(fd_, on ? TIOCSBRK : TIOCCBRK) != 0)
            return std::unexpected(system_text(errno));
        return {};
    }

    void purge(PurgeFlags what) override {
        const bool out = what.tx_abort || what.tx_clear;
        const bool in = what.rx_abort || what.rx_clear;
        if (out || in)
            ioctl(fd_, TCFLSH, out && in ? TCIOFLUSH : out ? TCOFLUSH : TCIFLUSH);
    }

    // The tty layer sizes its own buffers and the descriptor never blocks, so neither has an
    // equivalent here.
    void set_queues(std::uint32_t, std::uint32_t) override {}
    void set_timeouts(const CommTimeouts &) override {}

    std::optional<LineConfig> config() override {
        termios2 tio{};
        if (ioctl(fd_, TCGETS2, &tio) != 0)
            return std::nullopt;
        LineConfig c;
        c.baud = tio.c_ospeed;
        switch (tio.c_cflag & CSIZE) {
        case CS5:
            c.data_bits = 5;
            break;
        case CS6:
            c.data_bits = 6;
            break;
        case CS7:
            c.data_bits = 7;
            break;
        default:
            c.data_bits = 8;
            break;
        }
        if (tio.c_cflag & PARENB) {
            const bool odd = tio.c_cflag & PARODD;
            c.parity = (tio.c_cflag & CMSPAR) ? (odd ? Parity::Mark : Parity::Space)
                                              : (odd ? Parity::Odd : Parity::Even);
        } else {
            c.parity = Parity::None;
        }
        // UARTs send CSTOPB with 5-bit characters as one and a half stop bits.
        if (tio.c_cflag & CSTOPB)
            c.stop_bits = c.data_bits == 5 ? StopBits::OneAndHalf : StopBits::Two;
        else
            c.stop_bits = StopBits::One;
        c.binary = !(tio.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP)) && !(tio.c_oflag & OPOST);
        c.parity_check = tio.c_iflag & INPCK;
        c.cts_flow = tio.c_cflag & CRTSCTS;
        c.xon_xoff_out = tio.c_iflag & IXON;
        c.xon_xoff_in = tio.c_iflag & IXOFF;
        c.xon_char = tio.c_cc[VSTART];
        c.xoff_char = tio.c_cc[VSTOP];
        int lines = 0;
        ioctl(fd_, TIOCMGET, &lines);
        c.dtr_control = (lines & TIOCM_DTR) ? LineControl::Enable : LineControl::Disable;
        c.rts_control = c.cts_flow            ? LineControl::Handshake
                        : (lines & TIOCM_RTS) ? LineControl::Enable
                                              : LineControl::Disable;
        c.dsr_flow = c.dsr_sensitivity = c.tx_continue_on_xoff = false;
        c.error_replace = c.null_strip = c.abort_on_error = false;
        c.xon_lim = c.xoff_lim = 0;
        c.error_char = c.eof_char = c.evt_char = 0;
        return c;
    }

    bool set_config(const LineConfig &c) override {
        tcflag_t size = 0;
        switch (c.data_bits) {
        case 5:
            size = CS5;
            break;
        case 6:
            size = CS6;
            break;
        case 7:
            size = CS7;
            break;
        case 8:
            size = CS8;
            break;
        default:
            return false;
        }
        // One CSTOPB bit serves for both: 1.5 stop bits exist only with 5-bit characters and
        // 2 stop bits only with longer ones.
        if ((c.stop_bits == StopBits::Two && c.data_bits == 5) ||
            (c.stop_bits == StopBits::OneAndHalf && c.data_bits != 5))
            return false;
        if (c.dsr_flow || c.dsr_sensitivity || c.baud == 0)
            return false;

        termios2 tio{};
        if (ioctl(fd_, TCGETS2, &tio) != 0)
            return false;
        tio.c_cflag &= ~(CBAUD | CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS | HUPCL);
        tio.c_cflag |= BOTHER | size | CREAD | CLOCAL;
        tio.c_cflag &= ~(CIBAUD);
        tio.c_cflag |= BOTHER << IBSHIFT;
        tio.c_ospeed = tio.c_ispeed = c.baud;
        if (c.stop_bits != StopBits::One)
            tio.c_cflag |= CSTOPB;
        switch (c.parity) {
        case Parity::None:
            break;
        case Parity::Odd:
            tio.c_cflag |= PARENB | PARODD;
            break;
        case Parity::Even:
            tio.c_cflag |= PARENB;
            break;
        case Parity::Mark:
            tio.c_cflag |= PARENB | PARODD | CMSPAR;
            break;
        case Parity::Space:
            tio.c_cflag |= PARENB | CMSPAR;
            break;
        }
        if (c.cts_flow || c.rts_control == LineControl::Handshake)
            tio.c_cflag |= CRTSCTS;
        tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                         IXANY | INPCK);
        if (c.parity_check)
            tio.c_iflag |= INPCK;
        if (c.xon_xoff_out)
            tio.c_iflag |= IXON;
        if (c.xon_xoff_in)
            tio.c_iflag |= IXOFF;
        tio.c_cc[VSTART] = c.xon_char;
        tio.c_cc[VSTOP] = c.xoff_char;
        tio.c_oflag &= ~OPOST;
        tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        if (ioctl(fd_, TCSETS2, &tio) != 0)
            return false;

        // Lines that cannot be set show when PTT is keyed; the configuration itself stands.
        if (c.dtr_control != LineControl::Handshake)
            (void)set_dtr(c.dtr_control == LineControl::Enable);
        if (c.rts_control != LineControl::Handshake)
            (void)set_rts(c.rts_control == LineControl::Enable);

        // Drivers may quietly keep another size or rate; only what reads back counts.
        termios2 back{};
        if (ioctl(fd_, TCGETS2, &back) != 0)
            return false;
        const tcflag_t frame = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR;
        if ((back.c_cflag & frame) != (tio.c_cflag & frame))
            return false;
        const double got = back.c_ospeed, want = c.baud;
        return got >= want * 0.99 && got <= want * 1.01;
    }

    void transmit_char(std::uint8_t c) override {
        // The descriptor is non-blocking: with a full buffer the character is lost, as a
        // refused send would be.
        [[maybe_unused]] const auto written = ::write(fd_, &c, 1);
    }

    std::optional<PortStatus> status() override {
        int waiting = 0;
        if (ioctl(fd_, TIOCOUTQ, &waiting) != 0)
            return std::nullopt;
        return PortStatus{.char_waiting = waiting > 0};
    }

private:
    std::expected<void, std::string> modem_line(int bit, bool asserted) {
        if (ioctl(fd_, asserted ? TIOCMBIS : TIOCMBIC, &bit) != 0)
            return std::unexpected(system_text(errno));
        return {};
    }

    int fd_;
};

} // namespace

std::string posix_open_error(int error_number) {
    std::string text = system_text(error_number);
    if (error_number == EACCES || error_number == EPERM)
        text += " (l'utente deve far parte del gruppo dialout: sudo usermod -aG dialout $USER, "
                "poi un nuovo accesso)";
    return text;
}

std::expected<std::shared_ptr<SerialPort>, std::string>
open_posix_serial_port(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(posix_open_error(errno));
    auto fail = [fd](int error_number) {
        ::close(fd);
        return std::unexpected(posix_open_error(error_number));
    };
    termios2 tio{};
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return fail(ENOTTY);
    // Another program keying the same port would fight over the lines.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(errno == EWOULDBLOCK ? EBUSY : errno);
    if (ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY)
        return fail(errno);
    if (tio.c_cflag & HUPCL) {
        tio.c_cflag &= ~HUPCL;
        ioctl(fd, TCSETS2, &tio);
    }
    return std::make_shared<PosixSerialPort>(fd);
}

} // namespace telvik
