// A steady tone's damping and speed, the resonance's damping and gain, the outputs' gains into
// the mixer and what each output carries of the others. Fitted: the tone's shares, the leaks
// and the lone outputs' loads were fitted to the target figures (tools/sid-fit.py re-derives
// one); the damping points and output gains are measured figures.
#pragma once

#include <array>

namespace residfp::filter6581 {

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
// Fit jointly: Tone*
// Fit rows: /^tone /
inline constexpr double tone_damping_6581 = 0.8;
inline constexpr double tone_level_6581 = 520.0;
inline constexpr double tone_seconds_6581 = 0.0005;
inline constexpr double tone_from_6581 = 608.0;
inline constexpr double tone_full_6581 = 800.0;
// The same holds at the top of the curve's steep rise, where the transistor is turning on and
// a tone's swing of the band-pass node already holds it open: from tone_rise_from_6581, fully
// from tone_rise_full_6581, handing over to the range above between tone_from_6581 and
// tone_rise_gone_6581. There the high-pass output keeps tone_rise_high_6581 of the tone's
// lower level, and the integrators run lower by only part of the ratio below, from none at
// tone_slow_from_6581 to all of it at tone_slow_full_6581: a tone's band there narrows around
// the curve's frequency, with its lower edge rising, while its low-pass corner rises with it.
// The resonance network, hung on that node, takes the hold back as the resonance rises: it is
// gone at resonance tone_rise_resonance_6581.
// Fit: ToneBandPass ToneLowPassResonance0
// Fit rows: /tone (BP r0|LP r0 saw S(15|8)) FC /
inline constexpr double tone_rise_from_6581 = 384.0;
inline constexpr double tone_rise_full_6581 = 448.0;
inline constexpr double tone_rise_gone_6581 = 704.0;
inline constexpr double tone_rise_high_6581 = 0.2;
inline constexpr double tone_rise_resonance_6581 = 10.0;
inline constexpr double tone_slow_from_6581 = 512.0;
inline constexpr double tone_slow_full_6581 = 768.0;
// The curve gives the low-pass's -3 dB point, which lies further above the integrators' own
// frequency the lower the damping. With a tone's lower damping the integrators run lower by
// that ratio, raised to the power 1 + resonance / tone_power_step_6581, so the low-pass corner
// stays near the curve while the band-pass centre falls below it, as on the chip; at resonance
// 8 the chip's tone lies lower still than the ratio alone gives.
// Fit: ToneLowPassResonance8 ToneBandPass
// Fit rows: /tone (LP r8 .* f-3dB|BP r8 .* centre)$/
inline constexpr double tone_power_step_6581 = 8.44;
// The outputs' levels with a tone's damping, as parts of their levels with noise: the
// band-pass output (with the band-pass part of the high-pass output) by the damping's share
// to the power tone_band_power_6581, the high-pass output by the share itself, so that the
// band-pass peak and the high-pass passband keep the chip's levels.
// Fit: ToneBandPass ToneHighPass
// Fit rows: /tone (BP .* peak|HP .* R)$/
inline constexpr double tone_band_power_6581 = 1.696;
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
// Fit: ToneBandPass ToneHighPass
// Fit rows: /tone BP r0 FC \$(0C0|100) (lower|centre)$|tone HP r0 FC \$(0C0|100) f-3dB$/
inline constexpr double tone_low_damping_6581 = 0.15;
inline constexpr double tone_low_from_6581 = 96.0;
inline constexpr double tone_low_full_6581 = 160.0;
inline constexpr double tone_low_fade_6581 = 192.0;
inline constexpr double tone_low_gone_6581 = 384.0;
inline constexpr double tone_low_resonance_6581 = 8.0;
inline constexpr double tone_low_high_band_6581 = 0.1;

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
// Fit: ToneLowPassResonance15
// Fit rows: /tone LP r15 saw S(15|8) FC \$[4-7].. peak$/
inline constexpr double skew_feedback_6581 = 4.2e-5;
inline constexpr double skew_feedback_level_6581 = 1000.0;
inline constexpr double skew_feedback_from_6581 = 520.0;
inline constexpr double skew_feedback_full_6581 = 700.0;
inline constexpr double skew_feedback_most_6581 = 0.5;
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
// Fit: ToneLowPassResonance0 ToneLowPassResonance8 ToneBandPass
// Fit rows: /tone (LP r(0|8) saw S15|BP r(0|8)) FC /
inline constexpr double saw_damping_6581 = 5.0e-5;
inline constexpr double saw_damping_from_6581 = 384.0;
inline constexpr double saw_damping_full_6581 = 448.0;
inline constexpr double saw_damping_fade_6581 = 576.0;
inline constexpr double saw_damping_gone_6581 = 720.0;
inline constexpr double saw_damping_resonant_6581 = 1.3;
inline constexpr double saw_damping_resonant_from_6581 = 256.0;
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
// Fit: ToneLowPassResonance0 ToneLowPassResonance8
// Fit rows: /tone LP r(0|8) saw S8 FC .* f-3dB$/
inline constexpr double quiet_saw_shift_6581 = 60.0;
inline constexpr double quiet_saw_level_6581 = 400.0;
inline constexpr double quiet_saw_ramp_6581 = 200.0;
inline constexpr double quiet_saw_from_6581 = 128.0;
inline constexpr double quiet_saw_full_6581 = 192.0;
inline constexpr double quiet_saw_fade_6581 = 352.0;
inline constexpr double quiet_saw_gone_6581 = 480.0;
inline constexpr double quiet_saw_low_from_6581 = 1000.0;
inline constexpr double quiet_saw_low_gone_6581 = 1400.0;
inline constexpr double quiet_saw_noise_from_6581 = 900.0;
inline constexpr double quiet_saw_noise_gone_6581 = 1100.0;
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
// Fit: ToneLowPassResonance15
// Fit rows: /tone LP r15 saw S8 FC \$140 (f-3dB|peak)$/
inline constexpr double quiet_resonant_damping_6581 = 0.6;
inline constexpr double quiet_resonant_from_6581 = 256.0;
inline constexpr double quiet_resonant_full_6581 = 320.0;
inline constexpr double quiet_resonant_gone_6581 = 384.0;

// 1 / Q for resonance 0, 4, 8 and 15, linear between; the resonance also lifts the gain.
// Fit: Resonance
// Fit rows: /^resonance /
inline constexpr std::array<double, 4> damping_points{1.33, 1.07, 0.8925, 0.395};
inline constexpr double resonance_gain_db = 0.776;  // at resonance 15

// The resonance network hangs its resistors on the integrators' summing nodes. While a
// transistor is barely open its own resistance dwarfs them; once it is well open they take a
// share of its current, and the integrators run slower than the cutoff curve says: a
// resonant corner high up the register range rises less above the plain one than the
// feedback alone would lift it. The share at resonance 15 (in proportion below), and where it
// comes in: from none where the quiet cutoff reaches what the middle curve gives at register
// value load_from_6581 to all of it at load_full_6581.
// Fit: Resonance ToneLowPassResonance15
// Fit rows: /resonance 15 LP -3dB$|tone LP r15 .* FC \$[4-7].. f-3dB$/
inline constexpr double resonance_load_6581 = 0.14;
inline constexpr double load_from_6581 = 955.8;
inline constexpr double load_full_6581 = 1113.0;

// Gains of the filter outputs into the mixer (before the summer's inversion), and the
// parts of the low- and band-pass nodes that the 6581's high-pass output carries. The
// low-pass part sets the floor that a steady low tone keeps under the high-pass, the same
// at every cutoff; the band-pass part rises at 6 dB per octave toward the cutoff, so the
// output climbs from that floor more gently than the high-pass node alone and reaches its
// passband at a lower frequency.
// Fit: LowPassCutoffFollowsTheCurveAndRangeSettings BandAndHighPass Resonance
// Fit rows: /(passband gain|BP peak gain|HP gain)$/
inline constexpr double low_gain_6581 = 0.74;
inline constexpr double band_gain_6581 = 0.80;
inline constexpr double high_gain_6581 = 0.55;
inline constexpr double high_leak_6581 = -0.055;
inline constexpr double high_band_6581 = 0.295;
// The band-pass output carries a little of the low-pass too, which widens the band below its
// peak and moves its centre down to where the chip's lies.
// Fit: BandAndHighPass ToneBandPass
// Fit rows: /BP (centre|lower -3dB)$|tone BP r0 .* (centre|lower)$/
inline constexpr double band_leak_6581 = 0.2;
// As the cutoff transistor opens, the resonance network couples more of the low-pass into the
// band-pass output: this much more per resonance step, faded in from band_leak_from_6581 to
// band_leak_full_6581 (register values of the middle curve that give the same quiet cutoff, as
// for the openings). With resonance a steady tone's band then keeps the chip's width below its
// peak, up to the top of the register range where the peak lies near the top of the audible
// range.
// Fit: ToneBandPass
// Fit rows: /tone BP r8 .* (lower|centre)$/
inline constexpr double band_leak_resonance_6581 = 0.033;
inline constexpr double band_leak_from_6581 = 0.0;
inline constexpr double band_leak_full_6581 = 100.0;
// The resonance network couples more of the band-pass node into the high-pass output too, this
// much more per resonance step, so that a resonant high-pass reaches its passband lower, as the
// chip's does.
// Fit: ToneHighPass
// Fit rows: /tone HP r8 .* f-3dB$/
inline constexpr double high_band_resonance_6581 = 0.018;
// Where it holds the swing opening within the loud opening's limit, at the bottom of the register
// range, the resonance network couples the low-pass node into the high-pass output against the
// high-pass node's swing at the peak, this much per resonance step: a resonant loud saw's high-pass
// there keeps the chip's flat passband with no bump at its corner, as the low-pass keeps its peak.
// Fit: ToneHighPass
// Fit rows: /tone HP r8 FC \$(000|040|080) (f-3dB|R|peak)$/
inline constexpr double high_low_resonance_6581 = 0.0375;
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
// Fit: ToneHighPass
// Fit rows: /tone HP r0 FC \$(0C0|100|140|180|1C0|200) (f-3dB|220 Hz re\. R)$/
inline constexpr double high_leak_tone_6581 = 0.07;
inline constexpr double high_leak_tone_from_6581 = 128.0;
inline constexpr double high_leak_tone_full_6581 = 192.0;
inline constexpr double high_leak_tone_fade_6581 = 384.0;
inline constexpr double high_leak_tone_gone_6581 = 576.0;
inline constexpr double high_leak_tone_resonance_6581 = 8.0;
// Where the cutoff curve's steep rise begins and the transistor turns on, the high-pass output
// carries high_band_turn_6581 more of the band-pass node without resonance: from
// high_band_turn_from_6581, fully from high_band_turn_full_6581, giving way between
// high_band_turn_fade_6581 and high_band_turn_gone_6581 (register values of the middle curve that
// give the same quiet cutoff); the resonance network takes it back, none from resonance
// high_bottom_resonance_6581 below. A loud saw's high-pass then climbs to its passband earlier at
// FC $140 and $180, its corners coming down to the chip's while its floor there, which lies well
// above the chip's, rises a little further. Fitted rather than modelled, on the corner at $180;
// the one at $140, which lay 0.16 octave high, came along to the chip's.
// Fit: ToneHighPass
// Fit rows: /tone HP r0 FC \$(140|180) f-3dB$/
inline constexpr double high_band_turn_6581 = 0.15;
inline constexpr double high_band_turn_from_6581 = 256.0;
inline constexpr double high_band_turn_full_6581 = 320.0;
inline constexpr double high_band_turn_fade_6581 = 384.0;
inline constexpr double high_band_turn_gone_6581 = 448.0;
// Lower still, where the cutoff transistor is shut hard enough that the loud opening is held
// within its limit (loud_most_from_6581 to loud_most_gone_6581 above), the summer's amplifier
// follows the low-pass node the other way whatever the signal, by high_leak_bottom_6581 of it,
// and the high-pass output keeps none of the band-pass node: a low tone's high-pass floor sinks and
// the output climbs to its passband later and more steeply, as on the chip at FC $000. The
// resonance network, hung on the band-pass node, takes both back as the resonance rises, none
// from resonance high_bottom_resonance_6581. Fitted on the loud saw's high-pass corner and floor
// at FC $000, where they come to the chip's; at $040 the corner rises with them, from 0.7 to 0.4
// octave below the chip's.
// Fit: ToneHighPass
// Fit rows: /tone HP r0 FC \$000 (f-3dB|220 Hz re\. R)$/
inline constexpr double high_leak_bottom_6581 = 0.08;
inline constexpr double high_bottom_resonance_6581 = 8.0;
// Where the transistor turns on, with the high-pass output alone switched to the summer, the
// summer's amplifier no longer shares the band-pass node with the low-pass output's: the high-pass
// output carries high_alone_band_6581 less of the band-pass node there, which lets a low tone's
// floor sink toward the chip's, and the lighter load on the node leaves the loop's damping
// high_alone_damping_6581 of its figure, which brings the corner, that the smaller band share
// lifts, back down. A window of the register range from high_alone_from_6581, fully from
// high_alone_full_6581, giving way between high_alone_fade_6581 and high_alone_gone_6581; the
// resonance network takes both back as above, none from resonance high_bottom_resonance_6581.
// Fitted rather than modelled, on the loud saw's high-pass floor and corner at FC $140.
// Fit: ToneHighPass
// Fit rows: /tone HP r0 FC \$140 (f-3dB|220 Hz re\. R)$/
inline constexpr double high_alone_band_6581 = 0.25;
inline constexpr double high_alone_damping_6581 = 0.8;
inline constexpr double high_alone_from_6581 = 288.0;
inline constexpr double high_alone_full_6581 = 304.0;
inline constexpr double high_alone_fade_6581 = 336.0;
inline constexpr double high_alone_gone_6581 = 352.0;
// Lower down, a little above the shut bottom, the same lighter load works the other way: there
// the high-pass output carries high_alone_low_band_6581 less of the band-pass node and the loop's
// damping rises to high_alone_low_damping_6581 of its figure, so a low tone's corner climbs
// from the shut bottom's as the chip's does rather than staying near it. A window from
// high_alone_low_from_6581, fully from high_alone_low_full_6581, giving way between
// high_alone_low_fade_6581 and high_alone_low_gone_6581, so the shut bottom and FC $080 keep
// their corners; the resonance network takes it back as above.
// Fitted rather than modelled, on a tone's high-pass corner at FC $040.
// Fit: ToneHighPass
// Fit rows: /tone HP r0 FC \$040 f-3dB$/
inline constexpr double high_alone_low_band_6581 = 0.25;
inline constexpr double high_alone_low_damping_6581 = 1.25;
inline constexpr double high_alone_low_from_6581 = 32.0;
inline constexpr double high_alone_low_full_6581 = 56.0;
inline constexpr double high_alone_low_fade_6581 = 72.0;
inline constexpr double high_alone_low_gone_6581 = 96.0;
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
// Fit: ToneHighPass
// Fit rows: /tone HP r8 FC \$0C0 220 Hz re\. R$/
inline constexpr double high_alone_resonant_w_6581 = 0.59;
inline constexpr double high_alone_resonant_low_6581 = 0.12;
inline constexpr double high_alone_resonant_from_6581 = 160.0;
inline constexpr double high_alone_resonant_full_6581 = 184.0;
inline constexpr double high_alone_resonant_fade_6581 = 200.0;
inline constexpr double high_alone_resonant_gone_6581 = 224.0;
inline constexpr double high_alone_resonant_reach_6581 = 4.0;
// With the band-pass output alone switched to the summer and no resonance, a little below where
// the cutoff transistor turns on, the summer's amplifier loads the band-pass node on its own: the
// integrators run slower, at band_alone_w_6581 of their figure, and the loop's damping falls to
// band_alone_damping_6581 of its figure, so a tone's pass band narrows about the same centre, its
// upper edge coming down more than its lower edge rises, as the chip's does. A window from
// band_alone_from_6581, fully from band_alone_full_6581, giving way between band_alone_fade_6581
// and band_alone_gone_6581, so FC $080 and $100 keep their edges; the resonance network takes it
// back, none from resonance high_bottom_resonance_6581.
// Fitted rather than modelled, on a tone's band-pass edges and centre at FC $0C0.
// Fit: ToneBandPass
// Fit rows: /tone BP r0 FC \$0C0 (lower|upper|centre)$/
inline constexpr double band_alone_w_6581 = 0.73;
inline constexpr double band_alone_damping_6581 = 0.88;
inline constexpr double band_alone_from_6581 = 160.0;
inline constexpr double band_alone_full_6581 = 184.0;
inline constexpr double band_alone_fade_6581 = 200.0;
inline constexpr double band_alone_gone_6581 = 224.0;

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
// Fit: ToneBandPass
// Fit rows: /tone BP r(0|8) FC \$(000|040|080|0C0) upper$/
inline constexpr double band_lag_hz_6581 = 1200.0;
inline constexpr double band_lag_6581 = 0.8;
inline constexpr double band_lag_resonant_6581 = 1.0;
inline constexpr double band_lag_resonant_fade_6581 = 160.0;
inline constexpr double band_lag_gone_6581 = 224.0;

}  // namespace residfp::filter6581
