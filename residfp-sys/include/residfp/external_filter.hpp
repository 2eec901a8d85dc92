// The C64's output stage after the chip: an RC low-pass of 10 us (10 kOhm, 1 nF) and an RC
// high-pass whose resistor is a setting (1 kOhm to 10 kOhm with 10 uF).
#pragma once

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

    // A block of cycles, each scaled down by 2^shift and clamped into 16 bits.
    void process(const std::int32_t* input, std::int16_t* out, std::size_t cycles, int shift) {
        std::int64_t low = low_;
        std::int64_t high = high_;
        const std::int64_t low_pass = low_pass_;
        const std::int64_t high_pass = high_pass_;
        for (std::size_t i = 0; i < cycles; ++i) {
            low += (((std::int64_t{input[i]} << state_bits) - low) * low_pass) >> 7;
            high += ((low - high) * high_pass) >> 17;
            const std::int64_t v = (low - high) >> (state_bits + shift);
            out[i] = static_cast<std::int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
        }
        low_ = low;
        high_ = high;
    }

private:
    static constexpr int state_bits = 12;

    std::int64_t low_ = 0;
    std::int64_t high_ = 0;
    std::int32_t low_pass_ = 0;
    std::int32_t high_pass_ = 0;
};

}  // namespace residfp
