// Register decoding and the per-cycle pipeline of the chip.
#include "residfp/sid.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace residfp {

// Starts with a two-pass sinc resampler at 44100 Hz and then resets all state. The resampler stays
// PassThrough only if that set-up is refused.
Sid::Sid(std::uint32_t& dither_counter) : filter_(dither_counter), resampler_(PassThrough{}) {
    set_sampling_parameters(pal_clock_hz, SamplingMethod::TwoPassSinc, 44100.0);
    reset();
}

void Sid::set_chip_model(ChipModel model) {
    model_ = model;
    for (auto& v : voices_) v.configure(model_, strength_);
    filter_.configure(model_, clock_hz_);
}

void Sid::set_combined_strength(CombinedStrength strength) {
    strength_ = strength;
    for (auto& v : voices_) v.configure(model_, strength_);
}

// Refuses a clock outside 100 kHz to 10 MHz. A rejected rate returns false before anything is
// assigned, so the previous resampler, clock and divider stay in force.
bool Sid::set_sampling_parameters(double clock_hz, SamplingMethod method, double rate_hz) {
    if (!(clock_hz >= 100000.0 && clock_hz <= 10000000.0)) return false;
    int divider = 1;
    switch (method) {
        case SamplingMethod::TwoPassSinc: {
            auto r = TwoPassSincResampler::create(clock_hz / 2.0, rate_hz);
            if (!r) return false;
            resampler_ = std::move(*r);
            // Two-pass sinc takes one sample per two chip cycles, so render averages cycle pairs
            // and the analog stages run at half the clock. At 1,000,000 Hz the filter and output
            // stage are configured for 500,000 Hz.
            divider = 2;
            break;
        }
        case SamplingMethod::Decimate:
            if (!(rate_hz >= 1000.0 && rate_hz <= clock_hz)) return false;
            resampler_ = ZeroOrderResampler(clock_hz, rate_hz);
            break;
        case SamplingMethod::PassThrough:
            resampler_ = PassThrough{};
            break;
    }
    clock_hz_ = clock_hz;
    analog_divider_ = divider;
    // A cycle held over from the last block was paired at the old divider, so it is dropped.
    odd_pending_ = false;
    filter_.configure(model_, clock_hz_ / divider);
    external_.configure(clock_hz_ / divider, external_setting_);
    return true;
}

void Sid::set_filter6581_curve(double curve) { filter_.set_curve(curve); }

void Sid::set_filter6581_range(double range) { filter_.set_range(range); }

void Sid::set_external_filter(double high_pass_setting) {
    // The setting is kept so that a later change of sampling parameters reconfigures the output
    // stage with it at the new rate.
    external_setting_ = clamp_unit(high_pass_setting);
    external_.configure(clock_hz_ / analog_divider_, external_setting_);
}

void Sid::reset() {
    for (auto& v : voices_) v.reset();
    filter_.reset();
    external_.reset();
    // Resets whichever resampler alternative is currently held.
    std::visit([](auto& r) { r.reset(); }, resampler_);
    odd_pending_ = false;
}

void Sid::write(std::uint8_t reg, std::uint8_t value) {
    // Only five address bits are decoded, so registers repeat every 32. The first 21 are three
    // voices of seven registers each. For example, register 16 goes to voice index 2 (16 / 7) at
    // offset 2 (16 % 7).
    reg &= 0x1F;
    if (reg < 21) {
        voices_[reg / 7].write(static_cast<std::uint8_t>(reg % 7), value);
        return;
    }
    switch (reg) {
        case 21:
            filter_.write_fc_lo(value);
            break;
        case 22:
            filter_.write_fc_hi(value);
            break;
        case 23:
            filter_.write_res_filt(value);
            break;
        case 24:
            filter_.write_mode_vol(value);
            break;
        default:
            break;  // paddles, oscillator 3 and envelope 3 are read-only
    }
}

// Works in chunks of at most block_cycles so one chunk fits the fixed intermediate buffers. Each
// chunk's samples are appended after those already produced, and the total count is returned.
std::size_t Sid::clock(std::uint32_t cycles, std::int16_t* out) {
    std::size_t produced = 0;
    while (cycles > 0) {
        const std::size_t n = std::min<std::size_t>(cycles, block_cycles);
        const std::size_t samples = render(n);
        produced += std::visit(
            [&](auto& r) {
                // Only the two-pass sinc resampler runs the output stage itself. For the others,
                // the output stage first filters mixed_ into block_, which the resampler then
                // reads.
                if constexpr (std::is_same_v<std::decay_t<decltype(r)>, TwoPassSincResampler>) {
                    // The output stage runs within the resampler's sweep.
                    return r.process(mixed_.data(), samples, external_, out + produced);
                } else {
                    external_.process(mixed_.data(), block_.data(), samples);
                    return r.process(block_.data(), samples, out + produced);
                }
            },
            resampler_);
        cycles -= static_cast<std::uint32_t>(n);
    }
    return produced;
}

// Runs the voices for the whole block, then the filter, and returns how many filtered samples
// landed in mixed_.
std::size_t Sid::render(std::size_t cycles) {
    float* o1 = voice_out_[0].data();
    float* o2 = voice_out_[1].data();
    float* o3 = voice_out_[2].data();
    run_voices(voices_, o1, o2, o3, cycles);
    std::size_t samples = cycles;
    if (analog_divider_ == 2) {
        // Pair the cycles, starting with one left over from the last block; the filter takes
        // the rest of the pairs straight from the voices' outputs.
        std::size_t from = 0;
        samples = 0;
        // Example with 5 cycles and a held cycle: one averaged sample, then (5 - 1) / 2 = 2 pairs,
        // giving 3 samples and nothing held. Without the held cycle there are 2 pairs, and cycle 4
        // is held. An empty block keeps the held cycle.
        if (odd_pending_ && cycles > 0) {
            const float first1 = (pending_[0] + o1[0]) * 0.5f;
            const float first2 = (pending_[1] + o2[0]) * 0.5f;
            const float first3 = (pending_[2] + o3[0]) * 0.5f;
            filter_.process(&first1, &first2, &first3, mixed_.data(), 1);
            samples = 1;
            from = 1;
            odd_pending_ = false;
        }
        const std::size_t pairs = (cycles - from) / 2;
        filter_.process_pairs(o1 + from, o2 + from, o3 + from, mixed_.data() + samples, pairs);
        samples += pairs;
        from += 2 * pairs;
        if (from < cycles) {
            pending_ = {o1[from], o2[from], o3[from]};
            odd_pending_ = true;
        }
    } else {
        filter_.process(o1, o2, o3, mixed_.data(), samples);
    }
    return samples;
}

}  // namespace residfp
