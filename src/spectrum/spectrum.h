#pragma once

#include "dsp/sample_rate.h"

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct kiss_fftr_state;

namespace telvik {

inline constexpr std::size_t FFT_LEN = 2048, HOP = 512, BINS = 557, MAX_ROWS = 64;
inline constexpr double BIN_HZ = static_cast<double>(SAMPLE_HZ) / FFT_LEN;

using Rgba = std::array<std::uint8_t, 4>;

// Releases a KissFFT plan; defined where the library's header is seen.
struct FftPlanFree {
    void operator()(kiss_fftr_state *plan) const noexcept;
};

// Power spectra of the received audio: one row of BINS dB values every HOP samples, taken over
// the last FFT_LEN samples with a Hann window. A moved-from Spectrum may only be assigned to
// or destroyed.
class Spectrum {
public:
    Spectrum();
    Spectrum(Spectrum &&) noexcept = default;
    Spectrum &operator=(Spectrum &&) noexcept = default;
    Spectrum(const Spectrum &) = delete;
    Spectrum &operator=(const Spectrum &) = delete;
    ~Spectrum() = default;

    // Feeds one sample; true when it completed a new row.
    bool push(float x);
    // Median of the smoothed power (element BINS / 2 of its ascending order).
    float median_power() const;
    // The most likely Mark of a Mark/Space pair `shift` apart, searched in 1 Hz steps from
    // max(lo, 100) to hi: (Mark in Hz, score as a ratio to the median power).
    std::optional<std::pair<double, float>> best_pair(double lo, double hi, double shift) const;
    // The same against a median the caller took once for several searches of one row.
    std::optional<std::pair<double, float>> best_pair(double lo, double hi, double shift,
                                                      float median) const;
    // Moves the completed rows out, oldest first.
    std::vector<std::vector<float>> take_rows();

    std::vector<float> power;       // smoothed linear power per bin
    std::vector<float> spectrum_db; // latest frame, dB per bin
    std::vector<std::vector<float>> rows;
    float noise_floor = -80.0f; // dB

private:
    // The input is real, so the real-input transform gives the same bins for half the work.
    std::unique_ptr<kiss_fftr_state, FftPlanFree> fft;
    std::vector<float> window;
    std::vector<float> ring;
    std::size_t pos = 0;
    std::size_t hop_count = 0;
    std::vector<float> fft_in;                // windowed samples, oldest first
    std::vector<std::complex<float>> fft_buf; // bins 0 .. FFT_LEN / 2
};

// Waterfall colour for x in 0..1 (clamped); NaN gives white.
Rgba palette(float x);

} // namespace telvik
