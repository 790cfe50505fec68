/*
 * Keeps an optional skimmer and an optional spot server in step with the settings, and turns the
 * calls the skimmer hears into spots. `configure` builds, limits or drops both; `feed` then runs
 * audio through the skimmer, filters the calls, sends the remaining ones to the server and keeps
 * the latest in a list. Until `configure` has made a skimmer, `feed` does nothing.
 */
#include "app/skim_service.h"

#include <cmath>

namespace telvik {

SkimOptions skim_options(const Settings &s) {
    SkimOptions o;
    o.shift = s.demod.shift;
    o.baud = s.demod.baud;
    o.channels = s.skimmer_channels;
    o.receiver = ReceiverKind::Robust; // the receiver that locks fast, whatever the main one is
    o.codeset = s.codeset;
    o.uos = s.uos;
    return o;
}

void SkimService::configure(const Settings &settings) {
    if (!settings.skimmer) {
        if (skimmer_ || server_ || server_error_)
            ++changes_;
        skimmer_.reset();
        server_.reset();
        server_error_.reset();
        server_for_.reset();
        return;
    }
    const SkimOptions options = skim_options(settings);
    // The channel count is levelled before comparing, so a change of that count alone does not
    // rebuild the skimmer: going from 8 to 4 reaches `limit_channels`, while a new shift or speed
    // builds a fresh one.
    SkimOptions same_limit = options;
    if (skimmer_)
        same_limit.channels = skimmer_->options().channels;
    if (!skimmer_ || !(skimmer_->options() == same_limit)) {
        skimmer_.emplace(options);
        ++changes_;
    } else if (skimmer_->options().channels != options.channels) {
        skimmer_->limit_channels(options.channels); // the channels open stay open
        skimmer_->lines.clear();
        skimmer_->heard.clear();
        ++changes_;
    }
    const std::pair wanted{settings.spot_address, settings.spot_port};
    if (server_for_ != wanted) {
        // Recorded before the attempt, so a failed open is not repeated on every call.
        server_for_ = wanted;
        server_.reset(); // its port is free before the new one listens
        auto opened = SpotServer::open(wanted.first, wanted.second);
        if (opened) {
            server_.emplace(std::move(*opened));
            server_error_.reset();
        } else {
            server_error_ = std::move(opened.error());
        }
        ++changes_;
    }
}

void SkimService::feed(std::span<const float> block, const Settings &settings,
                       std::chrono::system_clock::time_point utc) {
    if (!skimmer_)
        return;
    skimmer_->feed(block);
    if (!skimmer_->lines.empty())
        ++changes_;
    skimmer_->lines.clear(); // the window shows each channel's last line
    const std::string me = spotter_call(settings.my_call);
    for (const HeardCall &h : skimmer_->heard) {
        if (h.call == me)
            continue; // the operator's own signal (the loop-back test) is no spot
        Spot spot;
        // Mark goes from Hz to kHz: a dial of 14080.0 and a Mark of 2125 give 14082.125.
        spot.khz = settings.dial_khz + h.mark / 1000.0;
        spot.call = h.call;
        spot.snr_db = static_cast<int>(std::lround(h.snr_db));
        spot.baud = skimmer_->options().baud;
        spot.utc = utc;
        if (!repeats_.admit(spot))
            continue;
        if (server_)
            server_->send(format_spot(spot, settings.my_call));
        recent_.push_back(std::move(spot));
        if (recent_.size() > RECENT_SPOTS)
            recent_.pop_front();
        ++changes_;
    }
    skimmer_->heard.clear();
    // One sum of the channel count, ids and change counters stands for the channels' state; it is
    // compared for inequality only, since a closing channel can lower it.
    std::uint64_t channel_changes = skimmer_->channels().size();
    for (const SkimChannel &ch : skimmer_->channels())
        channel_changes += ch.changes + ch.id;
    if (channel_changes != seen_changes_) {
        seen_changes_ = channel_changes;
        ++changes_;
    }
}

void SkimService::poll() {
    if (server_)
        server_->poll();
}

} // namespace telvik
