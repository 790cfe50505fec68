#pragma once

#include "dsp/code_set.h"
#include "dsp/demod_settings.h"
#include "dsp/receiver_kind.h"
#include "receive/receiver.h"

#include <span>
#include <string>
#include <vector>

namespace telvik {

// The receive path without a window, producing the received text only (no time stamps, no
// text pane). AFC moves `settings.mark` as the application does and the receiver retunes at
// once, so the text does not depend on how the samples are split into blocks.
class ReceivePipeline {
public:
    // With `search`, the first SEARCH_AFTER_SAMPLES are held back, the signal search runs on
    // them and they are then decoded with the Mark and shift it found.
    explicit ReceivePipeline(const DemodSettings &demod, CodeSet codeset = CodeSet::Us,
                             bool uos = true, ReceiverKind kind = ReceiverKind::Classic,
                             bool search = false);

    // Runs the samples through the receiver and appends the decoded text as UTF-8: carriage
    // return and bell are dropped, spaces and line feeds kept.
    void feed(std::span<const float> block, std::string &text);
    // The input has ended: a search still waiting for its samples runs on what came, and what the
    // receiver still holds is delivered.
    void finish(std::string &text);

    // Two seconds: the spectrum's smoothed power has settled long before.
    static constexpr std::size_t SEARCH_AFTER_SAMPLES = 22050;

    DemodSettings settings; // as applied; AFC (when `settings.afc`) changes its Mark
    Receiver receiver;
    std::string search_status; // the search's report, once it has run

private:
    void run(std::span<const float> block, std::string &text);
    void search_now(std::string &text);
    void append(std::string &text) const; // `chars_` as UTF-8, without CR and bell

    CodeSet codeset_;
    bool uos_;
    bool searching_;
    std::vector<float> held_;
    std::u32string chars_;
};

} // namespace telvik
