// The C64's output stage after the chip: an RC low-pass of 10 us (10 kOhm, 1 nF) and an RC
// high-pass whose resistor is a setting (1 kOhm to 10 kOhm with 10 uF).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace residfp {

class ExternalFilter {
public:
    ExternalFilter() { configure(985248.0, 0.0); }

    // Coefficients for a chip clock and a high-pass setting x (clamped to 0..1): the resistor
    // is (1 - x) * 9000 + 1000 Ohm.
    void configure(double clock_hz, double high_pass_setting);
    void reset();

    // Low-pass coefficient in 1/128, high-pass coefficient in 1/131072 per cycle.
    std::int32_t low_pass_coefficient() const { return low_pass_; }
    std::int32_t high_pass_coefficient() const { return high_pass_; }

    // One cycle of the mixed, volume-scaled chip output; the result is in the same units.
    std::int32_t clock(std::int32_t input) {
        low_ += (((std::int64_t{input} << state_bits) - low_) * low_pass_) >> 7;
        high_ += ((low_ - high_) * high_pass_) >> 17;
        return static_cast<std::int32_t>((low_ - high_) >> state_bits);
    }

    // The floating-point form of clock(): the same coefficients, with each state a weighted
    // mean of itself and its input, so only one product and one sum stand between one sample
    // and the next. A stretch of samples takes its states in registers from a Run and gives
    // them back with finish().
    class Run {
    public:
        explicit Run(const ExternalFilter& stage)
            : low_(stage.low_float_),
              high_(stage.high_float_),
              low_pass_(static_cast<float>(stage.low_pass_) / 128.0f),
              high_pass_(static_cast<float>(stage.high_pass_) / 131072.0f),
              low_keep_(1.0f - low_pass_),
              high_keep_(1.0f - high_pass_) {}

        // The next sample's level in output units.
        float step(float input) {
            low_ = low_ * low_keep_ + input * low_pass_;
            high_ = high_ * high_keep_ + low_ * high_pass_;
            return low_ - high_;
        }

    private:
        friend class ExternalFilter;
        float low_;
        float high_;
        float low_pass_;
        float high_pass_;
        float low_keep_;
        float high_keep_;
    };

    Run start() const { return Run(*this); }
    void finish(const Run& run) {
        low_float_ = run.low_;
        high_float_ = run.high_;
    }

    // A level clamped into a 16-bit sample.
    static std::int16_t sample(float level) {
        return static_cast<std::int16_t>(std::min(std::max(level, -32768.0f), 32767.0f));
    }

    // A block of samples in output units, clamped into 16 bits.
    void process(const float* input, std::int16_t* out, std::size_t cycles) {
        Run run = start();
        for (std::size_t i = 0; i < cycles; ++i) out[i] = sample(run.step(input[i]));
        finish(run);
    }

private:
    static constexpr int state_bits = 12;

    std::int64_t low_ = 0;
    std::int64_t high_ = 0;
    float low_float_ = 0.0f;
    float high_float_ = 0.0f;
    std::int32_t low_pass_ = 0;
    std::int32_t high_pass_ = 0;
};

}  // namespace residfp
