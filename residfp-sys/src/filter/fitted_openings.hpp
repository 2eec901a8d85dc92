// How the signal opens the 6581's cutoff transistor: the shift per output unit across an
// integrator, the loud opening and its limit, the band-pass swing's, an even swing's and a
// one-sided swing's openings, the resonance network's drive and what it holds. Fitted: every
// level, share, ramp and window below was fitted to the target figures (made offline or
// refitted as the comments say; tools/sid-fit.py re-derives one).
#pragma once

#include <array>

namespace residfp::filter6581 {

// Cutoff-register values that the signal across an integrator adds per output unit: the
// transistor conducts more when the signal pulls its source further from the gate.
// Fit: LowCutoffFallsWithTheSignalLevel LowPassCutoffFollowsTheCurveAndRangeSettings
// Fit rows: /LP (sustain \d+|0\.5/0\.5) FC .* f-3dB$/
inline constexpr double signal_shift_6581 = 0.02;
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
// Fit: ToneLowPassResonance8
// Fit rows: /tone LP r8 .* (f-3dB|peak)$/
inline constexpr double resonant_band_shift_6581 = 0.45;
inline constexpr double resonant_skew_6581 = 0.25;
inline constexpr double resonant_shift_from_6581 = 96.0;
inline constexpr double resonant_shift_full_6581 = 240.0;
// Loud signals open a nearly shut transistor further still: beyond this level across the
// filter's input, each output unit adds this many register values to both integrators,
// the most where the transistor is shut and none from loud_fade_6581 up. How shut it is shows
// in the quiet cutoff, whatever the settings: the fade is taken at the register value that
// gives the same cutoff at the middle settings.
// Fit: LowCutoffFallsWithTheSignalLevel LowPassCutoffFollowsTheCurveAndRangeSettings
// Fit rows: /LP (sustain \d+|0\.5/0\.5) FC /
inline constexpr double loud_shift_6581 = 0.15;
inline constexpr double loud_fade_6581 = 768.0;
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
// Fit: ToneBandPass ToneHighPass
// Fit rows: /tone (BP|HP) r0 FC \$(0[048C]0|100) /
inline constexpr double loud_most_6581 = 2500.0;
inline constexpr double loud_most_from_6581 = 64.0;
inline constexpr double loud_most_gone_6581 = 128.0;
// Where the cutoff curve is steepest, the loud opening's jumps spread the noise far above the
// cutoff and lift the low-pass's top end above what the chip gives. The part of the opening
// that each measured setting keeps, every 128 register values, blended like the corrections
// above. Fitted with them on the same sweep, to the levels at 16 kHz and the band- and
// high-pass corners at FC $200: with the shut bottom of the narrow setting holding half of
// it, the loud opening of the middle setting at FC $200 a tenth less and a little more at
// $280, and the bright wide setting's a little less at $200 and more at $280. The middle
// setting's two were refitted with the steady tones' figures.
// Fit jointly: LowPassCutoffFollowsTheCurveAndRangeSettings BandAndHighPass
// Fit rows: /LP .* dB at 16 kHz$|FC \$200 (BP|HP) /
inline constexpr std::array<double, 17> loud_keep_middle{
    1.0, 1.0, 1.0, 1.0, 0.896, 1.03, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
inline constexpr std::array<double, 17> loud_keep_wide{1.0, 1.0, 1.0, 1.0, 0.85, 1.3, 1.0, 1.0, 1.0,
                                                       1.0, 1.0, 1.0, 1.0, 1.0,  1.0, 1.0, 1.0};
inline constexpr std::array<double, 17> loud_keep_narrow{
    0.5, 0.5, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};

// A steady tone near the cutoff swings the band-pass node far more than noise of the same
// level, and resonance multiplies that swing. The swing's mean magnitude, followed over half a
// millisecond, opens both integrators further once it passes a level that full-scale noise
// at the bottom of the register range seldom reaches: this many register values per output
// unit beyond it, faded by how shut the transistor is as for the loud opening, to none where
// the quiet cutoff reaches what the middle curve gives at register value swing_fade_6581.
// Fit: ToneLowPassResonance8 ToneLowPassResonance15
// Fit rows: /tone LP r(8|15) saw S15 FC .* f-3dB$/
inline constexpr double swing_level_6581 = 1000.0;
inline constexpr double swing_shift_6581 = 0.3;
inline constexpr double swing_seconds_6581 = 0.0005;
inline constexpr double swing_fade_6581 = 960.0;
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
// Fit: ToneLowPassResonance0
// Fit rows: /tone LP r0 pulse S(15|8) FC .* f-3dB$/
inline constexpr std::array<double, 17> even_swing_keep_6581{
    0.35, 0.7, 1.2, 1.1, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
inline constexpr double even_swing_from_6581 = 0.45;
inline constexpr double even_swing_full_6581 = 0.65;
inline constexpr double even_swing_resonant_6581 = 0.5;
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
// Fit: ToneLowPassResonance0 ToneLowPassResonance8 ToneLowPassResonance15
// Fit rows: /tone LP r\d+ pulse S(15|8) FC .* f-3dB$/
inline constexpr double even_open_6581 = 0.1;
inline constexpr double even_open_most_6581 = 300.0;
inline constexpr double even_open_from_6581 = 192.0;
inline constexpr double even_open_full_6581 = 320.0;
inline constexpr double even_open_fade_6581 = 416.0;
inline constexpr double even_open_gone_6581 = 512.0;
inline constexpr double even_open_noise_from_6581 = 1000.0;
inline constexpr double even_open_noise_gone_6581 = 1500.0;
inline constexpr double even_open_resonant_6581 = 32.0;
inline constexpr double even_open_ring_6581 = 0.15;
inline constexpr double even_open_ring_from_6581 = 448.0;
inline constexpr double even_open_ring_full_6581 = 512.0;
inline constexpr double even_open_ring_fade_6581 = 576.0;
inline constexpr double even_open_ring_gone_6581 = 704.0;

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
// Fit: ToneLowPassResonance0
// Fit rows: /tone LP r0 saw S(15|8) FC .* f-3dB$/
inline constexpr double skew_level_6581 = 1275.0;
inline constexpr double skew_shift_6581 = 0.1;
inline constexpr double skew_seconds_6581 = 0.01;
inline constexpr double skew_rise_6581 = 256.0;
inline constexpr double skew_ramp_6581 = 192.0;
inline constexpr double skew_fade_6581 = 832.0;
// Past resonance 8 the network's feedback of the band-pass node, which a saw's reset pulls far
// one way only, drives the second transistor's source that way again where the transistor is
// open and its own one-sided opening above has faded: a loud saw's resonant corner there lies
// well above its peak, with a broad top, as on the chip. The one-sided swing opens the second
// integrator by resonant_open_skew_6581 times skew_shift_6581 register values per output unit
// beyond skew_level_6581, growing from none at resonance 8 to all of it at 15, taken by the
// middle curve's register value as above: from resonant_open_from_6581, fully from
// resonant_open_full_6581, fading out linearly to none at resonant_open_gone_6581. Fitted on the
// resonance-15 saw figures.
// Fit: ToneLowPassResonance15
// Fit rows: /tone LP r15 saw S15 FC /
inline constexpr double resonant_open_skew_6581 = 1.6;
inline constexpr double resonant_open_from_6581 = 600.0;
inline constexpr double resonant_open_full_6581 = 704.0;
inline constexpr double resonant_open_gone_6581 = 1300.0;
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
// Fit: ToneLowPassResonance15
// Fit rows: /tone LP r15 saw S15 FC /
inline constexpr double resonant_turn_skew_6581 = 0.8;
inline constexpr double resonant_turn_from_6581 = 256.0;
inline constexpr double resonant_turn_full_6581 = 320.0;
inline constexpr double resonant_turn_fade_6581 = 480.0;
inline constexpr double resonant_turn_gone_6581 = 704.0;
inline constexpr double resonant_low_band_6581 = 0.45;
inline constexpr double resonant_low_band_width_6581 = 500.0;
inline constexpr double resonant_low_band_fade_6581 = 560.0;
// Where that drive takes over, low in the register range, the resonance network's slow charge
// rather than the band-pass node's swing at each step drives part of it: resonant_turn_held_6581
// of the one-sided opening follows the swing held over resonant_bottom_seconds_6581, so a loud
// saw's opening no longer flickers within each period and the harmonics below its peak stop
// dipping. Giving way between resonant_turn_held_fade_6581 and resonant_turn_held_gone_6581,
// where the transistor turns on further and the per-step opening gives the chip's corner.
// Fit: ToneLowPassResonance15
// Fit rows: /tone LP r15 saw S15 FC .* H\d+$/
inline constexpr double resonant_turn_held_6581 = 0.25;
inline constexpr double resonant_turn_held_fade_6581 = 288.0;
inline constexpr double resonant_turn_held_gone_6581 = 352.0;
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
// Fit: ToneLowPassResonance15
// Fit rows: /tone LP r15 saw S15 FC \$(0C0|100|140|180) /
inline constexpr double resonant_loud_held_6581 = 1.0;
inline constexpr double resonant_loud_held_from_6581 = 256.0;
inline constexpr double resonant_loud_held_full_6581 = 320.0;
inline constexpr double resonant_loud_held_gone_6581 = 384.0;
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
// Fit: ToneLowPassResonance15
// Fit rows: /tone LP r15 saw S15 FC \$040 /
inline constexpr double resonant_loud_held_low_6581 = 0.83;
inline constexpr double resonant_loud_held_low_full_6581 = 64.0;
inline constexpr double resonant_loud_held_low_gone_6581 = 128.0;
// Between the two windows, where a loud saw's held swing lifts a broad band of the low-pass node
// at resonance 15 (below), the charge holds resonant_loud_held_mid_6581 of the loud opening
// too: opened at the reset's steps alone the integrators would mix the harmonics under that
// band so that the lift could not bring the corner and the top up together. From
// resonant_loud_held_mid_from_6581, most at resonant_loud_held_mid_full_6581 and gone by
// resonant_loud_held_mid_gone_6581, where the upper window is full. Fitted with the band on the
// loud resonant saw's low-pass at FC $100: held in full, as in the upper window, the integrators
// sink the twenty-fourth harmonic under the chip's; held by half, the sixteenth rises over it.
// Fit: ToneLowPassResonance15
// Fit rows: /tone LP r15 saw S15 FC \$100 /
inline constexpr double resonant_loud_held_mid_6581 = 0.7;
inline constexpr double resonant_loud_held_mid_from_6581 = 192.0;
inline constexpr double resonant_loud_held_mid_full_6581 = 256.0;
inline constexpr double resonant_loud_held_mid_gone_6581 = 320.0;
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
// Fit: ToneLowPassResonance0 ToneLowPassResonance8
// Fit rows: /tone LP r0 saw S15 FC |tone LP r8 saw S15 FC .* peak$/
inline constexpr double plain_low_band_6581 = 0.56;
inline constexpr double plain_low_band_resonant_6581 = 0.9;
inline constexpr double plain_low_band_from_6581 = 192.0;
inline constexpr double plain_low_band_full_6581 = 256.0;
inline constexpr double plain_low_band_fade_6581 = 352.0;
inline constexpr double plain_low_band_gone_6581 = 384.0;
inline constexpr double plain_low_band_low_from_6581 = 1200.0;
inline constexpr double plain_low_band_low_full_6581 = 1500.0;
// The resonance network, loaded by the same swing, holds the amplifier off its working point a
// little further up the register range: at resonance 8 the band-pass part gives way only between
// plain_low_band_resonant_fade_6581 and plain_low_band_resonant_gone_6581, blending in from
// resonance 0. A resonant loud saw's corner at FC $180 rises to the chip's with its peak, while
// without resonance, where the chip's harmonics fall steeply beyond the corner, it stays as it
// was. Fitted on the resonant loud saw's corner at FC $180; its corner at $1C0, which was 0.14
// octave low, came along to 0.11 octave high.
// Fit: ToneLowPassResonance8
// Fit rows: /tone LP r8 saw S15 FC \$(180|1C0) f-3dB$/
inline constexpr double plain_low_band_resonant_fade_6581 = 448.0;
inline constexpr double plain_low_band_resonant_gone_6581 = 512.0;
// Without resonance the part comes back above FC $180, where the chip's loud saw again keeps its
// harmonics beyond the corner up: plain_middle_band_6581 of the band-pass node from
// plain_middle_band_from_6581, fully from plain_middle_band_full_6581, giving way between
// plain_middle_band_fade_6581 and plain_middle_band_gone_6581, below the part higher up. At $180
// itself, where the chip's harmonics fall steeply beyond the corner, the part stays out: fitted
// rather than modelled, on the loud saw's harmonics at FC $1C0 and $200; its corner there, which
// was 0.16 and 0.12 octave low, came along to within 0.11. The part is small enough that the
// chip's floor of high harmonics at $1C0 (the 24th) stays as low as the chip's while the 16th
// stays within its band: the two fall together with the part, so its share is narrow.
// Fit: ToneLowPassResonance0
// Fit rows: /tone LP r0 saw S15 FC \$(1C0|200) /
inline constexpr double plain_middle_band_6581 = 0.2;
inline constexpr double plain_middle_band_from_6581 = 384.0;
inline constexpr double plain_middle_band_full_6581 = 448.0;
inline constexpr double plain_middle_band_fade_6581 = 480.0;
inline constexpr double plain_middle_band_gone_6581 = 544.0;
// Higher up, where the transistor is open and the integrators are fast, a loud saw's reset swings
// the band-pass node as far as the low-pass node again and drives the second integrator's
// amplifier off its working point once more: plain_high_band_6581 of the band-pass node reaches
// the low-pass output, from plain_high_band_from_6581, fully from plain_high_band_full_6581, giving
// way between plain_high_band_fade_6581 and plain_high_band_gone_6581 (register values of the
// middle curve as above), with the same gates and the same part at resonance 8 as below. A loud
// saw's low-pass corner at FC $2C0 and $300 rises to the chip's, a little above the quiet
// cutoff's, and its resonant peak there with it, while a quieter saw's stays as it was. Fitted on
// the loud saw's low-pass corners at resonance 0.
// Fit: ToneLowPassResonance0
// Fit rows: /tone LP r0 saw S15 FC .* f-3dB$/
inline constexpr double plain_high_band_6581 = 0.4;
inline constexpr double plain_high_band_from_6581 = 576.0;
inline constexpr double plain_high_band_full_6581 = 640.0;
inline constexpr double plain_high_band_fade_6581 = 832.0;
inline constexpr double plain_high_band_gone_6581 = 896.0;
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
// Fit: ToneLowPassResonance15
// Fit rows: /tone LP r15 saw S15 FC \$(0[048C]0|100) /
inline constexpr double resonant_bottom_seconds_6581 = 0.05;
inline constexpr double resonant_bottom_open_6581 = 279.0;
inline constexpr double resonant_bottom_rise_6581 = 9.5;
inline constexpr double resonant_bottom_cut_6581 = 0.857;
inline constexpr double resonant_bottom_band_6581 = 0.82;
inline constexpr double resonant_bottom_level_6581 = 1990.0;
inline constexpr double resonant_bottom_width_6581 = 733.0;
inline constexpr double resonant_bottom_fade_6581 = 224.0;
inline constexpr double resonant_bottom_gone_6581 = 288.0;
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
// Fit: ToneBandPass ToneHighPass ToneLowPassResonance8
// Fit rows: /tone (BP|HP) r8 FC \$(0[048C]0|100) |tone LP r8 saw S15 FC \$(0[048C]0|100) /
inline constexpr double resonant_middle_cut_6581 = 0.32;
inline constexpr double resonant_middle_damping_6581 = 0.18;
inline constexpr double resonant_middle_slow_6581 = 0.04;
inline constexpr double resonant_middle_low_6581 = 0.15;
inline constexpr double resonant_middle_level_6581 = 1000.0;
inline constexpr double resonant_middle_fade_6581 = 256.0;
inline constexpr double resonant_middle_fade_width_6581 = 64.0;

}  // namespace residfp::filter6581
