// The chip's analogue filter and mixer: a two-integrator state-variable filter with low-,
// band- and high-pass outputs and resonance, the voice routing, and the master volume.
#pragma once

#include <array>
#include <cstdint>

#include "residfp/chip_model.hpp"

namespace residfp {

class Filter {
public:
    static constexpr std::uint16_t cutoff_mask = 0x7FF;  // 11 bits: 3 in FC LO, 8 in FC HI
    // Fraction bits of the per-cycle coefficient of the integrators.
    static constexpr int coefficient_bits = 20;

    // The filter tables draw their rounding dither from the chip's own counter.
    explicit Filter(std::uint32_t& dither_counter);

    void configure(ChipModel model, double clock_hz);
    // 6581 cutoff curve: where the cutoff begins to rise steeply (0 bright .. 1 dark).
    void set_curve(double curve);
    // 6581 cutoff range: how high the cutoff reaches (0 narrow .. 1 wide).
    void set_range(double range);
    void reset();

    void write_fc_lo(std::uint8_t value);
    void write_fc_hi(std::uint8_t value);
    void write_res_filt(std::uint8_t value);
    void write_mode_vol(std::uint8_t value);

    // Cutoff frequency of an 11-bit cutoff value with the present settings.
    double cutoff_hz(std::uint16_t fc) const;

    // Mixes one cycle of the three voice outputs; the result includes the volume.
    std::int32_t clock(std::int32_t voice1, std::int32_t voice2, std::int32_t voice3) {
        std::int64_t filtered_in = 0;
        std::int64_t direct = mixer_dc_;
        (route_ & 0x1 ? filtered_in : direct) += voice1;
        (route_ & 0x2 ? filtered_in : direct) += voice2;
        if (route_ & 0x4) {
            filtered_in += voice3;
        } else if (!voice3_off_) {
            direct += voice3;
        }
        // Chamberlin form: high-pass from the old states, then band-pass, then low-pass.
        const std::int64_t hp = (filtered_in << state_bits) - low_ - ((band_ * q_inverse_) >> 12);
        band_ += (hp * w0_) >> coefficient_bits;
        low_ += (band_ * w0_) >> coefficient_bits;
        std::int64_t out = 0;
        if (mode_ & 0x1) out += low_;
        if (mode_ & 0x2) out += band_;
        if (mode_ & 0x4) out += hp;
        const std::int64_t mixed = direct + (out >> state_bits);
        return static_cast<std::int32_t>(mixed * volume_);
    }

private:
    static constexpr int state_bits = 8;  // extra fraction bits of the integrator states

    void rebuild_cutoff_table();
    void update_coefficients();

    std::uint32_t* dither_counter_;
    std::array<std::int32_t, 2048> w0_table_{};
    ChipModel model_ = ChipModel::Mos6581;
    double clock_hz_ = pal_clock_hz;
    double curve_ = 0.5;
    double range_ = 0.5;
    std::int64_t low_ = 0;
    std::int64_t band_ = 0;
    std::int64_t w0_ = 0;         // 2 sin(pi fc / clock) << coefficient_bits
    std::int64_t q_inverse_ = 0;  // 1 / Q << 12
    std::int64_t mixer_dc_ = 0;
    std::int64_t volume_ = 0;
    std::uint16_t fc_ = 0;
    std::uint8_t resonance_ = 0;
    std::uint8_t route_ = 0;  // bits 0-2: voices 1-3 through the filter, bit 3: external in
    std::uint8_t mode_ = 0;   // bits 0-2: low, band, high pass
    bool voice3_off_ = false;
};

}  // namespace residfp
