// Envelope register writes and the level step.
#include "residfp/envelope_generator.hpp"

namespace residfp {

void EnvelopeGenerator::reset() { *this = EnvelopeGenerator{}; }

void EnvelopeGenerator::write_control(std::uint8_t value) {
    const bool gate = (value & 0x01) != 0;
    if (gate && !gate_) {
        // Gate on: attack from the current level; the rate counter is not restarted.
        state_ = State::Attack;
        begin_switch(rate_periods[attack_]);
        hold_zero_ = false;
    } else if (!gate && gate_) {
        state_ = State::Release;
        begin_switch(rate_periods[release_]);
    }
    gate_ = gate;
}

void EnvelopeGenerator::write_attack_decay(std::uint8_t value) {
    attack_ = static_cast<std::uint8_t>(value >> 4);
    decay_ = static_cast<std::uint8_t>(value & 0x0F);
    if (state_ == State::Attack) {
        set_period(rate_periods[attack_]);
    } else if (state_ == State::DecaySustain) {
        set_period(rate_periods[decay_]);
    }
}

void EnvelopeGenerator::write_sustain_release(std::uint8_t value) {
    sustain_level_ = static_cast<std::uint8_t>((value >> 4) * 0x11);
    release_ = static_cast<std::uint8_t>(value & 0x0F);
    if (state_ == State::Release) set_period(rate_periods[release_]);
}

void EnvelopeGenerator::set_period(std::uint32_t period) {
    // A rate written while a gate change is still switching over lands with it.
    if (switching_) {
        pending_period_ = period;
    } else {
        rate_period_ = period;
    }
}

void EnvelopeGenerator::begin_switch(std::uint32_t period) {
    if (!switching_) old_period_ = rate_period_;
    switching_ = true;
    pending_period_ = period;
    // The old period if the counter reaches it within the switch-over, else its last cycle.
    const std::uint32_t to_old = (old_period_ - rate_counter_) & rate_counter_mask;
    rate_period_ = to_old >= 1 && to_old <= switch_cycles
                       ? old_period_
                       : (rate_counter_ + switch_cycles) & rate_counter_mask;
}

void EnvelopeGenerator::step() {
    switch (state_) {
        case State::Attack:
            level_ = static_cast<std::uint8_t>((level_ + 1) & 0xFF);
            if (level_ == 0xFF) {
                state_ = State::DecaySustain;
                set_period(rate_periods[decay_]);
            }
            break;
        case State::DecaySustain:
            // Kept: sustain is an equality test, so raising it above the level does not bring
            // the envelope back up; it decays on down to zero.
            if (level_ != sustain_level_) --level_;
            break;
        case State::Release:
            level_ = static_cast<std::uint8_t>((level_ - 1) & 0xFF);
            break;
    }
    exponential_period_ = exponential_period(level_);
    if (level_ == 0) hold_zero_ = true;
}

}  // namespace residfp
