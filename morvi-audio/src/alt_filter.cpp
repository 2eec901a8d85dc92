// The second emulator's filter settings and output stage coefficients.
#include "detail/alt_filter.hpp"

#include <algorithm>
#include <numbers>

#include "residfp/filter.hpp"

namespace chip::alt {

namespace {

// The main emulation's 6581 at its middle settings gives the cutoff curve.
residfp::Filter curve_6581() {
    static std::uint32_t dither = 0;  // the curve itself takes no dither
    residfp::Filter f(dither);
    f.configure(residfp::ChipModel::Mos6581, residfp::pal_clock_hz);
    return f;
}

}  // namespace

AltFilter::AltFilter(double clock_hz) {
    const residfp::Filter curve = curve_6581();
    for (std::size_t fc = 0; fc < g_table_.size(); ++fc) {
        const double hz = std::min(curve.cutoff_hz(static_cast<std::uint16_t>(fc)), clock_hz / 8.0);
        g_table_[fc] = std::tan(std::numbers::pi * hz / clock_hz);
    }
    reset();
}

double AltFilter::cutoff_hz(std::uint16_t fc) { return curve_6581().cutoff_hz(fc); }

void AltFilter::reset() {
    state_ = {};
    fc_ = 0;
    resonance_ = 0;
    route_ = 0;
    mode_ = 0;
    voice3_off_ = false;
    volume_ = 0.0;
    update();
    update_routing();
}

void AltFilter::write_fc_lo(std::uint8_t value) {
    fc_ = static_cast<std::uint16_t>((fc_ & 0x7F8) | (value & 0x07));
    update();
}

void AltFilter::write_fc_hi(std::uint8_t value) {
    fc_ = static_cast<std::uint16_t>((std::uint16_t{value} << 3) | (fc_ & 0x007));
    update();
}

void AltFilter::write_res_filt(std::uint8_t value) {
    resonance_ = static_cast<std::uint8_t>(value >> 4);
    route_ = static_cast<std::uint8_t>(value & 0x0F);
    update();
    update_routing();
}

void AltFilter::write_mode_vol(std::uint8_t value) {
    voice3_off_ = (value & 0x80) != 0;
    mode_ = static_cast<std::uint8_t>((value >> 4) & 0x07);
    volume_ = value & 0x0F;
    update_routing();
}

void AltFilter::update_routing() {
    for (std::size_t v = 0; v < 3; ++v) {
        const bool filtered = (route_ >> v & 1) != 0;
        // Voice 3 can be switched off, but only on the direct path.
        const bool direct = !filtered && !(v == 2 && voice3_off_);
        to_filter_[v] = filtered ? 1.0 : 0.0;
        to_direct_[v] = direct ? 1.0 : 0.0;
    }
}

void AltFilter::update() {
    // Damping from 1.35 without resonance down to 0.4 (Q 2.5) at full resonance.
    damping_ = 1.35 - 0.95 * resonance_ / 15.0;
    const double g = g_table_[fc_ & 0x7FF];
    a1_ = 1.0 / (1.0 + g * (g + damping_));
    a2_ = g * a1_;
    a3_ = g * a2_;
}

AltOutputStage::AltOutputStage(double clock_hz)
    : low_coefficient_(1.0 - std::exp(-2.0 * std::numbers::pi * 16000.0 / clock_hz)),
      high_coefficient_(1.0 - std::exp(-2.0 * std::numbers::pi * 16.0 / clock_hz)) {}

}  // namespace chip::alt
