// Rig control: the link's snapshot once per frame, the dial frequency following the radio,
// and tuning it from the "kHz" field.
#include "app/rtty_app.h"

#include "app/cat_ptt.h"

#include <fmt/format.h>

namespace telvik {

namespace {

// A transmission keyed by command cannot outlive the connection that keys it.
bool keyed_by_command(const std::unique_ptr<Transmission> &tx) {
    return tx && tx->route().ptt_cat;
}

} // namespace

void RttyApp::connect_rig() {
    if (settings.rig.kind == RigKind::None) {
        disconnect_rig();
        return;
    }
    // The operator's own choice ends it, as the stop key would: PTT is released on the old
    // connection before it closes.
    if (keyed_by_command(tx) && rig_status.options != settings.rig) {
        end_tx();
        status = "Trasmissione chiusa: la radio viene ricollegata";
    }
    if (!rig && platform.open_rig)
        rig = platform.open_rig();
    if (!rig) {
        rig_status = RigStatus{};
        rig_status.state = RigState::Failed;
        rig_status.error = "controllo radio non disponibile";
        return;
    }
    rig->connect(settings.rig);
    rig_readings_seen_ = 0;
    rig_status = rig->status();
}

void RttyApp::disconnect_rig() {
    if (keyed_by_command(tx)) {
        end_tx();
        status = "Trasmissione chiusa: radio scollegata";
    }
    if (rig)
        rig->disconnect();
    rig_status = rig ? rig->status() : RigStatus{};
}

void RttyApp::tune_rig(double khz) {
    settings.dial_khz = khz;
    if (rig && rig_connected())
        rig_tune_sent_ = rig->tune(khz * 1000.0);
}

void RttyApp::poll_rig() {
    if (!rig)
        return;
    const RigState before = rig_status.state;
    rig_status = rig->status();
    const RigStatus &s = rig_status;
    if (s.state != before) {
        if (s.state == RigState::Failed && before == RigState::Connected)
            status = fmt::format("CAT non disponibile: {}", s.error);
        else if (s.state == RigState::Connected && before == RigState::Failed)
            status = "CAT di nuovo collegato";
    }
    // After a transmission: a radio that may still be transmitting says so until it is off.
    if (!tx && cat_release_unconfirmed(s, frame_time.mono))
        ptt_alert = CAT_UNCONFIRMED;
    else if (ptt_alert == CAT_UNCONFIRMED && !s.ptt_on)
        ptt_alert.reset();
    if (s.state != RigState::Connected || s.readings == rig_readings_seen_)
        return;
    rig_readings_seen_ = s.readings;
    // A reading taken before our last tune request would move the dial back for a moment.
    if (s.tuned < rig_tune_sent_)
        return;
    if (s.tuned == rig_tune_sent_ && rig_tune_sent_ != 0 && !s.tune_error.empty()) {
        status = fmt::format("Sintonia della radio non riuscita: {}", s.tune_error);
        rig_tune_sent_ = 0; // said once
    }
    // As read, outside the dial's range too (a 70 cm or 630 m radio): the log takes it from
    // here, and only what the operator types is held within the range.
    if (s.freq_hz && *s.freq_hz > 0.0 && !dial_editing)
        settings.dial_khz = *s.freq_hz / 1000.0;
}

} // namespace telvik
