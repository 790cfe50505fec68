// Rig control: the link's snapshot once per frame, the dial frequency following the radio,
// and tuning it from the "kHz" field.
#include "app/rtty_app.h"

#include "app/cat_ptt.h"

#include <fmt/format.h>

namespace telvik {

namespace {

// A transmission keyed by command cannot outlive the connection that keys it.
bool keyed_by_command(const TransmitControl &transmit) {
    return transmit.current() && transmit.current()->route().ptt_cat;
}

} // namespace

void RttyApp::connect_rig() {
    if (settings.rig.kind == RigKind::None) {
        disconnect_rig();
        return;
    }
    // The operator's own choice ends it, as the stop key would: PTT is released on the old
    // connection before it closes.
    if (keyed_by_command(transmit) && rig.status().options != settings.rig) {
        end_tx();
        status.say("Trasmissione chiusa: la radio viene ricollegata");
    }
    rig.connect(settings.rig, platform.open_rig);
}

void RttyApp::disconnect_rig() {
    if (keyed_by_command(transmit)) {
        end_tx();
        status.say("Trasmissione chiusa: radio scollegata");
    }
    rig.disconnect();
}

void RttyApp::tune_rig(double khz) {
    settings.dial_khz = khz;
    rig.tune(khz);
}

void RttyApp::poll_rig() {
    if (!rig.link())
        return;
    const RigState before = rig.status().state;
    rig.poll();
    const RigStatus &s = rig.status();
    if (s.state != before) {
        if (s.state == RigState::Failed && before == RigState::Connected)
            status.say(fmt::format("CAT non disponibile: {}", s.error));
        else if (s.state == RigState::Connected && before == RigState::Failed)
            status.say("CAT di nuovo collegato");
    }
    // After a transmission: a radio that may still be transmitting says so until it is off.
    if (!transmitting() && cat_release_unconfirmed(s, clock.now().mono))
        transmit.set_ptt_alert(CAT_UNCONFIRMED);
    else if (transmit.ptt_alert() == CAT_UNCONFIRMED && !s.ptt_on)
        transmit.set_ptt_alert(std::nullopt);
    const std::optional<DialReading> reading = rig.take_reading();
    if (!reading)
        return;
    if (!reading->tune_error.empty())
        status.say(fmt::format("Sintonia della radio non riuscita: {}", reading->tune_error));
    // As read, outside the dial's range too (a 70 cm or 630 m radio): the log takes it from
    // here, and only what the operator types is held within the range.
    if (reading->dial_khz)
        settings.dial_khz = *reading->dial_khz;
}

} // namespace telvik
