// Filter settings: the cutoff curve of each chip model, resonance and the register writes.
#include "residfp/filter.hpp"

#include <algorithm>
#include <cstddef>

#include "detail/det_math.hpp"
#include "residfp/voice.hpp"

namespace residfp {
namespace {

// Dither added when a cutoff coefficient is rounded to its fixed-point table value: 1024
// values in [-0.5, 0.5) from a fixed 32-bit xorshift sequence.
constexpr std::array<double, 1024> make_dither() {
    std::array<double, 1024> table{};
    std::uint32_t x = 0x2545F491u;
    for (auto& d : table) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        d = static_cast<double>(x >> 8) / 16777216.0 - 0.5;
    }
    return table;
}
constexpr auto dither_table = make_dither();

// The 6581's cutoff is set by a transistor working as a voltage-controlled resistor: below
// its threshold the conductance grows exponentially with the cutoff value, above it
// quadratically. ln(1 + e^u)^2 joins the two.
constexpr double floor_hz_6581 = 220.0;   // cutoff with the control transistor shut
constexpr double knee_6581 = 700.0;       // threshold, in cutoff-value units, at curve 0.5
constexpr double knee_span_6581 = 800.0;  // threshold shift over the whole curve setting
constexpr double slope_6581 = 200.0;      // cutoff-value units per unit of u
constexpr double scale_hz_6581 = 264.0;   // at range 0.5; each range step of 0.5 doubles it
// The 8580 is close to linear from about 30 Hz to 12 kHz.
constexpr double floor_hz_8580 = 30.0;
constexpr double span_hz_8580 = 12000.0;
constexpr double max_cutoff_hz = 24000.0;

}  // namespace

Filter::Filter(std::uint32_t& dither_counter) : dither_counter_(&dither_counter) {
    rebuild_cutoff_table();
    update_coefficients();
}

void Filter::configure(ChipModel model, double clock_hz) {
    model_ = model;
    clock_hz_ = clock_hz;
    rebuild_cutoff_table();
    update_coefficients();
}

void Filter::set_curve(double curve) {
    curve_ = clamp_unit(curve);
    rebuild_cutoff_table();
    update_coefficients();
}

void Filter::set_range(double range) {
    range_ = clamp_unit(range);
    rebuild_cutoff_table();
    update_coefficients();
}

void Filter::reset() {
    low_ = 0;
    band_ = 0;
    fc_ = 0;
    resonance_ = 0;
    route_ = 0;
    mode_ = 0;
    voice3_off_ = false;
    volume_ = 0;
    update_coefficients();
}

void Filter::write_fc_lo(std::uint8_t value) {
    fc_ = static_cast<std::uint16_t>((fc_ & 0x7F8) | (value & 0x07));
    update_coefficients();
}

void Filter::write_fc_hi(std::uint8_t value) {
    fc_ = static_cast<std::uint16_t>((std::uint16_t{value} << 3) | (fc_ & 0x007));
    update_coefficients();
}

void Filter::write_res_filt(std::uint8_t value) {
    resonance_ = static_cast<std::uint8_t>(value >> 4);
    route_ = static_cast<std::uint8_t>(value & 0x0F);
    update_coefficients();
}

void Filter::write_mode_vol(std::uint8_t value) {
    voice3_off_ = (value & 0x80) != 0;
    mode_ = static_cast<std::uint8_t>((value >> 4) & 0x07);
    volume_ = value & 0x0F;
}

double Filter::cutoff_hz(std::uint16_t fc) const {
    const double x = fc & cutoff_mask;
    double hz = 0.0;
    if (model_ == ChipModel::Mos6581) {
        const double knee = knee_6581 + (curve_ - 0.5) * knee_span_6581;
        const double u = (x - knee) / slope_6581;
        // ln(1 + e^u), written so that neither branch overflows
        const double softplus =
            u > 0.0 ? u + det::log(1.0 + det::exp(-u)) : det::log(1.0 + det::exp(u));
        const double scale = scale_hz_6581 * det::exp((range_ - 0.5) * 2.0 * det::ln2);
        hz = floor_hz_6581 + scale * softplus * softplus;
    } else {
        hz = floor_hz_8580 + x * (span_hz_8580 / 2047.0);
    }
    return std::min(hz, max_cutoff_hz);
}

void Filter::rebuild_cutoff_table() {
    for (std::size_t fc = 0; fc < w0_table_.size(); ++fc) {
        const double w0 = 2.0 * det::sin_pi(cutoff_hz(static_cast<std::uint16_t>(fc)) / clock_hz_);
        *dither_counter_ += 1;
        const double dither = dither_table[*dither_counter_ % dither_table.size()];
        const double scaled = w0 * static_cast<double>(1 << coefficient_bits) + dither;
        w0_table_[fc] = static_cast<std::int32_t>(std::floor(scaled + 0.5));
    }
}

void Filter::update_coefficients() {
    w0_ = w0_table_[fc_ & cutoff_mask];
    // 1/Q falls from 1.41 (no resonance) by a factor per resonance step; the 8580's
    // resonance reaches further.
    const double steps_per_halving = model_ == ChipModel::Mos6581 ? 7.3 : 5.5;
    const double q_inverse = 1.41421356 * det::exp(-resonance_ / steps_per_halving * det::ln2);
    q_inverse_ = static_cast<std::int64_t>(std::floor(q_inverse * 4096.0 + 0.5));
    mixer_dc_ = model_ == ChipModel::Mos6581 ? Voice::full_scale / 4 : 0;
}

}  // namespace residfp
