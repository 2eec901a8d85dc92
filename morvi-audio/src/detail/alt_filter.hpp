// The second emulator's filter and mixer: a zero-delay-feedback state-variable filter in
// floating point with an exponential cutoff curve and a soft limit on its input, the voice
// routing and the volume.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

namespace chip::alt {

class AltFilter {
public:
    explicit AltFilter(double clock_hz);

    void reset();
    void write_fc_lo(std::uint8_t value);
    void write_fc_hi(std::uint8_t value);
    void write_res_filt(std::uint8_t value);
    void write_mode_vol(std::uint8_t value);

    // Cutoff of an 11-bit cutoff value: the 6581's curve at its middle settings.
    static double cutoff_hz(std::uint16_t fc);

    // Mixes one cycle of the voice outputs; the result includes the volume.
    double clock(double voice1, double voice2, double voice3) {
        double filtered_in = 0.0;
        double direct = mixer_offset;
        (route_ & 0x1 ? filtered_in : direct) += voice1;
        (route_ & 0x2 ? filtered_in : direct) += voice2;
        if (route_ & 0x4) {
            filtered_in += voice3;
        } else if (!voice3_off_) {
            direct += voice3;
        }
        // The 6581 filter's input stage flattens loud sums.
        const double in = filtered_in / (1.0 + std::abs(filtered_in) * (1.0 / input_limit));
        const double v3 = in - ic2_;
        const double v1 = a1_ * ic1_ + a2_ * v3;
        const double v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
        ic1_ = 2.0 * v1 - ic1_;
        ic2_ = 2.0 * v2 - ic2_;
        // Below any audible level the states are cleared so that they never go subnormal.
        if (std::abs(ic1_) < 1e-9) ic1_ = 0.0;
        if (std::abs(ic2_) < 1e-9) ic2_ = 0.0;
        double out = 0.0;
        if (mode_ & 0x1) out += v2;
        if (mode_ & 0x2) out += v1;
        if (mode_ & 0x4) out += in - damping_ * v1 - v2;
        // The filter's summer inverts, and its outputs come out a little quieter.
        return (direct - filtered_gain * out) * volume_;
    }

private:
    static constexpr double input_limit = 4.0e6;   // voice units
    static constexpr double mixer_offset = 1.5e5;  // the mixer's own level: volume writes click
    static constexpr double filtered_gain = 0.74;
    void update();

    std::array<double, 2048> g_table_{};  // tan(pi fc / clock) for each cutoff value
    double ic1_ = 0.0;
    double ic2_ = 0.0;
    double a1_ = 0.0;
    double a2_ = 0.0;
    double a3_ = 0.0;
    double damping_ = 2.0;  // 1 / Q
    double volume_ = 0.0;
    std::uint16_t fc_ = 0;
    std::uint8_t resonance_ = 0;
    std::uint8_t route_ = 0;
    std::uint8_t mode_ = 0;
    bool voice3_off_ = false;
};

// The C64's output stage as two one-pole filters: 16 kHz low-pass, 16 Hz high-pass.
class AltOutputStage {
public:
    explicit AltOutputStage(double clock_hz);
    void reset() { low_ = high_ = 0.0; }
    double clock(double in) {
        low_ += (in - low_) * low_coefficient_;
        high_ += (low_ - high_) * high_coefficient_;
        if (std::abs(high_) < 1e-9) high_ = 0.0;
        return low_ - high_;
    }

private:
    double low_coefficient_ = 0.0;
    double high_coefficient_ = 0.0;
    double low_ = 0.0;
    double high_ = 0.0;
};

}  // namespace chip::alt
