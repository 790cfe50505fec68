#pragma once

#include "dsp/code_set.h"
#include "dsp/demod_settings.h"
#include "dsp/demodulator.h"
#include "spectrum/spectrum.h"

#include <span>
#include <string>

namespace telvik {

// The receive path without a window: demodulator, spectrum and signal tracking, producing the
// received text only (no time stamps, no text pane). AFC moves `settings.mark` as the
// application does and the demodulator retunes at once, so the text does not depend on how
// the samples are split into blocks.
class ReceivePipeline {
public:
    explicit ReceivePipeline(const DemodSettings &demod, CodeSet codeset = CodeSet::Us,
                             bool uos = true);

    // Runs the samples through the receiver and appends the decoded text as UTF-8: carriage
    // return and bell are dropped, spaces and line feeds kept.
    void feed(std::span<const float> block, std::string &text);

    DemodSettings settings; // as applied; AFC (when `settings.afc`) changes its Mark
    Demodulator demod;
    Spectrum spectrum;

private:
    std::u32string chars_;
};

} // namespace telvik
