// Helper of the end-to-end test of the real window.
//   e2e_tool places              where the scenario's controls are, one "name x y" per line
//   e2e_tool grab WINDOW OUT.png a picture of an X window
//   e2e_tool pixel WINDOW X Y    "r g b" of one pixel of an X window
//   e2e_tool contest-places      the places of the contest scenario
//   e2e_tool listen SECONDS      a UDP port on the loop-back interface: prints its number,
//                                then the first datagram that arrives within SECONDS
//   e2e_tool close WINDOW        asks the window to close, as its title bar's close button does
// The places come from drawing the same window headless in the states the scenario passes
// through: the layout depends only on the window size, the fonts and the state, so the real
// window puts every control at the same pixel.

#include "headless_window.h"

#include "app/ui/fonts.h"
#include "app/ui/logo.h"
#include "main/image_file.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using telvik::test::HeadlessWindow;

void print(const char *name, ImVec2 p) {
    std::printf("%s %d %d\n", name, static_cast<int>(std::lround(p.x)),
                static_cast<int>(std::lround(p.y)));
}

bool print_place(HeadlessWindow &w, const char *name, const std::string &place) {
    const auto &places = w.ui.probes.items;
    const auto it = places.find(place);
    if (it == places.end()) {
        std::fprintf(stderr, "no place %s\n", place.c_str());
        return false;
    }
    print(name, it->second.centre());
    return true;
}

int places() {
    telvik::Platform p;
    p.load_logo = [] { return telvik::ui::logo_rgba(); }; // as in the window: it leads the top bar
    HeadlessWindow w(std::move(p));
    w.frames(10);
    bool ok = print_place(w, "settings_button", "settings") &&
              print_place(w, "log_button", "log") && print_place(w, "demo", "source.1");

    w.ui.show_settings = true;
    w.frames(6);
    ok = ok && print_place(w, "my_call", "my_call") &&
         print_place(w, "autosave", "Salva automaticamente il testo ricevuto (cartella dati)");
    w.ui.show_settings = false;

    w.app->calls = {"Q0DEMO"};
    w.frames(6);
    ok = ok && print_place(w, "call0", "call0") && print_place(w, "save_qso", "save_qso") &&
         print_place(w, "loopback", "loopback") && print_place(w, "tx", "tx");
    // Inside the TX/RX button, clear of its label: shows the fill colour.
    const auto &txrx = w.ui.probes.items.at("txrx");
    print("txrx_fill", ImVec2(txrx.min.x + 5, txrx.centre().y));

    // The File menu and its last item, "Esci", with the menu open.
    ok = ok && print_place(w, "file_menu", "file");
    const ImVec2 file = w.ui.probes.items.at("file").centre();
    w.click(file);
    w.frame({}, file);
    ok = ok && print_place(w, "file_open", "file.open") &&
         print_place(w, "file_record", "file.record") && print_place(w, "file_quit", "file.quit");
    return ok ? 0 : 1;
}

// The contest scenario: the settings' Contest tab, then the QSO row in contest operation.
int contest_places() {
    telvik::Platform p;
    p.load_logo = [] { return telvik::ui::logo_rgba(); };
    HeadlessWindow w(std::move(p));
    w.frames(10);
    bool ok = print_place(w, "settings_button", "settings");
    w.ui.show_settings = true;
    w.frames(6);
    ok = ok && print_place(w, "tab_contest", "tab_contest");
    // The tab is chosen by a click: the headless window clicks it too.
    const ImVec2 tab = w.ui.probes.items.at("tab_contest").centre();
    w.click(tab);
    w.frames(6);
    ok = ok && print_place(w, "contest", "contest") &&
         print_place(w, "logger_udp", "Invia ogni QSO al logger (UDP)") &&
         print_place(w, "logger_port", "logger_port");
    w.ui.show_settings = false;
    w.app->settings.contest = "CQ-WW-RTTY";
    w.frames(6);
    ok = ok && print_place(w, "call", "call") && print_place(w, "exch_rcvd", "exch_rcvd") &&
         print_place(w, "save_qso", "save_qso") && print_place(w, "demo", "source.1");

    // The demonstration is the same text sample for sample whatever the frames: its third
    // line lands where it lands here. Its callsign, and the word after it, to double click.
    w.app->select_source(telvik::Source::Demo);
    w.app->run_samples_demo(11025 * 30);
    w.app->select_source(telvik::Source::Soundcard);
    w.frames(3);
    const telvik::ui::Probe rx = w.ui.probes.items.at("rx");
    ImFont *mono = telvik::ui::font(telvik::ui::Face::Mono, 15);
    const float adv = mono->GetCharAdvance('A'), row = mono->FontSize;
    bool found = false;
    for (std::size_t l = 0; l < w.app->received.lines().size() && !found; ++l) {
        std::string text;
        for (const auto &run : w.app->received.lines()[l].runs)
            text += run.second;
        const auto at = text.find("Q0DEMO GM ");
        if (at == std::string::npos)
            continue;
        found = true;
        const float y = rx.min.y + 8 + (static_cast<float>(l) + 0.5f) * row;
        print("pick_call", ImVec2(rx.min.x + 8 + (static_cast<float>(at) + 2.5f) * adv, y));
        print("pick_exch", ImVec2(rx.min.x + 8 + (static_cast<float>(at) + 7.5f) * adv, y));
    }
    if (!found)
        std::fprintf(stderr, "the demonstration's third line never came\n");
    return ok && found ? 0 : 1;
}

int listen(int seconds) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        std::perror("listen");
        return 1;
    }
    std::printf("%d\n", ntohs(a.sin_port));
    std::fflush(stdout);
    pollfd pf{fd, POLLIN, 0};
    if (poll(&pf, 1, seconds * 1000) != 1) {
        std::fprintf(stderr, "no datagram\n");
        return 1;
    }
    char buf[65536];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0)
        return 1;
    std::fwrite(buf, 1, static_cast<std::size_t>(n), stdout);
    close(fd);
    return 0;
}

// What a window manager sends when the close button of the title bar is pressed.
int close_window(const char *id) {
    Display *d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const Window win = std::strtoul(id, nullptr, 0);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = win;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, win, False, NoEventMask, &e);
    XCloseDisplay(d);
    return 0;
}

XImage *grab(Display *d, Window win, int x, int y, int w, int h) {
    return XGetImage(d, win, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes,
                     ZPixmap);
}

// One channel of a pixel by its mask, as 8 bits.
std::uint8_t channel(unsigned long pixel, unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    const unsigned long v = (pixel >> shift) & mask;
    return mask == 0 ? 0 : static_cast<std::uint8_t>(v * 255 / mask);
}

int grab_window(const char *id, const char *out, int px = -1, int py = -1) {
    Display *d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const Window win = std::strtoul(id, nullptr, 0);
    XWindowAttributes a;
    if (XGetWindowAttributes(d, win, &a) == 0) {
        std::fprintf(stderr, "no window %s\n", id);
        return 1;
    }
    const bool one = px >= 0;
    XImage *img = one ? grab(d, win, px, py, 1, 1) : grab(d, win, 0, 0, a.width, a.height);
    if (img == nullptr) {
        std::fprintf(stderr, "cannot read window %s\n", id);
        return 1;
    }
    telvik::RgbaImage picture;
    picture.width = img->width;
    picture.height = img->height;
    picture.pixels.reserve(static_cast<std::size_t>(img->width) * img->height * 4);
    for (int y = 0; y < img->height; ++y)
        for (int x = 0; x < img->width; ++x) {
            const unsigned long p = XGetPixel(img, x, y);
            picture.pixels.push_back(channel(p, img->red_mask));
            picture.pixels.push_back(channel(p, img->green_mask));
            picture.pixels.push_back(channel(p, img->blue_mask));
            picture.pixels.push_back(255);
        }
    XDestroyImage(img);
    XCloseDisplay(d);
    if (one) {
        std::printf("%d %d %d\n", picture.pixels[0], picture.pixels[1], picture.pixels[2]);
        return 0;
    }
    if (auto written = telvik::write_image(out, picture); !written) {
        std::fprintf(stderr, "%s\n", written.error().c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "places" && argc == 2)
        return places();
    if (mode == "contest-places" && argc == 2)
        return contest_places();
    if (mode == "listen" && argc == 3)
        return listen(std::atoi(argv[2]));
    if (mode == "grab" && argc == 4)
        return grab_window(argv[2], argv[3]);
    if (mode == "close" && argc == 3)
        return close_window(argv[2]);
    if (mode == "pixel" && argc == 5)
        return grab_window(argv[2], nullptr, std::atoi(argv[3]), std::atoi(argv[4]));
    std::fprintf(stderr,
                 "usage: e2e_tool places | contest-places | grab WINDOW OUT.png | close WINDOW | "
                 "pixel WINDOW X Y | listen SECONDS\n");
    return 2;
}
