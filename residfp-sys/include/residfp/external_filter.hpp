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

    // A block of samples in output units, clamped into 16 bits. Floating point with the
    // same coefficients as the fixed-point form above; each state is a weighted mean of itself
    // and its input, so only one product and one sum stand between one sample and the next.
    void process(const float* input, std::int16_t* out, std::size_t cycles) {
        float low = low_float_;
        float high = high_float_;
        const float low_pass = static_cast<float>(low_pass_) / 128.0f;
        const float high_pass = static_cast<float>(high_pass_) / 131072.0f;
        const float low_keep = 1.0f - low_pass;
        const float high_keep = 1.0f - high_pass;
        for (std::size_t i = 0; i < cycles; ++i) {
            low = low * low_keep + input[i] * low_pass;
            high = high * high_keep + low * high_pass;
            const float v = std::min(std::max(low - high, -32768.0f), 32767.0f);
            out[i] = static_cast<std::int16_t>(v);
        }
        low_float_ = low;
        high_float_ = high;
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
