// The second emulator's chip: shared voices, its own filter, output stage and resampler.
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

struct AltSidChip::Engine {
    std::array<residfp::Voice, 3> voices{};
    chip::alt::AltFilter filter{chip::pal_clock_hz};
    chip::alt::AltOutputStage stage{chip::pal_clock_hz};
    chip::alt::AltResampler resampler{chip::pal_clock_hz, chip::sample_rate_hz};

    float cycle() {
        auto& [v1, v2, v3] = voices;
        v1.wave().clock();
        v2.wave().clock();
        v3.wave().clock();
        v1.wave().synchronize(v3.wave());
        v2.wave().synchronize(v1.wave());
        v3.wave().synchronize(v2.wave());
        v1.envelope().clock();
        v2.envelope().clock();
        v3.envelope().clock();
        const double o1 = v1.output(v1.wave().output(v3.wave())) * voice_scale;
        const double o2 = v2.output(v2.wave().output(v1.wave())) * voice_scale;
        const double o3 = v3.output(v3.wave().output(v2.wave())) * voice_scale;
        return static_cast<float>(stage.clock(filter.clock(o1, o2, o3)) * output_scale);
    }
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
}

SidChip::Clocked AltSidChip::clock(std::uint32_t cycles, std::span<std::int16_t> out) {
    Engine& e = *engine_;
    std::size_t produced = 0;
    while (cycles > 0) {
        // A full output stops the chip before the cycle whose sample it could not take.
        if (produced == out.size() && e.resampler.due_next()) break;
        e.resampler.push(e.cycle());
        --cycles;
        if (e.resampler.due()) out[produced++] = e.resampler.take();
    }
    return {produced, cycles};
}
