/*
 * Turns blocks of samples into UTF-8 text, optionally finding the signal first. While searching,
 * feed() only collects samples; once enough are held, search_now() tunes the receiver and decodes
 * them from the start, so no text is lost to the search. After that, blocks go straight to run(),
 * which also lets AFC move the Mark. finish() must come last, as it delivers what is still held.
 */
#include "app/receive_pipeline.h"

#include "text/utf8.h"

#include <algorithm>

namespace telvik {

ReceivePipeline::ReceivePipeline(const DemodSettings &demod, CodeSet codeset, bool uos,
                                 ReceiverKind kind, bool search)
    : settings(demod), receiver(demod, kind), codeset_(codeset), uos_(uos), searching_(search) {
    receiver.configure(settings, kind, codeset_, uos_);
}

void ReceivePipeline::feed(std::span<const float> block, std::string &text) {
    if (!searching_) {
        run(block, text);
        return;
    }
    // Takes only what the search still lacks: with 22000 samples held, a block of 100 gives 50 to
    // the search and the other 50 are decoded after it.
    const std::size_t take = std::min(block.size(), SEARCH_AFTER_SAMPLES - held_.size());
    held_.insert(held_.end(), block.begin(), block.begin() + static_cast<long>(take));
    if (held_.size() < SEARCH_AFTER_SAMPLES)
        return;
    search_now(text);
    run(block.subspan(take), text);
}

void ReceivePipeline::finish(std::string &text) {
    if (searching_)
        search_now(text);
    chars_.clear();
    receiver.finish(chars_);
    append(text);
}

void ReceivePipeline::search_now(std::string &text) {
    searching_ = false;
    Spectrum look; // the search's own view, so the receiver's spectrum starts with the audio
    for (const float x : held_)
        look.push(x);
    SignalSearch found = search_signal(look);
    if (found.found) {
        settings.mark = found.found->mark;
        settings.shift = found.found->shift;
        // When nothing was found this is skipped, and the held samples are decoded with the Mark
        // and shift given by the caller.
        receiver.configure(settings, receiver.kind(), codeset_, uos_);
    }
    search_status = std::move(found.status);
    std::vector<float> held = std::move(held_);
    held_.clear();
    run(held, text);
}

void ReceivePipeline::run(std::span<const float> block, std::string &text) {
    for (const float x : block) {
        chars_.clear();
        // The spectrum serves only signal tracking here, so it is skipped without it.
        if (receiver.process(x, chars_, settings.afc)) {
            receiver.spectrum.rows.clear(); // nobody draws them here
            if (const auto mark = receiver.afc(settings)) {
                settings.mark = *mark;
                receiver.configure(settings, receiver.kind(), codeset_, uos_);
            }
        }
        append(text);
    }
}

void ReceivePipeline::append(std::string &text) const {
    for (const char32_t ch : chars_)
        if (ch != U'\r' && ch != U'\a')
            utf8_append(text, ch);
}

} // namespace telvik
