// One voice's oscillator: the 24-bit phase accumulator, the four waveforms, the 23-bit noise
// register, hard sync and ring modulation, and the test bit.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "residfp/chip_model.hpp"
#include "residfp/combined_waveforms.hpp"

namespace residfp {

class WaveGenerator {
public:
    static constexpr std::uint32_t accumulator_mask = 0xFFFFFF;  // 24 bits
    static constexpr std::uint32_t noise_mask = 0x7FFFFF;        // 23 bits
    static constexpr std::uint32_t noise_seed = 0x7FFFFF;        // power-on and test value
    static constexpr std::uint16_t output_mask = 0xFFF;          // 12 bits

    WaveGenerator();

    // Chip model and combined-waveform strength (kept over a reset).
    void configure(ChipModel model, CombinedStrength strength);
    void reset();

    void write_freq_lo(std::uint8_t value);
    void write_freq_hi(std::uint8_t value);
    void write_pw_lo(std::uint8_t value);
    void write_pw_hi(std::uint8_t value);  // only the low 4 bits exist
    void write_control(std::uint8_t value);

    // A chip cycle runs in three steps over all voices: clock, then synchronize, then output.
    void clock() {
        if (test_) return;
        const std::uint32_t before = accumulator_;
        accumulator_ = (accumulator_ + frequency_) & accumulator_mask;
        const std::uint32_t rose = ~before & accumulator_;
        msb_rising_ = (rose & 0x800000) != 0;
        if (rose & 0x080000) shift_noise();  // bit 19 going high clocks the noise register
    }

    // Hard sync: this accumulator restarts when the source's top bit has just gone high.
    void synchronize(const WaveGenerator& source) {
        if (sync_ && source.msb_rising_) accumulator_ = 0;
    }

    // The 12-bit waveform output for this cycle; ring modulation takes the source's top bit.
    std::uint16_t output(const WaveGenerator& ring_source) {
        switch (waveform_) {
            case 0x0:
                return floating_output();
            case 0x1:
                return latch(triangle(ring_source));
            case 0x2:
                return latch(saw());
            case 0x3:
                return latch(write_back(combined_->saw_triangle[triangle(ring_source) & saw()]));
            case 0x4:
                return latch(pulse());
            case 0x5:
                return latch(combined_->pulse_triangle[triangle(ring_source) & pulse()]);
            case 0x6:
                return latch(write_back(combined_->pulse_saw[saw() & pulse()]));
            case 0x7:
                return latch(write_back(
                    combined_->pulse_saw_triangle[triangle(ring_source) & saw() & pulse()]));
            case 0x8:
                return latch(noise());
            default:
                return latch(noise_combined(ring_source));
        }
    }

    // Runs `cycles` cycles of an oscillator that takes nothing from another voice (no sync,
    // no ring modulation) and writes table[output] * gain for each; the same as clock()
    // followed by output() every cycle. Triangle, saw and pulse are each a function of the
    // cycle's number alone, so a stretch of them runs without a branch; noise and a floating
    // output stay the same from one clock of the noise register to the next and are filled.
    void run_free(std::size_t cycles, const float* table, float gain, float* out) {
        if (cycles == 1 || test_ || ring_ || !plain_waveform()) {
            for (std::size_t i = 0; i < cycles; ++i) {
                clock();
                out[i] = table[output(*this)] * gain;
            }
            return;
        }
        run_plain<true>(cycles, table, gain, out);
    }

    // The same without the output: the oscillator's state moves on as in run_free().
    void advance_free(std::size_t cycles) {
        if (test_ || ring_ || !plain_waveform()) {
            for (std::size_t i = 0; i < cycles; ++i) {
                clock();
                output(*this);
            }
            return;
        }
        run_plain<false>(cycles, nullptr, 0.0f, nullptr);
    }

    std::uint32_t accumulator() const { return accumulator_; }
    std::uint32_t noise_register() const { return noise_; }
    bool msb_rising() const { return msb_rising_; }
    bool test() const { return test_; }
    bool sync() const { return sync_; }
    bool ring() const { return ring_; }
    std::uint8_t waveform() const { return waveform_; }

private:
    // No waveform, or one of the four alone.
    bool plain_waveform() const {
        return waveform_ == 0x0 || waveform_ == 0x1 || waveform_ == 0x2 || waveform_ == 0x4 ||
               waveform_ == 0x8;
    }

    // Cycles from now before the one on which accumulator bit 19 rises and clocks the noise
    // register. The accumulator adds less than 2^19 a cycle, so the bit rises each time the
    // sum passes an odd multiple of 2^19 (the 24-bit wrap keeps that parity).
    std::uint32_t cycles_before_noise_clock() const {
        if (frequency_ == 0) return ~std::uint32_t{0};
        const std::uint32_t next_odd = ((accumulator_ >> 19) + 1) | 1u;
        return ((next_odd << 19) - accumulator_ - 1) / frequency_;
    }

    // run_free() and advance_free() for the plain waveforms. Only the noise output changes
    // with the noise register, so the others run a whole stretch at once and count its clocks
    // of the register after; noise runs from one clock to the next. The sums within a stretch
    // stay below 2^28 + 2^24, so they need no wrap until it ends.
    template <bool write>
    void run_plain(std::size_t cycles, const float* table, float gain, float* out) {
        constexpr std::size_t longest = 4096;
        const std::uint32_t frequency = frequency_;
        const bool noise = waveform_ == 0x8;
        std::size_t i = 0;
        while (i < cycles) {
            const std::size_t plain = std::min<std::size_t>(
                std::min(cycles - i, longest), noise ? cycles_before_noise_clock() : longest);
            if (plain > 0) {
                const std::uint32_t start = accumulator_;
                const std::uint32_t end = start + static_cast<std::uint32_t>(plain) * frequency;
                if constexpr (write) fill_plain(start, plain, table, gain, out + i);
                if (waveform_ == 0x0) {
                    run_floating(plain);
                } else {
                    last_output_ = plain_output(end);
                }
                // Bit 19 rises once for each odd multiple of 2^19 passed.
                const std::uint32_t clocks = ((end >> 19) + 1) / 2 - ((start >> 19) + 1) / 2;
                for (std::uint32_t c = 0; c < clocks; ++c) shift_noise();
                const std::uint32_t before = (end - frequency) & accumulator_mask;
                accumulator_ = end & accumulator_mask;
                msb_rising_ = (~before & accumulator_ & 0x800000) != 0;
                i += plain;
            }
            if (noise && i < cycles) {
                clock();
                const std::uint16_t value = output(*this);
                if constexpr (write) out[i] = table[value] * gain;
                ++i;
            }
        }
    }

    // Triangle and saw of an accumulator sum (bits above the 24 ignored).
    static std::uint32_t triangle_of(std::uint32_t sum) {
        const std::uint32_t fold = 0u - ((sum >> 23) & 1u);  // all ones in the falling half
        return ((sum ^ fold) >> 11) & output_mask;
    }
    static std::uint32_t saw_of(std::uint32_t sum) { return (sum >> 12) & output_mask; }

    // A plain waveform's output for an accumulator sum.
    std::uint16_t plain_output(std::uint32_t sum) const {
        switch (waveform_) {
            case 0x1:
                return static_cast<std::uint16_t>(triangle_of(sum));
            case 0x2:
                return static_cast<std::uint16_t>(saw_of(sum));
            case 0x4:
                return saw_of(sum) >= pulse_width_ ? output_mask : 0;
            default:
                return noise_output_;
        }
    }

    // table[wave(sum)] * gain for the sums of `cycles` cycles after `sum`.
    template <class Wave>
    static void fill_wave(std::uint32_t sum, std::uint32_t frequency, std::size_t cycles,
                          const float* table, float gain, float* out, Wave wave) {
#pragma GCC unroll 4
        for (std::size_t i = 0; i < cycles; ++i) {
            sum += frequency;
            out[i] = table[wave(sum)] * gain;
        }
    }

    // Outputs of `cycles` cycles that clock no noise, from the accumulator `start`.
    void fill_plain(std::uint32_t start, std::size_t cycles, const float* table, float gain,
                    float* out) const {
        const std::uint32_t frequency = frequency_;
        std::uint32_t sum = start;
        switch (waveform_) {
            case 0x0: {
                // The held level until it has faded, then the faded one.
                const std::size_t held = floating_cycles_ == 0
                                             ? cycles
                                             : std::min<std::size_t>(cycles, floating_cycles_ - 1);
                std::fill_n(out, held, table[last_output_] * gain);
                std::fill_n(out + held, cycles - held, table[0] * gain);
                break;
            }
            case 0x1:
                fill_wave(start, frequency, cycles, table, gain, out, triangle_of);
                break;
            case 0x2:
                fill_wave(start, frequency, cycles, table, gain, out, saw_of);
                break;
            case 0x4: {
                const float high = table[output_mask] * gain;
                const float low = table[0] * gain;
                const auto width = static_cast<std::int32_t>(pulse_width_);
                for (std::size_t i = 0; i < cycles; ++i) {
                    sum += frequency;
                    out[i] = static_cast<std::int32_t>(saw_of(sum)) >= width ? high : low;
                }
                break;
            }
            default:
                std::fill_n(out, cycles, table[noise_output_] * gain);
                break;
        }
    }

    // A deselected output through `cycles` cycles: the floating level fades once.
    void run_floating(std::size_t cycles) {
        if (floating_cycles_ == 0) return;
        if (cycles >= floating_cycles_) {
            floating_cycles_ = 0;
            last_output_ = 0;
        } else {
            floating_cycles_ -= static_cast<std::uint32_t>(cycles);
        }
    }

    std::uint16_t triangle(const WaveGenerator& ring_source) const {
        std::uint32_t msb = accumulator_ & 0x800000;
        if (ring_) msb ^= ring_source.accumulator_ & 0x800000;
        const std::uint32_t folded = msb != 0 ? ~accumulator_ : accumulator_;
        return static_cast<std::uint16_t>((folded >> 11) & output_mask);
    }
    std::uint16_t saw() const { return static_cast<std::uint16_t>(accumulator_ >> 12); }
    std::uint16_t pulse() const {
        return (test_ || (accumulator_ >> 12) >= pulse_width_) ? output_mask : 0;
    }
    std::uint16_t noise() const { return noise_output_; }
    std::uint16_t noise_combined(const WaveGenerator& ring_source);
    void shift_noise();
    std::uint16_t floating_output();
    // The saw's output lines are the accumulator's own top bits. On the 6581 a top line pulled
    // low by the other waveforms pulls the accumulator's top bit with it, so the oscillator
    // never stays in its second half: such combinations repeat twice per period, and pulse+saw
    // falls silent when the pulse is high only in the second half.
    std::uint16_t write_back(std::uint16_t value) {
        if ((value & 0x800) == 0) accumulator_ &= write_back_mask_;
        return value;
    }
    std::uint16_t latch(std::uint16_t value) {
        last_output_ = value;
        return value;
    }

    const CombinedWaveforms* combined_ = nullptr;
    ChipModel model_ = ChipModel::Mos6581;
    std::uint32_t accumulator_ = 0;
    std::uint32_t write_back_mask_ = 0x7FFFFF;  // the 8580 keeps its top bit: all ones
    std::uint32_t frequency_ = 0;               // 16 bits
    std::uint32_t pulse_width_ = 0;             // 12 bits
    std::uint32_t noise_ = noise_seed;
    std::uint16_t noise_output_ = 0;     // the noise register's taps as a waveform, kept current
    std::uint32_t floating_cycles_ = 0;  // cycles until a deselected output has faded
    std::uint16_t last_output_ = 0;
    std::uint8_t waveform_ = 0;  // control bits 7-4: noise, pulse, saw, triangle
    bool test_ = false;
    bool ring_ = false;
    bool sync_ = false;
    bool msb_rising_ = false;
};

}  // namespace residfp
