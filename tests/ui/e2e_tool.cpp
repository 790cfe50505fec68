// Helper of the end-to-end test of the real window.
//   e2e_tool places              where the scenario's controls are, one "name x y" per line
//   e2e_tool grab WINDOW OUT.png a picture of an X window
//   e2e_tool pixel WINDOW X Y    "r g b" of one pixel of an X window
//   e2e_tool close WINDOW        asks the window to close, as its title bar's close button does
// The places come from drawing the same window headless in the states the scenario passes
// through: the layout depends only on the window size, the fonts and the state, so the real
// window puts every control at the same pixel.

#include "headless_window.h"

#include "app/ui/logo.h"
#include "main/image_file.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

    w.app->show_settings = true;
    w.frames(6);
    ok = ok && print_place(w, "my_call", "my_call") &&
         print_place(w, "autosave", "Salva automaticamente il testo ricevuto (cartella dati)");
    w.app->show_settings = false;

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
    ok = ok && print_place(w, "file_quit", "file.quit");
    return ok ? 0 : 1;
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
    if (mode == "grab" && argc == 4)
        return grab_window(argv[2], argv[3]);
    if (mode == "close" && argc == 3)
        return close_window(argv[2]);
    if (mode == "pixel" && argc == 5)
        return grab_window(argv[2], nullptr, std::atoi(argv[3]), std::atoi(argv[4]));
    std::fprintf(stderr, "usage: e2e_tool places | grab WINDOW OUT.png | pixel WINDOW X Y\n");
    return 2;
}
