// The filter's settings from the chip's set-up and its register writes: each write sets the
// mechanisms that the next run takes. Nothing here is fitted; the 8580's cutoff is a
// straight line from 30 Hz to 12 kHz over the register range.
#include "residfp/filter.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "detail/det_math.hpp"
#include "filter/curve.hpp"
#include "filter/fitted_curve.hpp"
#include "filter/fitted_lifts.hpp"
#include "filter/fitted_openings.hpp"
#include "filter/fitted_outputs.hpp"
#include "filter/fitted_ringing.hpp"
#include "filter/parts.hpp"
#include "filter/shape.hpp"

namespace residfp {

using namespace filter6581;

Filter::Filter(std::uint32_t& dither_counter)
    : dither_counter_(&dither_counter), parts_(std::make_unique<Parts>()) {
    LoudOpening& loud = parts_->m.loud;
    loud.table = parts_->tables.w.data();
    loud.top = static_cast<float>(table_size - 1);
    update_coefficients();
}

Filter::Filter(Filter&& other) noexcept = default;
Filter& Filter::operator=(Filter&& other) noexcept = default;
Filter::~Filter() = default;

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
    parts_->live = Live{};
    update_coefficients();
}

void Filter::write_fc_lo(std::uint8_t value) {
    Registers& reg = parts_->live.reg;
    reg.fc = static_cast<std::uint16_t>((reg.fc & 0x7F8) | (value & 0x07));
    update_coefficients();
}

void Filter::write_fc_hi(std::uint8_t value) {
    Registers& reg = parts_->live.reg;
    reg.fc = static_cast<std::uint16_t>((std::uint16_t{value} << 3) | (reg.fc & 0x007));
    update_coefficients();
}

void Filter::write_res_filt(std::uint8_t value) {
    Registers& reg = parts_->live.reg;
    reg.resonance = static_cast<std::uint8_t>(value >> 4);
    reg.route = static_cast<std::uint8_t>(value & 0x0F);
    update_coefficients();
}

void Filter::write_mode_vol(std::uint8_t value) {
    Registers& reg = parts_->live.reg;
    reg.voice3_off = (value & 0x80) != 0;
    reg.volume = static_cast<float>(value & 0x0F) / 15.0f;
    // The volume and voice 3's switch reach only the mixer, not the coefficients: a player that
    // writes the volume every few milliseconds (the game's own music does) rebuilds them only
    // when the switched outputs change.
    const auto mode = static_cast<std::uint8_t>((value >> 4) & 0x07);
    if (mode == reg.mode) {
        parts_->m.out.volume = reg.volume;
        parts_->m.routing = Routing::of(reg.route, reg.voice3_off, model_ == ChipModel::Mos6581);
        return;
    }
    reg.mode = mode;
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
