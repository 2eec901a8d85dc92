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
    static constexpr std::size_t block = 512;

    std::array<residfp::Voice, 3> voices{};
    chip::alt::AltFilter filter{analog_hz};
    chip::alt::AltOutputStage stage{analog_hz};
    chip::alt::AltResampler resampler{analog_hz, chip::sample_rate_hz};
    std::array<std::array<float, block>, 3> voice_out{};
    bool odd = false;                 // a cycle waits for its partner
    std::array<double, 3> pending{};  // its voice outputs
};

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
        float* o1 = e.voice_out[0].data();
        float* o2 = e.voice_out[1].data();
        float* o3 = e.voice_out[2].data();
        residfp::run_voices(e.voices, o1, o2, o3, n);
        for (std::size_t i = 0; i < n; ++i) {
            if (!e.odd) {
                e.pending = {o1[i], o2[i], o3[i]};
                e.odd = true;
                continue;
            }
            e.odd = false;
            const double scale = voice_scale * 0.5;
            const double mixed =
                e.filter.clock((e.pending[0] + o1[i]) * scale, (e.pending[1] + o2[i]) * scale,
                               (e.pending[2] + o3[i]) * scale);
            e.resampler.push(static_cast<float>(e.stage.clock(mixed) * output_scale));
            if (e.resampler.due()) out[produced++] = e.resampler.take();
        }
        cycles -= static_cast<std::uint32_t>(n);
    }
    return {produced, cycles};
}
