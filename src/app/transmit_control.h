#pragma once

#include "app/platform.h"
#include "app/transmission.h"
#include "audio/audio_io.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace telvik {

// The transmit box, the transmission that runs and the one whose PTT could not be switched
// off, the playback stream kept between transmissions, and what went wrong with them. PTT goes
// on only once everything else has started; every way out switches it off, and a PTT that stays
// on is tried again (`retry_release`, every frame) before anything else may key.
class TransmitControl {
public:
    // Starts a transmission on `route`. `services` come without the playback stream: it is the
    // one kept here, opened on the route's device by `open_output` when there is none or it has
    // lost its device. Only between transmissions with no PTT left on.
    std::expected<void, TxStartError> start(const TxRoute &route, const TxSignal &signal,
                                            TxServices services, const OutputOpener &open_output,
                                            SteadyTime now);
    // Ends at once: what is queued is dropped. A PTT that stays on is kept for retrying. False
    // when none ran.
    bool end();
    // Tries again to switch off a PTT left on; true when none is left on.
    bool retry_release();
    // Moves characters to the outputs for a frame; the frame's alert is kept here. The caller
    // echoes the frame's characters, and ends the transmission when the frame says so.
    TxFrame pump(const TxSignal &signal, double step_s, SteadyTime now);
    void enqueue(std::u32string_view text);
    // Ends once everything queued has gone out.
    void end_gracefully();
    // The caller is about to be held up: the playback queue is filled ahead.
    void fill_ahead();

    bool transmitting() const { return tx_ != nullptr; }
    // The running transmission is the loop-back test.
    bool looped() const { return tx_ && tx_->route().loopback; }
    // The running transmission; none between transmissions.
    const Transmission *current() const { return tx_.get(); }
    // An ended transmission whose PTT could not be switched off.
    const Transmission *unreleased() const { return unreleased_.get(); }
    std::size_t queued() const { return tx_ ? tx_->queue().size() : 0; }

    // The transmit box.
    const std::string &text() const { return text_; }
    void set_text(std::string text);
    void append_text(std::string_view text);
    std::string take_text();
    // The next transmission is the loop-back test (into the receiver, no radio).
    bool loopback() const { return loopback_; }
    void set_loopback(bool loopback);

    // What went wrong with the last transmission (underrun, lost output, limit), shown in orange
    // until the next one starts.
    const std::optional<std::string> &alert() const { return alert_; }
    void clear_alert() { set_alert(std::nullopt); }
    // A PTT that could not be switched off (or a radio that has not confirmed it is off), shown
    // in orange until that is over.
    const std::optional<std::string> &ptt_alert() const { return ptt_alert_; }
    void set_ptt_alert(std::optional<std::string> alert);
    // The stored output device was missing and the one card of that name was opened: which.
    const std::optional<std::string> &output_note() const { return output_note_; }

    // The playback stream, opened by the first audio transmission; a transmission holds its
    // own share.
    const AudioOutput *output() const { return output_.get(); }
    // The next audio transmission opens the stream afresh (another device, or the sound
    // library restarting).
    void drop_output() { output_.reset(); }

    // Moves when a transmission starts or ends, its queue, a PTT left on, an alert, a note, the
    // transmit box or the loop-back choice changes.
    std::uint64_t changes() const { return changes_; }

private:
    void set_alert(std::optional<std::string> alert);

    std::string text_;
    bool loopback_ = false;
    std::shared_ptr<AudioOutput> output_;
    std::optional<std::string> output_note_;
    std::unique_ptr<Transmission> tx_; // only from start to its end
    // An ended transmission whose PTT could not be switched off: tried again every frame.
    std::unique_ptr<Transmission> unreleased_;
    std::optional<std::string> alert_, ptt_alert_;
    std::uint64_t changes_ = 0;
};

} // namespace telvik
