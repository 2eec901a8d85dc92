// A voice: oscillator and envelope, each through its converter, multiplied into one output.
#pragma once

#include <cstdint>

#include "residfp/chip_model.hpp"
#include "residfp/dac.hpp"
#include "residfp/envelope_generator.hpp"
#include "residfp/wave_generator.hpp"

namespace residfp {

class Voice {
public:
    // Largest output magnitude: a full converter step range times full envelope, >> 8.
    static constexpr std::int32_t full_scale = (4095 * 16) * (255 * 16) >> 8;

    Voice() { configure(ChipModel::Mos6581, CombinedStrength::Average); }

    void configure(ChipModel model, CombinedStrength strength);
    void reset();
    // One of the voice's seven registers (0 to 6: frequency lo/hi, pulse width lo/hi,
    // control, attack/decay, sustain/release).
    void write(std::uint8_t offset, std::uint8_t value);

    WaveGenerator& wave() { return wave_; }
    const WaveGenerator& wave() const { return wave_; }
    EnvelopeGenerator& envelope() { return envelope_; }
    const EnvelopeGenerator& envelope() const { return envelope_; }

    // The voice's signed output for a waveform value of this cycle; the 6581's idle level
    // below the waveform's middle makes the envelope alone audible.
    std::int32_t output(std::uint16_t waveform) const {
        return ((dac_->waveform[waveform] - dac_->waveform_zero) *
                dac_->envelope[envelope_.output()]) >>
               8;
    }

private:
    const DacTables* dac_ = nullptr;
    WaveGenerator wave_;
    EnvelopeGenerator envelope_;
};

}  // namespace residfp
