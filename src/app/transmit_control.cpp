/*
 * Carries one transmission from start to release and keeps the playback stream alive between them.
 * A started transmission sits in tx_, takes text through enqueue and is driven by pump until end
 * takes it out. If its PTT does not release, it moves to unreleased_, and start refuses until
 * retry_release has cleared that slot. Setters compare before they store, so changes_ moves on a
 * real difference and not on each call.
 */
#include "app/transmit_control.h"

#include "app/sample_source.h"

#include <utility>

namespace telvik {

std::expected<void, TxStartError>
TransmitControl::start(const TxRoute &route, const TxSignal &signal, TxServices services,
                       const OutputOpener &open_output, SteadyTime now) {
    // Never a second PTT: the caller has ended the last transmission and released its PTT.
    if (tx_ || unreleased_)
        return std::unexpected(TxStartError{});
    // The stream is stored in output_ as soon as it opens, so if the start then fails on something
    // else, the next attempt finds it already open.
    services.output = [this, open_output, device = route.output_device]()
        -> std::expected<std::shared_ptr<AudioOutput>, std::string> {
        // A stream that lost its device is opened afresh.
        if (output_ && output_->lost())
            output_.reset();
        if (!output_) {
            if (!open_output)
                return std::unexpected(std::string("nessuna uscita audio"));
            auto opened = open_output(device);
            if (!opened)
                return std::unexpected(opened.error());
            if (!*opened)
                return std::unexpected(std::string("nessuna uscita audio"));
            auto note = substitute_note("Uscita", device, (*opened)->device_name());
            if (note != output_note_) {
                output_note_ = std::move(note);
                ++changes_;
            }
            output_ = std::move(*opened);
        }
        return output_;
    };
    auto started = Transmission::start(route, signal, services, now);
    if (!started)
        return std::unexpected(started.error());
    tx_ = std::move(*started);
    // Reached only on success: a failed start leaves the previous alert in place.
    alert_.reset();
    ++changes_;
    return {};
}

bool TransmitControl::end() {
    if (!tx_)
        return false;
    std::unique_ptr<Transmission> ended = std::move(tx_);
    ++changes_;
    if (auto released = ended->stop(); !released) {
        // Assigned directly, since the increment above already covers this change.
        ptt_alert_ = released.error();
        unreleased_ = std::move(ended); // the port stays open for the next try
    }
    // Otherwise dropped here: the keyer ends and the port closes.
    return true;
}

bool TransmitControl::retry_release() {
    if (!unreleased_)
        return true;
    // Repeated failures with the same error text leave changes_ alone, although this may run every
    // frame.
    if (auto released = unreleased_->release(); !released) {
        set_ptt_alert(released.error());
        return false;
    }
    unreleased_.reset();
    ptt_alert_.reset();
    ++changes_;
    return true;
}

// Needs a running transmission: tx_ is dereferenced without a check, unlike in enqueue.
TxFrame TransmitControl::pump(const TxSignal &signal, double step_s, SteadyTime now) {
    const std::size_t before = queued();
    TxFrame frame = tx_->pump(signal, step_s, now);
    // A frame without an alert does not erase an earlier one.
    if (frame.alert)
        set_alert(frame.alert);
    // Going from 5 queued characters to 3 counts as one change.
    if (queued() != before)
        ++changes_;
    return frame;
}

void TransmitControl::enqueue(std::u32string_view text) {
    if (tx_ && !text.empty()) {
        tx_->enqueue(text);
        ++changes_;
    }
}

void TransmitControl::end_gracefully() {
    if (tx_)
        tx_->end_gracefully();
}

void TransmitControl::fill_ahead() {
    if (tx_)
        tx_->fill_ahead();
}

void TransmitControl::set_text(std::string text) {
    if (text != text_) {
        text_ = std::move(text);
        ++changes_;
    }
}

void TransmitControl::append_text(std::string_view text) {
    if (!text.empty()) {
        text_ += text;
        ++changes_;
    }
}

std::string TransmitControl::take_text() {
    if (!text_.empty())
        ++changes_;
    // The exchange leaves text_ definitely empty, which a plain move would not promise.
    return std::exchange(text_, {});
}

void TransmitControl::set_loopback(bool loopback) {
    if (loopback != loopback_) {
        loopback_ = loopback;
        ++changes_;
    }
}

void TransmitControl::set_ptt_alert(std::optional<std::string> alert) {
    if (alert != ptt_alert_) {
        ptt_alert_ = std::move(alert);
        ++changes_;
    }
}

void TransmitControl::set_alert(std::optional<std::string> alert) {
    if (alert != alert_) {
        alert_ = std::move(alert);
        ++changes_;
    }
}

} // namespace telvik
