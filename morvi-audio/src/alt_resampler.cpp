// Kernel design and the filtering of the second emulator's resampler.
#include "detail/alt_resampler.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace chip::alt {
namespace {

constexpr double pass_hz = 18000.0;
constexpr double blackman_width = 5.5;  // transition band of a Blackman window, in fs / taps

}  // namespace

AltResampler::AltResampler(double clock_hz, double rate_hz)
    : step_(
          static_cast<std::int64_t>(std::llround(clock_hz / rate_hz * static_cast<double>(one)))) {
    const double stop_hz = rate_hz - pass_hz;
    taps_ = static_cast<std::size_t>(std::ceil(blackman_width * clock_hz / (stop_hz - pass_hz)));
    taps_ += taps_ % 2;
    const double cutoff = (pass_hz + stop_hz) / 2.0 / clock_hz;  // cycles per chip cycle
    const double half = static_cast<double>(taps_) / 2.0;
    kernel_.resize((phases + 1) * taps_);
    for (int p = 0; p <= phases; ++p) {
        // Row p is for an output p / phases of a cycle before the newest sample; tap m
        // multiplies the m-th oldest sample of the window.
        double sum = 0.0;
        std::vector<double> row(taps_);
        for (std::size_t m = 0; m < taps_; ++m) {
            const double t = static_cast<double>(m) + static_cast<double>(p) / phases - half + 1.0;
            if (std::abs(t) >= half) continue;
            const double x = 2.0 * cutoff * t;
            const double sinc =
                x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
            const double w = (t + half) / (2.0 * half);
            const double window = 0.42 - 0.5 * std::cos(2.0 * std::numbers::pi * w) +
                                  0.08 * std::cos(4.0 * std::numbers::pi * w);
            row[m] = sinc * window;
            sum += row[m];
        }
        for (std::size_t m = 0; m < taps_; ++m) {
            kernel_[static_cast<std::size_t>(p) * taps_ + m] = static_cast<float>(row[m] / sum);
        }
    }
    reset();
}

void AltResampler::reset() {
    history_.assign(2 * taps_, 0.0f);
    position_ = 0;
    until_next_ = one;  // the first output comes with the first sample
}

std::int16_t AltResampler::take() {
    // until_next_ is now in (-1, 0]: the output time lies that far into the last cycle.
    const std::int64_t into = -until_next_;  // 0 .. one
    until_next_ += step_;
    const std::int64_t scaled = into * phases;
    const auto phase = static_cast<std::size_t>(scaled >> 32);
    const float alpha = static_cast<float>(scaled & (one - 1)) / static_cast<float>(one);
    const float* window = &history_[position_];  // oldest first
    const float* a = &kernel_[phase * taps_];
    const float* b = a + taps_;
    // Four running sums per row: one vector register each.
    float sa[4] = {};
    float sb[4] = {};
    std::size_t m = 0;
    for (; m + 4 <= taps_; m += 4) {
        for (std::size_t k = 0; k < 4; ++k) {
            sa[k] += window[m + k] * a[m + k];
            sb[k] += window[m + k] * b[m + k];
        }
    }
    float ya = 0.0f;
    float yb = 0.0f;
    for (; m < taps_; ++m) {
        ya += window[m] * a[m];
        yb += window[m] * b[m];
    }
    for (std::size_t k = 0; k < 4; ++k) {
        ya += sa[k];
        yb += sb[k];
    }
    const float y = ya + (yb - ya) * alpha;
    return static_cast<std::int16_t>(std::clamp(std::lround(y), -32768L, 32767L));
}

}  // namespace chip::alt
