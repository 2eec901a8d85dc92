// Voice register decoding.
#include "residfp/voice.hpp"

namespace residfp {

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
            wave_.write_control(value);
            envelope_.write_control(value);
            break;
        case 5:
            envelope_.write_attack_decay(value);
            break;
        case 6:
            envelope_.write_sustain_release(value);
            break;
        default:
            break;
    }
}

}  // namespace residfp
