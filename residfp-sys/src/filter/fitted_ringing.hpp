// A square wave's ringing at resonance: how far it holds, damps, opens and passes on at each
// stretch of the register range, loud and quiet. Fitted: every level, share and window below
// was fitted to the steady-tone targets (tools/sid-fit.py re-derives one).
#pragma once

#include <array>

namespace residfp::filter6581 {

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
// Fit: ToneLowPassResonance15
// Fit rows: /tone LP r15 pulse S8 FC \$(0[048C]0|100) /
inline constexpr double even_ring_level_6581 = 3000.0;
inline constexpr double even_ring_width_6581 = 1000.0;
inline constexpr double even_ring_fade_6581 = 140.0;
inline constexpr double even_ring_gone_6581 = 180.0;
inline constexpr double even_ring_lift_6581 = 97.0 / 64.0;
inline constexpr double even_ring_lift_from_6581 = 1700.0;
inline constexpr double even_ring_lift_width_6581 = 500.0;
// At the very bottom the transistor is shut hardest and the ringing loads the network least, so
// there the network takes only even_ring_bottom_keep_6581 of the flicker, all of it again by
// even_ring_bottom_width_6581 register values up; a quiet pulse's resonant low-pass corner at
// FC $000 rises to the chip's while its peak stays at the fundamental.
// Fitted on the resonance-15 quiet pulse corner at FC $000.
// Fit: ToneLowPassResonance15
// Fit rows: /tone LP r15 pulse S8 FC \$000 f-3dB$/
inline constexpr double even_ring_bottom_keep_6581 = 0.76;
inline constexpr double even_ring_bottom_width_6581 = 128.0;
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
// Fit: ToneLowPassResonance15
// Fit rows: /tone LP r15 pulse S8 FC \$(0C0|100) /
inline constexpr double even_ring_partial_6581 = 0.4;
inline constexpr double even_ring_partial_fade_6581 = 256.0;
inline constexpr double even_ring_partial_gone_6581 = 300.0;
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
// Fit: ToneLowPassResonance15
// Fit rows: /tone LP r15 pulse S15 FC \$(140|180|1C0|200|240|280|2C0|300|340) /
inline constexpr double even_ring_damping_6581 = 0.45;
inline constexpr double even_ring_band_6581 = 0.25;
inline constexpr double even_ring_open_6581 = 20.0;
inline constexpr double even_ring_top_from_6581 = 288.0;
inline constexpr double even_ring_top_full_6581 = 320.0;
inline constexpr double even_ring_top_fade_6581 = 832.0;
inline constexpr double even_ring_top_gone_6581 = 896.0;
inline constexpr double even_ring_skew_6581 = 500.0;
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
// Fit: ToneLowPassResonance15
// Fit rows: /tone LP r15 pulse S15 FC \$(140|180) f-3dB$/
inline constexpr double even_ring_held_open_6581 = 0.055;
inline constexpr double even_ring_held_damping_6581 = 0.28;
inline constexpr double even_ring_held_from_6581 = 256.0;
inline constexpr double even_ring_held_full_6581 = 288.0;
inline constexpr double even_ring_held_fade_6581 = 320.0;
inline constexpr double even_ring_held_gone_6581 = 512.0;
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
// Fit: ToneLowPassResonance15
// Fit rows: /tone LP r15 pulse S15 FC \$(1C0|200) f-3dB$/
inline constexpr double even_ring_corner_damping_6581 = 0.5;
inline constexpr double even_ring_corner_from_6581 = 384.0;
inline constexpr double even_ring_corner_full_6581 = 448.0;
inline constexpr double even_ring_ease_damping_6581 = -0.2;
inline constexpr double even_ring_ease_band_6581 = -0.1;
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
// Fit: ToneLowPassResonance15
// Fit rows: /tone LP r15 pulse S15 FC \$040 /
inline constexpr double steady_ring_loud_cut_6581 = 1.0;
inline constexpr double steady_ring_swing_cut_6581 = 0.1;
inline constexpr double steady_ring_damping_6581 = 0.4;
inline constexpr double steady_ring_level_6581 = 4000.0;
inline constexpr double steady_ring_width_6581 = 1000.0;
inline constexpr double steady_ring_skew_6581 = 600.0;
inline constexpr double steady_ring_full_6581 = 64.0;
inline constexpr double steady_ring_gone_6581 = 128.0;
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
// Fit: ToneLowPassResonance15
// Fit rows: /tone LP r15 pulse S15 FC \$(0C0|100) peak$/
inline constexpr double even_ring_low_band_6581 = 0.7;
inline constexpr double even_ring_low_band_full_6581 = 192.0;
inline constexpr double even_ring_low_band_gone_6581 = 320.0;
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
// Fit: ToneLowPassResonance15
// Fit rows: /tone LP r15 pulse S15 FC \$(0[048C]0|100) /
inline constexpr std::array<double, 6> even_ring_square_hz_6581{500.0, 400.0,  525.0,
                                                                870.0, 1375.0, 1375.0};
inline constexpr std::array<double, 6> even_ring_square_lift_6581{3.0, 2.5, 3.5, 4.5, 7.0, 0.0};
inline constexpr std::array<double, 6> even_ring_square_damping_6581{0.5, 0.15,  0.9,
                                                                     0.8, -0.05, 0.0};
// At $100, where the loud opening's flicker spreads the ringing into a dip just below the peak,
// the network's charge holds the transistor steady part of the way, even_ring_square_steady_6581
// of the steady hold at the bottom, and opens both integrators steadily by
// even_ring_square_open_6581 register values in its place, so the corner stays at the chip's
// while the band lifts the broad top at about 0.42x of it; both rise from $0C0 to $100 and are
// gone at $140 (register values of the middle curve, as above). Fitted on the resonance-15 loud
// pulse figures at $100: the steady hold alone takes the corner 0.4 octave down, the opening
// alone moves the peak up with the corner, and the peak's place holds by a few tenths of a dB,
// as the chip's own top is broad.
// Fit: ToneLowPassResonance15
// Fit rows: /tone LP r15 pulse S15 FC \$100 /
inline constexpr double even_ring_square_steady_6581 = 0.6;
inline constexpr double even_ring_square_open_6581 = 100.0;
inline constexpr double even_ring_square_hold_from_6581 = 192.0;
inline constexpr double even_ring_square_hold_full_6581 = 256.0;
inline constexpr double even_ring_square_hold_gone_6581 = 320.0;
inline constexpr double even_ring_square_width_6581 = 1.2;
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
// Fit: ToneLowPassResonance15
// Fit rows: /tone LP r15 pulse S8 FC \$040 f-3dB$/
inline constexpr double even_ring_quiet_steady_open_6581 = 100.0;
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
// Fit: ToneLowPassResonance8
// Fit rows: /tone LP r8 pulse S15 FC \$000 f-3dB$/
inline constexpr double steady_bottom_cut_6581 = 1.0;
inline constexpr double steady_bottom_level_6581 = 2000.0;
inline constexpr double steady_bottom_width_6581 = 1000.0;
inline constexpr double steady_bottom_fade_6581 = 16.0;
inline constexpr double steady_bottom_gone_6581 = 48.0;
inline constexpr double steady_bottom_reach_6581 = 4.0;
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
// Fit: ToneLowPassResonance8
// Fit rows: /tone LP r8 pulse S8 FC \$080 f-3dB$/
inline constexpr double quiet_hold_swing_cut_6581 = 0.3;
inline constexpr double quiet_hold_top_6581 = 3500.0;
inline constexpr double quiet_hold_width_6581 = 500.0;
inline constexpr double quiet_hold_from_6581 = 100.0;
inline constexpr double quiet_hold_full_6581 = 128.0;
inline constexpr double quiet_hold_gone_6581 = 156.0;
// A quieter square's ringing charges the network too, though its feedback, driven less far, no
// longer holds one working point and damps the resonance more: there both integrators open by
// even_ring_quiet_held_open_6581 register values per output unit by which the held smaller swing
// passes even_ring_quiet_held_level_6581, and the damping rises by
// even_ring_quiet_held_damping_6581 of itself, over the same rise and hold as above but gone
// between even_ring_quiet_held_fade_6581 and even_ring_quiet_held_gone_6581. A quiet resonant
// pulse's corner at FC $140 and $180 rises to the chip's, well above its peak, which keeps the
// chip's place and a broad top. Fitted on the resonance-15 quiet pulse corners at FC $140 and
// $180; at $1C0 the same opening lifts the corner to the chip's but moves the peak a harmonic up.
// Fit: ToneLowPassResonance15
// Fit rows: /tone LP r15 pulse S8 FC \$(140|180) f-3dB$/
inline constexpr double even_ring_quiet_held_open_6581 = 0.07;
inline constexpr double even_ring_quiet_held_level_6581 = 1000.0;
inline constexpr double even_ring_quiet_held_damping_6581 = 0.6;
inline constexpr double even_ring_quiet_held_fade_6581 = 384.0;
inline constexpr double even_ring_quiet_held_gone_6581 = 448.0;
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
// Fit: ToneLowPassResonance15
// Fit rows: /tone LP r15 pulse S8 FC \$(140|180|1C0|340|380|3C0|400) /
inline constexpr double even_ring_quiet_band_6581 = 0.25;
inline constexpr double even_ring_quiet_open_6581 = 20.0;
inline constexpr double even_ring_quiet_fade_6581 = 448.0;
inline constexpr double even_ring_quiet_gone_6581 = 512.0;
inline constexpr double even_ring_quiet_close_6581 = -50.0;
inline constexpr double even_ring_quiet_high_from_6581 = 768.0;
inline constexpr double even_ring_quiet_high_fade_6581 = 1024.0;
inline constexpr double even_ring_quiet_high_gone_6581 = 1088.0;
// Where the quieter square's held ringing has given way, over the same stretch as the loud
// square's from even_ring_corner_from_6581 to even_ring_held_gone_6581 and most at
// even_ring_corner_full_6581, its ringing damps the resonance even_ring_quiet_corner_damping_6581
// of itself more and passes even_ring_quiet_corner_band_6581 more of the band-pass node to the
// low-pass output, so the peak, which the held ringing's damping no longer keeps down, sinks back
// and broadens, and the response above it falls as slowly as the chip's: a quiet resonant pulse's
// corner at FC $1C0 rises to the chip's while its peak keeps its place. Fitted on that corner;
// 0.3 to 0.4 and 0.25 to 0.35 give the same rows.
// Fit: ToneLowPassResonance15
// Fit rows: /tone LP r15 pulse S8 FC \$1C0 f-3dB$/
inline constexpr double even_ring_quiet_corner_damping_6581 = 0.35;
inline constexpr double even_ring_quiet_corner_band_6581 = 0.3;
// The integrators' amplifiers have little gain, so the transistor's end at an amplifier's input
// follows the amplifier's output a little. A wide swing of the low-pass node, the second
// integrator's output, thus moves that transistor whatever the wave's shape, and beyond
// low_swing_level_6581 (its mean distance from its rest) opens it by low_swing_shift_6581
// register values per output unit, faded over the register range as the one-sided opening. A
// loud square wave below its cutoff swings the node that far; a saw of the same level or noise
// seldom does. It takes hold a little lower than the one-sided opening, from
// low_swing_rise_6581, fully from low_swing_full_6581, and fades out the same way.
// Fit: ToneLowPassResonance0
// Fit rows: /tone LP r0 pulse S15 FC .* f-3dB$/
inline constexpr double low_swing_level_6581 = 2500.0;
inline constexpr double low_swing_shift_6581 = 0.07;
inline constexpr double low_swing_rise_6581 = 256.0;
inline constexpr double low_swing_full_6581 = 384.0;
inline constexpr double low_rest_seconds_6581 = 0.02;
inline constexpr double low_swing_seconds_6581 = 0.005;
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
// Fit: ToneLowPassResonance0
// Fit rows: /tone LP r0 pulse S15 FC \$(040|080) f-3dB$/
inline constexpr double low_swing_even_cut_6581 = 0.3;
inline constexpr double low_swing_even_width_6581 = 1000.0;
inline constexpr double low_swing_even_full_6581 = 64.0;
inline constexpr double low_swing_even_fade_6581 = 128.0;

}  // namespace residfp::filter6581
