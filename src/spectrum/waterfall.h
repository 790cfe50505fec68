#pragma once

#include "dsp/demod_settings.h"
#include "spectrum/spectrum.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace telvik {

// The waterfall picture: RGBA rows of WIDTH pixels (column i is spectrum bin i), row 0 the
// newest. Starts filled with the palette's colour for 0.
struct WaterfallImage {
    static constexpr int WIDTH = 557, HEIGHT = 180;
    std::vector<std::uint8_t> rgba;
    WaterfallImage();
};

// Scrolls the picture down one row per spectrum row, oldest first, and paints each new top
// row with the palette over a 45 dB span starting at `reference` dB.
void paint_rows(WaterfallImage &image, const std::vector<std::vector<float>> &rows,
                float reference);

// The AFC step for one completed row: the new Mark, or nothing when it stays. Ignores `afc`
// itself and the transmit condition; the caller checks those.
std::optional<double> afc_step(const Spectrum &spectrum, const DemodSettings &demod);

} // namespace telvik
