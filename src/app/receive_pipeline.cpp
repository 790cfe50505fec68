#include "app/receive_pipeline.h"

#include "spectrum/waterfall.h"
#include "text/utf8.h"

namespace telvik {

ReceivePipeline::ReceivePipeline(const DemodSettings &demod_settings, CodeSet codeset, bool uos)
    : settings(demod_settings), demod(demod_settings) {
    demod.codeset = codeset;
    demod.uos = uos;
}

void ReceivePipeline::feed(std::span<const float> block, std::string &text) {
    for (const float x : block) {
        chars_.clear();
        demod.process(x, chars_);
        // The spectrum serves only signal tracking here, so it is skipped without it.
        if (settings.afc && spectrum.push(x)) {
            spectrum.rows.clear(); // nobody draws them here
            if (const auto mark = afc_step(spectrum, settings)) {
                settings.mark = *mark;
                demod.apply(settings);
            }
        }
        for (const char32_t ch : chars_)
            if (ch != U'\r' && ch != U'\a')
                utf8_append(text, ch);
    }
}

} // namespace telvik
