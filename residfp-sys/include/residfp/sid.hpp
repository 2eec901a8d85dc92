// The whole chip: three voices, the filter and mixer, the C64's output stage and a
// resampler, producing signed 16-bit samples for a number of chip cycles.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <variant>

#include "residfp/chip_model.hpp"
#include "residfp/external_filter.hpp"
#include "residfp/filter.hpp"
#include "residfp/resampler.hpp"
#include "residfp/voice.hpp"

namespace residfp {

enum class SamplingMethod : std::uint8_t { Decimate = 0, TwoPassSinc = 1, PassThrough = 2 };

class Sid {
public:
    // Cycles rendered at a time before they go through the resampler.
    static constexpr std::size_t block_cycles = 4096;

    // The chip rounds its filter tables with dither from `dither_counter`, which the caller
    // owns and which must outlive the chip.
    explicit Sid(std::uint32_t& dither_counter);

    void set_chip_model(ChipModel model);
    void set_combined_strength(CombinedStrength strength);
    // False, with the settings unchanged, when the resampler cannot serve these rates.
    bool set_sampling_parameters(double clock_hz, SamplingMethod method, double rate_hz);
    void set_filter6581_curve(double curve);
    void set_filter6581_range(double range);
    void set_external_filter(double high_pass_setting);

    // Power-on state of registers, voices, filters and resampler; settings are kept.
    void reset();
    void write(std::uint8_t reg, std::uint8_t value);

    // Runs the chip for `cycles` cycles and stores the resampled output; returns the number
    // of samples stored, never more than ceil(cycles * rate / clock) + 1 (one per cycle
    // without resampling).
    std::size_t clock(std::uint32_t cycles, std::int16_t* out);

    const ExternalFilter& external_filter() const { return external_; }
    const Filter& filter() const { return filter_; }
    const Voice& voice(std::size_t index) const { return voices_[index]; }

private:
    // Renders the cycles into the mixer's analogue-rate output; returns its number of samples.
    std::size_t render(std::size_t cycles);

    using Resampler = std::variant<TwoPassSincResampler, ZeroOrderResampler, PassThrough>;

    std::array<Voice, 3> voices_{};
    Filter filter_;
    ExternalFilter external_;
    Resampler resampler_;
    std::array<std::int16_t, block_cycles> block_{};
    // Per-cycle outputs of the three voices and of the mixer for the block being rendered.
    std::array<std::array<float, block_cycles>, 3> voice_out_{};
    std::array<float, block_cycles> mixed_{};
    // With band-limited resampling the analogue part (filter, output stage, resampler) runs
    // at half the chip clock on the mean of each two cycles: nothing above 20 kHz is kept
    // anyway, and the filter's cost halves. An odd cycle waits for its partner here.
    int analog_divider_ = 1;
    bool odd_pending_ = false;
    std::array<float, 3> pending_{};
    ChipModel model_ = ChipModel::Mos6581;
    CombinedStrength strength_ = CombinedStrength::Average;
    double clock_hz_ = pal_clock_hz;
    double external_setting_ = 0.0;
};

}  // namespace residfp
