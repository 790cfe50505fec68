/*
 * Copies the link's status into a snapshot and works out from it what the dial should take. The
 * link is made once and reused by later connections. Polling has to come before taking a reading,
 * which looks only at the snapshot.
 */
#include "app/rig_control.h"

#include <tuple>
#include <utility>

namespace telvik {

namespace {

// The fields of the status the window shows.
auto shown(const RigStatus &s) {
    // The reading and tune counters are left out, so a new reading with the same values does not
    // move changes_.
    return std::tie(s.state, s.freq_hz, s.mode, s.error, s.tune_error, s.ptt_error);
}

} // namespace

bool RigControl::connect(const RigOptions &options, const RigOpener &open) {
    if (!link_ && open)
        link_ = open();
    if (!link_) {
        RigStatus failed;
        failed.state = RigState::Failed;
        failed.error = "controllo radio non disponibile";
        set_status(std::move(failed));
        return false;
    }
    link_->connect(options);
    readings_seen_ = 0;
    set_status(link_->status());
    return true;
}

void RigControl::disconnect() {
    if (link_)
        link_->disconnect();
    set_status(link_ ? link_->status() : RigStatus{});
}

void RigControl::tune(double khz) {
    if (link_ && connected())
        tune_sent_ = link_->tune(khz * 1000.0);
}

void RigControl::poll() {
    if (link_)
        set_status(link_->status());
}

std::optional<DialReading> RigControl::take_reading() {
    const RigStatus &s = status_;
    if (!link_ || s.state != RigState::Connected || s.readings == readings_seen_)
        return std::nullopt;
    // Marked as seen before the checks below, so a reading dropped as out of date is not looked at
    // again.
    readings_seen_ = s.readings;
    // A reading taken before our last tune request would move the dial back for a moment.
    if (s.tuned < tune_sent_)
        return std::nullopt;
    DialReading reading;
    if (s.tuned == tune_sent_ && tune_sent_ != 0 && !s.tune_error.empty()) {
        reading.tune_error = s.tune_error;
        tune_sent_ = 0; // said once
    }
    // While the operator types, the reading is still returned, without a frequency, so a tune
    // error gets through.
    if (s.freq_hz && *s.freq_hz > 0.0 && !dial_editing_)
        reading.dial_khz = *s.freq_hz / 1000.0;
    return reading;
}

void RigControl::set_status(RigStatus status) {
    if (shown(status) != shown(status_))
        ++changes_;
    status_ = std::move(status);
}

} // namespace telvik
