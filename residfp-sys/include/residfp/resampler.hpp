// From one sample per chip cycle to the output rate. All three kinds time their output by
// the cycle count alone, so n cycles never give more than ceil(n * rate / clock) + 1
// samples, however the cycles are split between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "residfp/external_filter.hpp"

namespace residfp {

// Output instants: every clock/rate cycles, in 32.32 fixed point.
class OutputClock {
public:
    OutputClock() = default;
    OutputClock(double clock_hz, double rate_hz);

    std::int64_t cycles_per_output() const { return step_; }

private:
    std::int64_t step_ = std::int64_t{1} << 32;
};

// Decimation: each output takes the chip's sample of the cycle on which it falls due.
class ZeroOrderResampler {
public:
    ZeroOrderResampler(double clock_hz, double rate_hz);
    void reset();
    std::size_t process(const std::int16_t* in, std::size_t count, std::int16_t* out);

private:
    OutputClock clock_;
    std::int64_t until_next_ = 0;  // 32.32 cycles until the next output falls due
};

// No resampling: one output per cycle.
class PassThrough {
public:
    void reset() {}
    std::size_t process(const std::int16_t* in, std::size_t count, std::int16_t* out);
};

// Band-limited resampling in two windowed-sinc passes: an integer decimation to an
// intermediate rate of a few times the output rate, then a polyphase pass to the output
// rate with linear interpolation between 64 filter phases. Both filters are Kaiser-windowed
// with coefficients of up to 15 fraction bits; the pass band ends at 20 kHz (scaled for low output
// rates) and nothing that would fold into it passes above the stop-band attenuation.
class TwoPassSincResampler {
public:
    static constexpr int phases = 64;
    static constexpr double stop_band_db = 85.0;

    // Nothing when the rates do not allow it (non-finite, too low, or rate above clock / 4).
    static std::optional<TwoPassSincResampler> create(double clock_hz, double rate_hz);

    void reset();
    std::size_t process(const std::int16_t* in, std::size_t count, std::int16_t* out);
    // The same for the output stage's samples, run here from the mixer's output: the stage is
    // a chain of dependent steps, and the passes' sums of products run beside it when both go
    // in one sweep.
    std::size_t process(const float* mixed, std::size_t count, ExternalFilter& stage,
                        std::int16_t* out);

    int decimation() const { return decimation_; }
    std::size_t first_taps() const { return first_.size(); }
    std::size_t second_taps() const { return second_taps_; }

private:
    TwoPassSincResampler() = default;
    // Both passes over `count` new inputs, which source(destination, first, n) writes n at a
    // time: each stretch ends with the input that completes an intermediate sample, and the
    // outputs that have come due follow it.
    template <class Source>
    std::size_t run(std::size_t count, std::int16_t* out, Source source);
    std::int16_t interpolate(std::int64_t position) const;
    std::size_t middle_count() const { return middle_.size() - (second_stride_ - second_taps_); }

    // Both passes take their sums of products a whole number of vector lanes at a time: the
    // pass-1 taps lead with zeros and each pass-2 row ends with zeros up to that length.
    static constexpr std::size_t lanes = 8;

    OutputClock clock_;
    int decimation_ = 1;
    std::vector<std::int16_t> first_;         // pass-1 taps (odd count, centred)
    std::vector<std::int16_t> first_padded_;  // the same after the leading zeros
    std::size_t second_taps_ = 0;             // pass-2 taps per phase (even)
    std::size_t second_stride_ = 0;           // pass-2 row length with the trailing zeros
    std::vector<std::int16_t> second_;        // (phases + 1) rows of pass-2 taps
    int first_bits_ = 15;                     // fraction bits of the pass-1 taps
    int second_bits_ = 15;                    // fraction bits of the pass-2 taps
    std::int64_t latency_ = 0;  // 32.32 cycles between an output's time and its emission

    std::vector<std::int16_t> input_;  // pass-1 history (a padded row less one) and new input
    // Intermediate samples, middle_[i] at time i * D, then zeros for the pass-2 rows' ends.
    std::vector<std::int16_t> middle_;
    int since_middle_ = 0;       // inputs since the last intermediate sample
    std::int64_t now_ = 0;       // time of the newest input, whole cycles
    std::int64_t next_out_ = 0;  // 32.32 time of the next output
};

}  // namespace residfp
