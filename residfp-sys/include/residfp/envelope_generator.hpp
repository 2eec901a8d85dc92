// One voice's ADSR envelope: an 8-bit counter stepped by a 15-bit rate counter, with the
// chip's piecewise exponential slow-down of decay and release.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace residfp {

class EnvelopeGenerator {
public:
    enum class State : std::uint8_t { Attack, DecaySustain, Release };

    static constexpr std::uint32_t rate_counter_mask = 0x7FFF;  // 15 bits

    // Cycles per envelope step for each 4-bit rate (attack, decay and release share them;
    // decay and release are further slowed by the exponential counter).
    static constexpr std::array<std::uint16_t, 16> rate_periods{
        9, 32, 63, 95, 149, 220, 267, 313, 392, 977, 1954, 3126, 3907, 11720, 19532, 31251};

    // Rate steps per envelope step in decay and release, for an envelope level.
    static constexpr std::uint8_t exponential_period(std::uint8_t level) {
        if (level > 0x5D) return 1;
        if (level > 0x36) return 2;
        if (level > 0x1A) return 4;
        if (level > 0x0E) return 8;
        if (level > 0x06) return 16;
        if (level > 0x00) return 30;
        return 1;
    }

    void reset();
    void write_control(std::uint8_t value);  // bit 0: gate
    void write_attack_decay(std::uint8_t value);
    void write_sustain_release(std::uint8_t value);

    void clock() {
        // A new level reaches the converter two cycles after its step.
        shown_ = (shown_ << 8 | level_) & 0xFFFF;
        rate_counter_ = (rate_counter_ + 1) & rate_counter_mask;
        // Kept: the counter is compared for equality only, so lowering the period below
        // the count makes it run round all 15 bits first (the ADSR delay).
        if (rate_counter_ != rate_period_) return;
        if (switching_ && !finish_switch()) return;
        rate_counter_ = 0;
        if (state_ != State::Attack && ++exponential_counter_ < exponential_period_) return;
        exponential_counter_ = 0;
        if (hold_zero_) return;
        step();
    }

    // Cycles from now whose output is certainly next_output(): a level shows two cycles after
    // it is reached, so a stretch runs on through the cycle that steps and the one after it.
    std::uint32_t steady_cycles() const {
        if ((shown_ & 0xFF) != level_) return 1;
        const std::uint32_t before = cycles_before_step();
        return before > ~std::uint32_t{0} - 2 ? before : before + 2;
    }
    // The output of the next cycle.
    std::uint8_t next_output() const { return static_cast<std::uint8_t>(shown_ & 0xFF); }
    // Runs that many steady cycles or fewer at once: the cycles before the step count on
    // the rate counter (the exponential counter counts each of its periods), the rest clock.
    void run(std::uint32_t cycles) {
        std::uint32_t quiet = 0;
        if ((shown_ & 0xFF) == level_) {
            quiet = std::min(cycles, cycles_before_step());
            skip(quiet);
            shown_ = std::uint32_t{level_} << 8 | level_;
        }
        for (std::uint32_t i = quiet; i < cycles; ++i) clock();
    }

    std::uint8_t output() const { return static_cast<std::uint8_t>(shown_ >> 8); }
    State state() const { return state_; }

private:
    // At zero with the counter stopped, or held at the sustain level, and no gate change under
    // way: each period moves the counters on and nothing else.
    bool resting() const {
        return (hold_zero_ || (state_ == State::DecaySustain && level_ == sustain_level_)) &&
               !switching_;
    }
    // Cycles from now in which clock() will certainly change nothing but the counters: up to
    // the period that steps the level, or without end while the level rests.
    std::uint32_t cycles_before_step() const {
        if (switching_) return cycles_to_period() - 1;
        if (resting()) return ~std::uint32_t{0};
        // Decay and release count periods on the exponential counter before a step.
        const std::uint32_t counting =
            state_ == State::Attack ? 0u : exponential_period_ - 1u - exponential_counter_;
        return cycles_to_period() - 1 + counting * rate_period_;
    }
    // Runs that many of those cycles at once: the rate counter ends where the last period
    // left it, and the exponential counter has counted each period.
    void skip(std::uint32_t cycles) {
        const std::uint32_t first = cycles_to_period();
        if (switching_ || cycles < first) {
            rate_counter_ = (rate_counter_ + cycles) & rate_counter_mask;
            return;
        }
        const std::uint32_t periods = 1 + (cycles - first) / rate_period_;
        rate_counter_ = (cycles - first) % rate_period_;
        if (state_ == State::Attack) {
            exponential_counter_ = 0;
        } else {
            exponential_counter_ =
                static_cast<std::uint8_t>((exponential_counter_ + periods) % exponential_period_);
        }
    }
    // Cycles until the rate counter next equals the period, at most a full 15-bit round.
    std::uint32_t cycles_to_period() const {
        return rate_counter_ < rate_period_ ? rate_period_ - rate_counter_
                                            : rate_counter_mask + 1 - rate_counter_ + rate_period_;
    }
    void set_period(std::uint32_t period);
    void begin_switch(std::uint32_t period);
    // At the count that ends the switch-over: whether the old period fell due there.
    bool finish_switch() {
        switching_ = false;
        const bool due = rate_counter_ == old_period_;
        rate_period_ = pending_period_;
        return due;
    }
    void step();

    // The counter comes out of reset a few cycles into its count.
    std::uint32_t rate_counter_ = 7;
    std::uint32_t shown_ = 0xAAAA;  // the level of the last two cycles, the older one on top
    std::uint32_t rate_period_ = rate_periods[0];
    // A gate change turns the counting direction at once, but the rate counter keeps being
    // compared with the old period for three more cycles: a step that falls due then is taken
    // in the new direction. Measured: a release from a sustain held at rate 0 may begin at
    // once, a whole release period early. Meanwhile rate_period_ holds the count at which the
    // switch-over ends, the old period if that comes first, so clock() pays nothing for it.
    static constexpr std::uint32_t switch_cycles = 3;
    bool switching_ = false;
    std::uint32_t old_period_ = rate_periods[0];      // compared during the switch-over
    std::uint32_t pending_period_ = rate_periods[0];  // compared after it
    std::uint8_t exponential_counter_ = 0;
    std::uint8_t exponential_period_ = exponential_period(0xAA);
    std::uint8_t level_ = 0xAA;  // the level after reset, released from there
    std::uint8_t attack_ = 0;
    std::uint8_t decay_ = 0;
    std::uint8_t sustain_level_ = 0;  // the sustain nibble doubled into a level (s * 0x11)
    std::uint8_t release_ = 0;
    State state_ = State::Release;
    bool gate_ = false;
    bool hold_zero_ = false;  // at level 0 in release the counter stops
};

}  // namespace residfp
