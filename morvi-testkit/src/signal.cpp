// Zero crossings, Goertzel and a radix-2 FFT for sound checks in tests.
#include "morvi/testkit/signal.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace testkit {
namespace {

// Hann weight for sample i of n: 0 at i = 0 and i = n - 1, 1 in the middle; for n = 5, i = 2 gives
// 0.5 - 0.5·cos(π) = 1.
double hann(std::size_t i, std::size_t n) {
    return 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                static_cast<double>(n - 1));
}

// Level against 16-bit full scale 32768; the 1e-12 floor keeps silence finite, at about -330 dB
// instead of minus infinity.
double to_db(double amplitude) { return 20.0 * std::log10(std::max(amplitude, 1e-12) / 32768.0); }

// In-place iterative radix-2 FFT; the size is a power of two.
void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    // Bit-reversal reordering: j tracks i with its bits reversed, incremented from the top bit
    // down; for n = 8, 1 swaps with 4 and 3 with 6. Swapping only when i < j moves each pair once.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Butterfly passes of doubling span, the twiddle w stepped by exp(-2πi/len); after the last
    // pass a[k] holds the DFT sum of x[t]·exp(-2πikt/n).
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * std::numbers::pi / static_cast<double>(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

}  // namespace

// Counts upward crossings of the mean and divides the crossings - 1 whole periods between the
// first and last crossing by the time between them; fewer than two crossings give 0.
double measure_frequency(std::span<const std::int16_t> samples, double rate_hz) {
    if (samples.size() < 2) return 0.0;
    double mean = 0.0;
    for (const auto s : samples) mean += s;
    mean /= static_cast<double>(samples.size());
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const double a = samples[i - 1] - mean;
        const double b = samples[i] - mean;
        if (a < 0.0 && b >= 0.0) {
            // Linear interpolation of where the signal meets zero: a = -1, b = 3 puts the crossing
            // at i - 1 + 0.25.
            const double at = static_cast<double>(i - 1) + a / (a - b);
            if (first < 0.0) first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    return (crossings - 1) * rate_hz / (last - first);
}

// A single DFT bin at freq_hz with a Hann window; doubling and dividing by the window sum turns it
// into the sine's amplitude, so a full-scale tone reads near 0 dB.
double tone_level_db(std::span<const std::int16_t> samples, double rate_hz, double freq_hz) {
    const std::size_t n = samples.size();
    const double w = 2.0 * std::numbers::pi * freq_hz / rate_hz;
    double re = 0.0;
    double im = 0.0;
    double window_sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = samples[i] * hann(i, n);
        re += x * std::cos(w * static_cast<double>(i));
        im -= x * std::sin(w * static_cast<double>(i));
        window_sum += hann(i, n);
    }
    return to_db(2.0 * std::hypot(re, im) / window_sum);
}

// Only the largest power-of-two prefix is used, so 1000 samples use 512. The mean is removed
// before windowing so a DC offset does not leak into the low bins.
Spectrum spectrum(std::span<const std::int16_t> samples, double rate_hz) {
    std::size_t n = 1;
    while (n * 2 <= samples.size()) n *= 2;
    std::vector<std::complex<double>> a(n);
    double window_sum = 0.0;
    double mean = 0.0;
    for (std::size_t i = 0; i < n; ++i) mean += samples[i];
    mean /= static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i) {
        a[i] = (samples[i] - mean) * hann(i, n);
        window_sum += hann(i, n);
    }
    fft(a);
    Spectrum s;
    s.bin_hz = rate_hz / static_cast<double>(n);
    s.db.resize(n / 2 + 1);
    // Bins 0..n/2 at k·bin_hz, scaled as in tone_level_db to sine amplitude in dB of full scale.
    for (std::size_t k = 0; k <= n / 2; ++k) s.db[k] = to_db(2.0 * std::abs(a[k]) / window_sum);
    return s;
}

double Spectrum::peak_db(double from_hz, double to_hz) const {
    // Bins inside from_hz..to_hz, rounded inward and clipped to the last bin; if no bin is inside,
    // the result stays at -400.
    const auto lo = static_cast<std::size_t>(std::max(0.0, std::ceil(from_hz / bin_hz)));
    const auto hi = std::min(db.size() - 1, static_cast<std::size_t>(std::floor(to_hz / bin_hz)));
    double peak = -400.0;
    for (std::size_t k = lo; k <= hi; ++k) peak = std::max(peak, db[k]);
    return peak;
}

double Spectrum::band_db(double from_hz, double to_hz) const {
    const auto lo = static_cast<std::size_t>(std::max(0.0, std::ceil(from_hz / bin_hz)));
    const auto hi = std::min(db.size() - 1, static_cast<std::size_t>(std::floor(to_hz / bin_hz)));
    double power = 0.0;
    for (std::size_t k = lo; k <= hi; ++k) power += std::pow(10.0, db[k] / 10.0);
    // Mean power per bin rather than the sum, so a wider band of equal level reads the same; the
    // floor stops at -400 dB.
    return 10.0 * std::log10(std::max(power / static_cast<double>(hi - lo + 1), 1e-40));
}

// Sums, not averages, the squared FFT magnitudes of each whole frame starting every hop samples; a
// trailing partial frame is dropped, and frame is handed to fft, which needs a power of two.
std::vector<double> welch_power(std::span<const double> samples, std::size_t frame,
                                std::size_t hop) {
    std::vector<double> power(frame / 2 + 1, 0.0);
    std::vector<std::complex<double>> a(frame);
    for (std::size_t start = 0; start + frame <= samples.size(); start += hop) {
        double mean = 0.0;
        for (std::size_t i = 0; i < frame; ++i) mean += samples[start + i];
        mean /= static_cast<double>(frame);
        for (std::size_t i = 0; i < frame; ++i) a[i] = (samples[start + i] - mean) * hann(i, frame);
        fft(a);
        for (std::size_t k = 0; k <= frame / 2; ++k) power[k] += std::norm(a[k]);
    }
    return power;
}

std::vector<int> window_peaks(std::span<const std::int16_t> samples, std::size_t window) {
    std::vector<int> peaks;
    for (std::size_t start = 0; start + window <= samples.size(); start += window) {
        const auto [lo, hi] =
            std::minmax_element(samples.begin() + static_cast<std::ptrdiff_t>(start),
                                samples.begin() + static_cast<std::ptrdiff_t>(start + window));
        // Peak-to-peak range of each whole window, a trailing part dropped; widening to int keeps
        // 32767 - (-32768) from overflowing.
        peaks.push_back(int{*hi} - int{*lo});
    }
    return peaks;
}

}  // namespace testkit
