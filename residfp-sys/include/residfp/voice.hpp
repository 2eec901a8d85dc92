// A voice: oscillator and envelope, each through its converter, multiplied into one output.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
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

    // Runs `cycles` cycles of a voice that takes nothing from another voice and writes its
    // output for each: the same as clocking oscillator and envelope and taking output()
    // every cycle. The envelope's steady stretches run at once; in those at level zero the
    // voice is silent and only the oscillator's state moves on.
    void run_free(std::size_t cycles, float* out) {
        std::size_t i = 0;
        while (i < cycles) {
            const std::size_t n = std::min<std::size_t>(envelope_.steady_cycles(), cycles - i);
            const std::uint8_t level = envelope_.next_output();
            envelope_.run(static_cast<std::uint32_t>(n));
            if (level == 0) {
                wave_.advance_free(n);
                std::fill_n(out + i, n, 0.0f);
            } else {
                wave_.run_free(n, dac_->waveform_out.data(), dac_->envelope_out[level], out + i);
            }
            i += n;
        }
    }

private:
    const DacTables* dac_ = nullptr;
    WaveGenerator wave_;
    EnvelopeGenerator envelope_;
};

// Runs the chip's three voices for `cycles` cycles and writes each one's output per cycle.
// Each voice is synced and ring-modulated by the one before it, voice 1 by voice 3.
void run_voices(std::array<Voice, 3>& voices, float* out1, float* out2, float* out3,
                std::size_t cycles);

}  // namespace residfp
