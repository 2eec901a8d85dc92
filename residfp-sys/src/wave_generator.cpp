// Oscillator register writes, the noise register and the floating output.
#include "residfp/wave_generator.hpp"

namespace residfp {
namespace {

// With no waveform selected the converter's inputs float and keep the last level until the
// charge leaks away; the 8580's cells hold it far longer.
constexpr std::uint32_t floating_cycles_6581 = 54000;
constexpr std::uint32_t floating_cycles_8580 = 800000;

// Noise register bits that feed waveform output bits 11 to 4.
constexpr std::uint32_t noise_taps = (1u << 22) | (1u << 20) | (1u << 16) | (1u << 13) |
                                     (1u << 11) | (1u << 7) | (1u << 4) | (1u << 2);

std::uint16_t noise_to_output(std::uint32_t reg) {
    const std::uint32_t out = ((reg >> 11) & 0x800) | ((reg >> 10) & 0x400) | ((reg >> 7) & 0x200) |
                              ((reg >> 5) & 0x100) | ((reg >> 4) & 0x080) | ((reg >> 1) & 0x040) |
                              ((reg << 1) & 0x020) | ((reg << 2) & 0x010);
    return static_cast<std::uint16_t>(out);
}

std::uint32_t output_to_noise(std::uint16_t out) {
    const std::uint32_t o = out;
    return ((o & 0x800) << 11) | ((o & 0x400) << 10) | ((o & 0x200) << 7) | ((o & 0x100) << 5) |
           ((o & 0x080) << 4) | ((o & 0x040) << 1) | ((o & 0x020) >> 1) | ((o & 0x010) >> 2);
}

}  // namespace

WaveGenerator::WaveGenerator() {
    configure(ChipModel::Mos6581, CombinedStrength::Average);
    noise_output_ = noise_to_output(noise_);
}

void WaveGenerator::configure(ChipModel model, CombinedStrength strength) {
    model_ = model;
    combined_ = &combined_waveforms(model, strength);
    write_back_mask_ = model == ChipModel::Mos6581 ? 0x7FFFFF : accumulator_mask;
}

void WaveGenerator::reset() {
    accumulator_ = 0;
    frequency_ = 0;
    pulse_width_ = 0;
    noise_ = noise_seed;
    noise_output_ = noise_to_output(noise_);
    floating_cycles_ = 0;
    last_output_ = 0;
    waveform_ = 0;
    test_ = false;
    ring_ = false;
    sync_ = false;
    msb_rising_ = false;
}

void WaveGenerator::write_freq_lo(std::uint8_t value) {
    frequency_ = (frequency_ & 0xFF00) | value;
}

void WaveGenerator::write_freq_hi(std::uint8_t value) {
    frequency_ = (frequency_ & 0x00FF) | (std::uint32_t{value} << 8);
}

void WaveGenerator::write_pw_lo(std::uint8_t value) {
    pulse_width_ = (pulse_width_ & 0xF00) | value;
}

void WaveGenerator::write_pw_hi(std::uint8_t value) {
    pulse_width_ = (pulse_width_ & 0x0FF) | ((std::uint32_t{value} & 0x0F) << 8);
}

void WaveGenerator::write_control(std::uint8_t value) {
    const std::uint8_t waveform = static_cast<std::uint8_t>(value >> 4);
    if (waveform == 0 && waveform_ != 0) {
        floating_cycles_ =
            model_ == ChipModel::Mos6581 ? floating_cycles_6581 : floating_cycles_8580;
    }
    waveform_ = waveform;
    ring_ = (value & 0x04) != 0;
    sync_ = (value & 0x02) != 0;
    const bool test = (value & 0x08) != 0;
    if (test) {
        // The test bit holds the accumulator at zero and refills the noise register.
        accumulator_ = 0;
        noise_ = noise_seed;
        noise_output_ = noise_to_output(noise_);
        msb_rising_ = false;
    }
    test_ = test;
}

std::uint16_t WaveGenerator::noise_combined(const WaveGenerator& ring_source) {
    std::uint16_t other = output_mask;
    switch (waveform_ & 0x7) {
        case 0x1:
            other = triangle(ring_source);
            break;
        case 0x2:
            other = saw();
            break;
        case 0x3:
            other = combined_->saw_triangle[triangle(ring_source) & saw()];
            break;
        case 0x4:
            other = pulse();
            break;
        case 0x5:
            other = combined_->pulse_triangle[triangle(ring_source) & pulse()];
            break;
        case 0x6:
            other = combined_->pulse_saw[saw() & pulse()];
            break;
        default:
            other = combined_->pulse_saw_triangle[triangle(ring_source) & saw() & pulse()];
            break;
    }
    return static_cast<std::uint16_t>(noise() & other);
}

void WaveGenerator::shift_noise() {
    // Combined with another waveform, the output lines drive the register's tap cells:
    // bits pulled low there stay low (noise lock-up until the test bit refills it).
    if ((waveform_ & 0x8) != 0 && (waveform_ & 0x7) != 0) {
        noise_ &= ~noise_taps | output_to_noise(last_output_);
    }
    const std::uint32_t feedback = ((noise_ >> 22) ^ (noise_ >> 17)) & 1u;
    noise_ = ((noise_ << 1) | feedback) & noise_mask;
    noise_output_ = noise_to_output(noise_);
}

std::uint16_t WaveGenerator::floating_output() {
    if (floating_cycles_ != 0 && --floating_cycles_ == 0) last_output_ = 0;
    return last_output_;
}

}  // namespace residfp
