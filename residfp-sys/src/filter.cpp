// The filter's settings from the chip's set-up and its register writes: each write sets the
// coefficients that the next run takes. Nothing here is fitted; the 8580's cutoff is a
// straight line from 30 Hz to 12 kHz over the register range.
#include "residfp/filter.hpp"

#include <algorithm>
#include <cstdint>

#include "detail/det_math.hpp"
#include "filter/curve.hpp"
#include "filter/fitted_curve.hpp"
#include "filter/fitted_lifts.hpp"
#include "filter/fitted_openings.hpp"
#include "filter/fitted_outputs.hpp"
#include "filter/fitted_ringing.hpp"
#include "filter/shape.hpp"

namespace residfp {

using namespace filter6581;

Filter::Filter(std::uint32_t& dither_counter) : dither_counter_(&dither_counter) {
    table_stale_ = true;
    update_coefficients();
}

void Filter::configure(ChipModel model, double clock_hz) {
    model_ = model;
    clock_hz_ = clock_hz;
    table_stale_ = true;
    update_coefficients();
}

void Filter::set_curve(double curve) {
    curve_ = clamp_unit(curve);
    table_stale_ = true;
    update_coefficients();
}

void Filter::set_range(double range) {
    range_ = clamp_unit(range);
    table_stale_ = true;
    update_coefficients();
}

void Filter::reset() {
    low_ = 0.0f;
    band_ = 0.0f;
    band_out_ = 0.0f;
    low_slow_ = 0.0f;
    low_fast_ = 0.0f;
    low_edge_ = 0.0f;
    low_top_ = 0.0f;
    low_cut_ = 0.0f;
    low_cut_two_ = 0.0f;
    out_ring_low_ = {};
    out_ring_band_ = {};
    swing_ = 0.0f;
    swing_slow_ = 0.0f;
    low_peak_ = 0.0f;
    high_peak_ = 0.0f;
    level_ = 0.0f;
    low_rest_ = 0.0f;
    low_swing_ = 0.0f;
    even_ = 0.0f;
    run_phase_ = 0;
    skew_slow_ = 0.0f;
    loud_mean_ = 0.0f;
    loud_slow_ = 0.0f;
    even_slow_ = 0.0f;
    fc_ = 0;
    resonance_ = 0;
    route_ = 0;
    mode_ = 0;
    voice3_off_ = false;
    volume_ = 0.0f;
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
    volume_ = static_cast<float>(value & 0x0F) / 15.0f;
    // The volume and voice 3's switch are read where a call sets up its run, not by the
    // coefficients: a player that writes the volume every few milliseconds (the game's own
    // music does) rebuilds them only when the switched outputs change.
    const auto mode = static_cast<std::uint8_t>((value >> 4) & 0x07);
    if (mode == mode_) return;
    mode_ = mode;
    update_coefficients();
}

double Filter::cutoff_hz(std::uint16_t fc) const {
    const double x = fc & cutoff_mask;
    double hz = 0.0;
    if (model_ == ChipModel::Mos6581) {
        hz = curve_6581_hz(x, curve_, range_);
    } else {
        hz = 30.0 + x * (12000.0 / 2047.0);
    }
    return std::min(hz, max_cutoff_hz);
}

}  // namespace residfp
