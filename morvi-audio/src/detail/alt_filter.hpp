// The second emulator's filter and mixer: a zero-delay-feedback state-variable filter in
// floating point with an exponential cutoff curve and a soft limit on its input, the voice
// routing and the volume.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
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
        double in = 0.0;
        double direct = 0.0;
        route(&voice1, &voice2, &voice3, &in, &direct, 1);
        double result = 0.0;
        run(&in, &direct, 1, [&](std::size_t, double y) { result = y; });
        return result;
    }

    // The filter's input (flattened) and the direct path's sum for each of n cycles. The
    // routing stays the same within a block, so each voice goes both ways weighted by one
    // and zero: adding a zero changes no sum.
    void route(const double* voice1, const double* voice2, const double* voice3, double* in,
               double* direct, std::size_t n) const {
        const double f1 = to_filter_[0];
        const double f2 = to_filter_[1];
        const double f3 = to_filter_[2];
        const double d1 = to_direct_[0];
        const double d2 = to_direct_[1];
        const double d3 = to_direct_[2];
        for (std::size_t i = 0; i < n; ++i) {
            const double filtered_in = 0.0 + voice1[i] * f1 + voice2[i] * f2 + voice3[i] * f3;
            direct[i] = mixer_offset + voice1[i] * d1 + voice2[i] * d2 + voice3[i] * d3;
            // The 6581 filter's input stage flattens loud sums.
            in[i] = filtered_in / (1.0 + std::abs(filtered_in) * (1.0 / input_limit));
        }
    }

    // Runs the filter over n routed inputs and hands each result, volume included, to
    // sink(i, result). The mode stays the same within a block, so each mode gets a loop of
    // its own, and the integrators stay in registers.
    template <class Sink>
    void run(const double* in, const double* direct, std::size_t n, Sink&& sink) {
        switch (mode_) {
            case 0:
                return run_mode<0>(in, direct, n, sink);
            case 1:
                return run_mode<1>(in, direct, n, sink);
            case 2:
                return run_mode<2>(in, direct, n, sink);
            case 3:
                return run_mode<3>(in, direct, n, sink);
            case 4:
                return run_mode<4>(in, direct, n, sink);
            case 5:
                return run_mode<5>(in, direct, n, sink);
            case 6:
                return run_mode<6>(in, direct, n, sink);
            default:
                return run_mode<7>(in, direct, n, sink);
        }
    }

private:
    static constexpr double input_limit = 4.0e6;   // voice units
    static constexpr double mixer_offset = 1.5e5;  // the mixer's own level: volume writes click
    static constexpr double filtered_gain = 0.74;
    static constexpr double quiet = 1e-9;  // states below this are cleared
    // The two integrators' states.
    struct State {
        double ic1 = 0.0;
        double ic2 = 0.0;
    };

    template <std::uint8_t mode, class Sink>
    void run_mode(const double* in, const double* direct, std::size_t n, Sink& sink) {
        State s = state_;
        for (std::size_t i = 0; i < n; ++i) sink(i, step<mode>(s, in[i], direct[i]));
        state_ = s;
    }

    // One cycle of the filter on a routed input; the result includes the volume.
    template <std::uint8_t mode>
    double step(State& s, double in, double direct) const {
        const double v3 = in - s.ic2;
        const double v1 = a1_ * s.ic1 + a2_ * v3;
        const double v2 = s.ic2 + a2_ * s.ic1 + a3_ * v3;
        s.ic1 = 2.0 * v1 - s.ic1;
        s.ic2 = 2.0 * v2 - s.ic2;
        // Below any audible level the states are cleared so that they never go subnormal.
        // While sound plays this is never so: a branch keeps the test out of the states'
        // chain of dependent steps.
        if (std::abs(s.ic1) < quiet || std::abs(s.ic2) < quiet) [[unlikely]] {
            if (std::abs(s.ic1) < quiet) s.ic1 = 0.0;
            if (std::abs(s.ic2) < quiet) s.ic2 = 0.0;
        }
        double out = 0.0;
        if constexpr ((mode & 0x1) != 0) out += v2;
        if constexpr ((mode & 0x2) != 0) out += v1;
        if constexpr ((mode & 0x4) != 0) out += in - damping_ * v1 - v2;
        // The filter's summer inverts, and its outputs come out a little quieter.
        return (direct - filtered_gain * out) * volume_;
    }

    void update();
    void update_routing();

    std::array<double, 2048> g_table_{};  // tan(pi fc / clock) for each cutoff value
    State state_;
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
    // One where a voice goes into the filter or past it; else zero.
    std::array<double, 3> to_filter_{};
    std::array<double, 3> to_direct_{};
};

// The C64's output stage as two one-pole filters: 16 kHz low-pass, 16 Hz high-pass.
class AltOutputStage {
public:
    explicit AltOutputStage(double clock_hz);
    // The two poles' states; a block runs on a copy, as with the filter.
    struct State {
        double low = 0.0;
        double high = 0.0;
    };
    void reset() { state_ = {}; }
    State state() const { return state_; }
    void set_state(const State& state) { state_ = state; }

    double clock(State& s, double in) const {
        s.low += (in - s.low) * low_coefficient_;
        s.high += (s.low - s.high) * high_coefficient_;
        // As in the filter, a branch keeps this test out of the chain.
        if (std::abs(s.high) < 1e-9) [[unlikely]] {
            s.high = 0.0;
        }
        return s.low - s.high;
    }

private:
    double low_coefficient_ = 0.0;
    double high_coefficient_ = 0.0;
    State state_;
};

}  // namespace chip::alt
