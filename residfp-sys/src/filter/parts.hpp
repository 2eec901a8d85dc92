// The filter's parts behind its interface: the tables its settings are read from, every
// mechanism as the register writes set it up, the registers, and the state the steps move. The
// settings write the mechanisms' own fields, each run copies them once, and a reset clears the
// registers and the state in one assignment. Nothing here is fitted.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "filter/run_openings.hpp"
#include "filter/run_outputs.hpp"
#include "filter/run_ringing.hpp"
#include "filter/run_state.hpp"
#include "residfp/filter.hpp"

namespace residfp::filter6581 {

// Index resolution of the non-linear conductance table, steps per cutoff value.
inline constexpr int table_steps = 4;
inline constexpr int table_low = -1024;  // lowest effective cutoff value in the table
inline constexpr int table_size = 4096 * table_steps;

// One entry per register value.
using Column = std::array<float, Filter::cutoff_mask + 1>;

// The followers' corners that the clock alone gives, as shares per step, which the settings
// choose among for the low-pass output's lags and bands without resonance.
struct LagShares {
    float lag = 0.0f;              // the output's lag
    float band = 0.0f;             // the band below its corner: its lower corner
    float band_top = 0.0f;         // and its upper one
    float bottom_band = 0.0f;      // the band lower down
    float bottom_band_top = 0.0f;  // and its upper corner
    float low_lag = 0.0f;          // the lag between the bands
    float shut_lag = 0.0f;         // the lag at the shut bottom
};

// The tables of the present curve, range and clock, built once the settings stop changing.
struct Tables {
    // Integrator coefficient per cycle for an effective cutoff value (the register value
    // moved by the signal), table_steps entries per value from table_low.
    std::array<float, table_size> w{};
    // Table steps that a loud input opens both integrators by per output unit, per register
    // value.
    Column loud{};
    // The part of the loud opening beyond its limit that still comes, 0 .. 1, per register
    // value.
    Column loud_free{};
    // Table steps that the band-pass node's swing opens both integrators by per output unit,
    // per register value.
    Column swing{};
    // The part of that opening that a swing as deep both ways keeps, per register value.
    Column even_keep{};
    Column even_open{};
    Column even_open_ring{};
    Column even_open_resonant{};
    // The low-pass share that each resonance step adds to the band-pass output, per register
    // value.
    Column band_leak{};
    // Table steps that a one-sided swing of the band-pass node opens the second integrator by
    // per output unit, per register value.
    Column skew{};
    // How far a steady tone's lower damping applies, 0 .. 1, per register value.
    Column tone{};
    // How far it applies at the top of the curve's steep rise, 0 .. 1, per register value.
    Column tone_rise{};
    // How much of the ratio that keeps the low-pass corner on the curve a tone's integrators
    // run lower by, 0 .. 1, per register value.
    Column tone_slow{};
    // The share of the integrators' current that the resonance network takes at full load, per
    // register value (0 none .. 1 all).
    Column load{};
    // Table steps that a wide swing of the low-pass node opens the second integrator by per
    // output unit, per register value.
    Column low_swing{};
    // How far a one-sided swing of the band-pass node lowers the damping, per output unit beyond
    // its knee and per unit of the resonance's part of the damping, per register value.
    Column skew_feedback{};
    // How far the resonance network's hold on the band-pass node lowers its signal shift, 0 .. 1,
    // per register value.
    Column resonant{};
    // How far a one-sided swing of the band-pass node lowers the whole damping, per output unit
    // beyond its knee, per register value.
    Column saw_damping{};
    // Table steps that a one-sided swing of the band-pass node opens the second integrator by per
    // output unit past resonance 8, at resonance 15, per register value.
    Column resonant_skew{};
    // The part of the one-sided opening that follows the swing held by the resonance network.
    Column turn_held{};
    // The part of the loud opening that follows its level held by the network at resonance 15.
    Column loud_held{};
    // The same at resonance 8, where it comes in lower in the register range.
    Column saw_damping_resonant{};
    // The band-pass part that the low-pass output carries with a one-sided swing at resonance 15,
    // per register value.
    Column low_band{};
    // The band-pass part that it carries with a loud saw's one-sided swing at resonance 0, per
    // register value.
    Column plain_low_band{};
    // The same at resonance 8, where the resonance network holds it a little further up.
    Column plain_low_band_resonant{};
    // How far a loud saw's steady one-sided swing holds the shut bottom open at resonance 15,
    // 0 .. 1, and the table steps it opens both integrators by there, per register value.
    Column bottom{};
    Column bottom_open{};
    // How far a loud square's ringing widens the resonant peak where the transistor is on, 0 .. 1.
    Column ring_top{};
    // The damping and band-pass part a loud square's ringing adds beyond that where the held
    // ringing gives way, per register value.
    Column ring_corner_damping{};
    Column ring_corner_band{};
    // And what a quieter square's ringing adds there, per register value.
    Column quiet_corner_damping{};
    Column quiet_corner_band{};
    // The band-pass part that a quieter square's ringing passes to the low-pass output there, and
    // the table steps it opens both integrators by (closes, below 0), per register value.
    Column quiet_ring_band{};
    Column quiet_ring_open{};
    // How far a quieter square wave's ringing takes the loud and swing openings' flicker at the
    // shut bottom and a little above it at resonance 15, 0 .. 1, per register value.
    Column even_cut{};
    // The table steps that the ringing, so held, opens both integrators by, per register value.
    Column even_lift{};
    // How far a loud square's ringing, held by the network, holds the transistor where it turns
    // on at resonance 15, 0 .. 1, per register value.
    Column ring_held{};
    // How far a loud square's ringing holds the transistor steady through the period a little
    // above the shut bottom at resonance 15, 0 .. 1, per register value.
    Column steady_ring{};
    // The band-pass part a loud square's ringing passes to the low-pass output above that and
    // below where it widens the peak, per register value.
    Column steady_band{};
    // Lower down, the band of the low-pass node the ringing lifts the output by, the band's
    // corners as followers' shares per step, and the damping it adds, per register value.
    Column square_lift{};
    Column square_lo{};
    Column square_hi{};
    Column square_damping{};
    // And the table steps it steadily opens both integrators by where it holds them part-way.
    Column square_open{};
    // The table steps a quieter square's ringing steadily opens both integrators by there, per
    // register value.
    Column quiet_steady{};
    // And how far a quieter square's does, 0 .. 1, per register value.
    Column quiet_held{};
    // The low-pass share that a steady tone adds to the high-pass output, per register value.
    Column tone_leak{};
    // Table steps that a quiet saw opens both integrators by, per register value.
    Column quiet_saw{};
    // The part of the damping that a quiet saw at resonance 15 takes off, per register value.
    Column quiet_resonant{};
    // How far a steady tone's higher damping low in the register range applies, 0 .. 1, per
    // register value.
    Column tone_low{};
    // How far the band-pass output lags its node at the shut bottom, 0 .. 1, per register value,
    // without resonance and at resonance 8.
    Column band_lag{};
    Column band_lag_resonant{};
    // The share of the low-pass node by which a loud saw's held swing lifts the low-pass output
    // at resonance 15, per register value.
    Column shelf{};
    // The damping it adds at resonance 15, and the lift's lower and upper corners as shares per
    // step (the upper 0 where the lift levels off), per register value.
    Column shelf_damping{};
    Column shelf_follow{};
    Column shelf_top_follow{};
    // How far the lift's lower and upper edges fall with two poles instead of one, 0 .. 1, per
    // register value.
    Column shelf_steep{};
    Column shelf_top_steep{};
    // How far the low-pass output's amplifier under a loud saw's steep band lags, 0 .. 1, and its
    // corner as a share per step, per register value.
    Column shelf_cut{};
    Column shelf_cut_follow{};
    Column shelf_cut_two{};
    Column shelf_cut_peak{};
    // How far the low-pass output's amplifier, so held, answers the network's ringing, 0 .. 1,
    // per register value.
    Column shelf_ring{};
    // The share of the low-pass node's band by which a quiet saw's held swing lifts the low-pass
    // output at resonance 15, the damping it adds, the table steps it opens both integrators by,
    // and the band's corners as shares per step, per register value.
    Column quiet_shelf{};
    Column quiet_shelf_damping{};
    Column quiet_shelf_open{};
    Column quiet_shelf_follow{};
    Column quiet_shelf_top_follow{};
    // How far a quiet saw's evenly held ringing brings that band in instead, 0 .. 1, per register
    // value.
    Column quiet_even{};
    // The table steps a loud saw's band lift steadily opens both integrators by, per register
    // value.
    Column shelf_open{};
    // The band-pass node's share that the low-pass output carries under a loud saw's held swing at
    // resonance 15 beyond the shut bottom's, per register value.
    Column shelf_band{};
    // And the high-pass node's share it carries there, per register value.
    Column shelf_high{};
    Column steady_swing{};
    Column steady_swing_share{};
    Column steady_swing_damping{};
    // The held swing's follower, as a share per step, per register value.
    Column steady_follow{};
    // How far a loud saw's held swing opens both integrators without resonance, as the low-pass
    // output lags, 0 .. 1, per register value.
    Column plain_lag{};
    // How far that swing makes the low-pass output lag, reaching lower than the opening, 0 .. 1,
    // per register value.
    Column plain_lag_out{};
    // The band-pass part that the high-pass output gains where the transistor turns on, per
    // register value.
    Column high_band_turn{};
    LagShares lags;
};

// The followers' shares per step, and the peaks' decay.
struct FollowerShares {
    float swing = 0.0f;      // the band-pass node's magnitude, over 0.5 ms
    float rest = 0.0f;       // the low-pass node's mean, over 20 ms
    float low_swing = 0.0f;  // its distance from that, over 5 ms
    float skew = 0.0f;       // the held one-sided swing and loud part, over 50 ms
    float decay = 0.0f;      // the band-pass node's peaks, per step
};

// Every mechanism as the settings make it and a run takes it.
struct Mechanisms {
    Routing routing;
    ToneBalance tone;
    OneSidedDamping one_sided;
    QuietSaw quiet_saw;
    LowBand low_band;
    OutputMix out;
    LoudOpening loud;
    LowSwingOpening low_swing;
    EvenOpening even_open;
    Evenness evenness;
    ShutBottom bottom;
    MiddleHold middle;
    PlainHold plain;
    SteadySwing steady_swing;
    SquareRinging ringing;
    HeldRinging held_ringing;
    EvenCut even_cut;
    Lift lift;
    QuietLift quiet_lift;
    OutputAmplifier amplifier;
    FollowerShares shares;
    float fc_index = 0.0f;  // table index of the register value
    // Which mechanisms' settings are on, taken once a setting rather than once a run.
    bool plain_on = false;
    bool held_ringing_on = false;

    float damping_now(const Followers& f) const {
        const float damped = tone.damping(f.noisy) - one_sided.take(f);
        return quiet_saw.damped(damped, f);
    }
    // The followers' figures that the mechanisms give them, for the next run.
    void settle(Followers& f) const {
        f.noisy = ToneBalance::noisy(f.level);
        f.swing_keep = evenness.keep(f.even);
        f.damping = damping_now(f);
        f.w_scale = tone.w_scale(f.noisy);
    }
};

// The registers as the filter reads them.
struct Registers {
    std::uint16_t fc = 0;
    std::uint8_t resonance = 0;
    std::uint8_t route = 0;  // bits 0-2: voices 1-3 through the filter, bit 3: external in
    std::uint8_t mode = 0;   // bits 0-2: low, band, high pass
    bool voice3_off = false;
    float volume = 0.0f;
};

// A run that left every state as it found it over a constant input (its bits), and what it
// added to the output before the volume; cleared by every change of a setting.
struct Idle {
    bool on = false;
    std::uint32_t input = 0;
    std::array<float, run_length> sums{};
};

// The state the steps carry from run to run and from call to call.
struct RunState {
    Nodes n;
    Followers f;
    AmplifierState amp;
    // Whether the steep run's state may hold anything to clear.
    bool steep_left = true;
    // Whether the last run over a constant input left the nodes where it found them.
    bool settled = false;
    Idle idle;
};

// What a reset clears.
struct Live {
    Registers reg;
    RunState run;
};

struct Parts {
    Tables tables;
    Mechanisms m;
    Live live;
};

}  // namespace residfp::filter6581
