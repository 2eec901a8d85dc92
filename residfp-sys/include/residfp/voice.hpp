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

    // The voice's signed output for a waveform value of this cycle, in output units; the
    // 6581's idle level below the waveform's middle makes the envelope alone audible.
    float output(std::uint16_t waveform) const {
        return dac_->waveform_out[waveform] * dac_->envelope_out[envelope_.output()];
    }

private:
    const DacTables* dac_ = nullptr;
    WaveGenerator wave_;
    EnvelopeGenerator envelope_;
};

}  // namespace residfp
