// Checks the picture of a screenshot run: its size, that it is opaque, and that the waterfall
// shows a signal. Exit status 0 when all holds; the reasons otherwise on standard error.
//   screenshot_probe PICTURE.png

#include <stb_image.h>

#include <cstdio>
#include <set>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: screenshot_probe PICTURE.png\n");
        return 2;
    }
    int w = 0, h = 0, n = 0;
    stbi_uc *pixels = stbi_load(argv[1], &w, &h, &n, 4);
    if (pixels == nullptr) {
        std::fprintf(stderr, "%s: not a readable picture\n", argv[1]);
        return 1;
    }
    int failures = 0;
    if (w != 1360 || h != 860) {
        std::fprintf(stderr, "size %d x %d, expected 1360 x 860\n", w, h);
        ++failures;
    }
    const std::size_t count = static_cast<std::size_t>(w) * h;
    std::size_t translucent = 0;
    for (std::size_t i = 0; i < count; ++i)
        translucent += pixels[i * 4 + 3] != 255;
    if (translucent != 0) {
        std::fprintf(stderr, "%zu pixels are not opaque\n", translucent);
        ++failures;
    }
    // Inside the waterfall picture, whatever the exact panel sizes: the central panel's left part
    // below the trace strip. Noise and the demonstration signal give many colours there.
    std::set<unsigned> colours;
    for (int y = 130; y < 270 && y < h; ++y)
        for (int x = 20; x < 1000 && x < w; ++x) {
            const stbi_uc *p = pixels + (static_cast<std::size_t>(y) * w + x) * 4;
            colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
        }
    if (colours.size() < 200) {
        std::fprintf(stderr, "waterfall region nearly uniform: %zu colours\n", colours.size());
        ++failures;
    }
    stbi_image_free(pixels);
    return failures == 0 ? 0 : 1;
}
