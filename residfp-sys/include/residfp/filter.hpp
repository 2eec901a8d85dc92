// The chip's analogue filter and mixer: a two-integrator state-variable filter with low-,
// band- and high-pass outputs and resonance, the voice routing, and the master volume.
//
// On the 6581 the integrators' resistors are transistors whose conductance follows the
// cutoff register through a steep, non-linear curve and also the signal across them, so
// loud low sounds open the filter further than quiet ones. The filter's summer inverts,
// so the filtered path reaches the mixer with the opposite polarity of the direct path.
// Every part of the mixer carries a standing level of its own, which the volume register
// scales: writing the volume clicks, and that is how samples are played through it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "residfp/chip_model.hpp"

namespace residfp {

namespace filter6581 {
struct TableParts;
}

class Filter {
public:
    static constexpr std::uint16_t cutoff_mask = 0x7FF;  // 11 bits: 3 in FC LO, 8 in FC HI

    // The filter tables draw their rounding dither from the chip's own counter.
    explicit Filter(std::uint32_t& dither_counter);

    void configure(ChipModel model, double clock_hz);
    // 6581 cutoff curve: where the cutoff begins to rise steeply (0 bright .. 1 dark).
    void set_curve(double curve);
    // 6581 cutoff range: how high the cutoff reaches (0 narrow .. 1 wide).
    void set_range(double range);
    void reset();

    void write_fc_lo(std::uint8_t value);
    void write_fc_hi(std::uint8_t value);
    void write_res_filt(std::uint8_t value);
    void write_mode_vol(std::uint8_t value);

    // Cutoff frequency of an 11-bit cutoff value with the present settings, for a quiet
    // signal.
    double cutoff_hz(std::uint16_t fc) const;

    // Mixes one cycle of the three voice outputs; the result includes the volume.
    float clock(float voice1, float voice2, float voice3) {
        float out = 0.0f;
        process(&voice1, &voice2, &voice3, &out, 1);
        return out;
    }

    // Mixes a block of cycles. The settings do not change within a block, so routing and
    // modes become factors and the integrator states stay in registers.
    void process(const float* voice1, const float* voice2, const float* voice3, float* out,
                 std::size_t cycles);

    // The same for voice outputs at twice the rate: each step takes the mean of two cycles.
    void process_pairs(const float* voice1, const float* voice2, const float* voice3, float* out,
                       std::size_t steps);

    // Standing levels at volume 15, in output units (the scale of the 16-bit samples).
    static constexpr float voice_level_6581 = 3260.0f;   // each voice, whatever it plays
    static constexpr float mixer_level_6581 = 4520.0f;   // the mixer itself
    static constexpr float filter_level_6581 = 2220.0f;  // the filter's input summer
    // The signal level across the filter's input above which the cutoff opens further.
    static constexpr float loud_level_6581 = 2000.0f;

private:
    // Index resolution of the non-linear conductance table, steps per cutoff value.
    static constexpr int table_steps = 4;
    static constexpr int table_low = -1024;  // lowest effective cutoff value in the table
    static constexpr int table_size = 4096 * table_steps;

    // The tone's settings follow the high-pass node's level a run of this many steps at a time.
    static constexpr std::size_t level_run = 16;

    // The steps' set-up from these members and the state they carry between calls.
    struct Run;
    template <bool pairs>
    void run(const float* voice1, const float* voice2, const float* voice3, float* out,
             std::size_t steps);
    void rebuild_cutoff_table();
    void write_tables(std::size_t fc, const filter6581::TableParts& p);
    // The coefficients of the present settings, one mechanism at a time.
    struct Setting;
    void update_coefficients();
    void set_openings(const Setting& s);
    void set_ringing(const Setting& s);
    void set_lifts(const Setting& s);
    void set_lags(const Setting& s);
    void set_limits(const Setting& s);
    void set_tone(const Setting& s);
    void set_outputs(const Setting& s);

    std::uint32_t* dither_counter_;
    bool table_stale_ = true;  // the settings changed since the table was built
    // Integrator coefficient per cycle for an effective cutoff value (the register value
    // moved by the signal), table_steps entries per value from table_low.
    std::vector<float> w_table_ = std::vector<float>(table_size);
    // Table steps that a loud input opens both integrators by per output unit, per register
    // value.
    std::vector<float> loud_table_ = std::vector<float>(cutoff_mask + 1);
    // The part of the loud opening beyond its limit that still comes, 0 .. 1, per register
    // value.
    std::vector<float> loud_free_table_ = std::vector<float>(cutoff_mask + 1);
    // Table steps that the band-pass node's swing opens both integrators by per output unit,
    // per register value.
    std::vector<float> swing_table_ = std::vector<float>(cutoff_mask + 1);
    // The part of that opening that a swing as deep both ways keeps, per register value.
    std::vector<float> even_keep_table_ = std::vector<float>(cutoff_mask + 1);
    std::vector<float> even_open_table_ = std::vector<float>(cutoff_mask + 1);
    std::vector<float> even_open_ring_table_ = std::vector<float>(cutoff_mask + 1);
    std::vector<float> even_open_resonant_table_ = std::vector<float>(cutoff_mask + 1);
    // The low-pass share that each resonance step adds to the band-pass output, per register
    // value.
    std::vector<float> band_leak_table_ = std::vector<float>(cutoff_mask + 1);
    // Table steps that a one-sided swing of the band-pass node opens the second integrator by
    // per output unit, per register value.
    std::vector<float> skew_table_ = std::vector<float>(cutoff_mask + 1);
    // How far a steady tone's lower damping applies, 0 .. 1, per register value.
    std::vector<float> tone_table_ = std::vector<float>(cutoff_mask + 1);
    // How far it applies at the top of the curve's steep rise, 0 .. 1, per register value.
    std::vector<float> tone_rise_table_ = std::vector<float>(cutoff_mask + 1);
    // How much of the ratio that keeps the low-pass corner on the curve a tone's integrators
    // run lower by, 0 .. 1, per register value.
    std::vector<float> tone_slow_table_ = std::vector<float>(cutoff_mask + 1);
    // The share of the integrators' current that the resonance network takes at full load, per
    // register value (0 none .. 1 all).
    std::vector<float> load_table_ = std::vector<float>(cutoff_mask + 1);
    // Table steps that a wide swing of the low-pass node opens the second integrator by per
    // output unit, per register value.
    std::vector<float> low_swing_table_ = std::vector<float>(cutoff_mask + 1);
    // How far a one-sided swing of the band-pass node lowers the damping, per output unit beyond
    // its knee and per unit of the resonance's part of the damping, per register value.
    std::vector<float> skew_feedback_table_ = std::vector<float>(cutoff_mask + 1);
    // How far the resonance network's hold on the band-pass node lowers its signal shift, 0 .. 1,
    // per register value.
    std::vector<float> resonant_table_ = std::vector<float>(cutoff_mask + 1);
    // How far a one-sided swing of the band-pass node lowers the whole damping, per output unit
    // beyond its knee, per register value.
    std::vector<float> saw_damping_table_ = std::vector<float>(cutoff_mask + 1);
    // Table steps that a one-sided swing of the band-pass node opens the second integrator by per
    // output unit past resonance 8, at resonance 15, per register value.
    std::vector<float> resonant_skew_table_ = std::vector<float>(cutoff_mask + 1);
    // The part of the one-sided opening that follows the swing held by the resonance network.
    std::vector<float> turn_held_table_ = std::vector<float>(cutoff_mask + 1);
    // The part of the loud opening that follows its level held by the network at resonance 15.
    std::vector<float> loud_held_table_ = std::vector<float>(cutoff_mask + 1);
    // The same at resonance 8, where it comes in lower in the register range.
    std::vector<float> saw_damping_resonant_table_ = std::vector<float>(cutoff_mask + 1);
    // The band-pass part that the low-pass output carries with a one-sided swing at resonance 15,
    // per register value.
    std::vector<float> low_band_table_ = std::vector<float>(cutoff_mask + 1);
    // The band-pass part that it carries with a loud saw's one-sided swing at resonance 0, per
    // register value.
    std::vector<float> plain_low_band_table_ = std::vector<float>(cutoff_mask + 1);
    // The same at resonance 8, where the resonance network holds it a little further up.
    std::vector<float> plain_low_band_resonant_table_ = std::vector<float>(cutoff_mask + 1);
    // How far a loud saw's steady one-sided swing holds the shut bottom open at resonance 15,
    // 0 .. 1, and the table steps it opens both integrators by there, per register value.
    std::vector<float> bottom_table_ = std::vector<float>(cutoff_mask + 1);
    std::vector<float> bottom_open_table_ = std::vector<float>(cutoff_mask + 1);
    // How far a loud square's ringing widens the resonant peak where the transistor is on, 0 .. 1.
    std::vector<float> ring_top_table_ = std::vector<float>(cutoff_mask + 1);
    // The damping and band-pass part a loud square's ringing adds beyond that where the held
    // ringing gives way, per register value.
    std::vector<float> ring_corner_damping_table_ = std::vector<float>(cutoff_mask + 1);
    std::vector<float> ring_corner_band_table_ = std::vector<float>(cutoff_mask + 1);
    // And what a quieter square's ringing adds there, per register value.
    std::vector<float> quiet_corner_damping_table_ = std::vector<float>(cutoff_mask + 1);
    std::vector<float> quiet_corner_band_table_ = std::vector<float>(cutoff_mask + 1);
    // The band-pass part that a quieter square's ringing passes to the low-pass output there, and
    // the table steps it opens both integrators by (closes, below 0), per register value.
    std::vector<float> quiet_ring_band_table_ = std::vector<float>(cutoff_mask + 1);
    std::vector<float> quiet_ring_open_table_ = std::vector<float>(cutoff_mask + 1);
    // How far a quieter square wave's ringing takes the loud and swing openings' flicker at the
    // shut bottom and a little above it at resonance 15, 0 .. 1, per register value.
    std::vector<float> even_cut_table_ = std::vector<float>(cutoff_mask + 1);
    // The table steps that the ringing, so held, opens both integrators by, per register value.
    std::vector<float> even_lift_table_ = std::vector<float>(cutoff_mask + 1);
    // How far a loud square's ringing, held by the network, holds the transistor where it turns
    // on at resonance 15, 0 .. 1, per register value.
    std::vector<float> ring_held_table_ = std::vector<float>(cutoff_mask + 1);
    // How far a loud square's ringing holds the transistor steady through the period a little
    // above the shut bottom at resonance 15, 0 .. 1, per register value.
    std::vector<float> steady_ring_table_ = std::vector<float>(cutoff_mask + 1);
    // The band-pass part a loud square's ringing passes to the low-pass output above that and
    // below where it widens the peak, per register value.
    std::vector<float> steady_band_table_ = std::vector<float>(cutoff_mask + 1);
    // Lower down, the band of the low-pass node the ringing lifts the output by, the band's
    // corners as followers' shares per step, and the damping it adds, per register value.
    std::vector<float> square_lift_table_ = std::vector<float>(cutoff_mask + 1);
    std::vector<float> square_lo_table_ = std::vector<float>(cutoff_mask + 1);
    std::vector<float> square_hi_table_ = std::vector<float>(cutoff_mask + 1);
    std::vector<float> square_damping_table_ = std::vector<float>(cutoff_mask + 1);
    // And the table steps it steadily opens both integrators by where it holds them part-way.
    std::vector<float> square_open_table_ = std::vector<float>(cutoff_mask + 1);
    // The table steps a quieter square's ringing steadily opens both integrators by there, per
    // register value.
    std::vector<float> quiet_steady_table_ = std::vector<float>(cutoff_mask + 1);
    // And how far a quieter square's does, 0 .. 1, per register value.
    std::vector<float> quiet_held_table_ = std::vector<float>(cutoff_mask + 1);
    // The low-pass share that a steady tone adds to the high-pass output, per register value.
    std::vector<float> tone_leak_table_ = std::vector<float>(cutoff_mask + 1);
    // Table steps that a quiet saw opens both integrators by, per register value.
    std::vector<float> quiet_saw_table_ = std::vector<float>(cutoff_mask + 1);
    // The part of the damping that a quiet saw at resonance 15 takes off, per register value.
    std::vector<float> quiet_resonant_table_ = std::vector<float>(cutoff_mask + 1);
    // How far a steady tone's higher damping low in the register range applies, 0 .. 1, per
    // register value.
    std::vector<float> tone_low_table_ = std::vector<float>(cutoff_mask + 1);
    // How far the band-pass output lags its node at the shut bottom, 0 .. 1, per register value,
    // without resonance and at resonance 8.
    std::vector<float> band_lag_table_ = std::vector<float>(cutoff_mask + 1);
    std::vector<float> band_lag_resonant_table_ = std::vector<float>(cutoff_mask + 1);
    // The share of the low-pass node by which a loud saw's held swing lifts the low-pass output
    // at resonance 15, per register value.
    std::vector<float> shelf_table_ = std::vector<float>(cutoff_mask + 1);
    // The damping it adds at resonance 15, and the lift's lower and upper corners as shares per
    // step (the upper 0 where the lift levels off), per register value.
    std::vector<float> shelf_damping_table_ = std::vector<float>(cutoff_mask + 1);
    std::vector<float> shelf_follow_table_ = std::vector<float>(cutoff_mask + 1);
    std::vector<float> shelf_top_follow_table_ = std::vector<float>(cutoff_mask + 1);
    // How far the lift's lower and upper edges fall with two poles instead of one, 0 .. 1, per
    // register value.
    std::vector<float> shelf_steep_table_ = std::vector<float>(cutoff_mask + 1);
    std::vector<float> shelf_top_steep_table_ = std::vector<float>(cutoff_mask + 1);
    // How far the low-pass output's amplifier under a loud saw's steep band lags, 0 .. 1, and its
    // corner as a share per step, per register value.
    std::vector<float> shelf_cut_table_ = std::vector<float>(cutoff_mask + 1);
    std::vector<float> shelf_cut_follow_table_ = std::vector<float>(cutoff_mask + 1);
    std::vector<float> shelf_cut_two_table_ = std::vector<float>(cutoff_mask + 1);
    std::vector<float> shelf_cut_peak_table_ = std::vector<float>(cutoff_mask + 1);
    // How far the low-pass output's amplifier, so held, answers the network's ringing, 0 .. 1,
    // per register value.
    std::vector<float> shelf_ring_table_ = std::vector<float>(cutoff_mask + 1);
    // The share of the low-pass node's band by which a quiet saw's held swing lifts the low-pass
    // output at resonance 15, the damping it adds, the table steps it opens both integrators by,
    // and the band's corners as shares per step, per register value.
    std::vector<float> quiet_shelf_table_ = std::vector<float>(cutoff_mask + 1);
    std::vector<float> quiet_shelf_damping_table_ = std::vector<float>(cutoff_mask + 1);
    std::vector<float> quiet_shelf_open_table_ = std::vector<float>(cutoff_mask + 1);
    std::vector<float> quiet_shelf_follow_table_ = std::vector<float>(cutoff_mask + 1);
    std::vector<float> quiet_shelf_top_follow_table_ = std::vector<float>(cutoff_mask + 1);
    // How far a quiet saw's evenly held ringing brings that band in instead, 0 .. 1, per register
    // value.
    std::vector<float> quiet_even_table_ = std::vector<float>(cutoff_mask + 1);
    // The table steps a loud saw's band lift steadily opens both integrators by, per register
    // value.
    std::vector<float> shelf_open_table_ = std::vector<float>(cutoff_mask + 1);
    // The band-pass node's share that the low-pass output carries under a loud saw's held swing at
    // resonance 15 beyond the shut bottom's, per register value.
    std::vector<float> shelf_band_table_ = std::vector<float>(cutoff_mask + 1);
    // And the high-pass node's share it carries there, per register value.
    std::vector<float> shelf_high_table_ = std::vector<float>(cutoff_mask + 1);
    std::vector<float> steady_swing_table_ = std::vector<float>(cutoff_mask + 1);
    std::vector<float> steady_swing_share_table_ = std::vector<float>(cutoff_mask + 1);
    std::vector<float> steady_swing_damping_table_ = std::vector<float>(cutoff_mask + 1);
    // The held swing's follower, as a share per step, per register value.
    std::vector<float> steady_follow_table_ = std::vector<float>(cutoff_mask + 1);
    // How far a loud saw's held swing opens both integrators without resonance, as the low-pass
    // output lags, 0 .. 1, per register value.
    std::vector<float> plain_lag_table_ = std::vector<float>(cutoff_mask + 1);
    // How far that swing makes the low-pass output lag, reaching lower than the opening, 0 .. 1,
    // per register value.
    std::vector<float> plain_lag_out_table_ = std::vector<float>(cutoff_mask + 1);
    // The band-pass part that the high-pass output gains where the transistor turns on, per
    // register value.
    std::vector<float> high_band_turn_table_ = std::vector<float>(cutoff_mask + 1);
    ChipModel model_ = ChipModel::Mos6581;
    double clock_hz_ = pal_clock_hz;
    double curve_ = 0.5;
    double range_ = 0.5;
    float low_ = 0.0f;
    float band_ = 0.0f;
    float swing_ = 0.0f;         // mean magnitude of the band-pass node, followed over 0.5 ms
    float low_peak_ = 0.0f;      // the band-pass node's deepest swing below rest, decaying
    float high_peak_ = 0.0f;     // and its highest swing above rest
    float skew_decay_ = 0.0f;    // the peaks' decay per step
    float level_ = 0.0f;         // mean magnitude of the high-pass node, followed over 0.5 ms
    float even_ = 0.0f;          // how evenly the band-pass node swings both ways, 0 to 1
    std::size_t run_phase_ = 0;  // steps since the last run's end, counted from the reset
    float low_rest_ = 0.0f;      // the low-pass node's mean, followed over 20 ms
    float low_swing_ = 0.0f;     // its mean distance from that, followed over 5 ms
    float skew_slow_ = 0.0f;     // the band-pass node's one-sided swing, followed over 50 ms
    float loud_slow_ = 0.0f;     // how far a loud input passes the loud knee, followed over 50 ms
    float skew_follow_ = 0.0f;   // that follower's share per step
    float mid_on_ = 0.0f;     // how far the network's load at resonance 8 holds, resonance applied
    float mid_low_ = 0.0f;    // and the low-pass output's larger level with it, sign included
    float bottom_on_ = 0.0f;  // how far the shut bottom's opening holds, resonance applied
    float band_out_ = 0.0f;   // the band-pass output, lagging its node
    float band_follow_ = 0.0f;       // that lag's share per step
    float band_lag_ = 0.0f;          // the part of the band-pass output that lags
    float shelf_ = 0.0f;             // the low-pass output's lift by a loud saw, resonance applied
    float shelf_damping_ = 0.0f;     // and the damping it adds
    float shelf_follow_ = 0.0f;      // the lift's corner, as a share per step
    float shelf_top_follow_ = 0.0f;  // its upper corner where it is a band, 0 where it levels off
    float shelf_steep_ = 0.0f;       // how far its lower edge has a second pole, 0 .. 1
    float shelf_top_steep_ = 0.0f;   // and its upper edge
    float shelf_cut_ = 0.0f;         // how far the output under the steep band lags, 0 .. 1
    float shelf_cut_follow_ = 0.0f;  // and its corner, as a share per step
    float shelf_cut_two_ = 0.0f;     // how far the lag has a second pole, 0 .. 1
    float shelf_cut_peak_ = 0.0f;    // and the feedback that peaks the pair at its corner
    float quiet_shelf_ = 0.0f;  // the low-pass output's band lift by a quiet saw, resonance applied
    float quiet_shelf_damping_ = 0.0f;  // and the damping it adds
    float quiet_shelf_open_ = 0.0f;     // and the integrators' opening, in table steps
    float shelf_open_ = 0.0f;           // the loud saw band's steady opening, in table steps
    // The band-pass node's share the loud saw's band passes on, resonance and sign applied.
    float shelf_band_ = 0.0f;
    float shelf_high_ = 0.0f;              // and the high-pass node's share, resonance applied
    float quiet_shelf_follow_ = 0.0f;      // the band's lower corner, as a share per step
    float quiet_shelf_top_follow_ = 0.0f;  // and its upper corner
    float quiet_even_ = 0.0f;   // where a quiet saw's evenly held ringing brings that band in
    float low_slow_ = 0.0f;     // the low-pass node below that corner (the output when lagging)
    float low_fast_ = 0.0f;     // and below the upper one
    float low_edge_ = 0.0f;     // the band between them below the lower corner again
    float low_top_ = 0.0f;      // and the band below the upper corner again
    float low_cut_ = 0.0f;      // what the low-pass output carries, below its lag's corner
    float low_cut_two_ = 0.0f;  // and below it again
    float shelf_ring_ = 0.0f;   // how far that amplifier answers the network's ringing
    // Its three resonances: each one's node below its frequency, and its band.
    std::array<float, 3> out_ring_low_{};
    std::array<float, 3> out_ring_band_{};
    // And each one's integrators' share per step, for the clock.
    std::array<float, 3> out_ring_follow_{};
    float lag_follow_ = 0.0f;            // the output's lag without resonance, as a share per step
    float lag_open_ = 0.0f;              // the table steps its held swing opens both integrators by
    bool plain_band_ = false;            // the lift is the band below the corner without resonance
    float steady_swing_on_ = 0.0f;       // where a loud saw's swing is held over the period
    float swing_slow_ = 0.0f;            // the band-pass node's swing so held
    float steady_swing_share_ = 0.0f;    // how far that held swing opens per output unit
    float steady_swing_damping_ = 0.0f;  // and the damping the network so loaded adds
    float steady_follow_ = 0.0f;         // the held swing's follower, as a share per step
    float plain_band_follow_ = 0.0f;     // that band's lower corner, as a share per step
    float plain_band_top_follow_ = 0.0f;         // and its upper corner
    float plain_bottom_band_follow_ = 0.0f;      // the band's lower down, as a share per step
    float plain_bottom_band_top_follow_ = 0.0f;  // and its upper corner
    float plain_low_lag_follow_ = 0.0f;  // the output's lag between the bands, as a share per step
    float lag_follow_now_ = 0.0f;        // the lag's share per step at the register value now
    // The output's lag at the shut bottom, as a share per step.
    float plain_shut_lag_follow_ = 0.0f;
    float shut_edge_ = 0.0f;         // the share of the output's rise added to that lag
    float shut_edge_follow_ = 0.0f;  // and the rise's corner, as a share per step
    float lag_knee_ = 0.0f;          // the held swing the lag or band comes in from
    float hold_on_ = 0.0f;           // how far the loud opening takes its mean there instead
    float hold_follow_ = 0.0f;       // that mean's share per step
    float blend_on_ = 0.0f;          // how far it moves toward a multiple of that mean higher up
    float drive_lift_ = 0.0f;        // its share of the low-pass node, for the window it is in
    float drive_mean_ = 0.0f;        // and its share of the held mean there
    float low_drive_on_ = 0.0f;      // how far it follows the low-pass node instead, higher still
    float loud_mean_ = 0.0f;         // the loud part's mean beyond its knee
    float even_slow_ = 0.0f;         // the band-pass node's smaller swing either way, over 50 ms
    float even_cut_on_ = 0.0f;  // how far a quiet even swing takes the flicker, resonance applied
    float even_lift_ = 0.0f;    // the table steps it opens both integrators by, resonance applied
    float ring_held_open_ = 0.0f;     // table steps per unit of a loud square's held ringing
    float ring_held_damping_ = 0.0f;  // and the part of the damping it takes back
    float quiet_hold_ = 0.0f;     // how far a quieter square holds the swing opening at resonance 8
    float steady_bottom_ = 0.0f;  // how far a loud square holds the shut bottom at resonance 8
    float steady_ring_ = 0.0f;    // how far a loud square's ringing holds it steady
    float steady_band_ = 0.0f;    // the band-pass part it passes on below that, sign included
    float square_lift_ = 0.0f;    // the low-pass node's band it lifts the output by below that
    float square_lo_ = 0.0f;      // the band's lower corner, as a follower's share per step
    float square_hi_ = 0.0f;      // and its upper one
    float square_damping_ = 0.0f;      // the part of the damping it adds
    float square_open_ = 0.0f;         // the table steps it opens both integrators by there
    float quiet_held_open_ = 0.0f;     // the same for a quieter square's held ringing
    float quiet_held_damping_ = 0.0f;  // and the part of the damping it adds
    float bottom_open_ = 0.0f;         // the table steps it opens both integrators by
    float bottom_band_ = 0.0f;         // the band-pass part it passes on, sign included
    float ring_damping_ = 0.0f;        // the part of the damping a loud square's ringing adds
    float ring_band_ = 0.0f;           // the band-pass part it passes on, sign included
    float ring_open_ = 0.0f;           // table steps it opens both integrators by
    float quiet_ring_band_ = 0.0f;     // the same for a quieter square's ringing
    float quiet_ring_open_ = 0.0f;
    float quiet_steady_open_ = 0.0f;  // and the steady opening its charge gives low in the range
    float fc_index_ = 0.0f;           // table index of the register value
    float w_high_ = 0.0f;             // the integrators' coefficients for the next cycle
    float w_band_ = 0.0f;
    float signal_shift_ = 0.0f;    // table steps per output unit across an integrator
    float low_band_ = 0.0f;        // the band-pass part of the low-pass output, sign included
    float plain_low_band_ = 0.0f;  // the same with a loud saw where the transistor turns on
    float band_shift_ = 0.0f;      // the same across the second, with the resonance's hold
    float loud_shift_ = 0.0f;      // table steps per output unit of a loud input
    float loud_free_ = 0.0f;       // the same beyond the loud opening's limit
    float held_most_ = 0.0f;       // the limit of the held openings, table steps
    float swing_held_ = 0.0f;      // table steps per output unit of the swing held within it
    float swing_shift_ = 0.0f;     // table steps per output unit of the band-pass swing
    float even_keep_ = 1.0f;       // the part of it that a swing as deep both ways keeps
    float low_even_cut_ = 0.0f;    // the part of that which a loud square's low-pass swing takes
    float even_open_ = 0.0f;
    float skew_shift_ = 0.0f;       // table steps per output unit of a one-sided swing
    float skew_held_shift_ = 0.0f;  // the same, of the one-sided swing held over 50 ms
    float loud_held_part_ = 0.0f;   // the loud opening's part that follows its held level
    float low_swing_shift_ = 0.0f;  // table steps per output unit of the low-pass swing
    float quiet_saw_ = 0.0f;        // table steps of a quiet saw's opening at its resonance
    float quiet_damping_ = 0.0f;    // the damping's part a quiet saw takes off at its resonance
    float damping_ = 1.4f;          // 1 / Q
    float skew_feedback_ = 0.0f;    // what a one-sided swing takes off it per output unit
    float w_load_ = 1.0f;           // what the resonance network leaves of the integrators' speed
    float tone_damping_ = 1.0f;     // the part of it that a steady tone keeps
    float tone_w_ = 1.0f;           // the integrators' coefficients with a steady tone, as a part
    float tone_band_ = 1.0f;        // the band-pass output's level with a steady tone, as a part
    float tone_high_ = 1.0f;        // and the high-pass output's
    float tone_high_band_ = 0.0f;   // the band-pass part it loses low in the register range
    float low_gain_ = 0.0f;         // gains of the outputs into the mixer, sign included
    float band_gain_ = 0.0f;
    float high_gain_ = 0.0f;
    float high_low_gain_ = 0.0f;  // the low-pass that leaks into the high-pass output
    float tone_low_gain_ = 0.0f;  // and what a steady tone adds to it
    float volume_ = 0.0f;
    std::uint16_t fc_ = 0;
    std::uint8_t resonance_ = 0;
    std::uint8_t route_ = 0;  // bits 0-2: voices 1-3 through the filter, bit 3: external in
    std::uint8_t mode_ = 0;   // bits 0-2: low, band, high pass
    bool voice3_off_ = false;
    // The last whole run left every state as it found it over this constant input (its bits),
    // and added these to the output before the volume; cleared by every change of a setting.
    bool idle_ = false;
    std::uint32_t idle_input_ = 0;
    std::array<float, level_run> idle_sums_{};
};

}  // namespace residfp
