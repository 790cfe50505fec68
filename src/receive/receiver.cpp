/*
 * Feeds each audio sample to whichever of two demodulators the variant holds and, on request, to
 * the spectrum, whose rows serve classic AFC and the signal search. AFC returns a proposed Mark
 * and the search edits the caller's settings; neither retunes the demodulator, which takes new
 * settings through `configure`. The read-outs visit the variant, so both demodulator types must
 * offer the same member names.
 */
#include "receive/receiver.h"

#include "spectrum/waterfall.h"

#include <algorithm>
#include <cmath>

namespace telvik {

namespace {

std::variant<Demodulator, RobustDemodulator> make_demodulator(const DemodSettings &d,
                                                              ReceiverKind kind) {
    if (kind == ReceiverKind::Robust)
        return RobustDemodulator(d);
    return Demodulator(d);
}

} // namespace

Receiver::Receiver(const DemodSettings &demod, ReceiverKind kind)
    : settings(demod), demod_(make_demodulator(demod, kind)) {}

void Receiver::configure(const DemodSettings &demod, ReceiverKind kind, CodeSet codeset, bool uos) {
    // `settings` mirrors what the demodulator was last given, so both branches must update it; a
    // stale copy would make the next call skip or repeat an apply.
    if (kind != this->kind()) {
        demod_ = make_demodulator(demod, kind);
        settings = demod;
    } else if (!(demod == settings)) {
        std::visit([&](auto &d) { d.apply(demod); }, demod_);
        settings = demod;
    }
    // Runs after either branch because a demodulator just rebuilt has not yet been given these two
    // options.
    std::visit(
        [&](auto &d) {
            d.codeset = codeset;
            d.uos = uos;
        },
        demod_);
}

void Receiver::finish(std::u32string &out) {
    if (auto *robust = std::get_if<RobustDemodulator>(&demod_))
        robust->finish(out);
}

bool Receiver::process(float x, std::u32string &out, bool with_spectrum) {
    if (auto *classic = std::get_if<Demodulator>(&demod_))
        classic->process(x, out);
    else
        std::get<RobustDemodulator>(demod_).process(x, out);
    return with_spectrum && spectrum.push(x);
}

std::optional<double> Receiver::afc(const DemodSettings &demod) const {
    // The robust receiver finds its own tones: AFC follows where it listens (once it hears a
    // signal), so it never moves the tones under it.
    if (const auto *robust = std::get_if<RobustDemodulator>(&demod_)) {
        const double offset = robust->tone_offset_hz();
        // The negated comparison also rejects a NaN offset.
        if (!robust->squelch_open() || !(std::fabs(offset) >= AFC_MIN_CORRECTION_HZ))
            return std::nullopt;
        // Space lies `shift` above Mark, so this is the highest Mark that keeps Space within its
        // limit. `std::clamp` needs ordered bounds, hence the check, which also stops a NaN shift.
        const double highest = HIGHEST_SPACE_HZ - demod.shift;
        if (!(highest >= LOWEST_MARK_HZ))
            return std::nullopt;
        // Rounds to whole Hz, halves upward: Mark 2125 with an offset of 7.4 gives floor(2132.9) =
        // 2132, before the limits apply.
        const double next =
            std::clamp(std::floor(demod.mark + offset + 0.5), LOWEST_MARK_HZ, highest);
        if (next == demod.mark)
            return std::nullopt;
        return next;
    }
    return afc_step(spectrum, demod);
}

void Receiver::find_signal(DemodSettings &demod, std::string &status) const {
    // The qualifier is needed: the member of the same name hides the free function.
    telvik::find_signal(spectrum, demod, status);
}

ReceiverKind Receiver::kind() const {
    return std::holds_alternative<RobustDemodulator>(demod_) ? ReceiverKind::Robust
                                                             : ReceiverKind::Classic;
}

double Receiver::squelch_level() const {
    return std::visit([](const auto &d) { return d.squelch_level(); }, demod_);
}

bool Receiver::squelch_open() const {
    return std::visit([](const auto &d) { return d.squelch_open(); }, demod_);
}

double Receiver::disc() const {
    return std::visit([](const auto &d) { return d.disc; }, demod_);
}

float Receiver::mark_out() const {
    return std::visit([](const auto &d) { return d.mark_out; }, demod_);
}

float Receiver::space_out() const {
    return std::visit([](const auto &d) { return d.space_out; }, demod_);
}

std::uint64_t Receiver::char_count() const {
    return std::visit([](const auto &d) { return d.char_count; }, demod_);
}

std::uint64_t Receiver::frame_errors() const {
    return std::visit([](const auto &d) { return d.frame_errors; }, demod_);
}

} // namespace telvik
