// The chip's analogue filter and mixer: a two-integrator state-variable filter with low-,
// band- and high-pass outputs and resonance, the voice routing, and the master volume.
//
// On the 6581 the integrators' resistors are transistors whose conductance follows the
// cutoff register through a steep, non-linear curve and also the signal across them, so
// loud low sounds open the filter further than quiet ones. The filter's summer inverts,
// so the filtered path reaches the mixer with the opposite polarity of the direct path.
// Every part of the mixer carries a standing level of its own, which the volume register
// scales: writing the volume clicks, and that is how samples are played through it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "residfp/chip_model.hpp"

namespace residfp {

namespace filter6581 {
struct Parts;
}

class Filter {
public:
    static constexpr std::uint16_t cutoff_mask = 0x7FF;  // 11 bits: 3 in FC LO, 8 in FC HI

    // The filter tables draw their rounding dither from the chip's own counter.
    explicit Filter(std::uint32_t& dither_counter);
    Filter(Filter&& other) noexcept;
    Filter& operator=(Filter&& other) noexcept;
    ~Filter();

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

    // Cutoff frequency of an 11-bit cutoff value with the present settings, for a quiet
    // signal.
    double cutoff_hz(std::uint16_t fc) const;

    // Mixes one cycle of the three voice outputs; the result includes the volume.
    float clock(float voice1, float voice2, float voice3) {
        float out = 0.0f;
        process(&voice1, &voice2, &voice3, &out, 1);
        return out;
    }

    // Mixes a block of cycles. The settings do not change within a block, so routing and
    // modes become factors and the integrator states stay in registers.
    void process(const float* voice1, const float* voice2, const float* voice3, float* out,
                 std::size_t cycles);

    // The same for voice outputs at twice the rate: each step takes the mean of two cycles.
    void process_pairs(const float* voice1, const float* voice2, const float* voice3, float* out,
                       std::size_t steps);

    // Standing levels at volume 15, in output units (the scale of the 16-bit samples).
    static constexpr float voice_level_6581 = 3260.0f;   // each voice, whatever it plays
    static constexpr float mixer_level_6581 = 4520.0f;   // the mixer itself
    static constexpr float filter_level_6581 = 2220.0f;  // the filter's input summer
    // The signal level across the filter's input above which the cutoff opens further.
    static constexpr float loud_level_6581 = 2000.0f;

private:
    template <bool pairs>
    void run(const float* voice1, const float* voice2, const float* voice3, float* out,
             std::size_t steps);
    void rebuild_cutoff_table();
    // The mechanisms of the present settings, from the tables and the registers.
    void update_coefficients();

    std::uint32_t* dither_counter_;
    ChipModel model_ = ChipModel::Mos6581;
    double clock_hz_ = pal_clock_hz;
    double curve_ = 0.5;
    double range_ = 0.5;
    bool table_stale_ = true;  // the settings changed since the tables were built
    // The tables, the mechanisms, the registers and the steps' state, in filter/parts.hpp.
    std::unique_ptr<filter6581::Parts> parts_;
};

}  // namespace residfp
