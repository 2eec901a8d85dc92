// Filter settings: the cutoff curve of each chip model, resonance, the mixer and the
// register writes.
#include "residfp/filter.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>
#include <type_traits>

#include "detail/det_math.hpp"
#include "detail/flush_subnormals.hpp"

namespace residfp {
namespace {

// Dither added when a cutoff coefficient is rounded to its table value: 1024 values in
// [-0.5, 0.5) from a fixed 32-bit xorshift sequence.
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
constexpr double coefficient_step = 1.0 / (1 << 24);  // the tables' rounding step

// The 6581's cutoff at the middle settings for a quiet signal, every 128 register values:
// nearly flat at the bottom while the control transistor is shut, a steep rise as it opens,
// then close to linear.
constexpr std::array<double, 17> curve_6581{300,   320,   350,   1100,  2200,  4018,
                                            6560,  8281,  10080, 12550, 13920, 16040,
                                            17670, 19240, 20700, 22100, 23500};
// The curve setting shifts and stretches the register scale; the range setting stretches it
// a little and scales the frequencies. Per unit of (setting - 0.5):
constexpr double stretch_per_curve = -0.168;
constexpr double stretch_per_range = -0.248;
constexpr double shift_per_curve = -795.8;  // register values
constexpr double shift_per_range = 190.9;
constexpr double octaves_per_curve = 0.402;
constexpr double octaves_per_range = 2.232;
// The shift and stretch above miss the measured cutoffs by up to 0.7 octave at the bottom
// of the register range. These corrections, in octaves every 128 register values, hold at
// two measured settings (curve 0.6 / range 0.9 and curve 0.2 / range 0.8) and blend by the
// setting's barycentric place among those two and the middle setting, which needs none.
// Made offline: the low-pass noise sweep of the target test rendered at both settings and
// measured as there, each point moved by 0.6 of the octaves its -3 dB frequency missed,
// until the points stopped moving (within about 1/10 octave; at the bottom the noise opens
// the filter itself, so a point there moves its neighbours too). The points at $280 and $100
// were aimed 1/7 and 1/10 octave high, where their levels at 16 kHz lie closer. Following
// that opening, the quiet cutoff of the upper setting dips by a third of an octave between
// $080 and $100; the loud one rises throughout. Refitted the same way with the loud opening
// of each setting below.
constexpr std::array<double, 17> correction_bright_wide{
    -0.143, 0.329, -0.122, 0.045, -0.299, -0.001, 0.068, -0.008, -0.148,
    0.004,  0.004, 0.004,  0.004, 0.004,  0.004,  0.004, 0.004};  // curve 0.6, range 0.9
constexpr std::array<double, 17> correction_bright_narrow{
    -0.065, -0.254, -0.024, 0.010, -0.146, 0.068, -0.090, 0.103, 0.103,
    0.103,  0.103,  0.103,  0.103, 0.103,  0.103, 0.103,  0.103};  // curve 0.2, range 0.8
// The curve above gives the -3 dB point of the unresonant low-pass, which lies this far
// above the integrators' own frequency.
constexpr double low_pass_corner = 1.045;
constexpr double max_cutoff_hz = 40000.0;

// Cutoff-register values that the signal across an integrator adds per output unit: the
// transistor conducts more when the signal pulls its source further from the gate.
constexpr double signal_shift_6581 = 0.02;
// With resonance a steady tone swings the band-pass node in step with its input, and the
// resonance network, which hangs on that node, feeds the swing back to the filter's input. The
// network's current holds the second transistor's source nearer its rest than the node's swing
// alone gives, so the swing's even shift above moves that transistor less, while its one-sided
// opening below (a saw's) grows by the current that the network draws one way only. At
// resonance 8 the second transistor keeps resonant_band_shift_6581 of its shift and its
// one-sided opening rises by resonant_skew_6581 of itself; both grow with the resonance up to 8
// and, as the tone's lower damping below, are gone again at 15, where the damping and the load
// were fitted without them. The smaller shift comes in from resonant_shift_from_6581 to
// resonant_shift_full_6581 (register values of the middle curve that give the same quiet
// cutoff, as for the openings below), since at the shut bottom the transistor barely answers
// its source; the one-sided opening has its own rise below. A resonant tone's corner and peak
// then rise toward the chip's.
constexpr double resonant_band_shift_6581 = 0.45;
constexpr double resonant_skew_6581 = 0.25;
constexpr double resonant_shift_from_6581 = 96.0;
constexpr double resonant_shift_full_6581 = 240.0;
// Loud signals open a nearly shut transistor further still: beyond this level across the
// filter's input, each output unit adds this many register values to both integrators,
// the most where the transistor is shut and none from loud_fade_6581 up. How shut it is shows
// in the quiet cutoff, whatever the settings: the fade is taken at the register value that
// gives the same cutoff at the middle settings.
constexpr double loud_shift_6581 = 0.15;
constexpr double loud_fade_6581 = 768.0;
// A saw's reset drives the high-pass node for a step or two to about twice the wave's height,
// far beyond what noise or a square wave reaches. Where the transistor is shut its current then
// no longer grows with its source: the opening stops loud_most_6581 output units beyond the
// level above, so the filter does not flash open at every reset, and a loud low saw keeps the
// chip's narrow band and low high-pass corner. The limit holds up to loud_most_from_6581 and is
// gone from loud_most_gone_6581 (register values of the middle curve that give the same quiet
// cutoff, as for the fade above), where the transistor carries enough current of its own.
// With resonance the band-pass node's swing after a reset opens the shut transistor too (the
// swing opening below), and the resonance network, hung on that node, holds it within the same
// limit: loud and swing openings together stop where the loud one alone would, at the register
// values that the loud opening's shift gives, over the same stretch of the register range. That
// share of the swing grows with the resonance up to 8 and is gone again at 15, as the network's
// hold on the second transistor below.
constexpr double loud_most_6581 = 2500.0;
constexpr double loud_most_from_6581 = 64.0;
constexpr double loud_most_gone_6581 = 128.0;
// Where the cutoff curve is steepest, the loud opening's jumps spread the noise far above the
// cutoff and lift the low-pass's top end above what the chip gives. The part of the opening
// that each measured setting keeps, every 128 register values, blended like the corrections
// above. Fitted with them on the same sweep, to the levels at 16 kHz and the band- and
// high-pass corners at FC $200: with the shut bottom of the narrow setting holding half of
// it, the loud opening of the middle setting at FC $200 a tenth less and a little more at
// $280, and the bright wide setting's a little less at $200 and more at $280. The middle
// setting's two were refitted with the steady tones' figures.
constexpr std::array<double, 17> loud_keep_middle{1.0, 1.0, 1.0, 1.0, 0.896, 1.03, 1.0, 1.0, 1.0,
                                                  1.0, 1.0, 1.0, 1.0, 1.0,   1.0,  1.0, 1.0};
constexpr std::array<double, 17> loud_keep_wide{1.0, 1.0, 1.0, 1.0, 0.85, 1.3, 1.0, 1.0, 1.0,
                                                1.0, 1.0, 1.0, 1.0, 1.0,  1.0, 1.0, 1.0};
constexpr std::array<double, 17> loud_keep_narrow{0.5, 0.5, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0,
                                                  1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};

// A steady tone near the cutoff swings the band-pass node far more than noise of the same
// level, and resonance multiplies that swing. The swing's mean magnitude, followed over half a
// millisecond, opens both integrators further once it passes a level that full-scale noise
// at the bottom of the register range seldom reaches: this many register values per output
// unit beyond it, faded by how shut the transistor is as for the loud opening, to none where
// the quiet cutoff reaches what the middle curve gives at register value swing_fade_6581.
constexpr double swing_level_6581 = 1000.0;
constexpr double swing_shift_6581 = 0.3;
constexpr double swing_seconds_6581 = 0.0005;
constexpr double swing_fade_6581 = 960.0;
// A square wave swings the band-pass node as deep below its rest as above it and holds it on
// each side for half a period; the opening above was fitted on saws, whose swing reaches far
// below rest once a period and little above it. At the shut bottom of the register range the
// half of an even swing that draws the transistor's source toward its gate shuts it outright,
// so a square wave's swing opens the integrators far less than a saw's of the same size; up the
// curve's steep rise, where the transistor turns on, the opening half gains more than the
// shutting half loses and the square's swing opens them more. The part of the opening that an
// even swing keeps, every 128 register values of the middle curve that give the same quiet
// cutoff (as for the fades above), fitted on the steady pulse's low-pass corners. How even the
// swing is shows in the deepest swing below rest and the highest above it (followed for the
// one-sided opening below): the smaller of the two over the larger, from even_swing_from_6581
// (a saw's lies well below) to even_swing_full_6581.
// At resonance 15 the node rings at the filter's own frequency after every edge, whatever the
// wave, and only part of the difference is left: the keep's departure from 1 holds fully up
// to resonance 8 and falls by even_swing_resonant_6581 of itself by 15.
constexpr std::array<double, 17> even_swing_keep_6581{0.35, 0.7, 1.2, 1.1, 1.0, 1.0, 1.0, 1.0, 1.0,
                                                      1.0,  1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
constexpr double even_swing_from_6581 = 0.45;
constexpr double even_swing_full_6581 = 0.65;
constexpr double even_swing_resonant_6581 = 0.5;
// Where the transistor turns on, the half of an even swing that pulls the source away from the
// gate opens it whatever the swing's size, well below the level the opening above needs: a
// quiet square wave's low-pass corner there lies far above what the quiet cutoff gives. Each
// output unit of the band-pass swing, up to even_open_most_6581, opens both integrators by
// even_open_6581 register values, times how evenly the node swings, taken by the middle curve's
// register value as the fades above: from even_open_from_6581, fully from even_open_full_6581,
// fading out between even_open_fade_6581 and even_open_gone_6581 as the transistor is open.
// Noise swings the node both ways too but drives the high-pass node hard all the time, and the
// loud openings above already hold the transistor there: the opening gives way as the high-pass
// node's level rises from even_open_noise_from_6581 to even_open_noise_gone_6581. The resonance
// network, hung on that node, holds the transistor turning on a little further up: by resonance
// 8 the fade lies even_open_resonant_6581 register values higher and twice that wide. Resonance
// 15 rings the node at the filter's own frequency after every edge, which the loud openings
// follow instead: the opening holds fully to resonance 8 and is gone at 15. Higher up, where the
// transistor is nearly open, that ringing swings the node evenly itself and the network drives
// the transistor with it: from resonance 8 to 15 an opening of even_open_ring_6581 register
// values per output unit grows there, taken as above from even_open_ring_from_6581, fully from
// even_open_ring_full_6581, fading out between even_open_ring_fade_6581 and
// even_open_ring_gone_6581. Fitted on the steady pulse's low-pass corners.
constexpr double even_open_6581 = 0.1;
constexpr double even_open_most_6581 = 300.0;
constexpr double even_open_from_6581 = 192.0;
constexpr double even_open_full_6581 = 320.0;
constexpr double even_open_fade_6581 = 416.0;
constexpr double even_open_gone_6581 = 512.0;
constexpr double even_open_noise_from_6581 = 1000.0;
constexpr double even_open_noise_gone_6581 = 1500.0;
constexpr double even_open_resonant_6581 = 32.0;
constexpr double even_open_ring_6581 = 0.15;
constexpr double even_open_ring_from_6581 = 448.0;
constexpr double even_open_ring_full_6581 = 512.0;
constexpr double even_open_ring_fade_6581 = 576.0;
constexpr double even_open_ring_gone_6581 = 704.0;

// A saw pulls the band-pass node far below its rest once a period, at the wave's reset, and
// only a little above it for the rest of the period. The second integrator's transistor opens
// much further for a signal that pulls its source away from the gate than it shuts for one of
// the same size the other way, so such a one-sided swing opens it on average; a swing of equal
// depth both ways (a square wave, noise) leaves the mean opening as the loud and swing openings
// above give it. The deepest swing below rest and the highest above it are followed as peaks
// that decay over skew_seconds_6581; once the lower passes the upper by skew_level_6581, each
// output unit beyond opens the second integrator by skew_shift_6581 register values. Taken by
// the middle curve's register value of the quiet cutoff, as the fades above: none at the shut
// bottom up to skew_rise_6581, full skew_ramp_6581 later, and fading out toward skew_fade_6581,
// where the transistor is open and the swing no longer moves it.
constexpr double skew_level_6581 = 1275.0;
constexpr double skew_shift_6581 = 0.1;
constexpr double skew_seconds_6581 = 0.01;
constexpr double skew_rise_6581 = 256.0;
constexpr double skew_ramp_6581 = 192.0;
constexpr double skew_fade_6581 = 832.0;
// Past resonance 8 the network's feedback of the band-pass node, which a saw's reset pulls far
// one way only, drives the second transistor's source that way again where the transistor is
// open and its own one-sided opening above has faded: a loud saw's resonant corner there lies
// well above its peak, with a broad top, as on the chip. The one-sided swing opens the second
// integrator by resonant_open_skew_6581 times skew_shift_6581 register values per output unit
// beyond skew_level_6581, growing from none at resonance 8 to all of it at 15, taken by the
// middle curve's register value as above: from resonant_open_from_6581, fully from
// resonant_open_full_6581, fading out linearly to none at resonant_open_gone_6581. Fitted on the
// resonance-15 saw figures.
constexpr double resonant_open_skew_6581 = 1.6;
constexpr double resonant_open_from_6581 = 600.0;
constexpr double resonant_open_full_6581 = 704.0;
constexpr double resonant_open_gone_6581 = 1300.0;
// The same drive reaches the transistor lower in the register range, where it is turning on, by
// resonant_turn_skew_6581 times skew_shift_6581: from resonant_turn_from_6581, fully from
// resonant_turn_full_6581, giving way between resonant_turn_fade_6581 and resonant_turn_gone_6581
// to the opening above. There the network, loaded by that one-sided swing, also passes part of
// the band-pass node into the low-pass output: resonant_low_band_6581 of it at resonance 15 over
// the same range, though giving way only from resonant_low_band_fade_6581, growing from none
// where the lower swing passes the upper by skew_level_6581 to all of it
// resonant_low_band_width_6581 further. The band-pass node leads the low-pass node, so
// a saw's harmonics below its peak rise gently toward it and its top stays broad, as on the chip;
// alone, the opening lifts the corner but sinks the third and fourth harmonics below the chip's.
// A square wave's even swing leaves both out. Fitted with the opening above on the same figures.
// The drive is full soon after the shut bottom's steady opening below has gone (at
// resonant_bottom_gone_6581), so that between the two a loud saw's resonant peak keeps its height
// and the harmonics above it keep the chip's level.
constexpr double resonant_turn_skew_6581 = 0.8;
constexpr double resonant_turn_from_6581 = 256.0;
constexpr double resonant_turn_full_6581 = 320.0;
constexpr double resonant_turn_fade_6581 = 480.0;
constexpr double resonant_turn_gone_6581 = 704.0;
constexpr double resonant_low_band_6581 = 0.45;
constexpr double resonant_low_band_width_6581 = 500.0;
constexpr double resonant_low_band_fade_6581 = 560.0;
// Where that drive takes over, low in the register range, the resonance network's slow charge
// rather than the band-pass node's swing at each step drives part of it: resonant_turn_held_6581
// of the one-sided opening follows the swing held over resonant_bottom_seconds_6581, so a loud
// saw's opening no longer flickers within each period and the harmonics below its peak stop
// dipping. Giving way between resonant_turn_held_fade_6581 and resonant_turn_held_gone_6581,
// where the transistor turns on further and the per-step opening gives the chip's corner.
constexpr double resonant_turn_held_6581 = 0.25;
constexpr double resonant_turn_held_fade_6581 = 288.0;
constexpr double resonant_turn_held_gone_6581 = 352.0;
// A little further up, where the one-sided opening's held part has given way, the loud opening
// flickers within each period of a loud saw at resonance 15 instead: |high| passes the loud knee
// only around the saw's reset and the ringing after it, and opened at those steps alone the
// integrators mix the period's harmonics so that the response dips between them and the corner
// falls far below the chip's. The network's charge holds the transistor there, so
// resonant_loud_held_6581 of the loud opening follows how far the input passes the knee, held
// over resonant_bottom_seconds_6581, while the saw's held one-sided swing marks it as a saw's
// (a square's even swing leaves it out). Rising from resonant_loud_held_from_6581, full at
// resonant_loud_held_full_6581 and gone by resonant_loud_held_gone_6581: at either end the
// per-step opening gives the chip's harmonics above the peak, which the held one sinks.
constexpr double resonant_loud_held_6581 = 1.0;
constexpr double resonant_loud_held_from_6581 = 256.0;
constexpr double resonant_loud_held_full_6581 = 320.0;
constexpr double resonant_loud_held_gone_6581 = 384.0;
// Just above the shut bottom the network's charge holds that transistor too: the loud opening at
// the reset flickers there as well, and opened at those steps alone the integrators dig a dip
// between the fourth harmonic and the ones above it and raise the fourth of a low tone above the
// chip's top. From the shut bottom the held part comes in by resonant_loud_held_low_full_6581
// and is gone by resonant_loud_held_low_gone_6581 again: further up the per-step opening gives
// the chip's harmonics above the peak, which the held one sinks (the same as at the upper window's
// ends), and at the shut bottom itself it moves the peak up past the chip's. There the charge
// holds resonant_loud_held_low_6581 of the opening, not all of it: the rest still follows the
// reset's steps and keeps the harmonics just above the peak and the corner up, while the part
// held takes the eighth harmonic down to the chip's. Fitted on the loud resonant saw's low-pass at
// FC $040: from 0.82 to 0.84 the fourth, sixth and eighth harmonic and the corner all hold;
// below, the sixth sinks under the chip's; above, the eighth rises over it.
constexpr double resonant_loud_held_low_6581 = 0.83;
constexpr double resonant_loud_held_low_full_6581 = 64.0;
constexpr double resonant_loud_held_low_gone_6581 = 128.0;
// Between the two windows, where a loud saw's held swing lifts a broad band of the low-pass node
// at resonance 15 (below), the charge holds resonant_loud_held_mid_6581 of the loud opening
// too: opened at the reset's steps alone the integrators would mix the harmonics under that
// band so that the lift could not bring the corner and the top up together. From
// resonant_loud_held_mid_from_6581, most at resonant_loud_held_mid_full_6581 and gone by
// resonant_loud_held_mid_gone_6581, where the upper window is full. Fitted with the band on the
// loud resonant saw's low-pass at FC $100: held in full, as in the upper window, the integrators
// sink the twenty-fourth harmonic under the chip's; held by half, the sixteenth rises over it.
constexpr double resonant_loud_held_mid_6581 = 0.7;
constexpr double resonant_loud_held_mid_from_6581 = 192.0;
constexpr double resonant_loud_held_mid_full_6581 = 256.0;
constexpr double resonant_loud_held_mid_gone_6581 = 320.0;
// Without resonance the same happens a little lower in the register range, where the transistor
// is turning on: a loud saw's reset drives the second integrator's amplifier, which has little
// gain, off its working point once a period, and the integrator's capacitor then carries part of
// its input, the band-pass node, straight to the low-pass output. plain_low_band_6581 of it at
// resonance 0, plain_low_band_resonant_6581 of that at resonance 8 and none at 15, where the
// network's own part above takes over: from plain_low_band_from_6581, fully from
// plain_low_band_full_6581, giving way between plain_low_band_fade_6581 and
// plain_low_band_gone_6581, growing with the one-sided swing as above. Only a loud saw drives the
// amplifier that far: it comes in as the low-pass node's swing grows from
// plain_low_band_low_from_6581 to plain_low_band_low_full_6581 (as for the low-pass swing opening
// above), which a quiet saw's never reaches. A loud saw's corner there rises to the chip's with its
// harmonics below it, while its band-pass output, which leaves the low-pass node's output out,
// stays as it was; above the fade the added band part would lift the floor far above the corner.
// Fitted on the loud saw's low-pass corners and harmonics at resonance 0, and its share at
// resonance 8 on the resonant saw's peak, which rises toward the chip's with its corner.
constexpr double plain_low_band_6581 = 0.56;
constexpr double plain_low_band_resonant_6581 = 0.9;
constexpr double plain_low_band_from_6581 = 192.0;
constexpr double plain_low_band_full_6581 = 256.0;
constexpr double plain_low_band_fade_6581 = 352.0;
constexpr double plain_low_band_gone_6581 = 384.0;
constexpr double plain_low_band_low_from_6581 = 1200.0;
constexpr double plain_low_band_low_full_6581 = 1500.0;
// The resonance network, loaded by the same swing, holds the amplifier off its working point a
// little further up the register range: at resonance 8 the band-pass part gives way only between
// plain_low_band_resonant_fade_6581 and plain_low_band_resonant_gone_6581, blending in from
// resonance 0. A resonant loud saw's corner at FC $180 rises to the chip's with its peak, while
// without resonance, where the chip's harmonics fall steeply beyond the corner, it stays as it
// was. Fitted on the resonant loud saw's corner at FC $180; its corner at $1C0, which was 0.14
// octave low, came along to 0.11 octave high.
constexpr double plain_low_band_resonant_fade_6581 = 448.0;
constexpr double plain_low_band_resonant_gone_6581 = 512.0;
// Without resonance the part comes back above FC $180, where the chip's loud saw again keeps its
// harmonics beyond the corner up: plain_middle_band_6581 of the band-pass node from
// plain_middle_band_from_6581, fully from plain_middle_band_full_6581, giving way between
// plain_middle_band_fade_6581 and plain_middle_band_gone_6581, below the part higher up. At $180
// itself, where the chip's harmonics fall steeply beyond the corner, the part stays out: fitted
// rather than modelled, on the loud saw's harmonics at FC $1C0 and $200; its corner there, which
// was 0.16 and 0.12 octave low, came along to within 0.11. The part is small enough that the
// chip's floor of high harmonics at $1C0 (the 24th) stays as low as the chip's while the 16th
// stays within its band: the two fall together with the part, so its share is narrow.
constexpr double plain_middle_band_6581 = 0.2;
constexpr double plain_middle_band_from_6581 = 384.0;
constexpr double plain_middle_band_full_6581 = 448.0;
constexpr double plain_middle_band_fade_6581 = 480.0;
constexpr double plain_middle_band_gone_6581 = 544.0;
// Higher up, where the transistor is open and the integrators are fast, a loud saw's reset swings
// the band-pass node as far as the low-pass node again and drives the second integrator's
// amplifier off its working point once more: plain_high_band_6581 of the band-pass node reaches
// the low-pass output, from plain_high_band_from_6581, fully from plain_high_band_full_6581, giving
// way between plain_high_band_fade_6581 and plain_high_band_gone_6581 (register values of the
// middle curve as above), with the same gates and the same part at resonance 8 as below. A loud
// saw's low-pass corner at FC $2C0 and $300 rises to the chip's, a little above the quiet
// cutoff's, and its resonant peak there with it, while a quieter saw's stays as it was. Fitted on
// the loud saw's low-pass corners at resonance 0.
constexpr double plain_high_band_6581 = 0.4;
constexpr double plain_high_band_from_6581 = 576.0;
constexpr double plain_high_band_full_6581 = 640.0;
constexpr double plain_high_band_fade_6581 = 832.0;
constexpr double plain_high_band_gone_6581 = 896.0;
// At the shut bottom of the register range the same drive, at resonance 15, holds the second
// transistor's source away from its rest for the whole period of a loud saw: its one-sided swing,
// followed over resonant_bottom_seconds_6581 so that it stays steady within a period, opens both
// integrators by resonant_bottom_open_6581 register values, plus resonant_bottom_rise_6581 more
// toward the top of the shut bottom, while the network, hung on the node the loud and swing
// openings come from, takes resonant_bottom_cut_6581 of their flicker at each reset. The network,
// so loaded, passes resonant_bottom_band_6581 of the band-pass node into the low-pass output. It
// grows from none where the followed swing passes resonant_bottom_level_6581 to all of it
// resonant_bottom_width_6581 further, which a loud saw reaches and a quieter one or a square wave
// does not, and holds up to resonant_bottom_fade_6581, gone at resonant_bottom_gone_6581 (register
// values of the middle curve that give the same quiet cutoff), where the opening above takes over.
// A loud saw's resonant response there is then a smooth one with the chip's high corner, its peak
// well below the corner and its broad top, instead of a low corner with erratic harmonics.
// Fitted on the resonance-15 saw figures at FC $000-$100.
constexpr double resonant_bottom_seconds_6581 = 0.05;
constexpr double resonant_bottom_open_6581 = 279.0;
constexpr double resonant_bottom_rise_6581 = 9.5;
constexpr double resonant_bottom_cut_6581 = 0.857;
constexpr double resonant_bottom_band_6581 = 0.82;
constexpr double resonant_bottom_level_6581 = 1990.0;
constexpr double resonant_bottom_width_6581 = 733.0;
constexpr double resonant_bottom_fade_6581 = 224.0;
constexpr double resonant_bottom_gone_6581 = 288.0;
// At resonance 8 the same steady one-sided swing of a loud saw, low in the register range, loads
// the resonance network rather than holding the transistor open: the network, hung on the node the
// loud and swing openings come from, takes resonant_middle_cut_6581 of them, and its feedback,
// pushed off its working point one way for the whole period, damps the resonance by
// resonant_middle_damping_6581 less. It grows from none where the followed swing passes
// resonant_middle_level_6581 to all of it resonant_bottom_width_6581 further, which a loud saw
// reaches and a quieter one or a square wave does not, holds up to register value
// resonant_middle_fade_6581 and is gone resonant_middle_fade_width_6581 higher; it grows with the
// resonance up to 8 and is gone again at 15, where the opening above takes the swing instead. A
// loud resonant saw's band at FC $000-$100 then narrows and its centre falls to the chip's, and its
// high-pass corner at the bottom comes down with it, while its low-pass corner stays.
// Fitted on the resonance-8 saw band-pass and high-pass figures at FC $000-$100, the loud saw's
// low-pass corners there held.
// So loaded, the network also takes resonant_middle_slow_6581 of the integrators' current, as it
// does higher up at every level (the load below), and the low-pass output's amplifier, held to one
// side of its working point for the whole period, where it gives more, carries
// resonant_middle_low_6581 more of the low-pass node. A loud resonant saw's low-pass below its
// corner at FC $000-$0C0 then lies as far above the open filter's level as the chip's, with its
// corner a little higher and still within the chip's; its band's centre and upper edge at FC $080
// come down a little further.
// Fitted on the loud saw's low-pass peaks at resonance 8, the corners held.
constexpr double resonant_middle_cut_6581 = 0.32;
constexpr double resonant_middle_damping_6581 = 0.18;
constexpr double resonant_middle_slow_6581 = 0.04;
constexpr double resonant_middle_low_6581 = 0.15;
constexpr double resonant_middle_level_6581 = 1000.0;
constexpr double resonant_middle_fade_6581 = 256.0;
constexpr double resonant_middle_fade_width_6581 = 64.0;
// A square wave at resonance 15 rings the band-pass node as deep both ways after every edge. At
// the very bottom of the register range the network, loaded by that ringing, takes all of the
// loud and swing openings' flicker within each period when the wave is quiet: its smaller swing
// either way, followed over resonant_bottom_seconds_6581, below even_ring_level_6581, less of it
// up to even_ring_width_6581 above that, which a loud square reaches. It holds up to
// even_ring_fade_6581 and is gone at even_ring_gone_6581 (register values of the middle curve
// that give the same quiet cutoff). A quieter pulse's resonant low-pass there keeps the chip's
// low corner and its peak near the fundamental, while a loud one keeps its high corner.
// Held steady by the ringing instead, the transistor still opens with the gate's voltage: both
// integrators open by even_ring_lift_6581 table register values per register value, which a
// square's swing gives in full from even_ring_lift_from_6581 over even_ring_lift_width_6581 and
// a quiet saw's smaller swing, whose evenness flickers, does not; so a quiet pulse's corner at
// FC $080 rises to the chip's while its peak stays low.
// Fitted on the resonance-15 quiet pulse figures at FC $000-$100.
constexpr double even_ring_level_6581 = 3000.0;
constexpr double even_ring_width_6581 = 1000.0;
constexpr double even_ring_fade_6581 = 140.0;
constexpr double even_ring_gone_6581 = 180.0;
constexpr double even_ring_lift_6581 = 97.0 / 64.0;
constexpr double even_ring_lift_from_6581 = 1700.0;
constexpr double even_ring_lift_width_6581 = 500.0;
// At the very bottom the transistor is shut hardest and the ringing loads the network least, so
// there the network takes only even_ring_bottom_keep_6581 of the flicker, all of it again by
// even_ring_bottom_width_6581 register values up; a quiet pulse's resonant low-pass corner at
// FC $000 rises to the chip's while its peak stays at the fundamental.
// Fitted on the resonance-15 quiet pulse corner at FC $000.
constexpr double even_ring_bottom_keep_6581 = 0.76;
constexpr double even_ring_bottom_width_6581 = 128.0;
// Above that stretch, where the transistor begins to turn on, a quiet square's ringing still
// loads the network, though less: it takes even_ring_partial_6581 of the flicker up to
// even_ring_partial_fade_6581 and none from even_ring_partial_gone_6581 (register values of the
// middle curve, as above), while the ringing no longer holds the transistor for the lift above.
// The half-millisecond swing follower and the per-step openings are quicker than a low tone's
// period, so without it the cutoff moves within each period and the resonance smears: a quiet
// pulse's corners at FC $0C0 and $100 lay far above the chip's and its peak at $100 low and at
// the wrong harmonic. With it the corners fall to the chip's and the peak rises to the third
// harmonic, as on the chip. Fitted on the resonance-15 quiet pulse figures at FC $0C0 and $100;
// 0.35 to 0.45 give the same rows.
constexpr double even_ring_partial_6581 = 0.4;
constexpr double even_ring_partial_fade_6581 = 256.0;
constexpr double even_ring_partial_gone_6581 = 300.0;
// Further up, where the transistor is on, a loud square's ringing at resonance 15 drives the
// network evenly both ways, and its feedback no longer holds one working point through the
// period: the resonance is damped even_ring_damping_6581 of itself more, the band-pass node
// reaches the low-pass output by even_ring_band_6581 of its own level, and both integrators open
// by even_ring_open_6581 register values. So the peak stays as low and as far down as the chip's
// while the response above it falls as slowly, and the corner lies well above the peak. It rises
// from even_ring_top_from_6581 to even_ring_top_full_6581, holds to even_ring_top_fade_6581 and
// is gone at even_ring_top_gone_6581 (register values of the middle curve, as above), and a
// square's loudness takes it in as it takes the flicker above. A saw's one-sided swing, held
// over resonant_bottom_seconds_6581, leaves it out from even_ring_skew_6581 output units, and
// noise's high-pass level as it does the even swing's own opening.
// Fitted on the resonance-15 loud pulse figures at FC $140-$340.
constexpr double even_ring_damping_6581 = 0.45;
constexpr double even_ring_band_6581 = 0.25;
constexpr double even_ring_open_6581 = 20.0;
constexpr double even_ring_top_from_6581 = 288.0;
constexpr double even_ring_top_full_6581 = 320.0;
constexpr double even_ring_top_fade_6581 = 832.0;
constexpr double even_ring_top_gone_6581 = 896.0;
constexpr double even_ring_skew_6581 = 500.0;
// Where the transistor turns on, the network, charged by a loud square's ringing, holds the
// transistor's source by its charge rather than by the band-pass node's swing at each step, and
// the half-millisecond swing follower and the per-step openings, quicker than a low tone's
// period, no longer set all of the opening: both integrators open by even_ring_held_open_6581
// register values per output unit by which the ringing's smaller swing either way, followed over
// resonant_bottom_seconds_6581, passes even_ring_level_6581, and the feedback, held to one working
// point by that charge, takes back even_ring_held_damping_6581 of the damping. It rises from
// even_ring_held_from_6581 to even_ring_held_full_6581, holds to even_ring_held_fade_6581 and is
// gone at even_ring_held_gone_6581 (register values of the middle curve, as above), grows from
// resonance 8 to 15 and is taken in by a square's loudness as the ringing's damping above. A
// loud resonant pulse's response above its peak at FC $140 and $180 then falls as slowly as the
// chip's and its corner rises to the chip's, while the peak keeps its height and place. Fitted on
// the resonance-15 loud pulse corners at FC $140 and $180; 0.05 to 0.06 and 0.28 to 0.3 give the
// same rows. At $1C0 the opening jumps the corner past the chip's, the response's shoulder above
// the peak lying right at the -3 dB level, so it is gone there.
constexpr double even_ring_held_open_6581 = 0.055;
constexpr double even_ring_held_damping_6581 = 0.28;
constexpr double even_ring_held_from_6581 = 256.0;
constexpr double even_ring_held_full_6581 = 288.0;
constexpr double even_ring_held_fade_6581 = 320.0;
constexpr double even_ring_held_gone_6581 = 512.0;
// Where that held ringing gives way, from even_ring_corner_from_6581 to even_ring_held_gone_6581,
// the network is no longer held to one working point by the charge, nor yet opened by the even
// swing's own opening: the loud square's ringing damps the resonance even_ring_corner_damping_6581
// of itself more, most at even_ring_corner_full_6581 (register values of the middle curve, as
// above), so the response's shoulder above the peak sinks below the -3 dB level a step before the
// chip's corner instead of holding the corner up past it. Where the even swing's opening takes
// over, from even_ring_corner_full_6581, fully at even_ring_held_gone_6581 and gone at
// even_open_ring_fade_6581, the network's load eases: it takes back even_ring_ease_damping_6581 of
// the damping and even_ring_ease_band_6581 of the band-pass node's part in the low-pass output, so
// the peak rises a little and the shoulder sinks with the band-pass part. Both grow from
// resonance 8 to 15 and are taken in by a square's loudness as the ringing's damping above.
// Fitted on the resonance-15 loud pulse corners at FC $1C0 and $200: 0.45 to 0.55 give the same
// rows; the band-pass part holds its row from 0.09 to 0.13, and at 0.07 the corner at $200 jumps
// past the chip's again.
constexpr double even_ring_corner_damping_6581 = 0.5;
constexpr double even_ring_corner_from_6581 = 384.0;
constexpr double even_ring_corner_full_6581 = 448.0;
constexpr double even_ring_ease_damping_6581 = -0.2;
constexpr double even_ring_ease_band_6581 = -0.1;
// A little above the shut bottom, a loud square's ringing at resonance 15 charges the network
// so far that it holds the transistor steady through the period: the loud opening, which
// otherwise switches the cutoff with every edge of the square and, quicker than a low tone's
// period, spreads the ringing into a comb of dips and returns across the upper harmonics, gives
// way by steady_ring_loud_cut_6581 and the swing opening by steady_ring_swing_cut_6581, while the
// resonance is damped steady_ring_damping_6581 of itself more. It comes in as the ringing's
// smaller swing either way, held over resonant_bottom_seconds_6581, rises from
// steady_ring_level_6581 over steady_ring_width_6581, so a quieter square keeps its flicker, and
// a saw's held one-sided swing beyond steady_ring_skew_6581 leaves it out over
// even_ring_skew_6581. It rises from the shut bottom to steady_ring_full_6581 and is gone at
// steady_ring_gone_6581 (register values of the middle curve, as above), and grows from
// resonance 8 to 15 as the openings above. A loud resonant pulse's low-pass at FC $040 then falls
// smoothly above a corner at the chip's, with its peak's height kept. Fitted on the resonance-15
// loud pulse figures at FC $040; at the shut bottom the same hold leaves the peak far below the
// chip's, and from $080 it takes the corner far below the chip's.
constexpr double steady_ring_loud_cut_6581 = 1.0;
constexpr double steady_ring_swing_cut_6581 = 0.1;
constexpr double steady_ring_damping_6581 = 0.4;
constexpr double steady_ring_level_6581 = 4000.0;
constexpr double steady_ring_width_6581 = 1000.0;
constexpr double steady_ring_skew_6581 = 600.0;
constexpr double steady_ring_full_6581 = 64.0;
constexpr double steady_ring_gone_6581 = 128.0;
// Above that hold, and below where the ringing's damping and its band-pass part come in at
// even_ring_top_from_6581, the loud square's ringing already passes the band-pass node to the
// low-pass output, even_ring_low_band_6581 of its level from even_ring_low_band_full_6581
// (register values of the middle curve, as above), less further up and none from
// even_ring_low_band_gone_6581, while the loud opening keeps its flicker and the network does not
// yet damp the resonance more. The evenness taken at the runs' ends does not see this ringing,
// which the flicker spreads over the period, so it comes in with the same held loudness and saw's
// one-sided swing as the steady hold, and grows from resonance 8 to 15. A loud resonant pulse's
// peak at FC $0C0 and $100 rises to the chip's while its corner stays near the chip's. Fitted on
// the resonance-15 loud pulse peaks at FC $0C0 and $100: 0.65 to 0.75 give the same rows, the
// corner at $0C0 passing the chip's above that. From $080 down the same part lifts the corner far
// past the chip's and the peak hardly at all.
constexpr double even_ring_low_band_6581 = 0.7;
constexpr double even_ring_low_band_full_6581 = 192.0;
constexpr double even_ring_low_band_gone_6581 = 320.0;
// Below that, from the shut bottom to where the band-pass part above gives way, the network
// charged by a loud square's ringing at resonance 15 loads the low-pass node: the output carries
// a band of that node between corners even_ring_square_width_6581 either side of
// even_ring_square_hz_6581, lifted by even_ring_square_lift_6581 of the band, while the resonance
// is damped even_ring_square_damping_6581 of itself more, so the ringing's own peak sinks and the
// band gives the chip's broad top at about 0.42x its corner, below the ringing's. Each at FC $000,
// $040, $080, $0C0, $100 and $140 (register values of the middle curve, as above), linear between
// and gone from $140; it comes in with the held loudness and a saw's one-sided swing as the steady
// hold does, and grows from resonance 8 to 15. A loud resonant pulse's corner at FC $000 and its
// peak's place at $040 to $100 come to the chip's, the peak at $080 rising to the chip's height.
// Fitted point by point on the resonance-15 loud pulse figures: with more damping the corners
// at $040 and $0C0 fall below the chip's, with less the peak returns to the ringing's harmonic;
// the one-pole corners make the band broad, so its centre matters less than its lift.
constexpr std::array<double, 6> even_ring_square_hz_6581{500.0, 400.0,  525.0,
                                                         870.0, 1375.0, 1375.0};
constexpr std::array<double, 6> even_ring_square_lift_6581{3.0, 2.5, 3.5, 4.5, 7.0, 0.0};
constexpr std::array<double, 6> even_ring_square_damping_6581{0.5, 0.15, 0.9, 0.8, -0.05, 0.0};
// At $100, where the loud opening's flicker spreads the ringing into a dip just below the peak,
// the network's charge holds the transistor steady part of the way, even_ring_square_steady_6581
// of the steady hold at the bottom, and opens both integrators steadily by
// even_ring_square_open_6581 register values in its place, so the corner stays at the chip's
// while the band lifts the broad top at about 0.42x of it; both rise from $0C0 to $100 and are
// gone at $140 (register values of the middle curve, as above). Fitted on the resonance-15 loud
// pulse figures at $100: the steady hold alone takes the corner 0.4 octave down, the opening
// alone moves the peak up with the corner, and the peak's place holds by a few tenths of a dB,
// as the chip's own top is broad.
constexpr double even_ring_square_steady_6581 = 0.6;
constexpr double even_ring_square_open_6581 = 100.0;
constexpr double even_ring_square_hold_from_6581 = 192.0;
constexpr double even_ring_square_hold_full_6581 = 256.0;
constexpr double even_ring_square_hold_gone_6581 = 320.0;
constexpr double even_ring_square_width_6581 = 1.2;
// A quieter square's ringing over the same stretch as the steady hold above, below the loudness
// that holds the transistor steady, still charges the network, and the charge lifts the
// transistor's gate steadily through the period: both integrators open by
// even_ring_quiet_steady_open_6581 register values, most at steady_ring_full_6581 and gone at the
// shut bottom and at steady_ring_gone_6581 (register values of the middle curve, as above),
// growing from resonance 8 to 15. It comes in with the square's evenness and leaves out a saw's
// held one-sided swing and the loud square's held swing, as the ringing's other parts do, though
// not by the high-pass node's level, which this ringing lifts to noise's there. A quiet resonant
// pulse's low-pass at FC $040 then falls from its peak at the fundamental to a corner at the
// chip's, while the shut bottom keeps its own. Fitted on that corner: 80 to 120 give the same
// rows; beyond that the peak sinks below the chip's.
constexpr double even_ring_quiet_steady_open_6581 = 100.0;
// At resonance 8 a loud square's ringing, smaller than at 15, charges the network enough to hold
// the shut bottom steady through the period as well: the loud opening, which there switches the
// cutoff with every edge of the square and lifts a low tone's corner above its third harmonic,
// gives way by steady_bottom_cut_6581. It comes in as the ringing's smaller swing either way,
// held as above, rises from steady_bottom_level_6581 over steady_bottom_width_6581, and a saw's
// held one-sided swing leaves it out as above. Full at the shut bottom, it is gone from
// steady_bottom_fade_6581 to steady_bottom_gone_6581 (register values), so FC $040 keeps its
// corner, and steady_bottom_reach_6581 steps of resonance either side of 8. A loud resonant
// pulse's low-pass corner at FC $000 falls from above the third harmonic of a low tone to just
// below it, as the chip's, with its peak kept. Fitted on that corner.
constexpr double steady_bottom_cut_6581 = 1.0;
constexpr double steady_bottom_level_6581 = 2000.0;
constexpr double steady_bottom_width_6581 = 1000.0;
constexpr double steady_bottom_fade_6581 = 16.0;
constexpr double steady_bottom_gone_6581 = 48.0;
constexpr double steady_bottom_reach_6581 = 4.0;
// A little higher up, where the transistor begins to turn on, a quieter square's ringing at
// resonance 8 holds part of the swing opening steady in the same way: the swing opening, which
// follows the band-pass node's swing within the period, gives way by quiet_hold_swing_cut_6581,
// so a low tone's corner no longer rides above its third harmonic. It comes in as the ringing's
// held smaller swing either way falls below quiet_hold_top_6581, fully quiet_hold_width_6581
// below it, so the loud square, whose ringing is larger, keeps its corner; a saw's held one-sided
// swing leaves it out as above. A window of the register range from quiet_hold_from_6581, full
// at quiet_hold_full_6581 and gone at quiet_hold_gone_6581, so FC $040 and $0C0 keep their
// corners, over the same reach of resonance as above. A quiet resonant pulse's low-pass corner at
// FC $080 falls to the chip's with its peak kept. Fitted on that corner: a cut of 0.2 leaves it a
// little above the chip's, still within.
constexpr double quiet_hold_swing_cut_6581 = 0.3;
constexpr double quiet_hold_top_6581 = 3500.0;
constexpr double quiet_hold_width_6581 = 500.0;
constexpr double quiet_hold_from_6581 = 100.0;
constexpr double quiet_hold_full_6581 = 128.0;
constexpr double quiet_hold_gone_6581 = 156.0;
// A quieter square's ringing charges the network too, though its feedback, driven less far, no
// longer holds one working point and damps the resonance more: there both integrators open by
// even_ring_quiet_held_open_6581 register values per output unit by which the held smaller swing
// passes even_ring_quiet_held_level_6581, and the damping rises by
// even_ring_quiet_held_damping_6581 of itself, over the same rise and hold as above but gone
// between even_ring_quiet_held_fade_6581 and even_ring_quiet_held_gone_6581. A quiet resonant
// pulse's corner at FC $140 and $180 rises to the chip's, well above its peak, which keeps the
// chip's place and a broad top. Fitted on the resonance-15 quiet pulse corners at FC $140 and
// $180; at $1C0 the same opening lifts the corner to the chip's but moves the peak a harmonic up.
constexpr double even_ring_quiet_held_open_6581 = 0.07;
constexpr double even_ring_quiet_held_level_6581 = 1000.0;
constexpr double even_ring_quiet_held_damping_6581 = 0.6;
constexpr double even_ring_quiet_held_fade_6581 = 384.0;
constexpr double even_ring_quiet_held_gone_6581 = 448.0;
// A quieter square's ringing, below that loudness, drives the network less far: where the
// transistor turns on, from even_ring_top_from_6581 as above to even_ring_quiet_fade_6581 and
// gone at even_ring_quiet_gone_6581, it passes even_ring_quiet_band_6581 of the band-pass node to
// the low-pass output and opens both integrators by even_ring_quiet_open_6581 register values, so
// a quiet pulse's peak there rises to the chip's and moves up with the corner. Where the
// transistor is well on, from even_ring_quiet_high_from_6581, fully from even_ring_top_fade_6581,
// to even_ring_quiet_high_fade_6581 and gone at even_ring_quiet_high_gone_6581, its smaller swing
// no longer reaches the even swing's and loud openings' full share, and both integrators open
// even_ring_quiet_close_6581 register values less; a quiet pulse's corner and peak there fall to
// the chip's.
// Fitted on the resonance-15 quiet pulse figures at FC $140-$1C0 and $340-$400.
constexpr double even_ring_quiet_band_6581 = 0.25;
constexpr double even_ring_quiet_open_6581 = 20.0;
constexpr double even_ring_quiet_fade_6581 = 448.0;
constexpr double even_ring_quiet_gone_6581 = 512.0;
constexpr double even_ring_quiet_close_6581 = -50.0;
constexpr double even_ring_quiet_high_from_6581 = 768.0;
constexpr double even_ring_quiet_high_fade_6581 = 1024.0;
constexpr double even_ring_quiet_high_gone_6581 = 1088.0;
// Where the quieter square's held ringing has given way, over the same stretch as the loud
// square's from even_ring_corner_from_6581 to even_ring_held_gone_6581 and most at
// even_ring_corner_full_6581, its ringing damps the resonance even_ring_quiet_corner_damping_6581
// of itself more and passes even_ring_quiet_corner_band_6581 more of the band-pass node to the
// low-pass output, so the peak, which the held ringing's damping no longer keeps down, sinks back
// and broadens, and the response above it falls as slowly as the chip's: a quiet resonant pulse's
// corner at FC $1C0 rises to the chip's while its peak keeps its place. Fitted on that corner;
// 0.3 to 0.4 and 0.25 to 0.35 give the same rows.
constexpr double even_ring_quiet_corner_damping_6581 = 0.35;
constexpr double even_ring_quiet_corner_band_6581 = 0.3;
// The integrators' amplifiers have little gain, so the transistor's end at an amplifier's input
// follows the amplifier's output a little. A wide swing of the low-pass node, the second
// integrator's output, thus moves that transistor whatever the wave's shape, and beyond
// low_swing_level_6581 (its mean distance from its rest) opens it by low_swing_shift_6581
// register values per output unit, faded over the register range as the one-sided opening. A
// loud square wave below its cutoff swings the node that far; a saw of the same level or noise
// seldom does. It takes hold a little lower than the one-sided opening, from
// low_swing_rise_6581, fully from low_swing_full_6581, and fades out the same way.
constexpr double low_swing_level_6581 = 2500.0;
constexpr double low_swing_shift_6581 = 0.07;
constexpr double low_swing_rise_6581 = 256.0;
constexpr double low_swing_full_6581 = 384.0;
constexpr double low_rest_seconds_6581 = 0.02;
constexpr double low_swing_seconds_6581 = 0.005;
// Lower down, where the transistor is shut, the same wide swing of a loud square wave moves the
// transistor's far end along with the band-pass node's even swing, so the half of that swing which
// shuts the transistor shuts it for longer: the even swing's opening loses low_swing_even_cut_6581
// of itself, growing with the low-pass node's swing from low_swing_level_6581 to
// low_swing_even_width_6581 beyond it and with how evenly the band-pass node swings. It comes in
// from FC $000 to low_swing_even_full_6581, where the shut bottom's own keep is at its lowest
// already, holds to low_swing_even_fade_6581 and is gone low_swing_even_full_6581 above that (raw
// register values); the resonance network, hung on the band-pass node, holds the transistor's
// source instead as the resonance rises, none from resonance 8. A loud pulse's low-pass corner
// at FC $040 and $080 falls to the chip's, while a quiet one's and a saw's stay as they were.
// Fitted on the loud pulse's low-pass corners at resonance 0.
constexpr double low_swing_even_cut_6581 = 0.3;
constexpr double low_swing_even_width_6581 = 1000.0;
constexpr double low_swing_even_full_6581 = 64.0;
constexpr double low_swing_even_fade_6581 = 128.0;

// A steady tone leaves the resonance less damped than the full-level noise that the damping
// below was measured with. Noise keeps the high-pass node swinging hard all the time, and the
// resonance feedback, which cannot follow it, damps the peak; a tone swings that node only
// briefly at its edges. Where the quiet cutoff lies above what the middle curve gives at
// register value tone_from_6581, fully from tone_full_6581, a tone keeps tone_damping_6581 of
// the damping at resonance 0 to 8, rising back to all of it at 15. The high-pass node's mean
// magnitude, followed over half a millisecond, restores the full damping as it reaches
// tone_level_6581: full-level noise gives some 1700, quarter-level noise some 500, a steady
// saw less than 120. The tone's figures here, the one-sided swing's level, the resonance's
// lift and the high-pass output's gain and band-pass part were refitted together on the
// responses to steady tones, keeping those to noise.
constexpr double tone_damping_6581 = 0.8;
constexpr double tone_level_6581 = 520.0;
constexpr double tone_seconds_6581 = 0.0005;
constexpr double tone_from_6581 = 608.0;
constexpr double tone_full_6581 = 800.0;
// The same holds at the top of the curve's steep rise, where the transistor is turning on and
// a tone's swing of the band-pass node already holds it open: from tone_rise_from_6581, fully
// from tone_rise_full_6581, handing over to the range above between tone_from_6581 and
// tone_rise_gone_6581. There the high-pass output keeps tone_rise_high_6581 of the tone's
// lower level, and the integrators run lower by only part of the ratio below, from none at
// tone_slow_from_6581 to all of it at tone_slow_full_6581: a tone's band there narrows around
// the curve's frequency, with its lower edge rising, while its low-pass corner rises with it.
// The resonance network, hung on that node, takes the hold back as the resonance rises: it is
// gone at resonance tone_rise_resonance_6581.
constexpr double tone_rise_from_6581 = 384.0;
constexpr double tone_rise_full_6581 = 448.0;
constexpr double tone_rise_gone_6581 = 704.0;
constexpr double tone_rise_high_6581 = 0.2;
constexpr double tone_rise_resonance_6581 = 10.0;
constexpr double tone_slow_from_6581 = 512.0;
constexpr double tone_slow_full_6581 = 768.0;
// The curve gives the low-pass's -3 dB point, which lies further above the integrators' own
// frequency the lower the damping. With a tone's lower damping the integrators run lower by
// that ratio, raised to the power 1 + resonance / tone_power_step_6581, so the low-pass corner
// stays near the curve while the band-pass centre falls below it, as on the chip; at resonance
// 8 the chip's tone lies lower still than the ratio alone gives.
constexpr double tone_power_step_6581 = 8.44;
// The outputs' levels with a tone's damping, as parts of their levels with noise: the
// band-pass output (with the band-pass part of the high-pass output) by the damping's share
// to the power tone_band_power_6581, the high-pass output by the share itself, so that the
// band-pass peak and the high-pass passband keep the chip's levels.
constexpr double tone_band_power_6581 = 1.696;
// Where the transistor only begins to turn on, below the top of the curve's steep rise, a steady
// tone's damping lies above what noise gives instead: the tone keeps the band-pass node swinging
// wide there, and through the nearly shut transistor that swing loads the summer's feedback path
// more than noise's brief swings do. A tone keeps tone_low_damping_6581 more of the damping, from
// tone_low_from_6581, fully from tone_low_full_6581, fading out from tone_low_fade_6581 to none at
// tone_low_gone_6581 (register values of the middle curve that give the same quiet cutoff); the
// resonance network, hung on the band-pass node, takes it back as the resonance rises, none from
// resonance tone_low_resonance_6581. The band widens below its centre and its centre falls, while
// the high-pass output keeps tone_low_high_band_6581 less of the band-pass node, so that its corner
// stays where it was: a loud saw's band at FC $0C0 and $100 keeps the chip's lower edge and centre.
constexpr double tone_low_damping_6581 = 0.15;
constexpr double tone_low_from_6581 = 96.0;
constexpr double tone_low_full_6581 = 160.0;
constexpr double tone_low_fade_6581 = 192.0;
constexpr double tone_low_gone_6581 = 384.0;
constexpr double tone_low_resonance_6581 = 8.0;
constexpr double tone_low_high_band_6581 = 0.1;

// The resonance feedback reaches the summer from the band-pass node, and the summer's amplifier,
// which has little gain, gives more on one side of its working point than on the other. A swing
// far deeper on one side than the other, as a saw's once a period, therefore feeds back more
// than its size and leaves the resonance less damped; a square wave or noise, swinging both
// ways alike, leaves it as it is. The one-sided swing is the one that opens the second
// integrator above (its deepest swing below rest beyond its highest above); where that opening
// fades, the transistor being open, the feedback takes the swing instead: from none where the
// quiet cutoff reaches what the middle curve gives at register value skew_feedback_from_6581 to
// all of it at skew_feedback_full_6581. Beyond skew_feedback_level_6581, each output unit takes
// skew_feedback_6581 of the resonance's own part of the damping (the part by which it lies
// below its value at resonance 0), so that without resonance nothing changes. Fitted on a loud
// saw's resonant peak high up the register range; a quieter saw's smaller one-sided swing lifts
// its peak less, as on the chip. The summer's amplifier saturates long before the damping is
// gone: the swing takes at most skew_feedback_most_6581 of it, so the filter stays stable.
constexpr double skew_feedback_6581 = 4.2e-5;
constexpr double skew_feedback_level_6581 = 1000.0;
constexpr double skew_feedback_from_6581 = 520.0;
constexpr double skew_feedback_full_6581 = 700.0;
constexpr double skew_feedback_most_6581 = 0.5;
// The summer's one-sided gain acts on all of the band-pass node's feedback, not only on the
// resonance's part of it: where the transistor is half open, from the top of the curve's steep
// rise (saw_damping_from_6581, fully from saw_damping_full_6581, fading out from
// saw_damping_fade_6581 to none at saw_damping_gone_6581, register values of the middle curve
// as above), a saw's one-sided swing beyond the same knee takes saw_damping_6581 of the whole
// damping per output unit, even without resonance. A loud saw through the low-pass then keeps
// the chip's higher corner and its small peak there, and its band-pass narrows toward the
// chip's, while a square wave's and noise's damping stay as they were. With resonance the
// share grows to saw_damping_resonant_6581 times as much at 8, where the chip's resonant saw
// peaks higher than a square wave, and the band-pass node's larger swing reaches the summer
// from lower in the register range, rising from saw_damping_resonant_from_6581 to full at
// saw_damping_full_6581; between resonance 0 and 8 the two blend. At 15, where the resonance's
// own part above was fitted, it is gone.
constexpr double saw_damping_6581 = 5.0e-5;
constexpr double saw_damping_from_6581 = 384.0;
constexpr double saw_damping_full_6581 = 448.0;
constexpr double saw_damping_fade_6581 = 576.0;
constexpr double saw_damping_gone_6581 = 720.0;
constexpr double saw_damping_resonant_6581 = 1.3;
constexpr double saw_damping_resonant_from_6581 = 256.0;
// A saw too quiet for the loud and one-sided openings above still opens the transistor where it
// is turning on: the chip's quiet saw keeps a corner above the quiet cutoff there, most in the
// middle of the curve's steep rise. Its reset pulls the band-pass node well below its rest once
// a period, and the half-shut transistor, whose current grows far faster than its source moves,
// conducts more on average. Once the one-sided swing passes quiet_saw_level_6581, fully
// quiet_saw_ramp_6581 beyond, both integrators open by quiet_saw_shift_6581 register values: from
// quiet_saw_from_6581, fully from quiet_saw_full_6581, fading out from quiet_saw_fade_6581 to
// none at quiet_saw_gone_6581 (register values of the middle curve, as above). A loud saw's
// wide low-pass swing, which moves the transistor's far end with it as for the low-pass swing
// opening above, takes it back between quiet_saw_low_from_6581 and quiet_saw_low_gone_6581, so
// a loud saw keeps the openings that were fitted without it; and the high-pass node's level of
// noise, which seldom leaves a one-sided swing that deep, takes it back between
// quiet_saw_noise_from_6581 and quiet_saw_noise_gone_6581. The same up to resonance 8, gone at
// 15, where the resonance's own openings were fitted. Fitted on the quiet saw's low-pass
// corners at resonance 0 and 8.
constexpr double quiet_saw_shift_6581 = 60.0;
constexpr double quiet_saw_level_6581 = 400.0;
constexpr double quiet_saw_ramp_6581 = 200.0;
constexpr double quiet_saw_from_6581 = 128.0;
constexpr double quiet_saw_full_6581 = 192.0;
constexpr double quiet_saw_fade_6581 = 352.0;
constexpr double quiet_saw_gone_6581 = 480.0;
constexpr double quiet_saw_low_from_6581 = 1000.0;
constexpr double quiet_saw_low_gone_6581 = 1400.0;
constexpr double quiet_saw_noise_from_6581 = 900.0;
constexpr double quiet_saw_noise_gone_6581 = 1100.0;
// At resonance 15 a quiet saw's one-sided swing, too small to push the summer's amplifier off its
// working point as a loud saw's does, still drives the resonance network's feedback one way once
// a period where the cutoff transistor is turning on, and the resonance is damped less: a quiet
// saw's peak there grows to the chip's and the corner rises with it. A loud saw's wide low-pass
// swing takes it back as for the quiet saw's opening above, and a square wave's even swing leaves
// it out; the high-pass node's level does not, since at resonance 15 a quiet saw's own ringing
// lifts it as far as noise does, while noise seldom holds a one-sided swing that deep.
// quiet_resonant_damping_6581 of the damping at resonance 15, growing from none at 8, taken by the
// middle curve's register value as above: from quiet_resonant_from_6581, fully at
// quiet_resonant_full_6581 and gone again by quiet_resonant_gone_6581, where the loud openings give
// the chip's peak. Fitted on the quiet saw's resonant peak at FC $140; 0.5 to 0.7 give the same
// rows.
constexpr double quiet_resonant_damping_6581 = 0.6;
constexpr double quiet_resonant_from_6581 = 256.0;
constexpr double quiet_resonant_full_6581 = 320.0;
constexpr double quiet_resonant_gone_6581 = 384.0;

// 1 / Q for resonance 0, 4, 8 and 15, linear between; the resonance also lifts the gain.
constexpr std::array<double, 4> damping_points{1.33, 1.07, 0.8925, 0.395};
constexpr double resonance_gain_db = 0.776;  // at resonance 15

// The resonance network hangs its resistors on the integrators' summing nodes. While a
// transistor is barely open its own resistance dwarfs them; once it is well open they take a
// share of its current, and the integrators run slower than the cutoff curve says: a
// resonant corner high up the register range rises less above the plain one than the
// feedback alone would lift it. The share at resonance 15 (in proportion below), and where it
// comes in: from none where the quiet cutoff reaches what the middle curve gives at register
// value load_from_6581 to all of it at load_full_6581.
constexpr double resonance_load_6581 = 0.14;
constexpr double load_from_6581 = 955.8;
constexpr double load_full_6581 = 1113.0;

// Gains of the filter outputs into the mixer (before the summer's inversion), and the
// parts of the low- and band-pass nodes that the 6581's high-pass output carries. The
// low-pass part sets the floor that a steady low tone keeps under the high-pass, the same
// at every cutoff; the band-pass part rises at 6 dB per octave toward the cutoff, so the
// output climbs from that floor more gently than the high-pass node alone and reaches its
// passband at a lower frequency.
constexpr double low_gain_6581 = 0.74;
constexpr double band_gain_6581 = 0.80;
constexpr double high_gain_6581 = 0.55;
constexpr double high_leak_6581 = -0.055;
constexpr double high_band_6581 = 0.295;
// The band-pass output carries a little of the low-pass too, which widens the band below its
// peak and moves its centre down to where the chip's lies.
constexpr double band_leak_6581 = 0.2;
// As the cutoff transistor opens, the resonance network couples more of the low-pass into the
// band-pass output: this much more per resonance step, faded in from band_leak_from_6581 to
// band_leak_full_6581 (register values of the middle curve that give the same quiet cutoff, as
// for the openings). With resonance a steady tone's band then keeps the chip's width below its
// peak, up to the top of the register range where the peak lies near the top of the audible
// range.
constexpr double band_leak_resonance_6581 = 0.033;
constexpr double band_leak_from_6581 = 0.0;
constexpr double band_leak_full_6581 = 100.0;
// The resonance network couples more of the band-pass node into the high-pass output too, this
// much more per resonance step, so that a resonant high-pass reaches its passband lower, as the
// chip's does.
constexpr double high_band_resonance_6581 = 0.018;
// Where it holds the swing opening within the loud opening's limit, at the bottom of the register
// range, the resonance network couples the low-pass node into the high-pass output against the
// high-pass node's swing at the peak, this much per resonance step: a resonant loud saw's high-pass
// there keeps the chip's flat passband with no bump at its corner, as the low-pass keeps its peak.
constexpr double high_low_resonance_6581 = 0.0375;
// Where the transistor is half open, a steady tone, which leaves the high-pass node quiet, has the
// summer's amplifier follow the low-pass node the other way: the high-pass output then carries
// high_leak_tone_6581 more of the low-pass node, against the high-pass node's own remainder of a
// tone below the cutoff, so a low tone's high-pass floor sinks below the plateau and the output
// climbs to its passband later, as on the chip between FC $0C0 and $200. Noise, which swings the
// high-pass node hard, keeps the leak above (the tone's share follows the high-pass node's level,
// as the tone's damping). It comes in from high_leak_tone_from_6581, fully from
// high_leak_tone_full_6581, fading out from high_leak_tone_fade_6581 to none at
// high_leak_tone_gone_6581 (register values of the middle curve that give the same quiet cutoff),
// where the plateau holds again; the resonance network, hung on the band-pass node, takes it back
// as the resonance rises, none from resonance high_leak_tone_resonance_6581.
constexpr double high_leak_tone_6581 = 0.07;
constexpr double high_leak_tone_from_6581 = 128.0;
constexpr double high_leak_tone_full_6581 = 192.0;
constexpr double high_leak_tone_fade_6581 = 384.0;
constexpr double high_leak_tone_gone_6581 = 576.0;
constexpr double high_leak_tone_resonance_6581 = 8.0;
// Where the cutoff curve's steep rise begins and the transistor turns on, the high-pass output
// carries high_band_turn_6581 more of the band-pass node without resonance: from
// high_band_turn_from_6581, fully from high_band_turn_full_6581, giving way between
// high_band_turn_fade_6581 and high_band_turn_gone_6581 (register values of the middle curve that
// give the same quiet cutoff); the resonance network takes it back, none from resonance
// high_bottom_resonance_6581 below. A loud saw's high-pass then climbs to its passband earlier at
// FC $140 and $180, its corners coming down to the chip's while its floor there, which lies well
// above the chip's, rises a little further. Fitted rather than modelled, on the corner at $180;
// the one at $140, which lay 0.16 octave high, came along to the chip's.
constexpr double high_band_turn_6581 = 0.15;
constexpr double high_band_turn_from_6581 = 256.0;
constexpr double high_band_turn_full_6581 = 320.0;
constexpr double high_band_turn_fade_6581 = 384.0;
constexpr double high_band_turn_gone_6581 = 448.0;
// Lower still, where the cutoff transistor is shut hard enough that the loud opening is held
// within its limit (loud_most_from_6581 to loud_most_gone_6581 above), the summer's amplifier
// follows the low-pass node the other way whatever the signal, by high_leak_bottom_6581 of it,
// and the high-pass output keeps none of the band-pass node: a low tone's high-pass floor sinks and
// the output climbs to its passband later and more steeply, as on the chip at FC $000. The
// resonance network, hung on the band-pass node, takes both back as the resonance rises, none
// from resonance high_bottom_resonance_6581. Fitted on the loud saw's high-pass corner and floor
// at FC $000, where they come to the chip's; at $040 the corner rises with them, from 0.7 to 0.4
// octave below the chip's.
constexpr double high_leak_bottom_6581 = 0.08;
constexpr double high_bottom_resonance_6581 = 8.0;
// Where the transistor turns on, with the high-pass output alone switched to the summer, the
// summer's amplifier no longer shares the band-pass node with the low-pass output's: the high-pass
// output carries high_alone_band_6581 less of the band-pass node there, which lets a low tone's
// floor sink toward the chip's, and the lighter load on the node leaves the loop's damping
// high_alone_damping_6581 of its figure, which brings the corner, that the smaller band share
// lifts, back down. A window of the register range from high_alone_from_6581, fully from
// high_alone_full_6581, giving way between high_alone_fade_6581 and high_alone_gone_6581; the
// resonance network takes both back as above, none from resonance high_bottom_resonance_6581.
// Fitted rather than modelled, on the loud saw's high-pass floor and corner at FC $140.
constexpr double high_alone_band_6581 = 0.25;
constexpr double high_alone_damping_6581 = 0.8;
constexpr double high_alone_from_6581 = 288.0;
constexpr double high_alone_full_6581 = 304.0;
constexpr double high_alone_fade_6581 = 336.0;
constexpr double high_alone_gone_6581 = 352.0;
// Lower down, a little above the shut bottom, the same lighter load works the other way: there
// the high-pass output carries high_alone_low_band_6581 less of the band-pass node and the loop's
// damping rises to high_alone_low_damping_6581 of its figure, so a low tone's corner climbs
// from the shut bottom's as the chip's does rather than staying near it. A window from
// high_alone_low_from_6581, fully from high_alone_low_full_6581, giving way between
// high_alone_low_fade_6581 and high_alone_low_gone_6581, so the shut bottom and FC $080 keep
// their corners; the resonance network takes it back as above.
// Fitted rather than modelled, on a tone's high-pass corner at FC $040.
constexpr double high_alone_low_band_6581 = 0.25;
constexpr double high_alone_low_damping_6581 = 1.25;
constexpr double high_alone_low_from_6581 = 32.0;
constexpr double high_alone_low_full_6581 = 56.0;
constexpr double high_alone_low_fade_6581 = 72.0;
constexpr double high_alone_low_gone_6581 = 96.0;
// At resonance 8, with the high-pass output alone switched to the summer, the network and the
// summer's amplifier together load the nodes where the transistor turns on: the integrators run
// slower, at high_alone_resonant_w_6581 of their figure, the high-pass output carries none of the
// band-pass node, and it carries high_alone_resonant_low_6581 more of the low-pass node, with the
// sign that cancels the high-pass node's low end below the corner. A low tone's
// floor sinks as steeply below the corner as the chip's while the corner and its small peak stay.
// A window of the register range from high_alone_resonant_from_6581, fully from
// high_alone_resonant_full_6581, giving way between high_alone_resonant_fade_6581 and
// high_alone_resonant_gone_6581, so FC $080 and $100 keep their corners and floors, and gone
// high_alone_resonant_reach_6581 steps of resonance either side of 8, where the network's load
// is another. Fitted rather than modelled, on a tone's high-pass floor at FC $0C0.
constexpr double high_alone_resonant_w_6581 = 0.59;
constexpr double high_alone_resonant_low_6581 = 0.12;
constexpr double high_alone_resonant_from_6581 = 160.0;
constexpr double high_alone_resonant_full_6581 = 184.0;
constexpr double high_alone_resonant_fade_6581 = 200.0;
constexpr double high_alone_resonant_gone_6581 = 224.0;
constexpr double high_alone_resonant_reach_6581 = 4.0;
// With the band-pass output alone switched to the summer and no resonance, a little below where
// the cutoff transistor turns on, the summer's amplifier loads the band-pass node on its own: the
// integrators run slower, at band_alone_w_6581 of their figure, and the loop's damping falls to
// band_alone_damping_6581 of its figure, so a tone's pass band narrows about the same centre, its
// upper edge coming down more than its lower edge rises, as the chip's does. A window from
// band_alone_from_6581, fully from band_alone_full_6581, giving way between band_alone_fade_6581
// and band_alone_gone_6581, so FC $080 and $100 keep their edges; the resonance network takes it
// back, none from resonance high_bottom_resonance_6581.
// Fitted rather than modelled, on a tone's band-pass edges and centre at FC $0C0.
constexpr double band_alone_w_6581 = 0.73;
constexpr double band_alone_damping_6581 = 0.88;
constexpr double band_alone_from_6581 = 160.0;
constexpr double band_alone_full_6581 = 184.0;
constexpr double band_alone_fade_6581 = 200.0;
constexpr double band_alone_gone_6581 = 224.0;

// At the shut bottom of the register range the first integrator's amplifier, whose transistor
// carries almost no current, drives the band-pass output into the mixer on its own, and with its
// little gain it follows that node only with a lag of band_lag_hz_6581: the band-pass output
// falls faster above its peak than the node does, while its peak and its lower side stay. Without
// resonance the output takes band_lag_6581 of the lagging signal in place of the node's at
// register value 0 of the middle curve that gives the same quiet cutoff, less as the transistor
// turns on, and none from band_lag_gone_6581; at resonance 8 the network, hung on the band-pass
// node, holds band_lag_resonant_6581 of it up to band_lag_resonant_fade_6581, gone at the same
// place (blended between the two resonances, held above 8). Fitted on the loud saw's band-pass
// upper edges at FC $000-$0C0: the band there narrows above its peak to the chip's, and a resonant
// saw's centre at $080 falls with it, while without resonance the chip's band at $040 reaches a
// little higher than the lag's steady fall gives, and its lower edge at $0C0 lies where the lag
// is nearly gone.
constexpr double band_lag_hz_6581 = 1200.0;
constexpr double band_lag_6581 = 0.8;
constexpr double band_lag_resonant_6581 = 1.0;
constexpr double band_lag_resonant_fade_6581 = 160.0;
constexpr double band_lag_gone_6581 = 224.0;

// At resonance 15, where the cutoff transistor is turning on, a loud saw's one-sided swing, held
// by the resonance network, keeps the low-pass output's amplifier to one side of its working point
// for the whole period, where its gain rises with frequency: the output carries the low-pass
// node plus resonant_shelf_6581 of that node's moves above resonant_shelf_hz_6581 (a first-order
// rise that levels off), and the network so loaded damps the resonance resonant_shelf_damping_6581
// of itself more. The harmonics below the peak then rise early and gently toward a broad top, as
// on the chip, which no two-pole low-pass gives, while the peak keeps its height and place. It
// comes in as the one-sided swing, held over resonant_bottom_seconds_6581, grows from
// resonant_shelf_level_6581 over resonant_shelf_width_6581 more, which a quieter saw and a square
// wave's even swing do not reach, from register value resonant_shelf_from_6581 of the middle curve
// that gives the same quiet cutoff, fully from resonant_shelf_full_6581, giving way between
// resonant_shelf_fade_6581 and resonant_shelf_gone_6581 where the transistor is open. Fitted on
// the loud resonant saw's low-pass harmonics at FC $1C0-$2C0.
constexpr double resonant_shelf_6581 = 0.55;
constexpr double resonant_shelf_hz_6581 = 1500.0;
constexpr double resonant_shelf_damping_6581 = 0.65;
constexpr double resonant_shelf_level_6581 = 1500.0;
constexpr double resonant_shelf_width_6581 = 300.0;
constexpr double resonant_shelf_from_6581 = 384.0;
constexpr double resonant_shelf_full_6581 = 448.0;
constexpr double resonant_shelf_fade_6581 = 704.0;
constexpr double resonant_shelf_gone_6581 = 768.0;

// Without resonance, just below where the cutoff transistor's steep rise ends, a loud saw's
// one-sided swing, held over resonant_bottom_seconds_6581, keeps the low-pass output's amplifier
// so far to one side of its working point that it carries almost no current and lags: the output
// follows the sum it carries through a one-pole of plain_lag_hz_6581, while the same held swing
// opens both integrators by plain_lag_open_6581 register values. The corner then rises to the
// chip's while the harmonics well above it still fall as steeply as the chip's, which opening
// alone does not give. It comes in as the held swing grows from plain_lag_level_6581 over
// resonant_shelf_width_6581 more, which a quieter saw and a square wave do not reach, from register
// value plain_lag_from_6581 of the middle curve that gives the same quiet cutoff, fully at
// plain_lag_full_6581, gone by plain_lag_gone_6581 where the transistor is open, and the resonance
// network takes it back by resonance 8. The lag alone, without the opening, reaches lower, from
// plain_lag_out_from_6581, fully from plain_lag_out_full_6581, where the swing still opens the
// integrators enough. Fitted on the loud saw's low-pass harmonics at FC $140 and $180.
constexpr double plain_lag_hz_6581 = 5000.0;
constexpr double plain_lag_open_6581 = 90.0;
constexpr double plain_lag_level_6581 = 1600.0;
constexpr double plain_lag_from_6581 = 320.0;
constexpr double plain_lag_full_6581 = 384.0;
constexpr double plain_lag_gone_6581 = 448.0;
constexpr double plain_lag_out_from_6581 = 256.0;
constexpr double plain_lag_out_full_6581 = 320.0;

// Further down, at the shut bottom without resonance, the loud opening that follows the
// high-pass node step by step sweeps the integrators open and shut with every ramp of a loud saw:
// the filter then mixes the tone with its own opening and spreads its harmonics into a floor
// above the corner that the chip's, held by the same one-sided swing, does not make. There the
// transistor follows the size of the loud part over plain_hold_seconds_6581, not each step's: the
// loud opening takes plain_hold_share_6581 of its held mean instead, as the held one-sided swing
// grows from plain_hold_level_6581 over resonant_shelf_width_6581 more (a square wave and noise
// swing evenly and stay out), from FC plain_hold_full_6581 down, gone by plain_hold_gone_6581,
// and the resonance network takes it back by resonance 8. Fitted on the loud saw's low-pass
// harmonics at FC $000 and $040.
constexpr double plain_hold_seconds_6581 = 0.005;
constexpr double plain_hold_share_6581 = 0.18;
constexpr double plain_hold_level_6581 = 800.0;
constexpr double plain_hold_full_6581 = 64.0;
constexpr double plain_hold_gone_6581 = 112.0;

// Higher up, where the transistor starts to open, the same per-step sweep spreads a loud saw's
// harmonics well above the corner into a floor as well, but holding the opening flat there shuts
// the corner and lifts the harmonics just above it. The chip's opening still moves within a
// period, only less at the ramp's reset edge: the loud opening moves plain_blend_share_6581 of
// the way from its step's value toward plain_blend_lift_6581 times its held mean, which keeps the
// corner where the step-by-step opening puts it, in a window of the register range from
// plain_blend_from_6581 to plain_blend_gone_6581, with the same gates as there. Fitted on the
// loud saw's low-pass harmonics at FC $100.
constexpr double plain_blend_share_6581 = 0.65;
constexpr double plain_blend_lift_6581 = 2.2;
constexpr double plain_blend_from_6581 = 192.0;
constexpr double plain_blend_full_6581 = 224.0;
constexpr double plain_blend_fade_6581 = 288.0;
constexpr double plain_blend_gone_6581 = 320.0;

// Higher still, where the corner has risen near a loud saw's eighth harmonic, any pull of the
// step's loud part toward its mean takes the flicker that fills the harmonics between corner and
// floor before the floor falls. There the transistor follows the low-pass node instead, which
// moves smoothly within the period: the loud opening follows how far the node stands above its
// rest, at plain_low_drive_lift_6581 times the loud part's held mean for the node's mean distance
// from rest, plus plain_low_drive_mean_6581 of that mean held, and the step's own loud part is
// taken past that by plain_low_drive_share_6581 (the ramp's reset edge, where the high-pass node
// jumps, then shuts the opening a little rather than opening it), in a window of the register
// range from plain_low_drive_from_6581 to plain_low_drive_gone_6581, with the same gates as below.
// Fitted on the loud saw's low-pass harmonics at FC $140.
constexpr double plain_low_drive_share_6581 = 1.5;
constexpr double plain_low_drive_lift_6581 = 5.0;
constexpr double plain_low_drive_mean_6581 = 0.65;
constexpr double plain_low_drive_from_6581 = 288.0;
constexpr double plain_low_drive_full_6581 = 320.0;
constexpr double plain_low_drive_fade_6581 = 320.0;
constexpr double plain_low_drive_gone_6581 = 352.0;

// One step further up, where the corner stands near a loud saw's tenth harmonic, the 6581 keeps
// more of the sixteenth than a smooth opening leaves: there the transistor follows the step's loud
// part beyond in full, by plain_upper_drive_share_6581 taken off the pull (a negative pull, so the
// ramp's reset edge opens it further and mixes a little of the period into the top harmonics),
// while plain_upper_drive_mean_6581 of the loud part's held mean, in that negative share, shuts it
// steadily by as much as the stronger flicker lifts the corner. The low-pass node does not drive
// it here (plain_upper_drive_lift_6581 is none). A window of the register range from
// plain_upper_drive_from_6581 to plain_upper_drive_gone_6581, next to the one below and not
// overlapping it, with the same gates. Fitted on the loud saw's low-pass harmonics at FC $180:
// shares from -1.0 to -1.2 and held means from 30 to 50 give the same rows.
constexpr double plain_upper_drive_share_6581 = -1.0;
constexpr double plain_upper_drive_lift_6581 = 0.0;
constexpr double plain_upper_drive_mean_6581 = 40.0;
constexpr double plain_upper_drive_from_6581 = 352.0;
constexpr double plain_upper_drive_full_6581 = 384.0;
constexpr double plain_upper_drive_fade_6581 = 384.0;
constexpr double plain_upper_drive_gone_6581 = 416.0;

// Lower down, where the corner stands near a loud saw's fourth harmonic, the low-pass node drives
// the opening as well, but the blend below already pulls the step's loud part toward its mean:
// there plain_lower_drive_share_6581 of the pull follows the node, at plain_lower_drive_lift_6581
// of the held mean for its mean distance from rest, plus plain_lower_drive_mean_6581 of that mean
// held, which opens the corner and lifts the second and sixth harmonics toward the chip's. The
// 6581's fall from the fourth harmonic on is steeper than these integrators give, so the fourth
// rises with the sixth; the constants stand where both keep their rows, with the output's lag
// below taking the fourth down again. A window of the register
// range from plain_lower_drive_from_6581 to plain_lower_drive_gone_6581. Fitted on the loud saw's
// low-pass harmonics at FC $0C0.
constexpr double plain_lower_drive_share_6581 = 0.45;
constexpr double plain_lower_drive_lift_6581 = 3.0;
constexpr double plain_lower_drive_mean_6581 = 11.0;
constexpr double plain_lower_drive_from_6581 = 160.0;
constexpr double plain_lower_drive_full_6581 = 192.0;
constexpr double plain_lower_drive_fade_6581 = 192.0;
constexpr double plain_lower_drive_gone_6581 = 224.0;

// Where the corner stands between a loud saw's fourth and sixth harmonic, the 6581's second
// harmonic stands above the model's while the fourth and sixth are met: the held one-sided swing
// that makes the low-pass output lag higher up keeps its amplifier a little to one side here
// already, where its gain rises across the band just below the corner. The output carries
// plain_band_6581 of the low-pass node's band between plain_band_from_hz_6581 and
// plain_band_to_hz_6581, which lifts the second harmonic and the third a little and leaves those
// well above the corner as they were. It comes in with the lag's gate (the held swing above its
// knee, resonance below 8, the low-pass output switched to the summer), in a window of the register
// range from plain_band_from_6581 to plain_band_gone_6581. Fitted on the loud saw's low-pass
// harmonics at FC $100.
constexpr double plain_band_6581 = 0.3;
constexpr double plain_band_from_hz_6581 = 150.0;
constexpr double plain_band_to_hz_6581 = 500.0;
constexpr double plain_band_from_6581 = 192.0;
constexpr double plain_band_full_6581 = 256.0;
constexpr double plain_band_fade_6581 = 256.0;
constexpr double plain_band_gone_6581 = 288.0;

// There too, where the corner stands between a loud saw's third and fourth harmonic, the same held
// swing already makes the low-pass output lag, and more: the output follows plain_low_lag_6581 of
// what it carries through a one-pole of plain_low_lag_hz_6581, while the swing opens both
// integrators by plain_low_lag_open_6581 register values. The corner and the second harmonic rise
// to the chip's while the fall from the third harmonic to the fourth grows steeper, which the
// integrators alone do not give. The same gate, in a window of the register range from
// plain_low_lag_from_6581 to plain_low_lag_gone_6581, where the band above does not reach. Fitted
// on the loud saw's low-pass harmonics at FC $0C0 with the low-pass node's drive there: the
// fourth harmonic and the corner meet theirs within a few hundredths of a dB or octave.
constexpr double plain_low_lag_6581 = 0.8;
constexpr double plain_low_lag_hz_6581 = 1050.0;
constexpr double plain_low_lag_open_6581 = 70.0;
constexpr double plain_low_lag_from_6581 = 160.0;
constexpr double plain_low_lag_full_6581 = 192.0;
constexpr double plain_low_lag_fade_6581 = 192.0;
constexpr double plain_low_lag_gone_6581 = 224.0;

// At the shut bottom, where the corner stands below a loud saw's second harmonic, the held swing,
// already above the lower knee where it holds the loud opening to its mean, makes the low-pass
// output lag as well: the output follows plain_shut_lag_6581 of what it carries through a
// one-pole of plain_shut_lag_hz_6581, and the swing opens both integrators by
// plain_shut_lag_open_6581 register values, so the third harmonic falls as far below the second as
// the chip's while the corner stays. The lag alone takes the sixth harmonic as far down as the
// third, while the chip's falls more slowly above the third: the loaded node also passes the
// output's rise above plain_shut_edge_hz_6581 (a one-pole high-pass of it, plain_shut_edge_6581
// of it added), which lifts the sixth harmonic of a low tone by some 4 dB and the third by a
// fraction of one, with the lag's corner a little lower to keep the third where it was. It comes
// in from plain_hold_level_6581 of held swing, with the same gate otherwise, and fades out by
// plain_shut_lag_gone_6581. Fitted on the loud saw's low-pass harmonics at FC $000.
constexpr double plain_shut_lag_6581 = 0.8;
constexpr double plain_shut_lag_hz_6581 = 850.0;
constexpr double plain_shut_lag_open_6581 = 15.0;
constexpr double plain_shut_lag_gone_6581 = 64.0;
constexpr double plain_shut_edge_6581 = 2.5;
constexpr double plain_shut_edge_hz_6581 = 3200.0;

// Lower down, where the corner stands near a loud saw's second harmonic, the 6581's third harmonic
// lies further below the second than these integrators let it: the same held swing loads the
// low-pass node, which damps the loop plain_bottom_band_damping_6581 of itself more and takes the
// third harmonic down, while the output carries plain_bottom_band_6581 of the node's band between
// plain_bottom_band_from_hz_6581 and plain_bottom_band_to_hz_6581, which keeps the fundamental and
// the second harmonic, and so the corner, where they were. The same gate, in a window of the
// register range from plain_bottom_band_from_6581 to plain_bottom_band_gone_6581 that does not
// reach the band's above. Fitted on the loud saw's low-pass harmonics at FC $080: the third
// harmonic, the sixth and the corner all meet theirs only within a few hundredths of a dB or
// octave.
constexpr double plain_bottom_band_6581 = 0.36;
constexpr double plain_bottom_band_damping_6581 = 0.118;
constexpr double plain_bottom_band_from_hz_6581 = 85.0;
constexpr double plain_bottom_band_to_hz_6581 = 265.0;
constexpr double plain_bottom_band_from_6581 = 64.0;
constexpr double plain_bottom_band_full_6581 = 128.0;
constexpr double plain_bottom_band_fade_6581 = 128.0;
constexpr double plain_bottom_band_gone_6581 = 160.0;

// Lower down, where the transistor is all but shut, the loud saw's held swing keeps the low-pass
// output's amplifier to one side of its working point as well, but the 6581's top there is
// broader still and begins at the second to fourth harmonic of a low tone, which a rise with one
// fixed corner cannot reach without lifting the harmonics above the ringing with it. There the
// output carries a share of the low-pass node's band between two corners that follow the chip's
// opening cutoff up the range: above the lower corner it rises, above the upper one it levels
// off and falls back, so the harmonics just below the peak rise and those well above it do not.
// The share, the damping it adds and both corners are given per 64 register values of the middle
// curve from the shut bottom up, linear between; the band gives way from
// resonant_low_shelf_fade_6581 to resonant_low_shelf_gone_6581, where the lift above takes
// over. Fitted on the loud resonant saw's low-pass harmonics at FC $000-$140, each point on its
// own: where a share gave no row without losing one, it is left out. Where the transistor begins
// to turn on, at FC $100, the chip's broad top rises steeply from the second harmonic (at rest)
// to the third (5 dB up) and falls as steeply from the twelfth to the sixteenth: a band with
// one-pole edges that lifts the third harmonic and the corner lifts the second with them, and
// one that keeps the sixteenth down sinks the twenty-fourth. There both edges fall with two
// poles (the band taken above its lower corner once more, and below its upper one), given per
// point as the share of the second pole, and the network so loaded damps the resonance less, not
// more, so the top stays as tall as the chip's from the third harmonic to the twelfth. A step
// lower, at FC $0C0, the chip's top reaches from the third harmonic to the eighth over a narrow
// ringing peak near the eighth: there a steep band from just under the second harmonic to
// between the sixth and seventh lifts the third to sixth while the upper edge, falling mostly
// with two poles that close to the peak, sinks the sixteenth; without the swing held over the
// period there (below), a band wider than to just over the fifth lifts the second past the
// chip's or takes the twelfth, above the ringing, down with its phase.
// Two steps lower, at FC $080, the chip's top stands flat from the third harmonic to the eighth
// with its corner well above the ringing's, while the peak stays low: there the same steep band,
// from just under the second harmonic to well past the eighth, lifts the top, and the network's
// charge under the loud saw's held one-sided swing holds the transistor a little further open,
// opening both integrators steadily by resonant_low_shelf_open_6581 register values (once a run,
// with the held swing), so the corner rises to the chip's; the damping the loaded network adds
// keeps the peak at the chip's harmonic as the corner rises. The opening is gone a step either
// side. Fitted on the loud resonant saw's low-pass rows at FC $080: without the opening the
// corner stays 0.3 octave low, and past about 40 register values the peak moves up with it.
// A step up from where the transistor begins to turn on, at FC $140, where the swing opening is
// held steady over the period (below), the band rises with two poles from a corner between the
// second and third harmonic, so the top begins at the fourth as the chip's does.
// Where the transistor begins to turn on past that, at FC $180, the swing is held steadier still
// (below) and the chip's broad top reaches from the sixth harmonic to the twelfth, rising 5 dB
// from the fourth to the sixth: there the band rises, three quarters of it with two poles, from
// between the fourth and fifth harmonic and levels off with one pole between the eighteenth and
// nineteenth, so the sixth stands on the top with the eighth while the fourth is lifted only part
// of the way; the network loaded by it damps the resonance more, so the ringing near the tenth
// does not rise with the top, the lag (a quarter of one pole between the eighteenth and
// nineteenth harmonic) keeps the harmonics above the top falling as the chip's do, and the held
// swing opens both integrators steadily so the corner stays near the chip's as the damping pulls
// it down. The band there gives way toward FC $1C0, where the lift above has taken over. Fitted
// on the loud resonant saw's low-pass rows at FC $180 with a random search that keeps every met
// row: the sixth harmonic comes to the chip's height while the fourth stays under 2.5 dB, the
// peak under 9.5 dB and the sixteenth over 3.6 dB; with the band's lower corner between the fifth
// and sixth harmonic (1204 Hz) the sixth stayed near 2.3 dB; lowered to 900 Hz with no more
// damping the peak rises past the chip's first; all two-pole the second and third harmonic sink
// under the chip's; a fed-back lag pair in place of the single pole gains nothing.
constexpr std::array<double, 7> resonant_low_shelf_6581{0.7, 1.86, 0.9, 1.425, 0.7, 1.0, 1.375};
constexpr std::array<double, 7> resonant_low_shelf_damping_6581{0.3,   0.245, 0.36, -0.29,
                                                                -0.39, 0.0,   0.83};
constexpr std::array<double, 7> resonant_low_shelf_from_hz_6581{71.2,  340.0, 327.0, 400.0,
                                                                410.0, 641.5, 906.0};
constexpr std::array<double, 7> resonant_low_shelf_to_hz_6581{2197.2, 1990.0, 2550.0, 1474.0,
                                                              6750.0, 7383.0, 4112.0};
constexpr std::array<double, 7> resonant_low_shelf_steep_6581{0.0, 1.0, 1.0, 1.0, 1.3, 1.0, 0.74};
constexpr std::array<double, 7> resonant_low_shelf_top_steep_6581{0.0, 0.17, 0.795, 0.9,
                                                                  1.3, 0.0,  0.0};
constexpr std::array<double, 7> resonant_low_shelf_open_6581{0.0,   53.5, 34.0, 8.0,
                                                             -15.0, 0.0,  44.0};
// A step below, at FC $100, where the swing is held over the period as well (below), the held
// swing's steadier opening narrows the ringing and lifts it past the chip's flat top, while the
// chip's harmonics well above the corner fall as slowly as at FC $140: there the network loaded
// by the held one-sided swing hangs between the summer's output and the low-pass output's
// amplifier, so the output carries resonant_low_shelf_high_6581 of the high-pass node past the
// summer's inversion. Well above the corner that node stands at the
// input's level, so the sixteenth and twenty-fourth harmonic of a low tone fall no faster than
// the chip's while the opening, held lower (resonant_low_shelf_open_6581, below rest), keeps the
// ringing at the chip's seventh to eighth harmonic; the band there rises more steeply than one
// pair of poles from just under the second harmonic, so the second does not rise with the
// fourth. Given per point as the band above. Fitted rather than modelled, on the loud resonant
// saw's low-pass rows at FC $100 with a coordinate search that keeps every met row: with the
// held swing opening less, so that the ringing sits at the seventh harmonic, and without the
// share, the sixteenth and twenty-fourth fall 5-9 dB under the chip's; opening more instead
// moves the ringing to the ninth harmonic, past the chip's.
constexpr std::array<double, 7> resonant_low_shelf_high_6581{0.0, 0.1, 0.0, 0.0, 0.13, 0.0, 0.0};
// A step above the shut bottom, at FC $040, the chip's top stands broad from the second harmonic
// of a low tone to the fourth, peaking at the third, over a fundamental near rest, and its
// harmonics fall steeply from the sixth to the eighth and then barely at all to the twelfth
// (-7.8, -9.0 dB), where the low-pass node alone falls on at twelve dB an octave. There the steep
// band lifts the node from between the first and second harmonic to the ninth, rising with two
// poles and falling mostly with one, and the network so loaded damps the resonance into that
// broad top while its steady opening (resonant_low_shelf_open_6581) holds the corner at the
// chip's. The low-pass output lags through the fed-back pole pair below with its corner at the
// fourth harmonic, by a little over a third, so the ringing's peak at the fourth and fifth sinks
// under the third and the sixth and eighth fall as the chip's do. Past the pair the twelfth would
// fall far under the chip's: as at FC $100, the loaded network passes a share of the
// high-pass node (resonant_low_shelf_high_6581 above), which stands at the input's level well
// above the corner, and here the band-pass node as well (resonant_low_shelf_band_6581) with the
// low-pass node's sign, as the lag pair turns it, so the fall levels off from the eighth harmonic
// to the twelfth. Given per point as the band above. Fitted on the loud resonant saw's low-pass
// rows at FC $040 by a coordinate and random search that keeps every met row: the third harmonic
// stands 0.6 dB over the second and fourth. With the band-pass share alone (no high-pass share)
// the twelfth stays 2.7 dB under the chip's; with a high-pass share of 0.15 the sixth and eighth
// rise over it; a narrow band (to just over the third harmonic) without the pair leaves the peak
// at the fourth or fifth.
constexpr std::array<double, 7> resonant_low_shelf_band_6581{0.0, -0.25, 0.0, 0.0, 0.0, 0.0, 0.0};
// Where the steep band stands at FC $080 and $0C0, the loud saw's held swing also keeps the
// low-pass output's own amplifier far to one side, as without resonance higher up, so it lags:
// what it carries (the lifted node with the band-pass share) follows itself through a pole of
// resonant_low_shelf_cut_hz_6581, between the twelfth and sixteenth harmonic of a low tone, by
// resonant_low_shelf_cut_6581. Taken on the node alone, the lag turns its phase against the
// band-pass share and the twelfth rises instead. The chip keeps its twelfth harmonic up while the
// sixteenth and the twenty-fourth fall steeply: one pole placed above the twelfth takes too little
// off the twenty-fourth, and placed lower takes the twelfth down with it. So the lag has a second
// pole (resonant_low_shelf_cut_two_6581, the lagged output following itself once more with the
// same corner), and the pair is fed back on itself by resonant_low_shelf_cut_peak_6581 so that it
// stands flat up to its corner and falls at twice the rate above. The steady opening
// (resonant_low_shelf_open_6581) gives back what the lag takes off the corner; what the pair
// still lifts below its corner is taken off the flat top by a little more damping of the loaded
// network (resonant_low_shelf_damping_6581), and at FC $080 by a thinner band as well
// (resonant_low_shelf_6581), since there the lift reaches down to the eighth harmonic and the
// fundamental. Fitted on the loud resonant saw's low-pass rows: at FC $0C0, at a feedback of 0.8
// the twelfth falls under the chip's, at 0.95 the sixteenth stands over it and the top rises past
// the chip's peak; with the swing held over the period there (below), the ringing stands lower,
// so the pair peaks less, its second pole carries a little less, and the loaded network damps
// the resonance less instead of more. At FC $080, where the chip's sixteenth stands a little
// lower, the feedback is less and the corner lower: with FC $0C0's pair there the twenty-fourth
// stays 5 dB over the chip's and the top from the sixth to the sixteenth rises 1.5-3 dB, a
// feedback of 0.7 lifts the eighth 1.9 dB over the chip's, and at 0.5 the sixteenth sinks 1.4 dB
// under it.
// At the shut bottom, FC $000, the chip's low-pass output under a loud resonant saw falls by
// 9 dB from the eighth harmonic of a low tone to the twelfth while the sixth and eighth keep
// their level: the band there (plain edges, no steep band) lets the twelfth through, and a single
// pole low enough to take it down takes the sixth and eighth with it. There the output lags
// through the same fed-back pole pair, its corner between the eighth and twelfth harmonic, fed
// back harder than at $0C0 so that the sixth and eighth stand on its flat top; what the pair
// still lifts below its corner, around the third harmonic, a little more damping of the loaded
// network takes off the top (resonant_low_shelf_damping_6581). Fitted on the loud resonant saw's
// low-pass rows at FC $000: a corner of 2100-2200 Hz with a feedback of 0.85-0.95 gives the same
// rows; at 2600 Hz the twelfth stays over the chip's, at 0.5 the sixth and eighth fall under it,
// and without the added damping the third rises over it.
constexpr std::array<double, 7> resonant_low_shelf_cut_6581{1.0, 0.385, 1.0, 1.0, 0.0, 0.0, 0.267};
constexpr std::array<double, 7> resonant_low_shelf_cut_hz_6581{2100.0, 880.0,  3100.0, 3950.0,
                                                               3000.0, 3000.0, 4160.0};
constexpr std::array<double, 7> resonant_low_shelf_cut_two_6581{1.0, 1.0, 1.0, 0.95, 0.0, 0.0, 0.0};
constexpr std::array<double, 7> resonant_low_shelf_cut_peak_6581{0.95, 0.72, 0.6, 0.6875,
                                                                 0.0,  0.0,  0.0};
// Two steps below where the transistor begins to turn on, at FC $0C0, the chip's broad top under a
// loud resonant saw peaks at the fifth harmonic of a low tone and stands lower from the seventh
// to the tenth, while the model's network, held by the saw's swing, still rings at its own
// frequency near the tenth over that top. Every damping of the network that takes the ringing
// down also lifts the sixteenth harmonic past the chip's, since the chip's dip there comes from
// the ringing cancelling the harmonic. So the ringing is left as it is inside the network and
// the low-pass output's amplifier, held to one side by the same swing (as for its lag above),
// answers it instead: its output follows three resonances of its own, each adding its band with
// resonant_low_shelf_ring_gain_6581 at resonant_low_shelf_ring_hz_6581, damped by
// resonant_low_shelf_ring_damping_6581: a broad dip at the ringing's frequency, a narrower rise
// at the fifth harmonic and a broad one around the twenty-fourth, which the dip's skirt would
// otherwise take below the chip's. Given per point as the band above (resonant_low_shelf_ring_6581)
// and as far as the saw's one-sided swing is held, so a pulse, which the output lag serves as
// well, keeps its corner. Fitted rather than modelled, on the loud resonant saw's low-pass rows at
// FC $0C0, from the output's harmonics as a linear filter after it: the dip alone takes the
// peak's height and the twenty-fourth under the chip's, the dip with the rise at the fifth still
// takes the twenty-fourth under it.
constexpr std::array<double, 7> resonant_low_shelf_ring_6581{0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0};
constexpr std::array<double, 3> resonant_low_shelf_ring_hz_6581{2200.0, 1126.0, 5700.0};
constexpr std::array<double, 3> resonant_low_shelf_ring_damping_6581{1.02, 0.404, 1.07};
constexpr std::array<double, 3> resonant_low_shelf_ring_gain_6581{-0.356, 0.226, 0.279};
constexpr double resonant_low_shelf_step_6581 = 64.0;
constexpr double resonant_low_shelf_fade_6581 = 384.0;
constexpr double resonant_low_shelf_gone_6581 = 448.0;
// At FC $140 a loud saw's ringing at resonance 15 charges the network so far that it holds the
// transistor's source through the period: the swing opening, which otherwise follows the
// band-pass node's swing over half a millisecond, quicker than a low tone's period, and switches
// the filter between two frequencies within each period, so that the harmonic between them
// cancels (the sixth of a low tone), follows the swing's mean magnitude over
// steady_swing_seconds_6581 instead, beyond steady_swing_level_6581, steady_swing_share_6581
// times as much per output unit, while the network so loaded damps the resonance
// steady_swing_damping_6581 of itself more. It comes in with the saw's held one-sided swing from
// steady_swing_skew_6581 over steady_swing_skew_width_6581, which only a loud saw reaches, in a
// window of the register range from steady_swing_from_6581, fully from steady_swing_full_6581,
// giving way between steady_swing_fade_6581 and steady_swing_gone_6581 (register values of the
// middle curve, as above), and grows from resonance 8 to 15. A loud resonant saw's sixth
// harmonic at FC $140 rises to the chip's broad top while its corner, peak and the harmonics
// around it keep theirs. Fitted rather than modelled, on the loud saw's harmonics at FC $140
// together with the band's point there; the peak, the third and the sixteenth harmonic hold
// within a few tenths of a dB.
constexpr double steady_swing_seconds_6581 = 0.001826;
constexpr double steady_swing_level_6581 = 256.0;
constexpr double steady_swing_share_6581 = 1.483;
constexpr double steady_swing_damping_6581 = 0.42;
constexpr double steady_swing_skew_6581 = 1500.0;
constexpr double steady_swing_skew_width_6581 = 500.0;
constexpr double steady_swing_from_6581 = 288.0;
constexpr double steady_swing_full_6581 = 304.0;
constexpr double steady_swing_fade_6581 = 336.0;
constexpr double steady_swing_gone_6581 = 352.0;
// Two steps lower, at FC $0C0, the loud saw's ringing near the eighth harmonic of a low tone
// charges the network part of the way: the swing opening follows the held swing
// steady_swing_low_hold_6581 of the way, steady_swing_low_share_6581 times as much per output
// unit, and the network so loaded damps the resonance steady_swing_low_damping_6581 of itself
// more, in a window of the register range from steady_swing_low_from_6581, fully from
// steady_swing_low_full_6581, giving way between steady_swing_low_fade_6581 and
// steady_swing_low_gone_6581. The ringing then switches less between two frequencies within the
// period and the sixth harmonic, which it cancelled, rises toward the chip's broad top; the
// band's point there (resonant_low_shelf_6581 and its upper corner) reaches past the sixth
// harmonic, the steady opening gives back the corner the held swing takes down, the loaded
// network damps the resonance less and the output lag's pair peaks less, so the corner, the
// peak's height and the twelfth to twenty-fourth harmonic keep theirs. Fitted rather than
// modelled, on the loud resonant saw's low-pass rows at FC $0C0: the slow follower alone, as at
// FC $140, takes the ringing down to the chip's height but leaves the sixth low and lifts the
// sixteenth well past the chip's.
constexpr double steady_swing_low_hold_6581 = 0.8125;
constexpr double steady_swing_low_share_6581 = 2.0;
constexpr double steady_swing_low_damping_6581 = 0.27;
constexpr double steady_swing_low_from_6581 = 160.0;
constexpr double steady_swing_low_full_6581 = 176.0;
constexpr double steady_swing_low_fade_6581 = 208.0;
constexpr double steady_swing_low_gone_6581 = 224.0;
// A step higher, at FC $100, between the two, a loud saw's ringing near the seventh harmonic of a
// low tone charges the network fully, as at FC $140: the swing opening follows the held swing
// over steady_swing_seconds_6581 all the way, steady_swing_mid_share_6581 times as much per output
// unit, and the network so loaded damps the resonance steady_swing_mid_damping_6581 of itself
// more, in a window from steady_swing_mid_from_6581, fully from steady_swing_mid_full_6581,
// giving way between steady_swing_mid_fade_6581 and steady_swing_mid_gone_6581. The filter no
// longer switches between two frequencies within the period, so the fourth harmonic, which that
// switching cancelled, rises to the chip's broad top. Fitted rather than modelled, with the
// band's point and the high-pass share there: FC $140's follower carried down unchanged lifts
// the fourth as far but takes the corner, the peak and the harmonics from the sixth up with it.
constexpr double steady_swing_mid_share_6581 = 1.4;
constexpr double steady_swing_mid_damping_6581 = 0.2875;
constexpr double steady_swing_mid_from_6581 = 224.0;
constexpr double steady_swing_mid_full_6581 = 240.0;
constexpr double steady_swing_mid_fade_6581 = 272.0;
constexpr double steady_swing_mid_gone_6581 = 288.0;
// A step higher, at FC $180, the network holds the swing longer still, over several periods of a
// low tone (steady_swing_top_seconds_6581): a follower of half the period or more still lets the
// filter move within it, and the eighth harmonic, between the two frequencies, stays 4 dB under
// the chip's broad top; held over 20 ms it comes to the chip's. There the swing comes in
// steady_swing_top_6581 as strongly, in a window from steady_swing_top_from_6581, fully at
// steady_swing_top_full_6581, gone by steady_swing_top_gone_6581, and the network damps the
// resonance only steady_swing_top_damping_6581 of itself more, as the band's point at FC $180
// above damps it already. Fitted with that point.
constexpr double steady_swing_top_seconds_6581 = 0.02;
constexpr double steady_swing_top_6581 = 1.064;
constexpr double steady_swing_top_damping_6581 = 0.12;
constexpr double steady_swing_top_from_6581 = 352.0;
constexpr double steady_swing_top_full_6581 = 384.0;
constexpr double steady_swing_top_gone_6581 = 416.0;

// At resonance 15, where the transistor is beginning to turn on, a quiet saw's one-sided swing,
// held by the resonance network below the loud saw's level, keeps the low-pass output's
// amplifier a little to one side as well: the 6581's peak there is taller than the model's while
// its corner is not higher, the top standing on the second and third harmonic of a low tone. The
// output carries a share of the low-pass node's band between two corners just below and above
// that top, and the network so loaded damps the resonance a little more, which takes the corner
// back down as far as the band lifts it. Given per resonant_low_shelf_step_6581 register values
// of the middle curve as the loud saw's band, growing from none at resonance 8; it holds from a
// held swing of quiet_low_shelf_level_6581, fully quiet_low_shelf_width_6581 above, and gives way
// to the loud saw's lift as that comes in. Fitted on the quiet resonant saw's low-pass peak and
// corner at FC $0C0 and $100, each point on its own; lower down the band lifts the peak faster
// than the corner and is left out. Higher up, at FC $200, the same swing damps the resonance
// more, which brings the corner down to the chip's, and the band, between corners around the
// peak there, keeps the peak's height. A step below, at FC $1C0, the swing holds the transistor a
// little further open instead: both integrators open by quiet_low_shelf_open_6581 register
// values, so the resonance moves up from the seventh harmonic of a low tone to the eighth, toward
// the chip's peak well below its corner, and the damping it adds there keeps the corner within
// reach of the chip's. Fitted on the quiet resonant saw's peak and corner at FC $1C0; an opening
// of 16-22 with a damping of 0.1-0.15 gives the same rows.
// A step below FC $0C0, at FC $080, the quiet saw's ringing at resonance 15 swings the band-pass
// node nearly as far above rest as below it, so its held one-sided swing stays far below that
// level; there the saw shows instead in its held smaller swing either way, below a quiet
// square's (quiet_even_shelf_top_6581, fully quiet_even_shelf_width_6581 below), while its held
// one-sided swing stays below a loud saw's (quiet_even_shelf_skew_6581, over the same width). The
// band, quiet_even_shelf_6581 of the node between quiet_even_shelf_from_hz_6581 and
// quiet_even_shelf_to_hz_6581, which stands above the chip's top there, between the second and
// fifth harmonic, lifts the third harmonic to the chip's corner, and the damping it adds,
// quiet_even_shelf_damping_6581 of itself, keeps the peak at the fundamental as low as the
// chip's. A window of the register range from quiet_even_shelf_from_6581, fully at
// quiet_even_shelf_full_6581 and gone at quiet_even_shelf_gone_6581 (register values of the
// middle curve, as above), blending with the points above, outside which the held one-sided
// swing alone brings the band in. Fitted on the quiet resonant saw's low-pass corner at FC $080:
// shares of 1.2 to 1.5 with dampings of 0.35 to 0.45 give the same rows.
constexpr std::array<double, 10> quiet_low_shelf_6581{0.0, 0.0, 0.0, 1.0, 1.5,
                                                      0.0, 0.0, 0.0, 0.8, 0.0};
constexpr std::array<double, 10> quiet_low_shelf_damping_6581{0.0, 0.0, 0.0,  0.13, 0.1,
                                                              0.0, 0.0, 0.15, 0.3,  0.0};
constexpr std::array<double, 10> quiet_low_shelf_from_hz_6581{300.0, 300.0, 300.0,  250.0,  300.0,
                                                              300.0, 300.0, 1800.0, 1800.0, 1800.0};
constexpr std::array<double, 10> quiet_low_shelf_to_hz_6581{700.0, 700.0, 700.0,  600.0,  800.0,
                                                            700.0, 700.0, 2800.0, 2800.0, 2800.0};
constexpr std::array<double, 10> quiet_low_shelf_open_6581{0.0, 0.0, 0.0,  0.0, 0.0,
                                                           0.0, 0.0, 20.0, 0.0, 0.0};
constexpr double quiet_low_shelf_level_6581 = 600.0;
constexpr double quiet_low_shelf_width_6581 = 200.0;
constexpr double quiet_even_shelf_6581 = 1.5;
constexpr double quiet_even_shelf_damping_6581 = 0.45;
constexpr double quiet_even_shelf_from_hz_6581 = 400.0;
constexpr double quiet_even_shelf_to_hz_6581 = 1000.0;
constexpr double quiet_even_shelf_top_6581 = 2100.0;
constexpr double quiet_even_shelf_width_6581 = 200.0;
constexpr double quiet_even_shelf_skew_6581 = 1000.0;
constexpr double quiet_even_shelf_from_6581 = 96.0;
constexpr double quiet_even_shelf_full_6581 = 128.0;
constexpr double quiet_even_shelf_gone_6581 = 160.0;

// A point of a table given every resonant_low_shelf_step_6581 register values of the middle
// curve from the shut bottom up: linear between the points, the last one held beyond.
template <std::size_t n>
double table_point(const std::array<double, n>& points, double at) {
    const double t =
        std::clamp(at / resonant_low_shelf_step_6581, 0.0, static_cast<double>(points.size() - 1));
    const auto k = std::min(static_cast<std::size_t>(t), points.size() - 2);
    const double f = t - static_cast<double>(k);
    return points[k] + (points[k + 1] - points[k]) * f;
}

// Frequency of the middle curve at a fractional register value, log-linear between the
// points and beyond them.
double middle_curve(double x) {
    const double i = x / 128.0;
    const auto last = static_cast<double>(curve_6581.size() - 2);
    const double k = std::clamp(std::floor(i), 0.0, last);
    const auto at = static_cast<std::size_t>(k);
    const double t = i - k;
    return curve_6581[at] * det::exp(t * det::log(curve_6581[at + 1] / curve_6581[at]));
}

// The register value at which the middle curve reaches a frequency (its inverse within the
// points).
double middle_register(double hz) {
    if (hz <= curve_6581.front()) return 0.0;
    for (std::size_t i = 1; i < curve_6581.size(); ++i) {
        if (hz <= curve_6581[i]) {
            const double t =
                det::log(hz / curve_6581[i - 1]) / det::log(curve_6581[i] / curve_6581[i - 1]);
            return (static_cast<double>(i - 1) + t) * 128.0;
        }
    }
    return static_cast<double>(curve_6581.size() - 1) * 128.0;
}

// A correction table at a fractional register value, linear between its points and flat
// beyond them.
double correction_at(const std::array<double, 17>& table, double x) {
    const double i = std::clamp(x / 128.0, 0.0, 16.0);
    const double k = std::min(std::floor(i), 15.0);
    const auto at = static_cast<std::size_t>(k);
    return table[at] + (i - k) * (table[at + 1] - table[at]);
}

// The weights of the two corrected settings for a setting: its barycentric coordinates in the
// triangle of the three measured ones, clamped to it, so a correction fades toward the middle
// and stays bounded beyond.
struct SettingWeights {
    double wide = 0.0;    // 1 at curve 0.6, range 0.9
    double narrow = 0.0;  // 1 at curve 0.2, range 0.8
};

SettingWeights setting_weights(double curve, double range) {
    const double dc = curve - 0.5;
    const double dr = range - 0.5;
    SettingWeights w{std::max(0.0, 2.0 * (dc + dr)), std::max(0.0, (0.1 * dr - 0.4 * dc) / 0.15)};
    const double sum = w.wide + w.narrow;
    if (sum > 1.0) {
        w.wide /= sum;
        w.narrow /= sum;
    }
    return w;
}

// Octaves of correction at a register value for a setting.
double correction_octaves(double x, double curve, double range) {
    const SettingWeights w = setting_weights(curve, range);
    return w.wide * correction_at(correction_bright_wide, x) +
           w.narrow * correction_at(correction_bright_narrow, x);
}

// The part of the loud opening kept at a register value for a setting.
double loud_keep(double x, double curve, double range) {
    const SettingWeights w = setting_weights(curve, range);
    return (1.0 - w.wide - w.narrow) * correction_at(loud_keep_middle, x) +
           w.wide * correction_at(loud_keep_wide, x) +
           w.narrow * correction_at(loud_keep_narrow, x);
}

// The 6581's cutoff at a fractional register value, the curve and range settings applied; the
// curve goes on beyond the register's range.
double curve_6581_hz(double x, double curve, double range) {
    const double c = curve - 0.5;
    const double r = range - 0.5;
    const double stretch = 1.0 + stretch_per_curve * c + stretch_per_range * r;
    const double shift = shift_per_curve * c + shift_per_range * r;
    const double octaves =
        octaves_per_curve * c + octaves_per_range * r + correction_octaves(x, curve, range);
    return det::exp(octaves * det::ln2) * middle_curve(stretch * x + shift) / low_pass_corner;
}

// 0 up to a register value, 1 from another, linear between.
double ramp(double at, double from, double full) {
    return std::clamp((at - from) / (full - from), 0.0, 1.0);
}

// 1 at register value 0, falling linearly to 0 at another.
double fade_out(double at, double gone) { return std::clamp(1.0 - at / gone, 0.0, 1.0); }

// A stretch of the register range: rising as ramp() gives it, then falling back to 0 from
// `fade` to `gone`.
double window(double at, double from, double full, double fade, double gone) {
    return ramp(at, from, full) * (1.0 - ramp(at, fade, gone));
}

// The share per step by which a one-pole follower with its corner at `hz` moves toward its input.
float pole_follow(double hz, double clock_hz) {
    return static_cast<float>(1.0 - det::exp(-2.0 * det::pi * hz / clock_hz));
}

// The -3 dB point of a two-pole low-pass over its own frequency, for a damping (1 / Q).
double low_pass_ratio(double damping) {
    const double a = 2.0 - damping * damping;
    return std::sqrt((a + std::sqrt(a * a + 4.0)) / 2.0);
}

double damping(int resonance) {
    constexpr std::array<int, 4> at{0, 4, 8, 15};
    for (std::size_t i = 1; i < at.size(); ++i) {
        if (resonance <= at[i]) {
            const double t = static_cast<double>(resonance - at[i - 1]) / (at[i] - at[i - 1]);
            return damping_points[i - 1] + t * (damping_points[i] - damping_points[i - 1]);
        }
    }
    return damping_points.back();
}

}  // namespace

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
    mode_ = static_cast<std::uint8_t>((value >> 4) & 0x07);
    volume_ = static_cast<float>(value & 0x0F) / 15.0f;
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

void Filter::rebuild_cutoff_table() {
    for (int i = 0; i < table_size; ++i) {
        const double x = static_cast<double>(table_low) + static_cast<double>(i) / table_steps;
        const double clamped = std::clamp(x, 0.0, static_cast<double>(cutoff_mask));
        double hz = 0.0;
        if (model_ == ChipModel::Mos6581) {
            // Beyond the register's range the curve goes on: the signal can take the
            // effective value there.
            hz = std::min(curve_6581_hz(x, curve_, range_), max_cutoff_hz);
        } else {
            hz = cutoff_hz(static_cast<std::uint16_t>(clamped));
        }
        *dither_counter_ += 1;
        const double dither = dither_table[*dither_counter_ % dither_table.size()];
        const double w = 2.0 * det::sin_pi(hz / clock_hz_) + dither * coefficient_step;
        w_table_[static_cast<std::size_t>(i)] = static_cast<float>(w);
    }
    for (std::size_t fc = 0; fc < loud_table_.size(); ++fc) {
        // Every register-dependent part below is taken by how shut the transistor is, which
        // shows in the quiet cutoff: the middle curve's register value that gives it.
        double loud = 0.0;
        double loud_free = 1.0;
        double swing = 0.0;
        double even_keep = 1.0;
        double even_open = 0.0;
        double even_open_resonant = 0.0;
        double even_open_ring = 0.0;
        double leak = 0.0;
        double tone_leak = 0.0;
        double tone_low = 0.0;
        double skew = 0.0;
        double tone = 0.0;
        double tone_rise = 0.0;
        double slow = 1.0;
        double low_swing = 0.0;
        double load = 0.0;
        double feedback = 0.0;
        double resonant = 0.0;
        double saw_damping = 0.0;
        double resonant_open = 0.0;
        double saw_damping_resonant = 0.0;
        double resonant_turn = 0.0;
        double turn_held = 0.0;
        double loud_held = 0.0;
        double resonant_low_band = 0.0;
        double plain_low_band = 0.0;
        double plain_low_band_resonant = 0.0;
        double quiet_saw = 0.0;
        double quiet_resonant = 0.0;
        double resonant_bottom = 0.0;
        double bottom_rise = 0.0;
        double even_cut = 0.0;
        double even_lift = 0.0;
        double band_lag = 0.0;
        double band_lag_resonant = 0.0;
        double high_band_turn = 0.0;
        double ring_top = 0.0;
        double ring_corner = 0.0;
        double ring_ease = 0.0;
        double ring_held = 0.0;
        double steady_ring = 0.0;
        double steady_band = 0.0;
        double quiet_steady = 0.0;
        double quiet_held = 0.0;
        double shelf = 0.0;
        double plain_lag = 0.0;
        double plain_lag_out = 0.0;
        double low_shelf = 0.0;
        double low_share = 0.0;
        double low_damp = 0.0;
        double low_open = 0.0;
        double low_band = 0.0;
        double low_high = 0.0;
        double low_hz = 0.0;
        double low_top_hz = 0.0;
        double low_steep = 0.0;
        double low_top_steep = 0.0;
        double low_cut = 0.0;
        double low_cut_hz = resonant_low_shelf_cut_hz_6581[0];
        double low_cut_two = 0.0;
        double low_cut_peak = 0.0;
        double low_ring = 0.0;
        double quiet_low = 0.0;
        double quiet_share = 0.0;
        double quiet_damp = 0.0;
        double quiet_hz = 0.0;
        double quiet_top_hz = 0.0;
        double quiet_open = 0.0;
        double quiet_even = 0.0;
        double steady_swing = 0.0;
        double steady_share = 0.0;
        double steady_damp = 0.0;
        bool steady_top = false;
        double quiet_high = 0.0;
        double square_at = 0.0;
        double square_steady = 0.0;
        if (model_ == ChipModel::Mos6581) {
            const double x = static_cast<double>(fc);
            const double at = middle_register(curve_6581_hz(x, curve_, range_) * low_pass_corner);
            square_at = at;
            loud = fade_out(at, loud_fade_6581) * loud_keep(x, curve_, range_);
            loud_free = ramp(at, loud_most_from_6581, loud_most_gone_6581);
            swing = fade_out(at, swing_fade_6581);
            even_keep = correction_at(even_swing_keep_6581, at);
            const double even_open_rise = ramp(at, even_open_from_6581, even_open_full_6581);
            even_open = even_open_rise * (1.0 - ramp(at, even_open_fade_6581, even_open_gone_6581));
            even_open_ring = window(at, even_open_ring_from_6581, even_open_ring_full_6581,
                                    even_open_ring_fade_6581, even_open_ring_gone_6581);
            even_open_resonant =
                even_open_rise * (1.0 - ramp(at, even_open_fade_6581 + even_open_resonant_6581,
                                             even_open_gone_6581 + 2.0 * even_open_resonant_6581));
            leak = ramp(at, band_leak_from_6581, band_leak_full_6581);
            tone_low = window(at, tone_low_from_6581, tone_low_full_6581, tone_low_fade_6581,
                              tone_low_gone_6581);
            tone_leak = window(at, high_leak_tone_from_6581, high_leak_tone_full_6581,
                               high_leak_tone_fade_6581, high_leak_tone_gone_6581);
            skew = ramp(at, skew_rise_6581, skew_rise_6581 + skew_ramp_6581) *
                   fade_out(at, skew_fade_6581);
            tone = ramp(at, tone_from_6581, tone_full_6581);
            tone_rise = window(at, tone_rise_from_6581, tone_rise_full_6581, tone_from_6581,
                               tone_rise_gone_6581);
            slow = ramp(at, tone_slow_from_6581, tone_slow_full_6581);
            low_swing =
                ramp(at, low_swing_rise_6581, low_swing_full_6581) * fade_out(at, skew_fade_6581);
            load = ramp(at, load_from_6581, load_full_6581);
            feedback = ramp(at, skew_feedback_from_6581, skew_feedback_full_6581);
            resonant = ramp(at, resonant_shift_from_6581, resonant_shift_full_6581);
            const double saw_fade = 1.0 - ramp(at, saw_damping_fade_6581, saw_damping_gone_6581);
            saw_damping = ramp(at, saw_damping_from_6581, saw_damping_full_6581) * saw_fade;
            saw_damping_resonant =
                ramp(at, saw_damping_resonant_from_6581, saw_damping_full_6581) * saw_fade;
            quiet_saw = window(at, quiet_saw_from_6581, quiet_saw_full_6581, quiet_saw_fade_6581,
                               quiet_saw_gone_6581);
            quiet_resonant = window(at, quiet_resonant_from_6581, quiet_resonant_full_6581,
                                    quiet_resonant_full_6581, quiet_resonant_gone_6581);
            resonant_open = ramp(at, resonant_open_from_6581, resonant_open_full_6581) *
                            fade_out(at, resonant_open_gone_6581);
            resonant_turn = window(at, resonant_turn_from_6581, resonant_turn_full_6581,
                                   resonant_turn_fade_6581, resonant_turn_gone_6581);
            loud_held =
                window(at, resonant_loud_held_from_6581, resonant_loud_held_full_6581,
                       resonant_loud_held_full_6581, resonant_loud_held_gone_6581) +
                resonant_loud_held_low_6581 * window(at, 0.0, resonant_loud_held_low_full_6581,
                                                     resonant_loud_held_low_full_6581,
                                                     resonant_loud_held_low_gone_6581) +
                resonant_loud_held_mid_6581 *
                    window(at, resonant_loud_held_mid_from_6581, resonant_loud_held_mid_full_6581,
                           resonant_loud_held_mid_full_6581, resonant_loud_held_mid_gone_6581);
            turn_held = resonant_turn * (1.0 - ramp(at, resonant_turn_held_fade_6581,
                                                    resonant_turn_held_gone_6581));
            resonant_low_band = window(at, resonant_turn_from_6581, resonant_turn_full_6581,
                                       resonant_low_band_fade_6581, resonant_turn_gone_6581);
            const double plain_rise = ramp(at, plain_low_band_from_6581, plain_low_band_full_6581);
            const double plain_high =
                plain_high_band_6581 *
                ramp(at, plain_high_band_from_6581, plain_high_band_full_6581) *
                (1.0 - ramp(at, plain_high_band_fade_6581, plain_high_band_gone_6581));
            plain_low_band =
                plain_low_band_6581 * plain_rise *
                    (1.0 - ramp(at, plain_low_band_fade_6581, plain_low_band_gone_6581)) +
                plain_middle_band_6581 *
                    ramp(at, plain_middle_band_from_6581, plain_middle_band_full_6581) *
                    (1.0 - ramp(at, plain_middle_band_fade_6581, plain_middle_band_gone_6581)) +
                plain_high;
            plain_low_band_resonant = plain_low_band_6581 * plain_rise *
                                          (1.0 - ramp(at, plain_low_band_resonant_fade_6581,
                                                      plain_low_band_resonant_gone_6581)) +
                                      plain_high;
            resonant_bottom = 1.0 - ramp(at, resonant_bottom_fade_6581, resonant_bottom_gone_6581);
            const double even_bottom = std::min(x / even_ring_bottom_width_6581, 1.0);
            const double bottom_keep =
                even_ring_bottom_keep_6581 + (1.0 - even_ring_bottom_keep_6581) * even_bottom;
            even_lift = bottom_keep * (1.0 - ramp(at, even_ring_fade_6581, even_ring_gone_6581));
            even_cut =
                bottom_keep *
                std::max(1.0 - ramp(at, even_ring_fade_6581, even_ring_gone_6581),
                         even_ring_partial_6581 * (1.0 - ramp(at, even_ring_partial_fade_6581,
                                                              even_ring_partial_gone_6581)));
            bottom_rise = std::min(at / resonant_turn_from_6581, 1.0);
            high_band_turn = window(at, high_band_turn_from_6581, high_band_turn_full_6581,
                                    high_band_turn_fade_6581, high_band_turn_gone_6581);
            band_lag = fade_out(at, band_lag_gone_6581);
            band_lag_resonant = 1.0 - ramp(at, band_lag_resonant_fade_6581, band_lag_gone_6581);
            ring_top = window(at, even_ring_top_from_6581, even_ring_top_full_6581,
                              even_ring_top_fade_6581, even_ring_top_gone_6581);
            ring_corner = window(at, even_ring_corner_from_6581, even_ring_corner_full_6581,
                                 even_ring_corner_full_6581, even_ring_held_gone_6581);
            ring_ease = window(at, even_ring_corner_full_6581, even_ring_held_gone_6581,
                               even_ring_held_gone_6581, even_open_ring_fade_6581);
            steady_ring = window(at, 0.0, steady_ring_full_6581, steady_ring_full_6581,
                                 steady_ring_gone_6581);
            quiet_steady = steady_ring;
            square_steady =
                window(at, even_ring_square_hold_from_6581, even_ring_square_hold_full_6581,
                       even_ring_square_hold_full_6581, even_ring_square_hold_gone_6581);
            steady_ring += even_ring_square_steady_6581 * square_steady;
            steady_band = window(at, steady_ring_gone_6581, even_ring_low_band_full_6581,
                                 even_ring_low_band_full_6581, even_ring_low_band_gone_6581);
            ring_held = window(at, even_ring_held_from_6581, even_ring_held_full_6581,
                               even_ring_held_fade_6581, even_ring_held_gone_6581);
            quiet_held = window(at, even_ring_held_from_6581, even_ring_held_full_6581,
                                even_ring_quiet_held_fade_6581, even_ring_quiet_held_gone_6581);
            plain_lag = window(at, plain_lag_from_6581, plain_lag_full_6581, plain_lag_full_6581,
                               plain_lag_gone_6581);
            plain_lag_out = window(at, plain_lag_out_from_6581, plain_lag_out_full_6581,
                                   plain_lag_full_6581, plain_lag_gone_6581);
            shelf = window(at, resonant_shelf_from_6581, resonant_shelf_full_6581,
                           resonant_shelf_fade_6581, resonant_shelf_gone_6581);
            low_shelf = 1.0 - ramp(at, resonant_low_shelf_fade_6581, resonant_low_shelf_gone_6581);
            low_share = table_point(resonant_low_shelf_6581, at);
            low_damp = table_point(resonant_low_shelf_damping_6581, at);
            low_hz = table_point(resonant_low_shelf_from_hz_6581, at);
            low_top_hz = table_point(resonant_low_shelf_to_hz_6581, at);
            low_steep = table_point(resonant_low_shelf_steep_6581, at);
            low_top_steep = table_point(resonant_low_shelf_top_steep_6581, at);
            low_cut = table_point(resonant_low_shelf_cut_6581, at);
            low_cut_hz = table_point(resonant_low_shelf_cut_hz_6581, at);
            low_cut_two = table_point(resonant_low_shelf_cut_two_6581, at);
            low_cut_peak = table_point(resonant_low_shelf_cut_peak_6581, at);
            low_ring = table_point(resonant_low_shelf_ring_6581, at);
            low_open = table_point(resonant_low_shelf_open_6581, at);
            low_band = table_point(resonant_low_shelf_band_6581, at);
            low_high = table_point(resonant_low_shelf_high_6581, at);
            quiet_share = table_point(quiet_low_shelf_6581, at);
            quiet_damp = table_point(quiet_low_shelf_damping_6581, at);
            quiet_hz = table_point(quiet_low_shelf_from_hz_6581, at);
            quiet_top_hz = table_point(quiet_low_shelf_to_hz_6581, at);
            quiet_open = table_point(quiet_low_shelf_open_6581, at);
            quiet_even = window(at, quiet_even_shelf_from_6581, quiet_even_shelf_full_6581,
                                quiet_even_shelf_full_6581, quiet_even_shelf_gone_6581);
            steady_swing = window(at, steady_swing_from_6581, steady_swing_full_6581,
                                  steady_swing_fade_6581, steady_swing_gone_6581);
            const double steady_low =
                window(at, steady_swing_low_from_6581, steady_swing_low_full_6581,
                       steady_swing_low_fade_6581, steady_swing_low_gone_6581);
            // The windows do not meet: each keeps its own share and damping.
            steady_share =
                steady_swing > 0.0 ? steady_swing_share_6581 : steady_swing_low_share_6581;
            steady_damp =
                steady_swing > 0.0 ? steady_swing_damping_6581 : steady_swing_low_damping_6581;
            steady_swing += steady_swing_low_hold_6581 * steady_low;
            const double steady_mid =
                window(at, steady_swing_mid_from_6581, steady_swing_mid_full_6581,
                       steady_swing_mid_fade_6581, steady_swing_mid_gone_6581);
            if (steady_mid > 0.0) {
                steady_share = steady_swing_mid_share_6581;
                steady_damp = steady_swing_mid_damping_6581;
                steady_swing += steady_mid;
            }
            steady_top = at >= steady_swing_top_from_6581;
            if (steady_top) {
                steady_damp = steady_swing_top_damping_6581;
                steady_share = steady_swing_share_6581;
                steady_swing += steady_swing_top_6581 *
                                window(at, steady_swing_top_from_6581, steady_swing_top_full_6581,
                                       steady_swing_top_full_6581, steady_swing_top_gone_6581);
            }
            const auto blend_even = [&](double v, double even) {
                return v + (even - v) * quiet_even;
            };
            quiet_share = blend_even(quiet_share, quiet_even_shelf_6581);
            quiet_damp = blend_even(quiet_damp, quiet_even_shelf_damping_6581);
            quiet_hz = blend_even(quiet_hz, quiet_even_shelf_from_hz_6581);
            quiet_top_hz = blend_even(quiet_top_hz, quiet_even_shelf_to_hz_6581);
            quiet_low = window(at, even_ring_top_from_6581, even_ring_top_full_6581,
                               even_ring_quiet_fade_6581, even_ring_quiet_gone_6581);
            quiet_high = window(at, even_ring_quiet_high_from_6581, even_ring_top_fade_6581,
                                even_ring_quiet_high_fade_6581, even_ring_quiet_high_gone_6581);
        }
        loud_table_[fc] = static_cast<float>(loud_shift_6581 * loud * table_steps);
        loud_free_table_[fc] = static_cast<float>(loud_free);
        swing_table_[fc] = static_cast<float>(swing_shift_6581 * swing * table_steps);
        even_keep_table_[fc] = static_cast<float>(even_keep);
        even_open_table_[fc] = static_cast<float>(even_open_6581 * even_open * table_steps);
        even_open_ring_table_[fc] =
            static_cast<float>(even_open_ring_6581 * even_open_ring * table_steps);
        even_open_resonant_table_[fc] =
            static_cast<float>(even_open_6581 * even_open_resonant * table_steps);
        band_leak_table_[fc] = static_cast<float>(band_leak_resonance_6581 * leak);
        tone_leak_table_[fc] = static_cast<float>(high_leak_tone_6581 * tone_leak);
        tone_low_table_[fc] = static_cast<float>(tone_low);
        skew_table_[fc] = static_cast<float>(skew_shift_6581 * skew * table_steps);
        tone_table_[fc] = static_cast<float>(tone);
        tone_rise_table_[fc] = static_cast<float>(tone_rise);
        tone_slow_table_[fc] = static_cast<float>(slow);
        load_table_[fc] = static_cast<float>(load);
        low_swing_table_[fc] = static_cast<float>(low_swing_shift_6581 * low_swing * table_steps);
        skew_feedback_table_[fc] = static_cast<float>(skew_feedback_6581 * feedback);
        resonant_table_[fc] = static_cast<float>(resonant);
        saw_damping_table_[fc] = static_cast<float>(saw_damping_6581 * saw_damping);
        saw_damping_resonant_table_[fc] =
            static_cast<float>(saw_damping_6581 * saw_damping_resonant_6581 * saw_damping_resonant);
        resonant_skew_table_[fc] = static_cast<float>(
            (resonant_open_skew_6581 * resonant_open + resonant_turn_skew_6581 * resonant_turn) *
            skew_shift_6581 * table_steps);
        low_band_table_[fc] = static_cast<float>(resonant_low_band_6581 * resonant_low_band);
        turn_held_table_[fc] = static_cast<float>(resonant_turn_held_6581 * turn_held);
        loud_held_table_[fc] = static_cast<float>(resonant_loud_held_6581 * loud_held);
        plain_low_band_table_[fc] = static_cast<float>(plain_low_band);
        plain_low_band_resonant_table_[fc] = static_cast<float>(plain_low_band_resonant);
        quiet_saw_table_[fc] = static_cast<float>(quiet_saw_shift_6581 * quiet_saw * table_steps);
        quiet_resonant_table_[fc] =
            static_cast<float>(quiet_resonant_damping_6581 * quiet_resonant);
        bottom_table_[fc] = static_cast<float>(resonant_bottom);
        even_cut_table_[fc] = static_cast<float>(even_cut);
        ring_top_table_[fc] = static_cast<float>(ring_top);
        ring_corner_damping_table_[fc] = static_cast<float>(
            even_ring_corner_damping_6581 * ring_corner + even_ring_ease_damping_6581 * ring_ease);
        ring_corner_band_table_[fc] = static_cast<float>(even_ring_ease_band_6581 * ring_ease);
        quiet_corner_damping_table_[fc] =
            static_cast<float>(even_ring_quiet_corner_damping_6581 * ring_corner);
        quiet_corner_band_table_[fc] =
            static_cast<float>(even_ring_quiet_corner_band_6581 * ring_corner);
        ring_held_table_[fc] = static_cast<float>(ring_held);
        steady_ring_table_[fc] = static_cast<float>(steady_ring);
        steady_band_table_[fc] = static_cast<float>(even_ring_low_band_6581 * steady_band);
        {
            const double hz = table_point(even_ring_square_hz_6581, square_at);
            square_lift_table_[fc] =
                static_cast<float>(table_point(even_ring_square_lift_6581, square_at));
            square_damping_table_[fc] =
                static_cast<float>(table_point(even_ring_square_damping_6581, square_at));
            square_open_table_[fc] =
                static_cast<float>(even_ring_square_open_6581 * square_steady * table_steps);
            square_lo_table_[fc] = pole_follow(hz / even_ring_square_width_6581, clock_hz_);
            square_hi_table_[fc] = pole_follow(hz * even_ring_square_width_6581, clock_hz_);
        }
        quiet_steady_table_[fc] =
            static_cast<float>(even_ring_quiet_steady_open_6581 * quiet_steady * table_steps);
        quiet_held_table_[fc] = static_cast<float>(quiet_held);
        shelf_table_[fc] = static_cast<float>(resonant_shelf_6581 * shelf + low_share * low_shelf);
        shelf_damping_table_[fc] =
            static_cast<float>(resonant_shelf_damping_6581 * shelf + low_damp * low_shelf);
        // The lift's lower corner, and its upper one where it is a band (0 where it levels off).
        {
            quiet_shelf_table_[fc] = static_cast<float>(quiet_share);
            quiet_shelf_damping_table_[fc] = static_cast<float>(quiet_damp);
            quiet_shelf_open_table_[fc] = static_cast<float>(quiet_open * table_steps);
            shelf_open_table_[fc] = static_cast<float>(low_open * low_shelf * table_steps);
            shelf_band_table_[fc] = static_cast<float>(low_band * low_shelf);
            shelf_high_table_[fc] = static_cast<float>(low_high * low_shelf);
            quiet_even_table_[fc] = static_cast<float>(quiet_even);
            steady_swing_table_[fc] = static_cast<float>(steady_swing);
            steady_swing_share_table_[fc] = static_cast<float>(steady_share);
            steady_swing_damping_table_[fc] = static_cast<float>(steady_damp);
            steady_follow_table_[fc] = static_cast<float>(
                1.0 / ((steady_top ? steady_swing_top_seconds_6581 : steady_swing_seconds_6581) *
                       clock_hz_));
            quiet_shelf_follow_table_[fc] = pole_follow(quiet_hz, clock_hz_);
            quiet_shelf_top_follow_table_[fc] = pole_follow(quiet_top_hz, clock_hz_);
            const double hz = low_shelf > 0.0 ? low_hz : resonant_shelf_hz_6581;
            shelf_follow_table_[fc] = pole_follow(hz, clock_hz_);
            shelf_top_follow_table_[fc] =
                low_shelf > 0.0 ? pole_follow(low_top_hz, clock_hz_) : 0.0f;
            shelf_steep_table_[fc] = static_cast<float>(low_shelf > 0.0 ? low_steep : 0.0);
            shelf_top_steep_table_[fc] = static_cast<float>(low_shelf > 0.0 ? low_top_steep : 0.0);
            shelf_cut_table_[fc] = static_cast<float>(low_shelf > 0.0 ? low_cut * low_shelf : 0.0);
            shelf_cut_follow_table_[fc] = pole_follow(low_cut_hz, clock_hz_);
            shelf_cut_two_table_[fc] = static_cast<float>(low_shelf > 0.0 ? low_cut_two : 0.0);
            shelf_cut_peak_table_[fc] = static_cast<float>(low_shelf > 0.0 ? low_cut_peak : 0.0);
            shelf_ring_table_[fc] =
                static_cast<float>(low_shelf > 0.0 ? low_shelf * low_ring : 0.0);
        }
        plain_lag_table_[fc] = static_cast<float>(plain_lag);
        plain_lag_out_table_[fc] = static_cast<float>(plain_lag_out);
        quiet_ring_band_table_[fc] = static_cast<float>(even_ring_quiet_band_6581 * quiet_low);
        quiet_ring_open_table_[fc] = static_cast<float>(
            (even_ring_quiet_open_6581 * quiet_low + even_ring_quiet_close_6581 * quiet_high) *
            table_steps);
        even_lift_table_[fc] = static_cast<float>(even_ring_lift_6581 * static_cast<double>(fc) *
                                                  even_lift * table_steps);
        bottom_open_table_[fc] = static_cast<float>(
            (resonant_bottom_open_6581 + resonant_bottom_rise_6581 * bottom_rise) *
            resonant_bottom * table_steps);
        high_band_turn_table_[fc] = static_cast<float>(high_band_turn_6581 * high_band_turn);
        band_lag_table_[fc] = static_cast<float>(band_lag);
        band_lag_resonant_table_[fc] = static_cast<float>(band_lag_resonant);
    }
    skew_decay_ = static_cast<float>(det::exp(-1.0 / (skew_seconds_6581 * clock_hz_)));
    band_follow_ = pole_follow(band_lag_hz_6581, clock_hz_);
    skew_follow_ = static_cast<float>(1.0 / (resonant_bottom_seconds_6581 * clock_hz_));
    lag_follow_ = pole_follow(plain_lag_hz_6581, clock_hz_);
    plain_band_follow_ = pole_follow(plain_band_from_hz_6581, clock_hz_);
    plain_band_top_follow_ = pole_follow(plain_band_to_hz_6581, clock_hz_);
    plain_bottom_band_follow_ = pole_follow(plain_bottom_band_from_hz_6581, clock_hz_);
    plain_low_lag_follow_ = pole_follow(plain_low_lag_hz_6581, clock_hz_);
    plain_shut_lag_follow_ = pole_follow(plain_shut_lag_hz_6581, clock_hz_);
    shut_edge_follow_ = pole_follow(plain_shut_edge_hz_6581, clock_hz_);
    for (std::size_t j = 0; j < out_ring_follow_.size(); ++j) {
        out_ring_follow_[j] = static_cast<float>(2.0 * std::numbers::pi *
                                                 resonant_low_shelf_ring_hz_6581[j] / clock_hz_);
    }
    plain_bottom_band_top_follow_ = pole_follow(plain_bottom_band_to_hz_6581, clock_hz_);
    hold_follow_ = static_cast<float>(1.0 / (plain_hold_seconds_6581 * clock_hz_));
}

void Filter::update_coefficients() {
    // A run repeats the last one only under the same settings.
    idle_ = false;
    const bool is_6581 = model_ == ChipModel::Mos6581;
    // The register value, as the windows over the register range take it.
    const double fc_reg = static_cast<double>(fc_ & cutoff_mask);
    fc_index_ = static_cast<float>((static_cast<int>(fc_ & cutoff_mask) - table_low) * table_steps);
    const double load = table_stale_ ? 0.0 : load_table_[fc_ & cutoff_mask];
    w_load_ = static_cast<float>(1.0 - resonance_load_6581 * load * resonance_ / 15.0);
    // The band-pass output alone loads the node low in the register range without resonance.
    const double band_alone = is_6581 && !table_stale_ && (mode_ & 0x2) && !(mode_ & 0x5)
                                  ? window(fc_reg, band_alone_from_6581, band_alone_full_6581,
                                           band_alone_fade_6581, band_alone_gone_6581) *
                                        std::max(0.0, 1.0 - resonance_ / high_bottom_resonance_6581)
                                  : 0.0;
    w_load_ = static_cast<float>(w_load_ * (1.0 - band_alone * (1.0 - band_alone_w_6581)));
    // The high-pass output alone loads the node where the transistor turns on, at resonance 8.
    const double high_alone_resonant =
        is_6581 && !table_stale_ && (mode_ & 0x4) && !(mode_ & 0x1)
            ? window(fc_reg, high_alone_resonant_from_6581, high_alone_resonant_full_6581,
                     high_alone_resonant_fade_6581, high_alone_resonant_gone_6581) *
                  std::max(0.0, 1.0 - std::abs(resonance_ - 8.0) / high_alone_resonant_reach_6581)
            : 0.0;
    w_load_ = static_cast<float>(w_load_ *
                                 (1.0 - high_alone_resonant * (1.0 - high_alone_resonant_w_6581)));
    signal_shift_ = is_6581 ? static_cast<float>(signal_shift_6581 * table_steps) : 0.0f;
    // The part of the band-pass node's shift that the resonance network takes.
    const double resonant_part =
        resonance_ <= 8 ? resonance_ / 8.0 : static_cast<double>(15 - resonance_) / 7.0;
    const double resonant = table_stale_ ? 0.0 : resonant_table_[fc_ & cutoff_mask];
    band_shift_ = static_cast<float>(
        signal_shift_ * (1.0 - (1.0 - resonant_band_shift_6581) * resonant * resonant_part));
    // Past resonance 8 the network's one-way drive opens the transistor where it is open.
    const double open_part = resonance_ <= 8 ? 0.0 : static_cast<double>(resonance_ - 8) / 7.0;
    const double skew_all =
        table_stale_ ? 0.0
                     : skew_table_[fc_ & cutoff_mask] * (1.0 + resonant_skew_6581 * resonant_part) +
                           resonant_skew_table_[fc_ & cutoff_mask] * open_part;
    // Where the drive takes over, part of the opening follows the swing held by the network.
    const double held_part =
        table_stale_ || !is_6581 ? 0.0 : turn_held_table_[fc_ & cutoff_mask] * open_part;
    skew_shift_ = static_cast<float>(skew_all * (1.0 - held_part));
    skew_held_shift_ = static_cast<float>(skew_all * held_part);
    loud_held_part_ =
        table_stale_ || !is_6581 || resonance_ != 15 ? 0.0f : loud_held_table_[fc_ & cutoff_mask];
    // The summer inverts the low-pass output and the band-pass part it carries alike.
    low_band_ = is_6581 && (mode_ & 0x1) && !table_stale_
                    ? static_cast<float>(-low_band_table_[fc_ & cutoff_mask] * open_part)
                    : 0.0f;
    const double plain_part =
        resonance_ <= 8 ? 1.0 - (1.0 - plain_low_band_resonant_6581) * resonance_ / 8.0
                        : plain_low_band_resonant_6581 * static_cast<double>(15 - resonance_) / 7.0;
    // The network's further reach blends in up to resonance 8.
    const double plain_reach = std::min(resonance_ / 8.0, 1.0);
    plain_low_band_ = is_6581 && (mode_ & 0x1) && !table_stale_
                          ? static_cast<float>(
                                -((1.0 - plain_reach) * plain_low_band_table_[fc_ & cutoff_mask] +
                                  plain_reach * plain_low_band_resonant_table_[fc_ & cutoff_mask]) *
                                plain_part)
                          : 0.0f;
    loud_shift_ = table_stale_ ? 0.0f : loud_table_[fc_ & cutoff_mask];
    // At resonance 15 a loud saw's steady one-sided swing opens the shut bottom; the network's
    // part grows with the resonance as the opening above.
    bottom_open_ = table_stale_ ? 0.0f : bottom_open_table_[fc_ & cutoff_mask];
    bottom_band_ = is_6581 && (mode_ & 0x1) ? static_cast<float>(-resonant_bottom_band_6581) : 0.0f;
    // The summer inverts the low-pass output's larger level alike.
    mid_low_ = is_6581 && (mode_ & 0x1) ? static_cast<float>(-resonant_middle_low_6581) : 0.0f;
    bottom_on_ =
        table_stale_ ? 0.0f : static_cast<float>(bottom_table_[fc_ & cutoff_mask] * open_part);
    // A quiet square wave's ringing takes the flicker, growing from resonance 8 to 15.
    even_cut_on_ =
        table_stale_ ? 0.0f : static_cast<float>(even_cut_table_[fc_ & cutoff_mask] * open_part);
    even_lift_ =
        table_stale_ ? 0.0f : static_cast<float>(even_lift_table_[fc_ & cutoff_mask] * open_part);
    // Further up a loud square's ringing widens the peak, growing from resonance 8 to 15.
    {
        const double top = table_stale_ ? 0.0 : ring_top_table_[fc_ & cutoff_mask] * open_part;
        const double corner_damping =
            table_stale_ ? 0.0 : ring_corner_damping_table_[fc_ & cutoff_mask] * open_part;
        const double corner_band =
            table_stale_ ? 0.0 : ring_corner_band_table_[fc_ & cutoff_mask] * open_part;
        ring_damping_ = static_cast<float>(even_ring_damping_6581 * top + corner_damping);
        ring_band_ = is_6581 && (mode_ & 0x1)
                         ? static_cast<float>(-(even_ring_band_6581 * top + corner_band))
                         : 0.0f;
        ring_open_ = static_cast<float>(even_ring_open_6581 * top * table_steps);
        const double held = table_stale_ ? 0.0 : ring_held_table_[fc_ & cutoff_mask] * open_part;
        ring_held_open_ = static_cast<float>(even_ring_held_open_6581 * held * table_steps);
        ring_held_damping_ = static_cast<float>(even_ring_held_damping_6581 * held);
        // The band the network passes on and the damping it adds; the summer inverts the band
        // with the low-pass output.
        const double square_on = is_6581 && (mode_ & 0x1) && !table_stale_ ? open_part : 0.0;
        square_lift_ = static_cast<float>(square_lift_table_[fc_ & cutoff_mask] * square_on);
        square_open_ = table_stale_
                           ? 0.0f
                           : static_cast<float>(square_open_table_[fc_ & cutoff_mask] * open_part);
        square_damping_ = static_cast<float>(square_damping_table_[fc_ & cutoff_mask] * square_on);
        square_lo_ = table_stale_ ? 0.0f : square_lo_table_[fc_ & cutoff_mask];
        square_hi_ = table_stale_ ? 0.0f : square_hi_table_[fc_ & cutoff_mask];
        steady_band_ = is_6581 && (mode_ & 0x1) && !table_stale_
                           ? static_cast<float>(-steady_band_table_[fc_ & cutoff_mask] * open_part)
                           : 0.0f;
        quiet_steady_open_ =
            table_stale_ ? 0.0f
                         : static_cast<float>(quiet_steady_table_[fc_ & cutoff_mask] * open_part);
        // At resonance 8 a loud square's ringing holds the shut bottom steady instead.
        // And a quieter square's a little higher up, where the transistor begins to turn on.
        quiet_hold_ =
            is_6581 && !table_stale_
                ? static_cast<float>(
                      window(fc_reg, quiet_hold_from_6581, quiet_hold_full_6581,
                             quiet_hold_full_6581, quiet_hold_gone_6581) *
                      std::max(0.0, 1.0 - std::abs(resonance_ - 8.0) / steady_bottom_reach_6581))
                : 0.0f;
        steady_bottom_ =
            is_6581 && !table_stale_
                ? static_cast<float>(
                      (1.0 - ramp(fc_reg, steady_bottom_fade_6581, steady_bottom_gone_6581)) *
                      std::max(0.0, 1.0 - std::abs(resonance_ - 8.0) / steady_bottom_reach_6581))
                : 0.0f;
        steady_ring_ = table_stale_
                           ? 0.0f
                           : static_cast<float>(steady_ring_table_[fc_ & cutoff_mask] * open_part);
        const double quiet_held =
            table_stale_ ? 0.0 : quiet_held_table_[fc_ & cutoff_mask] * open_part;
        quiet_held_open_ =
            static_cast<float>(even_ring_quiet_held_open_6581 * quiet_held * table_steps);
        const double quiet = table_stale_ ? 0.0 : open_part;
        const double quiet_corner_damping =
            table_stale_ ? 0.0 : quiet_corner_damping_table_[fc_ & cutoff_mask] * quiet;
        quiet_held_damping_ = static_cast<float>(even_ring_quiet_held_damping_6581 * quiet_held +
                                                 quiet_corner_damping);
        quiet_ring_band_ = is_6581 && (mode_ & 0x1) && !table_stale_
                               ? static_cast<float>(-(quiet_ring_band_table_[fc_ & cutoff_mask] +
                                                      quiet_corner_band_table_[fc_ & cutoff_mask]) *
                                                    quiet)
                               : 0.0f;
        quiet_ring_open_ =
            table_stale_ ? 0.0f
                         : static_cast<float>(quiet_ring_open_table_[fc_ & cutoff_mask] * quiet);
    }
    // A loud saw's held swing lifts the low-pass output and damps the resonance, growing from
    // resonance 8 to 15; the summer inverts the lift with the low-pass output.
    {
        const std::size_t at_fc = fc_ & cutoff_mask;
        const double on = table_stale_ ? 0.0 : open_part;
        shelf_ = is_6581 && (mode_ & 0x1) ? static_cast<float>(shelf_table_[at_fc] * on) : 0.0f;
        shelf_damping_ = is_6581 ? static_cast<float>(shelf_damping_table_[at_fc] * on) : 0.0f;
        shelf_follow_ = table_stale_ ? 0.0f : shelf_follow_table_[at_fc];
        shelf_top_follow_ = table_stale_ ? 0.0f : shelf_top_follow_table_[at_fc];
        shelf_steep_ = table_stale_ ? 0.0f : shelf_steep_table_[at_fc];
        shelf_top_steep_ = table_stale_ ? 0.0f : shelf_top_steep_table_[at_fc];
        shelf_cut_ = table_stale_ ? 0.0f : shelf_cut_table_[at_fc];
        shelf_cut_follow_ = table_stale_ ? 0.0f : shelf_cut_follow_table_[at_fc];
        shelf_cut_two_ = table_stale_ ? 0.0f : shelf_cut_two_table_[at_fc];
        shelf_cut_peak_ = table_stale_ ? 0.0f : shelf_cut_peak_table_[at_fc];
        shelf_ring_ = table_stale_ ? 0.0f : shelf_ring_table_[at_fc];
        // A quiet saw's held swing lifts a band of it, growing alike.
        quiet_shelf_ =
            is_6581 && (mode_ & 0x1) ? static_cast<float>(quiet_shelf_table_[at_fc] * on) : 0.0f;
        quiet_shelf_damping_ =
            is_6581 ? static_cast<float>(quiet_shelf_damping_table_[at_fc] * on) : 0.0f;
        quiet_shelf_open_ =
            is_6581 ? static_cast<float>(quiet_shelf_open_table_[at_fc] * on) : 0.0f;
        shelf_open_ =
            is_6581 && (mode_ & 0x1) ? static_cast<float>(shelf_open_table_[at_fc] * on) : 0.0f;
        // The summer inverts the band-pass share with the low-pass output.
        shelf_band_ =
            is_6581 && (mode_ & 0x1) ? static_cast<float>(-shelf_band_table_[at_fc] * on) : 0.0f;
        // The high-pass node's share it passes on, past the summer's inversion.
        shelf_high_ =
            is_6581 && (mode_ & 0x1) ? static_cast<float>(shelf_high_table_[at_fc] * on) : 0.0f;
        quiet_shelf_follow_ = table_stale_ ? 0.0f : quiet_shelf_follow_table_[at_fc];
        quiet_shelf_top_follow_ = table_stale_ ? 0.0f : quiet_shelf_top_follow_table_[at_fc];
        quiet_even_ = table_stale_ ? 0.0f : quiet_even_table_[at_fc];
        steady_swing_on_ =
            table_stale_ || !is_6581 ? 0.0f : static_cast<float>(steady_swing_table_[at_fc] * on);
        steady_swing_share_ = table_stale_ ? 0.0f : steady_swing_share_table_[at_fc];
        steady_swing_damping_ = table_stale_ ? 0.0f : steady_swing_damping_table_[at_fc];
        steady_follow_ = table_stale_ ? 0.0f : steady_follow_table_[at_fc];
        // Without resonance the same held swing makes the low-pass output lag instead (a
        // negative lift taken from the whole output), gone by resonance 8; the integrators
        // open with it only where that amplifier is switched to the summer and loads the node.
        const double lag_part = table_stale_ || !is_6581 || !(mode_ & 0x1)
                                    ? 0.0
                                    : std::max(0.0, 1.0 - resonance_ / 8.0);
        const double lag_on = plain_lag_table_[fc_ & cutoff_mask] * lag_part;
        const double lag_out = plain_lag_out_table_[fc_ & cutoff_mask] * lag_part;
        if (lag_out > 0.0) {
            shelf_ = static_cast<float>(-lag_out);
        }
        lag_open_ = static_cast<float>(plain_lag_open_6581 * table_steps * lag_on);
        hold_on_ = static_cast<float>(
            lag_part * (1.0 - ramp(fc_reg, plain_hold_full_6581, plain_hold_gone_6581)));
        blend_on_ = static_cast<float>(lag_part * plain_blend_share_6581 *
                                       window(fc_reg, plain_blend_from_6581, plain_blend_full_6581,
                                              plain_blend_fade_6581, plain_blend_gone_6581));
        {
            const double low_w =
                window(fc_reg, plain_low_drive_from_6581, plain_low_drive_full_6581,
                       plain_low_drive_fade_6581, plain_low_drive_gone_6581);
            const double upper_w =
                window(fc_reg, plain_upper_drive_from_6581, plain_upper_drive_full_6581,
                       plain_upper_drive_fade_6581, plain_upper_drive_gone_6581);
            const double lower_w =
                window(fc_reg, plain_lower_drive_from_6581, plain_lower_drive_full_6581,
                       plain_lower_drive_fade_6581, plain_lower_drive_gone_6581);
            low_drive_on_ = static_cast<float>(lag_part * (plain_low_drive_share_6581 * low_w +
                                                           plain_upper_drive_share_6581 * upper_w +
                                                           plain_lower_drive_share_6581 * lower_w));
            // The windows do not overlap; each brings its own lift and held mean.
            const double both = std::max(low_w + upper_w + lower_w, 1e-9);
            drive_lift_ = static_cast<float>((plain_low_drive_lift_6581 * low_w +
                                              plain_upper_drive_lift_6581 * upper_w +
                                              plain_lower_drive_lift_6581 * lower_w) /
                                             both);
            drive_mean_ = static_cast<float>((plain_low_drive_mean_6581 * low_w +
                                              plain_upper_drive_mean_6581 * upper_w +
                                              plain_lower_drive_mean_6581 * lower_w) /
                                             both);
        }

        // The band below the corner, where the lag itself does not reach; the lag's gate and
        // knee bring it in.
        const double band_w = window(fc_reg, plain_band_from_6581, plain_band_full_6581,
                                     plain_band_fade_6581, plain_band_gone_6581);
        plain_band_ = lag_part * band_w > 0.0 && lag_out <= 0.0;
        if (plain_band_) {
            shelf_ = static_cast<float>(plain_band_6581 * lag_part * band_w);
            shelf_follow_ = plain_band_follow_;
            shelf_top_follow_ = plain_band_top_follow_;
            shelf_steep_ = 0.0f;
            shelf_top_steep_ = 0.0f;
            shelf_cut_ = 0.0f;
        }
        // Between the two bands the output lags with its own corner, and the swing opens the
        // integrators.
        lag_follow_now_ = lag_follow_;
        const double low_lag_w = window(fc_reg, plain_low_lag_from_6581, plain_low_lag_full_6581,
                                        plain_low_lag_fade_6581, plain_low_lag_gone_6581);
        if (lag_part * low_lag_w > 0.0 && lag_out <= 0.0) {
            shelf_ = static_cast<float>(-plain_low_lag_6581 * lag_part * low_lag_w);
            lag_follow_now_ = plain_low_lag_follow_;
            lag_open_ =
                static_cast<float>(static_cast<double>(lag_open_) +
                                   plain_low_lag_open_6581 * table_steps * lag_part * low_lag_w);
        }
        // At the shut bottom the output lags from the lower knee on.
        lag_knee_ = static_cast<float>(plain_lag_level_6581);
        shut_edge_ = 0.0f;
        const double shut_lag_w = fade_out(fc_reg, plain_shut_lag_gone_6581);
        if (lag_part * shut_lag_w > 0.0 && lag_out <= 0.0) {
            shelf_ = static_cast<float>(-plain_shut_lag_6581 * lag_part * shut_lag_w);
            lag_follow_now_ = plain_shut_lag_follow_;
            lag_open_ =
                static_cast<float>(static_cast<double>(lag_open_) +
                                   plain_shut_lag_open_6581 * table_steps * lag_part * shut_lag_w);
            lag_knee_ = static_cast<float>(plain_hold_level_6581);
            shut_edge_ = static_cast<float>(plain_shut_edge_6581 * lag_part * shut_lag_w);
        }
        // Lower down its own band, with the damping the load adds.
        const double bottom_band_w =
            window(fc_reg, plain_bottom_band_from_6581, plain_bottom_band_full_6581,
                   plain_bottom_band_fade_6581, plain_bottom_band_gone_6581);
        if (lag_part * bottom_band_w > 0.0 && lag_out <= 0.0) {
            shelf_ = static_cast<float>(plain_bottom_band_6581 * lag_part * bottom_band_w);
            shelf_damping_ =
                static_cast<float>(plain_bottom_band_damping_6581 * lag_part * bottom_band_w);
            shelf_follow_ = plain_bottom_band_follow_;
            shelf_top_follow_ = plain_bottom_band_top_follow_;
            shelf_steep_ = 0.0f;
            shelf_top_steep_ = 0.0f;
            shelf_cut_ = 0.0f;
            plain_band_ = true;
        }
    }
    // At resonance 8 the same swing loads the network instead, low in the register range.
    {
        const double fade =
            1.0 - std::clamp((fc_reg - resonant_middle_fade_6581) / resonant_middle_fade_width_6581,
                             0.0, 1.0);
        mid_on_ = is_6581 && !table_stale_ ? static_cast<float>(fade * resonant_part) : 0.0f;
    }
    // Where the loud opening is limited, the resonance network holds the swing opening within
    // the same limit.
    const double free = table_stale_ ? 1.0 : loud_free_table_[fc_ & cutoff_mask];
    const double bottom = 1.0 - free;
    // The high-pass output's parts at the shut bottom without resonance, gone by resonance 8.
    const double high_bottom =
        bottom * std::max(0.0, 1.0 - resonance_ / high_bottom_resonance_6581);
    loud_free_ = static_cast<float>(loud_shift_ * free * (1.0 - bottom * resonant_part));
    held_most_ = static_cast<float>(loud_shift_ * loud_most_6581);
    swing_shift_ = table_stale_ ? 0.0f : swing_table_[fc_ & cutoff_mask];
    swing_held_ = static_cast<float>(swing_shift_ * bottom * resonant_part);
    const double even_ring =
        resonance_ <= 8 ? 0.0 : even_swing_resonant_6581 * (resonance_ - 8) / 7.0;
    const double even_keep = table_stale_ ? 1.0 : even_keep_table_[fc_ & cutoff_mask];
    even_keep_ = static_cast<float>(1.0 + (even_keep - 1.0) * (1.0 - even_ring));
    // A loud square's wide low-pass swing takes part of the even swing's opening at the shut
    // bottom.
    low_even_cut_ =
        is_6581 ? static_cast<float>(low_swing_even_cut_6581 *
                                     window(fc_reg, 0.0, low_swing_even_full_6581,
                                            low_swing_even_fade_6581,
                                            low_swing_even_fade_6581 + low_swing_even_full_6581) *
                                     std::max(0.0, 1.0 - resonance_ / 8.0))
                : 0.0f;
    low_swing_shift_ = table_stale_ ? 0.0f : low_swing_table_[fc_ & cutoff_mask];
    // A quiet saw's opening and an even swing's own, the same up to resonance 8 and gone at 15.
    const double quiet_part = resonance_ <= 8 ? 1.0 : static_cast<double>(15 - resonance_) / 7.0;
    quiet_saw_ =
        table_stale_ ? 0.0f : static_cast<float>(quiet_saw_table_[fc_ & cutoff_mask] * quiet_part);
    // The quiet saw's lower damping grows with the resonance past 8.
    const double quiet_resonant_part =
        resonance_ <= 8 ? 0.0 : static_cast<double>(resonance_ - 8) / 7.0;
    quiet_damping_ =
        table_stale_
            ? 0.0f
            : static_cast<float>(quiet_resonant_table_[fc_ & cutoff_mask] * quiet_resonant_part);
    // The even swing's opening moves up the register range with resonance up to 8.
    const double even_resonant = std::min(resonance_ / 8.0, 1.0);
    even_open_ =
        table_stale_
            ? 0.0f
            : static_cast<float>((even_open_table_[fc_ & cutoff_mask] * (1.0 - even_resonant) +
                                  even_open_resonant_table_[fc_ & cutoff_mask] * even_resonant) *
                                     quiet_part +
                                 even_open_ring_table_[fc_ & cutoff_mask] * (1.0 - quiet_part));
    const double full_damping = damping(resonance_);
    damping_ = static_cast<float>(full_damping);
    // The whole damping's share blends from its plain figure to its resonant one up to resonance
    // 8 and is gone again at 15.
    const double saw_plain = resonance_ <= 8 ? 1.0 - resonance_ / 8.0 : 0.0;
    skew_feedback_ =
        table_stale_
            ? 0.0f
            : static_cast<float>(skew_feedback_table_[fc_ & cutoff_mask] *
                                     (damping_points[0] - full_damping) +
                                 (saw_damping_table_[fc_ & cutoff_mask] * saw_plain +
                                  saw_damping_resonant_table_[fc_ & cutoff_mask] * resonant_part) *
                                     full_damping);
    // A steady tone's share of that damping, and what follows from it.
    double share = 1.0;
    double high_share = 1.0;
    double slow = 1.0;
    tone_high_band_ = 0.0f;
    if (is_6581 && !table_stale_) {
        const double keep = resonance_ <= 8 ? tone_damping_6581
                                            : tone_damping_6581 + (1.0 - tone_damping_6581) *
                                                                      (resonance_ - 8) / 7.0;
        const double tone = tone_table_[fc_ & cutoff_mask];
        const double rise = tone_rise_table_[fc_ & cutoff_mask] *
                            std::max(0.0, 1.0 - resonance_ / tone_rise_resonance_6581);
        share = 1.0 - (1.0 - keep) * std::min(tone + rise, 1.0);
        high_share = 1.0 - (1.0 - keep) * std::min(tone + tone_rise_high_6581 * rise, 1.0);
        slow = tone_slow_table_[fc_ & cutoff_mask];
        // Lower in the register range a tone's damping rises instead.
        const double low_tone = tone_low_table_[fc_ & cutoff_mask] *
                                std::max(0.0, 1.0 - resonance_ / tone_low_resonance_6581);
        share *= 1.0 + tone_low_damping_6581 * low_tone;
        tone_high_band_ = static_cast<float>(tone_low_high_band_6581 * low_tone);
    }
    tone_damping_ = static_cast<float>(share);
    tone_high_ = static_cast<float>(high_share);
    const double ratio = low_pass_ratio(full_damping) / low_pass_ratio(full_damping * share);
    tone_w_ = static_cast<float>(
        det::exp((1.0 + resonance_ / tone_power_step_6581) * slow * det::log(ratio)));
    tone_band_ = static_cast<float>(det::exp(tone_band_power_6581 * det::log(share)));
    if (!table_stale_) {
        // The integrators carry the tone's scale as the running steps do.
        const float noisy = std::min(level_ / static_cast<float>(tone_level_6581), 1.0f);
        w_high_ = w_band_ = w_table_[static_cast<std::size_t>(fc_index_)] * w_load_ *
                            (tone_w_ + (1.0f - tone_w_) * noisy);
    }
    const double lift = det::exp(resonance_gain_db * resonance_ / 15.0 / 20.0 * det::log(10.0));
    // The summer inverts: the filtered path reaches the mixer with the opposite sign.
    const double low = mode_ & 0x1 ? (is_6581 ? low_gain_6581 * lift : 1.0) : 0.0;
    const double band = mode_ & 0x2 ? (is_6581 ? band_gain_6581 * lift : 1.0) : 0.0;
    const double high = mode_ & 0x4 ? (is_6581 ? high_gain_6581 : 1.0) : 0.0;
    // At the shut bottom the high-pass output carries more of the low-pass node.
    const double leak =
        is_6581
            ? high_leak_6581 + high_low_resonance_6581 * bottom * static_cast<double>(resonance_) +
                  high_leak_bottom_6581 * high_bottom
            : 0.0;
    // At the shut bottom the high-pass output keeps none of the band-pass node; where the
    // transistor turns on it carries more of it.
    const double high_band =
        is_6581 ? (high_band_6581 + high_band_resonance_6581 * static_cast<double>(resonance_)) *
                          (1.0 - high_bottom) +
                      (table_stale_ ? 0.0 : high_band_turn_table_[fc_ & cutoff_mask]) *
                          std::max(0.0, 1.0 - resonance_ / high_bottom_resonance_6581)
                : 0.0;
    const double band_leak =
        is_6581 ? band_leak_6581 + (table_stale_ ? 0.0 : band_leak_table_[fc_ & cutoff_mask]) *
                                       static_cast<double>(resonance_)
                : 0.0;
    // The high-pass output switched in without the low-pass, near its corner and higher up.
    const bool high_alone = is_6581 && !table_stale_ && (mode_ & 0x4) && !(mode_ & 0x1);
    const double alone_fade = std::max(0.0, 1.0 - resonance_ / high_bottom_resonance_6581);
    const double alone = high_alone ? window(fc_reg, high_alone_from_6581, high_alone_full_6581,
                                             high_alone_fade_6581, high_alone_gone_6581) *
                                          alone_fade
                                    : 0.0;
    const double alone_low =
        high_alone ? window(fc_reg, high_alone_low_from_6581, high_alone_low_full_6581,
                            high_alone_low_fade_6581, high_alone_low_gone_6581) *
                         alone_fade
                   : 0.0;
    damping_ = static_cast<float>(damping_ * (1.0 - alone * (1.0 - high_alone_damping_6581)) *
                                  (1.0 + alone_low * (high_alone_low_damping_6581 - 1.0)));
    damping_ = static_cast<float>(damping_ * (1.0 - band_alone * (1.0 - band_alone_damping_6581)));
    low_gain_ = static_cast<float>(-low - band * band_leak);
    band_gain_ = static_cast<float>(
        -band -
        high * (high_band - alone * high_alone_band_6581 - alone_low * high_alone_low_band_6581) *
            (1.0 - high_alone_resonant));
    high_gain_ = static_cast<float>(-high);
    high_low_gain_ =
        static_cast<float>(-high * (leak + high_alone_resonant * high_alone_resonant_low_6581));
    const double tone_leak =
        is_6581 && !table_stale_
            ? tone_leak_table_[fc_ & cutoff_mask] *
                  std::max(0.0, 1.0 - resonance_ / high_leak_tone_resonance_6581)
            : 0.0;
    tone_low_gain_ = static_cast<float>(-high * tone_leak);
    // The band-pass output's lag at the shut bottom, blended from resonance 0 to 8 and held above.
    const double band_lag_blend = std::min(resonance_ / 8.0, 1.0);
    band_lag_ = is_6581 && (mode_ & 0x2) && !table_stale_
                    ? static_cast<float>((1.0 - band_lag_blend) * band_lag_6581 *
                                             band_lag_table_[fc_ & cutoff_mask] +
                                         band_lag_blend * band_lag_resonant_6581 *
                                             band_lag_resonant_table_[fc_ & cutoff_mask])
                    : 0.0f;
}

void Filter::process(const float* voice1, const float* voice2, const float* voice3, float* out,
                     std::size_t cycles) {
    run<false>(voice1, voice2, voice3, out, cycles);
}

void Filter::process_pairs(const float* voice1, const float* voice2, const float* voice3,
                           float* out, std::size_t steps) {
    run<true>(voice1, voice2, voice3, out, steps);
}

template <bool pairs>
void Filter::run(const float* voice1, const float* voice2, const float* voice3, float* out,
                 std::size_t cycles) {
    if (table_stale_) {
        // Built once the settings have stopped changing: a chip is set up with several calls.
        rebuild_cutoff_table();
        table_stale_ = false;
        update_coefficients();
    }
    const detail::FlushSubnormals flush;
    const bool is_6581 = model_ == ChipModel::Mos6581;
    const float f1 = route_ & 0x1 ? 1.0f : 0.0f;  // 1: through the filter
    const float f2 = route_ & 0x2 ? 1.0f : 0.0f;
    const float f3 = route_ & 0x4 ? 1.0f : 0.0f;
    const float d1 = 1.0f - f1;
    const float d2 = 1.0f - f2;
    const float d3 = (route_ & 0x4) || voice3_off_ ? 0.0f : 1.0f;  // straight to the mixer
    const float voice_level = is_6581 ? voice_level_6581 : 0.0f;
    const float filter_in_level =
        (is_6581 ? filter_level_6581 : 0.0f) + voice_level * (f1 + f2 + f3);
    const float direct_level = (is_6581 ? mixer_level_6581 : 0.0f) + voice_level * (d1 + d2 + d3);
    const float noise_low_gain = low_gain_ + high_low_gain_;
    const float tone_low_gain = tone_low_gain_;
    // A steady tone's damping, integrator frequency and output levels, and how far a swinging
    // high-pass node moves each back to its figure with noise.
    const float tone_damping = damping_ * tone_damping_;
    const float damping_rise = damping_ - tone_damping;
    const float tone_w = w_load_ * tone_w_;
    const float w_rise = w_load_ - tone_w;
    const float band_gain_rise = band_gain_ * (1.0f - tone_band_);
    const float high_gain_rise = high_gain_ * (1.0f - tone_high_);
    // With a tone low in the register range the high-pass output keeps less of the band-pass node.
    const float tone_band_gain = band_gain_ - band_gain_rise - high_gain_ * tone_high_band_;
    const float tone_high_gain = high_gain_ - high_gain_rise;
    const float per_level = static_cast<float>(1.0 / tone_level_6581);
    const float level_follow = static_cast<float>(1.0 / (tone_seconds_6581 * clock_hz_));
    float level = level_;
    float noisy = std::min(level * per_level, 1.0f);
    // A one-sided swing of the band-pass node lowers the damping by this much per output unit,
    // up to a part of the tone's damping.
    const float skew_feedback = skew_feedback_;
    const float feedback_knee = static_cast<float>(skew_feedback_level_6581);
    const float feedback_most = static_cast<float>(skew_feedback_most_6581) * tone_damping;
    float low_peak = low_peak_;
    // The band-pass part of the low-pass output, per output unit of a one-sided swing.
    const float low_band = low_band_;
    const float low_band_per = static_cast<float>(1.0 / resonant_low_band_width_6581);
    // A loud saw's band-pass part where the transistor turns on, and the low-pass swing that
    // brings it in.
    const float plain_low_band = plain_low_band_;
    const float plain_low_from = static_cast<float>(plain_low_band_low_from_6581);
    const float plain_low_per =
        static_cast<float>(1.0 / (plain_low_band_low_full_6581 - plain_low_band_low_from_6581));
    float high_peak = high_peak_;
    const auto one_sided = [&] {
        return std::min(skew_feedback * std::max(low_peak - high_peak - feedback_knee, 0.0f),
                        feedback_most);
    };
    // A quiet saw's opening, its one-sided swing's knee and ramp, and what takes it back: a loud
    // saw's low-pass swing and noise's high-pass level, each over its stretch.
    const float quiet_saw = quiet_saw_;
    const float quiet_knee = static_cast<float>(quiet_saw_level_6581);
    const float per_quiet_ramp = static_cast<float>(1.0 / quiet_saw_ramp_6581);
    const float quiet_low_gone = static_cast<float>(quiet_saw_low_gone_6581);
    const float per_quiet_low =
        static_cast<float>(1.0 / (quiet_saw_low_gone_6581 - quiet_saw_low_from_6581));
    const float quiet_noise_gone = static_cast<float>(quiet_saw_noise_gone_6581);
    const float per_quiet_noise =
        static_cast<float>(1.0 / (quiet_saw_noise_gone_6581 - quiet_saw_noise_from_6581));
    float low_swing = low_swing_;
    const auto quiet_swing = [&] {
        return std::clamp((low_peak - high_peak - quiet_knee) * per_quiet_ramp, 0.0f, 1.0f) *
               std::clamp((quiet_low_gone - low_swing) * per_quiet_low, 0.0f, 1.0f);
    };
    const auto quiet_saw_on = [&] {
        return quiet_swing() * std::clamp((quiet_noise_gone - level) * per_quiet_noise, 0.0f, 1.0f);
    };
    // The damping's part that a quiet saw takes off at resonance 15.
    const float quiet_damping = quiet_damping_;
    const auto damping_now = [&] {
        const float damped = tone_damping + damping_rise * noisy - one_sided();
        return quiet_damping != 0.0f ? damped * (1.0f - quiet_damping * quiet_swing()) : damped;
    };
    float damping = damping_now();
    float w_scale = tone_w + w_rise * noisy;
    const float volume = volume_;
    const float fc_base = fc_index_;
    const float shift = signal_shift_;
    const float band_shift = band_shift_;
    // The parts of the loud and swing openings held within the limit, and the parts free of it.
    const float loud_free = loud_free_;
    const float loud_held = loud_shift_ - loud_free_;
    const float swing_free = swing_shift_ - swing_held_;
    const float swing_held = swing_held_;
    const float held_most = held_most_;
    // A limit below zero would take the held openings below it even at rest.
    const bool held_below = held_most < 0.0f;
    const float knee = is_6581 ? loud_level_6581 : 0.0f;
    // The part of the band-pass swing's opening that a swing as deep both ways keeps, by how
    // evenly the node swings.
    const float even_rise = even_keep_ - 1.0f;
    const float even_from = static_cast<float>(even_swing_from_6581);
    const float per_even = static_cast<float>(1.0 / (even_swing_full_6581 - even_swing_from_6581));
    const auto how_even = [&] {
        const float deeper = std::max(std::max(low_peak, high_peak), 1.0f);
        return std::clamp((std::min(low_peak, high_peak) / deeper - even_from) * per_even, 0.0f,
                          1.0f);
    };
    float even = even_;
    float swing_keep = 1.0f + even_rise * even;
    std::size_t phase = run_phase_;
    // An even swing's own opening where the transistor turns on, per output unit up to a most,
    // giving way to noise's level.
    const float even_open = even_open_;
    const float even_open_most = static_cast<float>(even_open_most_6581);
    const float open_noise_from = static_cast<float>(even_open_noise_from_6581);
    const float per_open_noise =
        static_cast<float>(1.0 / (even_open_noise_gone_6581 - even_open_noise_from_6581));
    const float swing_knee = static_cast<float>(swing_level_6581);
    const float skew_shift = skew_shift_;
    const float skew_knee = static_cast<float>(skew_level_6581);
    const float decay = skew_decay_;
    // A loud saw's steady one-sided swing at the shut bottom, with resonance: how far it holds,
    // followed per run of steps, and what it opens, takes and passes.
    const float bottom_open = bottom_open_;
    const float bottom_knee = static_cast<float>(resonant_bottom_level_6581);
    const float bottom_per = static_cast<float>(1.0 / resonant_bottom_width_6581);
    const float bottom_on = bottom_on_;
    const float bottom_band = bottom_band_;
    const float bottom_cut = static_cast<float>(resonant_bottom_cut_6581);
    const float mid_on = mid_on_;
    const float mid_low = mid_low_;
    const float low_even_cut = low_even_cut_;
    const float low_even_per = static_cast<float>(1.0 / low_swing_even_width_6581);
    const float mid_slow = static_cast<float>(resonant_middle_slow_6581);
    const float mid_knee = static_cast<float>(resonant_middle_level_6581);
    const float mid_cut = static_cast<float>(resonant_middle_cut_6581);
    const float mid_damp = static_cast<float>(resonant_middle_damping_6581);
    const float skew_follow = skew_follow_;
    const float skew_held_shift = skew_held_shift_;
    float skew_slow = skew_slow_;
    // The loud opening's part held by the network, and how far the input has passed the knee.
    const float loud_held_part = loud_held_part_;
    float loud_slow = loud_slow_;
    // A loud square's ringing further up: what it damps, passes and opens, and how a saw's held
    // one-sided swing, noise's level and a quieter square's swing leave it out.
    const float ring_damping = ring_damping_;
    const float ring_band = ring_band_;
    const float ring_open = ring_open_;
    const float ring_held_open = ring_held_open_;
    const float ring_held_damping = ring_held_damping_;
    const float steady_ring = steady_ring_;
    const float steady_bottom = steady_bottom_;
    const float quiet_hold = quiet_hold_;
    const float quiet_hold_top = static_cast<float>(quiet_hold_top_6581);
    const float quiet_hold_per = static_cast<float>(1.0 / quiet_hold_width_6581);
    const float quiet_hold_cut = static_cast<float>(quiet_hold_swing_cut_6581);
    const float steady_bottom_level = static_cast<float>(steady_bottom_level_6581);
    const float steady_bottom_per = static_cast<float>(1.0 / steady_bottom_width_6581);
    const float steady_bottom_cut = static_cast<float>(steady_bottom_cut_6581);
    const float steady_band = steady_band_;
    // And lower down, the band of the low-pass node it lifts the output by and the damping it adds.
    const float square_lift = square_lift_;
    const float square_open = square_open_;
    const float square_lo = square_lo_;
    const float square_hi = square_hi_;
    const float square_damping = square_damping_;
    const float steady_per = static_cast<float>(1.0 / steady_ring_width_6581);
    const float steady_level = static_cast<float>(steady_ring_level_6581);
    const float steady_skew = static_cast<float>(steady_ring_skew_6581);
    const float steady_loud_cut = static_cast<float>(steady_ring_loud_cut_6581);
    const float steady_swing_cut = static_cast<float>(steady_ring_swing_cut_6581);
    const float steady_damping = static_cast<float>(steady_ring_damping_6581);
    const float quiet_held_open = quiet_held_open_;
    const float quiet_held_damping = quiet_held_damping_;
    const float quiet_held_level = static_cast<float>(even_ring_quiet_held_level_6581);
    const float quiet_ring_band = quiet_ring_band_;
    const float quiet_ring_open = quiet_ring_open_;
    const float quiet_steady_open = quiet_steady_open_;
    const float ring_skew_per = static_cast<float>(1.0 / even_ring_skew_6581);
    const float ring_level = static_cast<float>(even_ring_level_6581);
    float even_slow = even_slow_;
    // A quiet square wave's ringing at the shut bottom, with resonance 15: how far it takes the
    // loud and swing openings' flicker, and the level it does so below.
    const float even_cut_on = even_cut_on_;
    const float even_ring_top = static_cast<float>(even_ring_level_6581 + even_ring_width_6581);
    const float even_ring_per = static_cast<float>(1.0 / even_ring_width_6581);
    const float even_lift = even_lift_;
    const float even_lift_from = static_cast<float>(even_ring_lift_from_6581);
    const float even_lift_per = static_cast<float>(1.0 / even_ring_lift_width_6581);
    const float low_swing_shift = low_swing_shift_;
    const float low_swing_knee = static_cast<float>(low_swing_level_6581);
    const float rest_follow = static_cast<float>(1.0 / (low_rest_seconds_6581 * clock_hz_));
    const float low_follow = static_cast<float>(1.0 / (low_swing_seconds_6581 * clock_hz_));
    // The swing follower's share per step of the recurrence.
    const float follow = static_cast<float>(1.0 / (swing_seconds_6581 * clock_hz_));
    const float follow_slow = steady_follow_;
    const float top = static_cast<float>(table_size - 1);
    const float* table = w_table_.data();
    float low = low_;
    float band = band_;
    float band_out = band_out_;
    const float band_lag = band_lag_;
    const float band_follow = band_follow_;
    // A loud saw's lift of the low-pass output above its corner and the damping it adds, and the
    // held swing that brings both in.
    const float shelf = shelf_;
    const float shelf_damping = shelf_damping_;
    // A negative lift is the whole output's lag without resonance, with its own corner, knee and
    // opening.
    const bool lagging = shelf_ < 0.0f || lag_open_ > 0.0f;
    const float shelf_follow = lagging ? lag_follow_now_ : shelf_follow_;
    const float shelf_knee =
        lagging || plain_band_ ? lag_knee_ : static_cast<float>(resonant_shelf_level_6581);
    const float shelf_per = static_cast<float>(1.0 / resonant_shelf_width_6581);
    const float lag_open = lag_open_;
    const float shut_edge = shut_edge_;
    const float shut_edge_follow = shut_edge_follow_;
    // Without resonance at the shut bottom: how far a loud saw's held swing holds the loud
    // opening to its mean, and that mean.
    const float hold_on = hold_on_;
    const float hold_follow = hold_follow_;
    const float hold_share = static_cast<float>(plain_hold_share_6581);
    const float plain_knee = static_cast<float>(plain_hold_level_6581);
    float loud_mean = loud_mean_;
    const float blend_on = blend_on_;
    const float blend_lift = static_cast<float>(plain_blend_lift_6581);
    const float low_drive_on = low_drive_on_;
    const float low_drive_lift = drive_lift_;
    const float low_drive_mean = drive_mean_;
    const float shelf_top_follow = shelf_top_follow_;
    float low_fast = low_fast_;
    float low_edge = low_edge_;
    float low_top = low_top_;
    float low_cut = low_cut_;
    const float shelf_cut = shelf_cut_;
    const float shelf_cut_follow = shelf_cut_follow_;
    const float shelf_steep = shelf_steep_;
    const float shelf_top_steep = shelf_top_steep_;
    // A band with no steep edge still takes the steep band's run where its output lags: with both
    // edges at none, that run's lift is the plain band's, step for step.
    const bool steep_band = shelf_steep > 0.0f || shelf_top_steep > 0.0f || shelf_cut > 0.0f;
    float low_slow = low_slow_;
    const float quiet_shelf = quiet_shelf_;
    const float quiet_shelf_damping = quiet_shelf_damping_;
    const float quiet_shelf_open = quiet_shelf_open_;
    const float shelf_open = lagging ? 0.0f : shelf_open_;
    const float shelf_band = lagging ? 0.0f : shelf_band_;
    const float shelf_high = lagging ? 0.0f : shelf_high_;
    const float quiet_shelf_follow = quiet_shelf_follow_;
    const float quiet_shelf_top_follow = quiet_shelf_top_follow_;
    const float quiet_shelf_knee = static_cast<float>(quiet_low_shelf_level_6581);
    const float quiet_shelf_per = static_cast<float>(1.0 / quiet_low_shelf_width_6581);
    const float quiet_even = quiet_even_;
    // A loud saw's swing held steady over the period by the network, where it is.
    const float steady_swing_on = steady_swing_on_;
    const float steady_swing_skew = static_cast<float>(steady_swing_skew_6581);
    const float steady_swing_per = static_cast<float>(1.0 / steady_swing_skew_width_6581);
    const float steady_swing_knee = static_cast<float>(steady_swing_level_6581);
    const float steady_swing_share = steady_swing_share_;
    const float steady_swing_damping = steady_swing_damping_;
    const float quiet_even_top = static_cast<float>(quiet_even_shelf_top_6581);
    const float quiet_even_skew = static_cast<float>(quiet_even_shelf_skew_6581);
    const float quiet_even_per = static_cast<float>(1.0 / quiet_even_shelf_width_6581);
    // Whether the held pulls toward the loud opening's mean, and a square's held ringing, come in
    // at all with these settings.
    const bool plain_on = hold_on != 0.0f || blend_on != 0.0f || low_drive_on != 0.0f;
    const bool steady_any = steady_ring != 0.0f || steady_bottom != 0.0f || quiet_hold != 0.0f ||
                            square_lift != 0.0f || square_open != 0.0f || square_damping != 0.0f ||
                            steady_band != 0.0f;
    float swing = swing_;
    float swing_slow = swing_slow_;
    float low_rest = low_rest_;
    float w_high = w_high_;
    float w_band = w_band_;
    // Whether the steep run's members may hold anything to clear; a call may follow one.
    bool steep_left = true;
    // Whether the last run over a constant input left the nodes where it found them.
    bool settled = false;
    // The routing first, a stretch at a time and free of the recurrence: the filter's input
    // aside, the direct part straight into the output. The recurrence then keeps its values
    // in registers.
    std::array<float, 512> filtered_in;
    for (std::size_t from = 0; from < cycles; from += filtered_in.size()) {
        const std::size_t n = std::min(filtered_in.size(), cycles - from);
        constexpr std::size_t stride = pairs ? 2 : 1;
        const float* v1 = voice1 + from * stride;
        const float* v2 = voice2 + from * stride;
        const float* v3 = voice3 + from * stride;
        float* o = out + from;
        for (std::size_t i = 0; i < n; ++i) {
            float a = v1[i * stride];
            float b = v2[i * stride];
            float c = v3[i * stride];
            if constexpr (pairs) {
                a = (a + v1[2 * i + 1]) * 0.5f;
                b = (b + v2[2 * i + 1]) * 0.5f;
                c = (c + v3[2 * i + 1]) * 0.5f;
            }
            filtered_in[i] = f1 * a + f2 * b + f3 * c + filter_in_level;
            o[i] = d1 * a + d2 * b + d3 * c + direct_level;
        }
        // The tone's settings follow the high-pass node's level a short run of steps at a
        // time, far quicker than that level moves. The runs end on every level_run-th step
        // since the reset, whatever the calls, and the band-pass node's evenness is taken there
        // only, so the samples do not depend on how the cycles come.
        for (std::size_t run_from = 0, run_end = 0; run_from < n; run_from = run_end) {
            run_end = std::min(n, run_from + level_run - phase);
            // A whole run over the constant input under which the last run left every state
            // as it found it repeats that run step for step, and adds the same to the output:
            // a filter that nothing moves (no voice routed to it, or its voices silent) costs
            // only this test once it has settled.
            const auto input_bits = std::bit_cast<std::uint32_t>(filtered_in[run_from]);
            bool constant = false;
            if (run_end - run_from == level_run) {
                std::uint32_t differ = 0;
                for (std::size_t k = 1; k < level_run; ++k) {
                    differ |= std::bit_cast<std::uint32_t>(filtered_in[run_from + k]) ^ input_bits;
                }
                constant = differ == 0;
            }
            if (constant && idle_ && input_bits == idle_input_) {
                float* run_out = o + run_from;
                for (std::size_t k = 0; k < level_run; ++k) {
                    run_out[k] = (run_out[k] + idle_sums_[k]) * volume;
                }
                continue;
            }
            idle_ = false;
            const auto state_now = [&] {
                return std::array<float, 27>{w_high,    w_band,    low,
                                             band,      band_out,  low_slow,
                                             low_fast,  low_edge,  low_top,
                                             low_cut,   swing,     swing_slow,
                                             low_peak,  high_peak, level,
                                             noisy,     even,      swing_keep,
                                             low_rest,  low_swing, skew_slow,
                                             loud_mean, loud_slow, even_slow,
                                             damping,   w_scale,   steep_left ? 1.0f : 0.0f};
            };
            // The whole state is looked at only once the nodes have stopped moving over a run.
            const std::array<float, 4> nodes_before{low, band, band_out, w_high};
            const bool look = constant && settled;
            std::array<float, 27> state_before;
            if (look) state_before = state_now();
            const float band_gain =
                low_band != 0.0f || plain_low_band != 0.0f
                    ? tone_band_gain + band_gain_rise * noisy +
                          (low_band +
                           plain_low_band * std::clamp((low_swing - plain_low_from) * plain_low_per,
                                                       0.0f, 1.0f)) *
                              std::clamp((low_peak - high_peak - skew_knee) * low_band_per, 0.0f,
                                         1.0f)
                    : tone_band_gain + band_gain_rise * noisy;
            const float high_gain = tone_high_gain + high_gain_rise * noisy;
            const float low_gain = noise_low_gain + tone_low_gain * (1.0f - noisy);
            // Each mechanism's gates are worked out only where its settings bring it in: a gate
            // multiplied by a zero setting adds nothing, and the runs are the busy stream's
            // second largest cost after the steps.
            const float base = quiet_saw != 0.0f ? fc_base + quiet_saw * quiet_saw_on() : fc_base;
            float magnitude = 0.0f;
            float low_sum = 0.0f;
            float low_distance = 0.0f;
            const float low_open = low_swing_shift * std::max(low_swing - low_swing_knee, 0.0f) +
                                   skew_held_shift * std::max(skew_slow - skew_knee, 0.0f);
            // A square's even ringing, left out by a saw's held one-sided swing and by noise, and
            // how much of it is a loud square's.
            const float not_noise =
                std::clamp(1.0f - (level - open_noise_from) * per_open_noise, 0.0f, 1.0f);
            const float not_saw = std::clamp(1.0f - skew_slow * ring_skew_per, 0.0f, 1.0f);
            const float square_on = even * not_saw * not_noise;
            const float loud_square =
                std::clamp((even_slow - ring_level) * even_ring_per, 0.0f, 1.0f);
            const float ring_on = square_on * loud_square;
            const float quiet_on = square_on * (1.0f - loud_square);
            const float tone_base =
                base + ring_open * ring_on + quiet_ring_open * quiet_on +
                quiet_steady_open * even * not_saw * (1.0f - loud_square) +
                ring_held_open * ring_on * std::max(even_slow - ring_level, 0.0f) +
                quiet_held_open * quiet_on * std::max(even_slow - quiet_held_level, 0.0f) +
                even_open * even * std::min(swing, even_open_most) * not_noise;
            const float gate =
                bottom_on != 0.0f
                    ? bottom_on * std::clamp((skew_slow - bottom_knee) * bottom_per, 0.0f, 1.0f)
                    : 0.0f;
            const float held = std::clamp((skew_slow - shelf_knee) * shelf_per, 0.0f, 1.0f);
            // Both pulls toward the held mean taken together, once a run: each step then keeps
            // 1 - pull of its own loud part and adds the run's held part.
            const float plain_gate =
                plain_on ? std::clamp((skew_slow - plain_knee) * shelf_per, 0.0f, 1.0f) : 0.0f;
            const float hold_r = hold_on * plain_gate;
            const float blend_r = blend_on * plain_gate;
            const float low_drive_r = low_drive_on * plain_gate;
            const float pull = hold_r + blend_r + low_drive_r;
            const float held_loud =
                plain_on
                    ? (hold_r * hold_share + blend_r * blend_lift + low_drive_r * low_drive_mean) *
                          loud_mean
                    : 0.0f;
            // The low-pass node's part, for its distance above rest; it moves every step.
            const float low_drive_k =
                plain_on ? low_drive_r * low_drive_lift * loud_mean / std::max(low_swing, 1.0f)
                         : 0.0f;
            const bool low_driven = low_drive_r > 0.0f;
            float band_sum = 0.0f;
            float loud_sum = 0.0f;
            const float bottom_lift = bottom_open * gate + lag_open * held;
            const float ring =
                even_cut_on != 0.0f
                    ? even_cut_on * even *
                          std::clamp((even_ring_top - even_slow) * even_ring_per, 0.0f, 1.0f)
                    : 0.0f;
            const float mid_gate =
                mid_on != 0.0f
                    ? mid_on * std::clamp((skew_slow - mid_knee) * bottom_per, 0.0f, 1.0f)
                    : 0.0f;
            const float cut =
                (1.0f - bottom_cut * gate) * (1.0f - ring) * (1.0f - mid_cut * mid_gate);
            // The held ringing of a square, loud or quiet, where some setting brings it in.
            float steady = 0.0f;
            float bottom_steady = 0.0f;
            float quiet_steady = 0.0f;
            float loud_even = 0.0f;
            if (steady_any) {
                // Each holds only as far as no saw's one-sided swing is held.
                const float no_saw =
                    std::clamp(1.0f - (skew_slow - steady_skew) * ring_skew_per, 0.0f, 1.0f);
                const float held_ring =
                    std::clamp((even_slow - steady_level) * steady_per, 0.0f, 1.0f);
                // A loud square's ringing held steady by the network, where it does so.
                steady = steady_ring * held_ring * no_saw;
                // The same at resonance 8, at the shut bottom.
                bottom_steady =
                    steady_bottom *
                    std::clamp((even_slow - steady_bottom_level) * steady_bottom_per, 0.0f, 1.0f) *
                    no_saw;
                // A quieter square's, at resonance 8 where the transistor begins to turn on.
                quiet_steady =
                    quiet_hold *
                    std::clamp((quiet_hold_top - even_slow) * quiet_hold_per, 0.0f, 1.0f) * no_saw;
                loud_even = held_ring * no_saw;
            }
            // A quiet saw's held swing, below the loud saw's, lifts a band of the low-pass node
            // or opens the integrators; where its ringing swings the node evenly, its held
            // smaller swing either way, below a quiet square's, shows it instead.
            const float quiet_even_gate =
                quiet_even != 0.0f
                    ? std::clamp((quiet_even_top - even_slow) * quiet_even_per, 0.0f, 1.0f) *
                          std::clamp((quiet_even_skew - skew_slow) * quiet_even_per, 0.0f, 1.0f)
                    : 0.0f;
            const float quiet_held =
                (quiet_shelf > 0.0f || quiet_shelf_open > 0.0f) && !lagging
                    ? (std::clamp((skew_slow - quiet_shelf_knee) * quiet_shelf_per, 0.0f, 1.0f) *
                           (1.0f - quiet_even) +
                       quiet_even_gate * quiet_even) *
                          (1.0f - held)
                    : 0.0f;
            const bool quiet_lift = quiet_held > 0.0f && !(shelf * held > 0.0f);
            float shelf_r = quiet_lift ? quiet_shelf * quiet_held : shelf * held;
            const float edge_r = shut_edge * held;
            const float cut_r = shelf_cut * held;
            float follow_lo = quiet_lift ? quiet_shelf_follow : shelf_follow;
            float follow_hi = quiet_lift ? quiet_shelf_top_follow : shelf_top_follow;
            // Where no saw's lift stands, a loud square's ringing lifts a band of the low-pass
            // node low in the range.
            if (steady_any) {
                const float square_r = square_lift * loud_even;
                if (shelf_r == 0.0f && square_r > 0.0f) {
                    shelf_r = square_r;
                    follow_lo = square_lo;
                    follow_hi = square_hi;
                }
            }
            // How far the one-sided swing that only a loud saw reaches is held.
            const auto saw_held = [&] {
                return std::clamp((skew_slow - steady_swing_skew) * steady_swing_per, 0.0f, 1.0f);
            };
            const float steady_r = steady_swing_on != 0.0f ? steady_swing_on * saw_held() : 0.0f;
            const float damping_r =
                (1.0f + steady_swing_damping * steady_r) * damping * (1.0f - mid_damp * mid_gate) *
                (1.0f + ring_damping * ring_on) * (1.0f + shelf_damping * held) *
                (1.0f + quiet_shelf_damping * quiet_held) * (1.0f - ring_held_damping * ring_on) *
                (1.0f + quiet_held_damping * quiet_on) * (1.0f + steady_damping * steady) *
                (1.0f + square_damping * loud_even);
            const float ring_lift =
                even_lift != 0.0f
                    ? even_lift * ring *
                          std::clamp((even_slow - even_lift_from) * even_lift_per, 0.0f, 1.0f)
                    : 0.0f;
            const float band_gain_r = band_gain + bottom_band * gate + ring_band * ring_on +
                                      quiet_ring_band * quiet_on + steady_band * loud_even +
                                      shelf_band * held;
            const float low_gain_r = low_gain + mid_low * mid_gate;
            const float high_gain_r = high_gain + shelf_high * held;
            const float w_scale_r = w_scale * (1.0f - mid_slow * mid_gate);
            const float swing_keep_r =
                swing_keep *
                (1.0f - low_even_cut * even *
                            std::clamp((low_swing - low_swing_knee) * low_even_per, 0.0f, 1.0f));
            const float loud_cut = cut * (1.0f - steady_loud_cut * steady) *
                                   (1.0f - steady_bottom_cut * bottom_steady);
            const float swing_cut =
                cut * (1.0f - steady_swing_cut * steady) * (1.0f - quiet_hold_cut * quiet_steady);
            const float loud_free_r = loud_free * loud_cut;
            const float loud_held_r = loud_held * loud_cut;
            const float swing_free_r = swing_free * swing_cut;
            const float swing_held_r = swing_held * swing_cut;
            // A saw's held one-sided swing brings in the loud opening's part held by the
            // network at resonance 15; the steps keep the rest.
            const float loud_hold = loud_held_part * held;
            const float loud_steady = loud_hold * (loud_free_r + loud_held_r) * loud_slow;
            const float loud_free_step = loud_free_r * (1.0f - loud_hold);
            const float loud_held_step = loud_held_r * (1.0f - loud_hold);
            const float run_opening = tone_base + bottom_lift + ring_lift + loud_steady +
                                      quiet_shelf_open * quiet_held + square_open * loud_even +
                                      shelf_open * held;
            const float run_band_opening = run_opening + low_open;
            // The settings under which every step of the run takes the loud and swing openings'
            // arithmetic, decided once a run rather than tested step by step.
            const bool opens_always = held_below || steady_r > 0.0f || low_driven;
            // The nodes each step leaves for the output, mixed after the run's steps where the
            // mix takes no part in a recurrence: mixed a run at a time, every step does the same
            // operations in the same order and the compiler takes several steps at once.
            // Whether the filter's outputs reach the mixer at all: with no output switched in
            // (the mode bits clear) the steps only move the nodes.
            const bool heard = low_gain_r != 0.0f || band_gain_r != 0.0f || high_gain_r != 0.0f;
            std::array<float, level_run> highs;
            std::array<float, level_run> bands;
            std::array<float, level_run> band_outs;
            std::array<float, level_run> lows;
            // The steps of the run; only a run whose low-pass output is lifted follows the
            // low-pass node below the lift's corners, which otherwise start from the node.
            // Always inlined: once the rarer runs' steps grow, the compiler would otherwise call
            // the common run's steps out of line, through references to every state they move,
            // and the busy stream slows by a fifth.
            const auto run_steps = [&]<int lift, bool mixed = true>(
                std::integral_constant<int, lift>, std::bool_constant<mixed> = {})
                __attribute__((always_inline)) {
                for (std::size_t i = run_from; i < run_end; ++i) {
                    // Chamberlin form: high-pass from the old states, then band-pass, then
                    // low-pass.
                    const float high = filtered_in[i] - low - damping_r * band;
                    band += w_high * high;
                    low += w_band * band;
                    band_out += band_follow * (band - band_out);
                    float lifted = low;
                    if constexpr (lift == 1) {
                        low_slow += shelf_follow * (low - low_slow);
                        lifted += shelf_r * (low - low_slow);
                    } else if constexpr (lift == 3) {
                        // Lower in the range the lift is a band that falls back above it.
                        low_slow += follow_lo * (low - low_slow);
                        low_fast += follow_hi * (low - low_fast);
                        lifted += shelf_r * (low_fast - low_slow);
                    } else if constexpr (lift == 4) {
                        // A loud saw's band whose edges fall with two poles: the band once more
                        // above its lower corner, and below its upper one.
                        low_slow += follow_lo * (low - low_slow);
                        low_fast += follow_hi * (low - low_fast);
                        float band_lift = low_fast - low_slow;
                        low_edge += follow_lo * (band_lift - low_edge);
                        band_lift -= shelf_steep * low_edge;
                        low_top += follow_hi * (band_lift - low_top);
                        lifted += shelf_r * (band_lift + shelf_top_steep * (low_top - band_lift));
                    }
                    if constexpr (lift == 2) {
                        float sum = low_gain_r * lifted +
                                    band_gain_r * (band + band_lag * (band_out - band)) +
                                    high_gain_r * high;
                        low_slow += shelf_follow * (sum - low_slow);
                        low_fast += shut_edge_follow * (sum - low_fast);
                        sum += shelf_r * (sum - low_slow) + edge_r * (sum - low_fast);
                        o[i] = (o[i] + sum) * volume;
                    } else if constexpr (mixed) {
                        highs[i - run_from] = high;
                        bands[i - run_from] = band;
                        band_outs[i - run_from] = band_out;
                        lows[i - run_from] = lifted;
                    }
                    // Each integrator's coefficient for the next step from the signal across it
                    // now, both opened further by a loud input and by a wide swing of the band-pass
                    // node, the second also by a one-sided swing of it and by a wide swing of its
                    // output.
                    swing += follow * (std::abs(band) - swing);
                    band_sum += std::abs(band);
                    low_peak = std::max(low_peak * decay, -band);
                    high_peak = std::max(high_peak * decay, band);
                    low_sum += low;
                    low_distance += std::abs(low - low_rest);
                    magnitude += std::abs(high);
                    // Below both knees, nearly every step, the loud and swing openings are
                    // zeros, and a zero's sign cannot move a table index: the run's own opening
                    // gives the same entries without their arithmetic.
                    float opening = run_opening;
                    float band_opening = run_band_opening;
                    if (opens_always || std::abs(high) - knee > 0.0f || swing - swing_knee > 0.0f) {
                        const float now = std::max(std::abs(high) - knee, 0.0f);
                        loud_sum += now;
                        const float beyond = now - pull * now + held_loud +
                                             low_drive_k * std::max(low - low_rest, 0.0f);
                        // Only a loud saw's held swing mixes in the slower follower.
                        const float swung =
                            steady_r > 0.0f
                                ? (std::max(swing - swing_knee, 0.0f) * (1.0f - steady_r) +
                                   steady_r * steady_swing_share *
                                       std::max(swing_slow - steady_swing_knee, 0.0f)) *
                                      swing_keep_r
                                : std::max(swing - swing_knee, 0.0f) * swing_keep_r;
                        opening =
                            run_opening + loud_free_step * beyond + swing_free_r * swung +
                            std::min(loud_held_step * beyond + swing_held_r * swung, held_most);
                        band_opening = opening + low_open;
                    }
                    // The same holds for the second integrator's one-sided opening below its
                    // knee.
                    const float skew = low_peak - high_peak - skew_knee;
                    if (skew > 0.0f) {
                        band_opening = opening + (skew_shift * skew + low_open);
                    }
                    w_high = w_scale_r * table[static_cast<std::ptrdiff_t>(
                                             std::clamp(opening + shift * high, 0.0f, top))];
                    w_band = w_scale_r * table[static_cast<std::ptrdiff_t>(std::clamp(
                                             band_opening + band_shift * band, 0.0f, top))];
                }
                if constexpr (lift == 4) {
                    float* run_out = o + run_from;
                    // The lag's second pole and the output amplifier's resonances are read from
                    // the members only here, so the rare runs that use them add nothing the
                    // common runs must carry, not even a copy of the members.
                    float low_cut_two = low_cut_two_;
                    const float shelf_cut_two = shelf_cut_two_;
                    const float shelf_cut_peak = shelf_cut_peak_;
                    // The output amplifier's three resonances: each one's integrators as a share
                    // per step, its damping, and its band's share with the damping taken out, so
                    // that the band adds its gain at its own frequency.
                    const float shelf_ring = shelf_ring_ * saw_held();
                    const std::array<float, 3> ring_f = out_ring_follow_;
                    std::array<float, 3> ring_d{};
                    std::array<float, 3> ring_g{};
                    for (std::size_t j = 0; j < ring_g.size(); ++j) {
                        ring_d[j] = static_cast<float>(resonant_low_shelf_ring_damping_6581[j]);
                        ring_g[j] = shelf_ring *
                                    static_cast<float>(resonant_low_shelf_ring_gain_6581[j] *
                                                       resonant_low_shelf_ring_damping_6581[j]);
                    }
                    std::array<float, 3> out_ring_low = out_ring_low_;
                    std::array<float, 3> out_ring_band = out_ring_band_;
                    for (std::size_t k = 0; k < run_end - run_from; ++k) {
                        float sum =
                            low_gain_r * lows[k] +
                            band_gain_r * (bands[k] + band_lag * (band_outs[k] - bands[k])) +
                            high_gain_r * highs[k];
                        low_cut += shelf_cut_follow *
                                   (sum - low_cut + shelf_cut_peak * (low_cut - low_cut_two));
                        low_cut_two += shelf_cut_follow * (low_cut - low_cut_two);
                        sum += cut_r * (low_cut + shelf_cut_two * (low_cut_two - low_cut) - sum);
                        if (shelf_ring > 0.0f) {
                            float rung = sum;
                            for (std::size_t j = 0; j < 3; ++j) {
                                out_ring_low[j] += ring_f[j] * out_ring_band[j];
                                out_ring_band[j] += ring_f[j] * (sum - out_ring_low[j] -
                                                                 ring_d[j] * out_ring_band[j]);
                                rung += ring_g[j] * out_ring_band[j];
                            }
                            sum = rung;
                        }
                        run_out[k] = (run_out[k] + sum) * volume;
                    }
                    low_cut_two_ = low_cut_two;
                    out_ring_low_ = out_ring_low;
                    out_ring_band_ = out_ring_band;
                } else if constexpr (lift != 2) {
                    float* run_out = o + run_from;
                    if constexpr (mixed) {
                        for (std::size_t k = 0; k < run_end - run_from; ++k) {
                            const float sum =
                                low_gain_r * lows[k] +
                                band_gain_r * (bands[k] + band_lag * (band_outs[k] - bands[k])) +
                                high_gain_r * highs[k];
                            run_out[k] = (run_out[k] + sum) * volume;
                        }
                    } else {
                        // Each product is a zero, and the direct part is never -0, so adding
                        // them changes nothing.
                        for (std::size_t k = 0; k < run_end - run_from; ++k) {
                            run_out[k] = run_out[k] * volume;
                        }
                    }
                }
            };
            const bool steep_run = shelf_r > 0.0f && follow_hi > 0.0f && steep_band && !quiet_lift;
            if (steep_run) {
                run_steps(std::integral_constant<int, 4>{});
            } else if (shelf_r > 0.0f && follow_hi > 0.0f) {
                run_steps(std::integral_constant<int, 3>{});
            } else if (shelf_r > 0.0f) {
                run_steps(std::integral_constant<int, 1>{});
                low_fast = low;
            } else if (shelf_r < 0.0f) {
                run_steps(std::integral_constant<int, 2>{});
            } else {
                if (heard) {
                    run_steps(std::integral_constant<int, 0>{});
                } else {
                    run_steps(std::integral_constant<int, 0>{}, std::false_type{});
                }
                low_slow = lagging ? low_gain_r * low + band_gain_r * band : low;
                low_fast = low_slow;
            }
            if (!steep_run) {
                low_edge = 0.0f;
                low_top = 0.0f;
                low_cut = 0.0f;
                // The members the steep run keeps are cleared once after it, not every run.
                if (steep_left) {
                    low_cut_two_ = 0.0f;
                    out_ring_low_ = {};
                    out_ring_band_ = {};
                    steep_left = false;
                }
            } else {
                steep_left = true;
            }
            const auto steps = static_cast<float>(run_end - run_from);
            level += level_follow * (magnitude - steps * level);
            swing_slow += follow_slow * (band_sum - steps * swing_slow);
            low_rest += rest_follow * (low_sum - steps * low_rest);
            low_swing += low_follow * (low_distance - steps * low_swing);
            loud_mean += hold_follow * (loud_sum - steps * loud_mean);
            noisy = std::min(level * per_level, 1.0f);
            skew_slow += skew_follow * steps * (low_peak - high_peak - skew_slow);
            loud_slow += skew_follow * (loud_sum - steps * loud_slow);
            even_slow += skew_follow * steps * (std::min(low_peak, high_peak) - even_slow);
            damping = damping_now();
            w_scale = tone_w + w_rise * noisy;
            phase = (phase + run_end - run_from) % level_run;
            if (phase == 0) {
                even = how_even();
                swing_keep = 1.0f + even_rise * even;
            }
            // Only the runs that mix after their steps keep what they added.
            if (constant && !steep_run && !(shelf_r < 0.0f)) {
                const std::array<float, 4> nodes_after{low, band, band_out, w_high};
                settled =
                    std::memcmp(nodes_before.data(), nodes_after.data(), sizeof nodes_after) == 0;
                if (look && settled && [&] {
                        const auto state_after = state_now();
                        return std::memcmp(state_before.data(), state_after.data(),
                                           sizeof state_after) == 0;
                    }()) {
                    idle_ = true;
                    idle_input_ = input_bits;
                    for (std::size_t k = 0; k < level_run; ++k) {
                        idle_sums_[k] =
                            heard ? low_gain_r * lows[k] +
                                        band_gain_r *
                                            (bands[k] + band_lag * (band_outs[k] - bands[k])) +
                                        high_gain_r * highs[k]
                                  : 0.0f;
                    }
                }
            } else {
                settled = false;
            }
        }
    }
    w_high_ = w_high;
    w_band_ = w_band;
    low_ = low;
    band_ = band;
    band_out_ = band_out;
    low_slow_ = low_slow;
    low_fast_ = low_fast;
    low_edge_ = low_edge;
    low_top_ = low_top;
    low_cut_ = low_cut;
    swing_ = swing;
    swing_slow_ = swing_slow;
    low_peak_ = low_peak;
    high_peak_ = high_peak;
    level_ = level;
    even_ = even;
    run_phase_ = phase;
    low_rest_ = low_rest;
    low_swing_ = low_swing;
    skew_slow_ = skew_slow;
    loud_mean_ = loud_mean;
    loud_slow_ = loud_slow;
    even_slow_ = even_slow;
}

}  // namespace residfp
