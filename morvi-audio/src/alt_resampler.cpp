// Kernel design and the filtering of the second emulator's resampler.
#include "detail/alt_resampler.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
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
    // Silence before the first sample fills the first window.
    history_.assign(taps_ + piece, 0.0f);
    fill_ = taps_;
    until_next_ = one;  // the first output comes with the first sample
    due_.clear();
    due_.reserve(piece);
}

std::size_t AltResampler::run(std::span<const float> samples, std::int16_t* out) {
    std::size_t produced = 0;
    while (!samples.empty()) {
        const std::size_t count = std::min(samples.size(), piece);
        produced += take_piece(samples.first(count), out + produced);
        samples = samples.subspan(count);
    }
    return produced;
}

std::size_t AltResampler::take_piece(std::span<const float> samples, std::int16_t* out) {
    if (fill_ + samples.size() > history_.size()) {
        // The window only reaches back taps samples: keep those and start over behind them.
        std::copy(history_.begin() + static_cast<std::ptrdiff_t>(fill_ - taps_),
                  history_.begin() + static_cast<std::ptrdiff_t>(fill_), history_.begin());
        fill_ = taps_;
    }
    std::copy(samples.begin(), samples.end(),
              history_.begin() + static_cast<std::ptrdiff_t>(fill_));
    // Find the outputs first: the sums for them are independent of one another.
    due_.clear();
    std::int64_t until = until_next_;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        until -= one;
        if (until <= 0) {
            // The output time lies -until into this sample's cycle.
            due_.push_back({fill_ + i, -until});
            until += step_;
        }
    }
    until_next_ = until;
    fill_ += samples.size();
    std::size_t k = 0;
    for (; k + 2 <= due_.size(); k += 2) output_pair(due_[k], due_[k + 1], out + k);
    if (k < due_.size()) out[k] = output(due_[k]);
    return due_.size();
}

namespace {

// Four floats, one vector register: the running sums of taps m, m + 4, m + 8, ... for
// m = 0 .. 3, added in the same order on every machine.
using Lanes = float __attribute__((vector_size(16)));

Lanes load(const float* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The sums of one output's two kernel rows over its window.
struct RowSums {
    Lanes a{};
    Lanes b{};
};

// One output from its two row sums: the rows' tails, the lanes, then the blend between rows.
template <class Rows>
std::int16_t finish(const RowSums& s, const Rows& r, std::size_t from, std::size_t taps) {
    float ya = 0.0f;
    float yb = 0.0f;
    for (std::size_t m = from; m < taps; ++m) {
        ya += r.window[m] * r.a[m];
        yb += r.window[m] * r.b[m];
    }
    for (int k = 0; k < 4; ++k) {
        ya += s.a[k];
        yb += s.b[k];
    }
    const float y = ya + (yb - ya) * r.alpha;
    return static_cast<std::int16_t>(std::clamp(std::lround(y), -32768L, 32767L));
}

}  // namespace

AltResampler::Rows AltResampler::rows(const Due& d) const {
    // Phase and blend from how far past the newest sample the output falls.
    const std::int64_t scaled = d.into * phases;
    const float* a = &kernel_[static_cast<std::size_t>(scaled >> 32) * taps_];
    return {&history_[d.newest + 1 - taps_], a, a + taps_,
            static_cast<float>(scaled & (one - 1)) / static_cast<float>(one)};
}

std::int16_t AltResampler::output(const Due& d) const {
    const Rows r = rows(d);
    const std::size_t whole = taps_ - taps_ % 4;
    RowSums s;
    for (std::size_t m = 0; m < whole; m += 4) {
        const Lanes w = load(r.window + m);
        s.a += w * load(r.a + m);
        s.b += w * load(r.b + m);
    }
    return finish(s, r, whole, taps_);
}

void AltResampler::output_pair(const Due& d0, const Due& d1, std::int16_t* out) const {
    const Rows r0 = rows(d0);
    const Rows r1 = rows(d1);
    const std::size_t whole = taps_ - taps_ % 4;
    RowSums s0;
    RowSums s1;
    for (std::size_t m = 0; m < whole; m += 4) {
        const Lanes w0 = load(r0.window + m);
        const Lanes w1 = load(r1.window + m);
        s0.a += w0 * load(r0.a + m);
        s0.b += w0 * load(r0.b + m);
        s1.a += w1 * load(r1.a + m);
        s1.b += w1 * load(r1.b + m);
    }
    out[0] = finish(s0, r0, whole, taps_);
    out[1] = finish(s1, r1, whole, taps_);
}

}  // namespace chip::alt
