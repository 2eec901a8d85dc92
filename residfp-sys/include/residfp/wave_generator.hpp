// One voice's oscillator: the 24-bit phase accumulator, the four waveforms, the 23-bit noise
// register, hard sync and ring modulation, and the test bit.
#pragma once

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
    // followed by output() every cycle.
    void run_free(std::size_t cycles, const float* table, float gain, float* out) {
        if (test_ || ring_) {
            for (std::size_t i = 0; i < cycles; ++i) {
                clock();
                out[i] = table[output(*this)] * gain;
            }
            return;
        }
        switch (waveform_) {
            case 0x1:
                run(cycles, table, gain, out, [](std::uint32_t acc, const WaveGenerator&) {
                    const std::uint32_t folded = acc & 0x800000 ? ~acc : acc;
                    return static_cast<std::uint16_t>((folded >> 11) & output_mask);
                });
                break;
            case 0x2:
                run(cycles, table, gain, out, [](std::uint32_t acc, const WaveGenerator&) {
                    return static_cast<std::uint16_t>(acc >> 12);
                });
                break;
            case 0x4:
                run(cycles, table, gain, out, [](std::uint32_t acc, const WaveGenerator& w) {
                    return (acc >> 12) >= w.pulse_width_ ? output_mask : std::uint16_t{0};
                });
                break;
            case 0x8:
                run(cycles, table, gain, out,
                    [](std::uint32_t, const WaveGenerator& w) { return w.noise_output_; });
                break;
            default:
                for (std::size_t i = 0; i < cycles; ++i) {
                    clock();
                    out[i] = table[output(*this)] * gain;
                }
                break;
        }
    }

    std::uint32_t accumulator() const { return accumulator_; }
    std::uint32_t noise_register() const { return noise_; }
    bool msb_rising() const { return msb_rising_; }
    bool test() const { return test_; }
    bool sync() const { return sync_; }
    bool ring() const { return ring_; }
    std::uint8_t waveform() const { return waveform_; }

private:
    template <class Wave>
    void run(std::size_t cycles, const float* table, float gain, float* out, Wave wave) {
        std::uint32_t acc = accumulator_;
        const std::uint32_t frequency = frequency_;
        std::uint32_t rose = 0;
        std::uint16_t value = last_output_;
        for (std::size_t i = 0; i < cycles; ++i) {
            const std::uint32_t before = acc;
            acc = (acc + frequency) & accumulator_mask;
            rose = ~before & acc;
            if (rose & 0x080000) {
                accumulator_ = acc;
                shift_noise();
            }
            value = wave(acc, *this);
            out[i] = table[value] * gain;
        }
        accumulator_ = acc;
        if (cycles > 0) {
            msb_rising_ = (rose & 0x800000) != 0;
            last_output_ = value;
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
