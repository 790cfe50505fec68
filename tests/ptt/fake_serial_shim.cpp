// A preloaded library for tests of whole processes: the file named by TELVIK_FAKE_PORT
// becomes a serial port. Its control lines, break and settings are answered here, and every
// call that changes the lines is appended to TELVIK_FAKE_LOG as "PID OPERATION [VALUE]":
//   open, close, mbis BITS, mbic BITS, mset BITS (TIOCM_RTS = 4, TIOCM_DTR = 2), sbrk, cbrk,
//   hupcl 0|1 (settings applied), excl, nxcl, flush.
// The port is known by its inode, so a descriptor handed to a child (the guardian) is the
// fake port there too. Not thread-safe beyond what the program itself serialises; enough for
// the one port of a test.
#include <asm/termbits.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Fake {
    dev_t dev = 0;
    ino_t ino = 0;
    bool known = false;
    int modem = 0;
    termios2 tio{};
    bool tio_set = false;
};
Fake fake;

template <typename F> F next(const char *name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool is_fake(int fd) {
    const char *path = std::getenv("TELVIK_FAKE_PORT");
    if (path == nullptr || fd < 0)
        return false;
    if (!fake.known) {
        struct stat st {};
        if (stat(path, &st) != 0)
            return false;
        fake.dev = st.st_dev;
        fake.ino = st.st_ino;
        fake.known = true;
    }
    struct stat st {};
    return fstat(fd, &st) == 0 && st.st_dev == fake.dev && st.st_ino == fake.ino;
}

void note(const char *op, long value = -1) {
    const char *log = std::getenv("TELVIK_FAKE_LOG");
    if (log == nullptr)
        return;
    char line[96];
    const int n = value < 0 ? std::snprintf(line, sizeof line, "%d %s\n", getpid(), op)
                            : std::snprintf(line, sizeof line, "%d %s %ld\n", getpid(), op, value);
    static auto real_open = next<int (*)(const char *, int, ...)>("open");
    const int fd = real_open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        [[maybe_unused]] const auto w = write(fd, line, static_cast<std::size_t>(n));
        static auto real_close = next<int (*)(int)>("close");
        real_close(fd);
    }
}

// A fresh serial port as the kernel sets it up: 9600 baud, 8 bits, hang-up on close.
termios2 &settings() {
    if (!fake.tio_set) {
        fake.tio.c_cflag = B9600 | CS8 | CREAD | HUPCL;
        fake.tio.c_ispeed = fake.tio.c_ospeed = 9600;
        fake.tio_set = true;
    }
    return fake.tio;
}

int opened(int fd) {
    if (is_fake(fd))
        note("open");
    return fd;
}

} // namespace

extern "C" {

int open(const char *path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = va_arg(ap, mode_t);
        va_end(ap);
    }
    static auto real = next<int (*)(const char *, int, ...)>("open");
    return opened(real(path, flags, mode));
}

int open64(const char *path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = va_arg(ap, mode_t);
        va_end(ap);
    }
    static auto real = next<int (*)(const char *, int, ...)>("open64");
    return opened(real(path, flags, mode));
}

int close(int fd) {
    if (is_fake(fd))
        note("close");
    static auto real = next<int (*)(int)>("close");
    return real(fd);
}

int ioctl(int fd, unsigned long request, ...) {
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    if (!is_fake(fd)) {
        static auto real = next<int (*)(int, unsigned long, void *)>("ioctl");
        return real(fd, request, arg);
    }
    switch (request) {
    case TCGETS2:
        std::memcpy(arg, &settings(), sizeof(termios2));
        return 0;
    case TCSETS2:
    case TCSETSW2:
    case TCSETSF2:
        std::memcpy(&settings(), arg, sizeof(termios2));
        note("hupcl", (settings().c_cflag & HUPCL) ? 1 : 0);
        return 0;
    case TCGETS:
        std::memcpy(arg, &settings(), sizeof(termios));
        return 0;
    case TCSETS:
    case TCSETSW:
    case TCSETSF:
        std::memcpy(&settings(), arg, sizeof(termios));
        note("hupcl", (settings().c_cflag & HUPCL) ? 1 : 0);
        return 0;
    case TIOCMGET:
        *static_cast<int *>(arg) = fake.modem;
        return 0;
    case TIOCMBIS:
        fake.modem |= *static_cast<int *>(arg);
        note("mbis", *static_cast<int *>(arg));
        return 0;
    case TIOCMBIC:
        fake.modem &= ~*static_cast<int *>(arg);
        note("mbic", *static_cast<int *>(arg));
        return 0;
    case TIOCMSET:
        fake.modem = *static_cast<int *>(arg);
        note("mset", fake.modem);
        return 0;
    case TIOCSBRK:
        note("sbrk");
        return 0;
    case TIOCCBRK:
        note("cbrk");
        return 0;
    case TIOCEXCL:
        note("excl");
        return 0;
    case TIOCNXCL:
        note("nxcl");
        return 0;
    case TCFLSH:
        note("flush");
        return 0;
    case TIOCOUTQ:
        *static_cast<int *>(arg) = 0;
        return 0;
    default:
        return 0;
    }
}

} // extern "C"
