#include "spectrum/waterfall.h"

#include "dsp/tuning_limits.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace telvik {

namespace {

constexpr std::size_t ROW_BYTES = static_cast<std::size_t>(WaterfallImage::WIDTH) * 4;
constexpr std::size_t IMAGE_BYTES = ROW_BYTES * WaterfallImage::HEIGHT;
constexpr Rgba BACKGROUND{8, 10, 30, 255};

constexpr float SPAN_DB = 45.0f;

} // namespace

WaterfallImage::WaterfallImage() : rgba(IMAGE_BYTES) {
    for (std::size_t i = 0; i < IMAGE_BYTES; i += 4) {
        std::copy(BACKGROUND.begin(), BACKGROUND.end(), rgba.begin() + static_cast<long>(i));
    }
}

void paint_rows(WaterfallImage &image, const std::vector<std::vector<float>> &rows,
                float reference) {
    if (rows.empty()) {
        return;
    }
    if (image.rgba.size() != IMAGE_BYTES) {
        image = WaterfallImage{}; // someone resized the public buffer: start over, never overrun
    }
    // One shift for the whole block instead of one per row: the same picture, a fraction of
    // the copying. Rows arrive oldest first, so the oldest lands lowest.
    std::uint8_t *pixels = image.rgba.data();
    const std::size_t k = std::min<std::size_t>(rows.size(), WaterfallImage::HEIGHT);
    std::memmove(pixels + k * ROW_BYTES, pixels, IMAGE_BYTES - k * ROW_BYTES);
    for (std::size_t j = rows.size() - k; j < rows.size(); ++j) {
        const std::vector<float> &row = rows[j];
        const std::size_t at = rows.size() - 1 - j; // 0 is the newest
        std::uint8_t *line = pixels + at * ROW_BYTES;
        const std::size_t n = std::min<std::size_t>(WaterfallImage::WIDTH, row.size());
        // A short row leaves its right part showing the row before it, as if scrolled alone.
        if (n < static_cast<std::size_t>(WaterfallImage::WIDTH) && at + 1 < WaterfallImage::HEIGHT)
            std::memcpy(line + 4 * n, line + ROW_BYTES + 4 * n, ROW_BYTES - 4 * n);
        for (std::size_t i = 0; i < n; ++i) {
            const Rgba c = palette((row[i] - reference) / SPAN_DB);
            std::memcpy(line + 4 * i, c.data(), 4);
        }
    }
}

std::optional<double> afc_step(const Spectrum &spectrum, const DemodSettings &demod) {
    const double mark = demod.mark;
    const double shift = demod.shift;
    // fmax: a NaN setting falls back to the smallest sweep and the full correction.
    const double sweep = std::fmax(demod.afc_sweep, AFC_MIN_SWEEP_HZ);
    const auto pair = spectrum.best_pair(mark - sweep, mark + sweep, shift);
    if (!pair || !(pair->second > AFC_MIN_SCORE) ||
        !(std::fabs(pair->first - mark) >= AFC_MIN_CORRECTION_HZ)) {
        return std::nullopt;
    }
    const double highest = HIGHEST_SPACE_HZ - shift;
    if (!(highest >= LOWEST_MARK_HZ)) {
        return std::nullopt; // a shift this large leaves the Mark no room
    }
    const double step = (pair->first - mark) / std::fmax(demod.afc_time, 1.0);
    const double next = std::clamp(std::floor(mark + step + 0.5), LOWEST_MARK_HZ, highest);
    if (next == mark) {
        return std::nullopt;
    }
    return next;
}

} // namespace telvik
