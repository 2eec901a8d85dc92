// Measurements on rendered sound for tests: tone frequency, the level of one frequency, and
// a magnitude spectrum.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace testkit {

// Frequency of a periodic signal from its rising zero crossings (mean removed, crossings
// interpolated linearly between samples).
double measure_frequency(std::span<const std::int16_t> samples, double rate_hz);

// Level of one frequency in dB relative to a full-scale 16-bit sine (Hann window).
double tone_level_db(std::span<const std::int16_t> samples, double rate_hz, double freq_hz);

// Hann-windowed magnitude spectrum of the first power-of-two samples, in dB relative to a
// full-scale 16-bit sine; bin k is at k * rate / size.
struct Spectrum {
    std::vector<double> db;
    double bin_hz = 0.0;

    // Highest bin between two frequencies (inclusive).
    double peak_db(double from_hz, double to_hz) const;
    // Mean power of the bins between two frequencies, in dB.
    double band_db(double from_hz, double to_hz) const;
};
Spectrum spectrum(std::span<const std::int16_t> samples, double rate_hz);

// Welch power spectrum: the power spectra of Hann-windowed frames of `frame` samples (a power
// of two) every `hop` samples, each with its mean removed, summed; bin k is at k * rate / frame.
std::vector<double> welch_power(std::span<const double> samples, std::size_t frame,
                                std::size_t hop);

// Peak-to-peak level of consecutive windows of `window` samples.
std::vector<int> window_peaks(std::span<const std::int16_t> samples, std::size_t window);

}  // namespace testkit
