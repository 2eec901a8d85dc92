// Resampler filter design and the per-block work of the three resamplers.
#include "residfp/resampler.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "detail/det_math.hpp"
#include "morvi/base/internal_error.hpp"

namespace residfp {
namespace {

constexpr std::int64_t one = std::int64_t{1} << 32;  // 1.0 in 32.32

std::size_t padded(std::size_t taps, std::size_t lanes) {
    return (taps + lanes - 1) / lanes * lanes;
}

// Sums of products of 16-bit values, exact in 32 bits for the taps here (checked at their
// design), so their order is free and the compiler takes them a vector at a time.
std::int32_t dot(const std::int16_t* a, const std::int16_t* b, std::size_t n) {
    std::int32_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += std::int32_t{a[i]} * std::int32_t{b[i]};
    return sum;
}

// Two rows against the same window at once, so the window is read once.
void dot2(const std::int16_t* window, const std::int16_t* row_a, const std::int16_t* row_b,
          std::size_t n, std::int32_t& a, std::int32_t& b) {
    std::int32_t sum_a = 0;
    std::int32_t sum_b = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t w = window[i];
        sum_a += w * std::int32_t{row_a[i]};
        sum_b += w * std::int32_t{row_b[i]};
    }
    a = sum_a;
    b = sum_b;
}

std::int16_t clamp16(std::int64_t v) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32768, 32767));
}

double bessel_i0(double x) {
    const double q = x * x / 4.0;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < 200 && term > sum * 1e-18; ++k) {
        term *= q / (static_cast<double>(k) * k);
        sum += term;
    }
    return sum;
}

// Kaiser-windowed low-pass between a pass-band and a stop-band edge (in cycles per input
// sample), evaluated at offset tau from its centre; `half` is the half-length in samples.
struct Kaiser {
    double cutoff = 0.0;  // centre of the transition band, cycles per sample
    double beta = 0.0;
    double half = 1.0;
    double i0_beta = 1.0;

    double at(double tau) const {
        const double r = tau / half;
        if (r <= -1.0 || r >= 1.0) return 0.0;
        const double x = 2.0 * cutoff * tau;
        const double sinc = x == 0.0 ? 1.0 : det::sin_pi(x) / (det::pi * x);
        return 2.0 * cutoff * sinc * bessel_i0(beta * det::sqrt(1.0 - r * r)) / i0_beta;
    }
};

double kaiser_beta() { return 0.1102 * (TwoPassSincResampler::stop_band_db - 8.7); }

// Taps needed for a transition band of `width` cycles per sample.
double kaiser_taps(double width) {
    return (TwoPassSincResampler::stop_band_db - 7.95) / (14.36 * width);
}

// Fraction bits for a row: 15 unless the sum of its magnitudes (at unit DC gain) could take
// a sum of products of 16-bit samples beyond 32 bits.
int fraction_bits(const std::vector<double>& row) {
    double sum = 0.0;
    double magnitude = 0.0;
    for (const double c : row) {
        sum += c;
        magnitude += std::abs(c);
    }
    int bits = 15;
    while (bits > 10 && magnitude / std::abs(sum) * std::ldexp(1.0, bits) >= 65000.0) --bits;
    return bits;
}

// Scales a row to a DC gain of exactly 1.0 with the given fraction bits.
std::vector<std::int16_t> quantise(const std::vector<double>& row, int bits) {
    double sum = 0.0;
    for (const double c : row) sum += c;
    const std::int32_t unity = std::int32_t{1} << bits;
    std::vector<std::int16_t> q(row.size());
    std::int32_t total = 0;
    std::size_t largest = 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
        q[i] = static_cast<std::int16_t>(std::lround(row[i] / sum * unity));
        total += q[i];
        if (std::abs(row[i]) > std::abs(row[largest])) largest = i;
    }
    q[largest] = static_cast<std::int16_t>(q[largest] + (unity - total));
    return q;
}

std::int32_t absolute_sum(const std::int16_t* row, std::size_t n) {
    std::int32_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += std::abs(std::int32_t{row[i]});
    return sum;
}

}  // namespace

OutputClock::OutputClock(double clock_hz, double rate_hz)
    : step_(
          static_cast<std::int64_t>(std::llround(clock_hz / rate_hz * static_cast<double>(one)))) {}

ZeroOrderResampler::ZeroOrderResampler(double clock_hz, double rate_hz)
    : clock_(clock_hz, rate_hz) {}

void ZeroOrderResampler::reset() { until_next_ = 0; }

std::size_t ZeroOrderResampler::process(const std::int16_t* in, std::size_t count,
                                        std::int16_t* out) {
    std::size_t produced = 0;
    for (std::size_t i = 0; i < count; ++i) {
        until_next_ -= one;
        if (until_next_ < 0) {
            out[produced++] = in[i];
            until_next_ += clock_.cycles_per_output();
        }
    }
    return produced;
}

std::size_t PassThrough::process(const std::int16_t* in, std::size_t count, std::int16_t* out) {
    std::copy(in, in + count, out);
    return count;
}

std::optional<TwoPassSincResampler> TwoPassSincResampler::create(double clock_hz, double rate_hz) {
    if (!std::isfinite(clock_hz) || !std::isfinite(rate_hz)) return std::nullopt;
    if (clock_hz < 100000.0 || clock_hz > 10000000.0) return std::nullopt;
    if (rate_hz < 4000.0 || rate_hz > clock_hz / 4.0) return std::nullopt;

    TwoPassSincResampler r;
    r.clock_ = OutputClock(clock_hz, rate_hz);
    const double pass_hz = std::min(20000.0, rate_hz * (20000.0 / 44100.0));
    const double stop_hz = rate_hz - pass_hz;  // nothing above it may fold below pass_hz

    // The decimation that costs the fewest multiplications per cycle.
    double best_cost = std::numeric_limits<double>::max();
    r.decimation_ = 2;
    for (int d = 2; d <= 64; ++d) {
        const double middle_hz = clock_hz / d;
        if (middle_hz / 2.0 <= stop_hz) break;
        const double first = kaiser_taps((middle_hz - 2.0 * pass_hz) / clock_hz);
        const double second = kaiser_taps((stop_hz - pass_hz) / middle_hz);
        const double cost = first / d + 2.0 * second * rate_hz / clock_hz;
        if (cost < best_cost) {
            best_cost = cost;
            r.decimation_ = d;
        }
    }
    const int d = r.decimation_;
    const double middle_hz = clock_hz / d;
    const double beta = kaiser_beta();

    // Pass 1: pass band to pass_hz, stop band from middle_hz - pass_hz (what folds below
    // pass_hz at the intermediate rate).
    {
        const double width = (middle_hz - 2.0 * pass_hz) / clock_hz;
        const std::size_t taps = static_cast<std::size_t>(std::ceil(kaiser_taps(width))) | 1u;
        const Kaiser k{(middle_hz / 2.0) / clock_hz, beta,
                       static_cast<double>(taps - 1) / 2.0 + 1.0, bessel_i0(beta)};
        std::vector<double> row(taps);
        for (std::size_t i = 0; i < taps; ++i) {
            row[i] = k.at(static_cast<double>(i) - static_cast<double>(taps - 1) / 2.0);
        }
        r.first_bits_ = fraction_bits(row);
        r.first_ = quantise(row, r.first_bits_);
        r.first_padded_.assign(padded(taps, lanes) - taps, 0);
        r.first_padded_.insert(r.first_padded_.end(), r.first_.begin(), r.first_.end());
    }

    // Pass 2: pass band to pass_hz, stop band from stop_hz, at the intermediate rate.
    {
        const double width = (stop_hz - pass_hz) / middle_hz;
        std::size_t taps = static_cast<std::size_t>(std::ceil(kaiser_taps(width)));
        taps += taps % 2;
        r.second_taps_ = taps;
        r.second_stride_ = padded(taps, lanes);
        const double half = static_cast<double>(taps) / 2.0;
        const Kaiser k{((pass_hz + stop_hz) / 2.0) / middle_hz, beta, half, bessel_i0(beta)};
        r.second_.reserve((phases + 1) * r.second_stride_);
        std::vector<std::vector<double>> rows(phases + 1, std::vector<double>(taps));
        r.second_bits_ = 15;
        for (int p = 0; p <= phases; ++p) {
            auto& row = rows[static_cast<std::size_t>(p)];
            for (std::size_t m = 0; m < taps; ++m) {
                row[m] =
                    k.at(static_cast<double>(p) / phases + half - 1.0 - static_cast<double>(m));
            }
            r.second_bits_ = std::min(r.second_bits_, fraction_bits(row));
        }
        for (const auto& row : rows) {
            const auto q = quantise(row, r.second_bits_);
            r.second_.insert(r.second_.end(), q.begin(), q.end());
            r.second_.resize(r.second_.size() + r.second_stride_ - taps, 0);
        }
    }

    // Sums of products must stay inside 32 bits for any 16-bit input.
    morvi::check(absolute_sum(r.first_.data(), r.first_.size()) < 65536, "pass-1 taps too large");
    for (int p = 0; p <= phases; ++p) {
        morvi::check(absolute_sum(&r.second_[static_cast<std::size_t>(p) * r.second_stride_],
                                  r.second_taps_) < 65536,
                     "pass-2 taps too large");
    }

    // An output is emitted once every intermediate sample that it needs exists.
    const std::int64_t first_delay = static_cast<std::int64_t>(r.first_.size() - 1) / 2;
    r.latency_ = ((static_cast<std::int64_t>(r.second_taps_ / 2) + 1) * d + first_delay) * one;
    r.reset();
    return r;
}

void TwoPassSincResampler::reset() {
    input_.assign(first_padded_.size() - 1, 0);
    middle_.assign(second_taps_ + 2 + (second_stride_ - second_taps_), 0);
    since_middle_ = 0;
    const std::int64_t first_delay = static_cast<std::int64_t>(first_.size() - 1) / 2;
    now_ = static_cast<std::int64_t>(middle_count() - 1) * decimation_ + first_delay;
    next_out_ = (now_ + 1) * one - latency_;
}

std::size_t TwoPassSincResampler::process(const std::int16_t* in, std::size_t count,
                                          std::int16_t* out) {
    return run(count, out, [in](std::int16_t* to, std::size_t first, std::size_t n) {
        std::copy(in + first, in + first + n, to);
    });
}

std::size_t TwoPassSincResampler::process(const float* mixed, std::size_t count,
                                          ExternalFilter& stage, std::int16_t* out) {
    ExternalFilter::Run stage_run = stage.start();
    const std::size_t produced =
        run(count, out, [mixed, &stage_run](std::int16_t* to, std::size_t first, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                to[i] = ExternalFilter::sample(stage_run.step(mixed[first + i]));
            }
        });
    stage.finish(stage_run);
    return produced;
}

template <class Source>
std::size_t TwoPassSincResampler::run(std::size_t count, std::int16_t* out, Source source) {
    if (count == 0) return 0;
    const std::size_t taps = first_padded_.size();
    const std::size_t history = taps - 1;
    input_.resize(history + count);
    std::int16_t* const input = input_.data() + history;  // the block's first input
    const auto d = static_cast<std::size_t>(decimation_);
    const std::size_t slack = second_stride_ - second_taps_;
    std::size_t next = d - static_cast<std::size_t>(since_middle_);  // inputs to the next one
    std::size_t done = 0;
    std::size_t produced = 0;
    while (done < count) {
        const std::size_t n = std::min(next, count - done);
        source(input + done, done, n);
        done += n;
        next -= n;
        if (next > 0) break;  // the block ends within an intermediate sample's inputs
        // Pass 1: the intermediate sample that the last input completes.
        const std::int32_t sum = dot(input + done - taps, first_padded_.data(), taps);
        middle_.push_back(0);
        middle_[middle_.size() - 1 - slack] =
            clamp16((std::int64_t{sum} + (std::int64_t{1} << (first_bits_ - 1))) >> first_bits_);
        next = d;
        // Pass 2: every output whose emission time has come.
        const std::int64_t now = (now_ + static_cast<std::int64_t>(done)) * one;
        while (next_out_ + latency_ <= now) {
            out[produced++] = interpolate(next_out_);
            next_out_ += clock_.cycles_per_output();
        }
    }
    since_middle_ = static_cast<int>(d - next);
    now_ += static_cast<std::int64_t>(count);
    while (next_out_ + latency_ <= now_ * one) {
        out[produced++] = interpolate(next_out_);
        next_out_ += clock_.cycles_per_output();
    }

    // Keep only the history that later samples need.
    input_.erase(input_.begin(), input_.end() - static_cast<std::ptrdiff_t>(history));
    const std::int64_t next_index = next_out_ / decimation_ / one;
    const std::int64_t keep_from =
        std::max<std::int64_t>(0, next_index - static_cast<std::int64_t>(second_taps_ / 2) + 1);
    if (keep_from > 0) {
        middle_.erase(middle_.begin(), middle_.begin() + static_cast<std::ptrdiff_t>(keep_from));
        next_out_ -= keep_from * decimation_ * one;
        now_ -= keep_from * decimation_;
    }
    return produced;
}

std::int16_t TwoPassSincResampler::interpolate(std::int64_t position) const {
    const std::int64_t u = position / decimation_;
    const std::int64_t index = u / one;
    const std::uint32_t fraction = static_cast<std::uint32_t>(u - index * one);
    const std::size_t phase = fraction >> 26;  // of 64
    const std::int64_t alpha = (fraction >> 10) & 0xFFFF;
    const std::size_t start =
        static_cast<std::size_t>(index - static_cast<std::int64_t>(second_taps_ / 2) + 1);
    const std::int16_t* window = &middle_[start];
    std::int32_t a = 0;
    std::int32_t b = 0;
    dot2(window, &second_[phase * second_stride_], &second_[(phase + 1) * second_stride_],
         second_stride_, a, b);
    const std::int64_t mixed = std::int64_t{a} * (65536 - alpha) + std::int64_t{b} * alpha;
    const int shift = 16 + second_bits_;
    return clamp16((mixed + (std::int64_t{1} << (shift - 1))) >> shift);
}

}  // namespace residfp
