#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace telvik {

// FIR filter over a ring of past samples. Writing and reading the output are separate so a
// decimating user can write every sample and read only the ones it keeps.
struct Fir {
    std::vector<double> taps;    // taps[0] weighs the newest sample
    std::vector<double> history; // same length as taps
    std::size_t pos = 0;         // next write index

    explicit Fir(std::vector<double> taps); // history zeroed; an empty tap list becomes {1.0}

    void write(double x) {
        history[pos] = x;
        if (++pos == history.size())
            pos = 0;
    }
    double output() const;
    double filter(double x); // write, then output

    bool operator==(const Fir &) const = default;
};

// The window of a windowed-sinc filter: Blackman (side lobes about 58 dB down), or Hamming
// (about 50 dB, for a transition band about 0.6 times as wide with the same taps).
enum class TapWindow : std::uint8_t { Blackman, Hamming };

// Windowed-sinc low-pass with unity gain at 0 Hz; `wc` is the cutoff as a fraction of the
// Nyquist frequency.
std::vector<double> lowpass_taps(std::size_t n, double wc, TapWindow window = TapWindow::Blackman);

// Blackman-windowed band-pass lo..hi Hz at rate fs, unity gain at the band centre.
std::vector<double> bandpass_taps(std::size_t n, double lo, double hi, double fs);

// Two-pole resonator: y = b0 x + a1 y1 + a2 y2.
struct Resonator {
    double b0 = 0, a1 = 0, a2 = 0, y1 = 0, y2 = 0;

    // Coefficients for centre f and bandwidth bw (Hz) at rate fs; the state is kept.
    void design(double f, double bw, double fs);
    double step(double x) {
        const double y = b0 * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }

    bool operator==(const Resonator &) const = default;
};

// Mean of the last N values as a running sum; ramps up over the first N pushes.
struct MovingAverage {
    std::vector<double> buffer;
    std::size_t pos = 0;
    double sum = 0;

    explicit MovingAverage(std::size_t n); // n = 0 is used as 1
    void push(double v) {
        sum += v - buffer[pos];
        buffer[pos] = v;
        if (++pos == buffer.size())
            pos = 0;
    }
    double mean() const { return sum / static_cast<double>(buffer.size()); }

    bool operator==(const MovingAverage &) const = default;
};

} // namespace telvik
