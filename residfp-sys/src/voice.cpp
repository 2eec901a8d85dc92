// Voice register decoding.
#include "residfp/voice.hpp"

namespace residfp {

// Points the voice at the DAC table for the model and passes model and strength on to its waveform
// generator.
void Voice::configure(ChipModel model, CombinedStrength strength) {
    dac_ = &dac_tables(model);
    wave_.configure(model, strength);
}

void Voice::reset() {
    wave_.reset();
    envelope_.reset();
}

void Voice::write(std::uint8_t offset, std::uint8_t value) {
    switch (offset) {
        case 0:
            wave_.write_freq_lo(value);
            break;
        case 1:
            wave_.write_freq_hi(value);
            break;
        case 2:
            wave_.write_pw_lo(value);
            break;
        case 3:
            wave_.write_pw_hi(value);
            break;
        case 4:
            // The control register feeds both halves: the waveform bits and flags go to the
            // oscillator, and the same byte also reaches the envelope.
            wave_.write_control(value);
            envelope_.write_control(value);
            break;
        case 5:
            envelope_.write_attack_decay(value);
            break;
        case 6:
            envelope_.write_sustain_release(value);
            break;
        // Offsets above 6 are ignored.
        default:
            break;
    }
}

// Sync and ring modulation read another voice's oscillator, so the voices must then advance in
// lockstep, one cycle at a time. Each voice takes from the one before it, and voice 1 takes from
// voice 3.
void run_voices(std::array<Voice, 3>& voices, float* out1, float* out2, float* out3,
                std::size_t cycles) {
    auto& [v1, v2, v3] = voices;
    const bool coupled = v1.wave().sync() || v1.wave().ring() || v2.wave().sync() ||
                         v2.wave().ring() || v3.wave().sync() || v3.wave().ring();
    if (!coupled) {
        // No voice takes anything from another: each runs on its own.
        v1.run_free(cycles, out1);
        v2.run_free(cycles, out2);
        v3.run_free(cycles, out3);
        return;
    }
    // A chip cycle runs in three steps over all voices: clock, then synchronize, then output.
    for (std::size_t i = 0; i < cycles; ++i) {
        v1.wave().clock();
        v2.wave().clock();
        v3.wave().clock();
        // Synchronizing only after every oscillator has clocked means each voice sees its source's
        // state for the same cycle.
        v1.wave().synchronize(v3.wave());
        v2.wave().synchronize(v1.wave());
        v3.wave().synchronize(v2.wave());
        v1.envelope().clock();
        v2.envelope().clock();
        v3.envelope().clock();
        out1[i] = v1.output(v1.wave().output(v3.wave()));
        out2[i] = v2.output(v2.wave().output(v1.wave()));
        out3[i] = v3.output(v3.wave().output(v2.wave()));
    }
}

}  // namespace residfp
