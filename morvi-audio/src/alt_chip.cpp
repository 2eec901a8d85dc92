// The second emulator's chip: shared voices, its own filter, output stage and resampler.
#include <algorithm>
#include <array>

#include "detail/alt_filter.hpp"
#include "detail/alt_resampler.hpp"
#include "morvi/audio/chip.hpp"
#include "residfp/voice.hpp"

namespace {

// Mixed, volume-scaled level per unit of 16-bit output.
constexpr double output_scale = 1.0 / 1024.0;
// The voices give output units at full volume; this filter works in units of 1/1024 at
// volume 1 of 15.
constexpr double voice_scale = 1024.0 / 15.0;

}  // namespace

// The filter, output stage and resampler run at half the chip clock on the mean of each two
// cycles.
constexpr double analog_hz = chip::pal_clock_hz / 2.0;

struct AltSidChip::Engine {
    static constexpr std::size_t block = 1024;  // cycles run at once

    std::array<residfp::Voice, 3> voices{};
    chip::alt::AltFilter filter{analog_hz};
    chip::alt::AltOutputStage stage{analog_hz};
    chip::alt::AltResampler resampler{analog_hz, chip::sample_rate_hz};
    std::array<std::array<float, block>, 3> voice_out{};
    bool odd = false;                // a cycle waits for its partner
    std::array<float, 3> pending{};  // its voice outputs

    // Per analogue sample (two cycles): each voice's mean in the filter's units, then the
    // filter's input and the direct sum, then the output stage's result.
    static constexpr std::size_t samples = block / 2 + 1;
    std::array<std::array<double, samples>, 3> voice_in{};
    std::array<double, samples> filter_in{};
    std::array<double, samples> direct{};
    std::array<float, samples> analogue{};

    // Makes the analogue samples of n cycles of voice output; returns how many.
    std::size_t analogue_samples(std::size_t n);
};

std::size_t AltSidChip::Engine::analogue_samples(std::size_t n) {
    constexpr double scale = voice_scale * 0.5;
    std::size_t count = 0;
    std::size_t first = 0;
    if (odd) {
        for (std::size_t v = 0; v < 3; ++v) {
            voice_in[v][0] = (double{pending[v]} + voice_out[v][0]) * scale;
        }
        odd = false;
        count = 1;
        first = 1;
    }
    const std::size_t pairs = (n - first) / 2;
    for (std::size_t v = 0; v < 3; ++v) {
        const float* o = voice_out[v].data() + first;
        double* x = voice_in[v].data() + count;
        for (std::size_t j = 0; j < pairs; ++j) {
            x[j] = (double{o[2 * j]} + o[2 * j + 1]) * scale;
        }
    }
    count += pairs;
    if (first + 2 * pairs < n) {
        for (std::size_t v = 0; v < 3; ++v) pending[v] = voice_out[v][n - 1];
        odd = true;
    }
    filter.route(voice_in[0].data(), voice_in[1].data(), voice_in[2].data(), filter_in.data(),
                 direct.data(), count);
    auto stage_state = stage.state();
    filter.run(filter_in.data(), direct.data(), count, [&](std::size_t j, double mixed) {
        analogue[j] = static_cast<float>(stage.clock(stage_state, mixed) * output_scale);
    });
    stage.set_state(stage_state);
    return count;
}

AltSidChip::AltSidChip() : engine_(std::make_unique<Engine>()) {
    for (auto& v : engine_->voices)
        v.configure(residfp::ChipModel::Mos6581, residfp::CombinedStrength::Average);
    reset();
}

AltSidChip::~AltSidChip() = default;

void AltSidChip::write(std::uint8_t reg, std::uint8_t value) {
    reg &= 0x1F;
    if (reg < 21) {
        engine_->voices[reg / 7].write(static_cast<std::uint8_t>(reg % 7), value);
        return;
    }
    switch (reg) {
        case 21:
            engine_->filter.write_fc_lo(value);
            break;
        case 22:
            engine_->filter.write_fc_hi(value);
            break;
        case 23:
            engine_->filter.write_res_filt(value);
            break;
        case 24:
            engine_->filter.write_mode_vol(value);
            break;
        default:
            break;
    }
}

void AltSidChip::reset() {
    for (auto& v : engine_->voices) v.reset();
    engine_->filter.reset();
    engine_->stage.reset();
    engine_->resampler.reset();
    engine_->odd = false;
}

SidChip::Clocked AltSidChip::clock(std::uint32_t cycles, std::span<std::int16_t> out) {
    Engine& e = *engine_;
    std::size_t produced = 0;
    while (cycles > 0) {
        // A full output stops the chip before the cycle whose sample it could not take, so
        // a block ends where the output would overflow.
        const std::size_t pushes = e.resampler.cycles_for(out.size() - produced);
        const std::size_t allowed = 2 * pushes + (e.odd ? 0 : 1);
        const std::size_t n = std::min<std::size_t>({cycles, Engine::block, allowed});
        if (n == 0) break;
        residfp::run_voices(e.voices, e.voice_out[0].data(), e.voice_out[1].data(),
                            e.voice_out[2].data(), n);
        const std::size_t count = e.analogue_samples(n);
        produced += e.resampler.run(std::span(e.analogue).first(count), out.data() + produced);
        cycles -= static_cast<std::uint32_t>(n);
    }
    return {produced, cycles};
}
