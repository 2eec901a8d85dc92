// The chip's analogue filter and mixer: a two-integrator state-variable filter with low-,
// band- and high-pass outputs and resonance, the voice routing, and the master volume.
#pragma once

#include <array>
#include <cstddef>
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
        std::int32_t out = 0;
        process(&voice1, &voice2, &voice3, &out, 1);
        return out;
    }

    // Mixes a block of cycles. The settings do not change within a block, so routing and
    // modes become masks and the integrator states stay in registers.
    void process(const std::int32_t* voice1, const std::int32_t* voice2, const std::int32_t* voice3,
                 std::int32_t* out, std::size_t cycles) {
        const std::int64_t f1 = route_ & 0x1 ? -1 : 0;  // all ones: through the filter
        const std::int64_t f2 = route_ & 0x2 ? -1 : 0;
        const std::int64_t f3 = route_ & 0x4 ? -1 : 0;
        const std::int64_t d3 = (route_ & 0x4) || voice3_off_ ? 0 : -1;  // straight to the mixer
        const std::int64_t low_on = mode_ & 0x1 ? -1 : 0;
        const std::int64_t band_on = mode_ & 0x2 ? -1 : 0;
        const std::int64_t high_on = mode_ & 0x4 ? -1 : 0;
        const std::int64_t w0 = w0_;
        const std::int64_t q_inverse = q_inverse_;
        const std::int64_t volume = volume_;
        std::int64_t low = low_;
        std::int64_t band = band_;
        for (std::size_t i = 0; i < cycles; ++i) {
            const std::int64_t v1 = voice1[i];
            const std::int64_t v2 = voice2[i];
            const std::int64_t v3 = voice3[i];
            const std::int64_t filtered_in = (v1 & f1) + (v2 & f2) + (v3 & f3);
            const std::int64_t direct = mixer_dc_ + (v1 & ~f1) + (v2 & ~f2) + (v3 & d3);
            // Chamberlin form: high-pass from the old states, then band-pass, then low-pass.
            const std::int64_t high =
                (filtered_in << state_bits) - low - ((band * q_inverse) >> 12);
            band += (high * w0) >> coefficient_bits;
            low += (band * w0) >> coefficient_bits;
            const std::int64_t filtered = (low & low_on) + (band & band_on) + (high & high_on);
            out[i] = static_cast<std::int32_t>((direct + (filtered >> state_bits)) * volume);
        }
        low_ = low;
        band_ = band;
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
