// From one sample per chip cycle to the output rate. All three kinds time their output by
// the cycle count alone, so n cycles never give more than ceil(n * rate / clock) + 1
// samples, however the cycles are split between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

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

    int decimation() const { return decimation_; }
    std::size_t first_taps() const { return first_.size(); }
    std::size_t second_taps() const { return second_taps_; }

private:
    TwoPassSincResampler() = default;
    std::int16_t interpolate(std::int64_t position) const;

    OutputClock clock_;
    int decimation_ = 1;
    std::vector<std::int16_t> first_;   // pass-1 taps (odd count, centred)
    std::size_t second_taps_ = 0;       // pass-2 taps per phase (even)
    std::vector<std::int16_t> second_;  // (phases + 1) rows of pass-2 taps
    int first_bits_ = 15;               // fraction bits of the pass-1 taps
    int second_bits_ = 15;              // fraction bits of the pass-2 taps
    std::int64_t latency_ = 0;          // 32.32 cycles between an output's time and its emission

    std::vector<std::int16_t> input_;   // pass-1 history followed by new input
    std::vector<std::int16_t> middle_;  // intermediate samples; middle_[i] is at time i * D
    int since_middle_ = 0;              // inputs since the last intermediate sample
    std::int64_t now_ = 0;              // time of the newest input, whole cycles
    std::int64_t next_out_ = 0;         // 32.32 time of the next output
};

}  // namespace residfp
