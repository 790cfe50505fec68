#include "app/cat_ptt.h"

namespace telvik {

bool cat_release_unconfirmed(const RigStatus &s, SteadyTime now) {
    if (!s.ptt_on)
        return false;
    if (s.state != RigState::Connected)
        return true;
    if (s.busy_since && now - *s.busy_since > CAT_PTT_WAIT)
        return true;
    return !s.ptt_error.empty();
}

std::expected<void, std::string> CatPtt::set(bool on) {
    const RigStatus s = link_.status();
    if (s.state != RigState::Connected && on)
        return std::unexpected(s.state == RigState::Failed ? s.error
                                                           : std::string("radio non collegata"));
    // Releasing is always asked for: the link delivers it when it can, and releases a keyed
    // radio by itself on reconnection or when it closes.
    on_ = on;
    seq_ = link_.set_ptt(on);
    asked_at_.reset();
    error_.clear();
    return {};
}

CatPtt::Progress CatPtt::progress(SteadyTime now) {
    if (seq_ == 0)
        return Progress::Ready;
    if (!asked_at_)
        asked_at_ = now;
    const RigStatus s = link_.status();
    if (s.ptt_done >= seq_) {
        if (!s.ptt_error.empty()) {
            error_ = s.ptt_error;
            return Progress::Failed;
        }
        // Keyed, then the link went: the radio may be transmitting with nobody to stop it
        // but its own timer; the transmission must end (the link releases PTT on reconnection).
        if (on_ && s.state != RigState::Connected) {
            error_ = s.error.empty() ? std::string("radio non collegata") : s.error;
            return Progress::Failed;
        }
        // Keyed, and the link hangs: each answer gets the same time as the keying did, not
        // the library's own (longer) patience.
        if (on_ && s.busy_since && now - *s.busy_since > CAT_PTT_WAIT) {
            error_ = "la radio non risponde";
            return Progress::Failed;
        }
        return Progress::Ready;
    }
    if (now - *asked_at_ > CAT_PTT_WAIT) {
        error_ = "la radio non risponde";
        return Progress::Failed;
    }
    return Progress::Waiting;
}

} // namespace telvik
