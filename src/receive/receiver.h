#pragma once

#include "dsp/code_set.h"
#include "dsp/demod_settings.h"
#include "dsp/demodulator.h"
#include "dsp/receiver_kind.h"
#include "dsp/robust_demodulator.h"
#include "dsp/tuning_limits.h"
#include "receive/signal_search.h"
#include "spectrum/spectrum.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace telvik {

// The receive chain of the window and of telvik-cli alike: the chosen demodulator, the
// spectrum, signal tracking (AFC) and the signal search. The tuning limits it works within are
// those of dsp/tuning_limits.h.
class Receiver {
public:
    explicit Receiver(const DemodSettings &demod, ReceiverKind kind = ReceiverKind::Classic);

    // Brings the receiver to these settings: a new demodulator of another kind (it starts
    // afresh), the settings applied when they differ from the last applied, and the decoding
    // options copied. Cheap when nothing changed: the window calls it every frame.
    void configure(const DemodSettings &demod, ReceiverKind kind, CodeSet codeset, bool uos);

    // One sample at 11025 Hz through the demodulator (characters appended to `out`) and the
    // spectrum. True when the spectrum completed a row.
    // Without `with_spectrum` the spectrum is left out (and no row completes): a caller that
    // neither tracks nor draws saves its cost.
    bool process(float x, std::u32string &out, bool with_spectrum = true);
    // The input has ended (a file): what the demodulator still holds is delivered to `out`.
    void finish(std::u32string &out);

    // Signal tracking on the latest spectrum row: the Mark `demod` should move to, or nothing.
    // With the robust receiver, where it listens instead (it searches its own tones).
    std::optional<double> afc(const DemodSettings &demod) const;
    // The window's search button: the signal search over the latest spectrum, applied to
    // `demod` (Mark and shift) when it finds one; `status` gets its report either way.
    void find_signal(DemodSettings &demod, std::string &status) const;

    ReceiverKind kind() const;
    // Read-outs of the demodulator for the display, whichever it is.
    double squelch_level() const;
    bool squelch_open() const;
    double disc() const;    // -1..1, positive when Mark dominates
    float mark_out() const; // tone filter outputs, for the scope
    float space_out() const;
    std::uint64_t char_count() const;
    std::uint64_t frame_errors() const;

    // The classic demodulator, for tests that reach into it (only while it is the chosen one).
    Demodulator &classic() { return std::get<Demodulator>(demod_); }
    const Demodulator &classic() const { return std::get<Demodulator>(demod_); }

    DemodSettings settings; // as last applied
    Spectrum spectrum;

private:
    std::variant<Demodulator, RobustDemodulator> demod_;
};

} // namespace telvik
