// A loud or quiet saw's held swing: the lifts and bands of the low-pass output it brings, the
// lags of that output's amplifier, the held pulls toward the loud opening's mean and the
// swing held over the period. Fitted: every share, corner, table point and window below was
// fitted to the steady-tone targets (tools/sid-fit.py re-derives one).
#pragma once

#include <array>

namespace residfp::filter6581 {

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
// Fit: ToneLowPassResonance15
// Fit rows: /tone LP r15 saw S15 FC \$(1C0|200|240|280|2C0) /
inline constexpr double resonant_shelf_6581 = 0.55;
inline constexpr double resonant_shelf_hz_6581 = 1500.0;
inline constexpr double resonant_shelf_damping_6581 = 0.65;
inline constexpr double resonant_shelf_level_6581 = 1500.0;
inline constexpr double resonant_shelf_width_6581 = 300.0;
inline constexpr double resonant_shelf_from_6581 = 384.0;
inline constexpr double resonant_shelf_full_6581 = 448.0;
inline constexpr double resonant_shelf_fade_6581 = 704.0;
inline constexpr double resonant_shelf_gone_6581 = 768.0;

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
// Fit: ToneLowPassResonance0
// Fit rows: /tone LP r0 saw S15 FC \$(140|180) /
inline constexpr double plain_lag_hz_6581 = 5000.0;
inline constexpr double plain_lag_open_6581 = 90.0;
inline constexpr double plain_lag_level_6581 = 1600.0;
inline constexpr double plain_lag_from_6581 = 320.0;
inline constexpr double plain_lag_full_6581 = 384.0;
inline constexpr double plain_lag_gone_6581 = 448.0;
inline constexpr double plain_lag_out_from_6581 = 256.0;
inline constexpr double plain_lag_out_full_6581 = 320.0;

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
// Fit: ToneLowPassResonance0
// Fit rows: /tone LP r0 saw S15 FC \$(000|040) /
inline constexpr double plain_hold_seconds_6581 = 0.005;
inline constexpr double plain_hold_share_6581 = 0.18;
inline constexpr double plain_hold_level_6581 = 800.0;
inline constexpr double plain_hold_full_6581 = 64.0;
inline constexpr double plain_hold_gone_6581 = 112.0;

// Higher up, where the transistor starts to open, the same per-step sweep spreads a loud saw's
// harmonics well above the corner into a floor as well, but holding the opening flat there shuts
// the corner and lifts the harmonics just above it. The chip's opening still moves within a
// period, only less at the ramp's reset edge: the loud opening moves plain_blend_share_6581 of
// the way from its step's value toward plain_blend_lift_6581 times its held mean, which keeps the
// corner where the step-by-step opening puts it, in a window of the register range from
// plain_blend_from_6581 to plain_blend_gone_6581, with the same gates as there. Fitted on the
// loud saw's low-pass harmonics at FC $100.
// Fit: ToneLowPassResonance0
// Fit rows: /tone LP r0 saw S15 FC \$100 /
inline constexpr double plain_blend_share_6581 = 0.65;
inline constexpr double plain_blend_lift_6581 = 2.2;
inline constexpr double plain_blend_from_6581 = 192.0;
inline constexpr double plain_blend_full_6581 = 224.0;
inline constexpr double plain_blend_fade_6581 = 288.0;
inline constexpr double plain_blend_gone_6581 = 320.0;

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
// Fit: ToneLowPassResonance0
// Fit rows: /tone LP r0 saw S15 FC \$140 /
inline constexpr double plain_low_drive_share_6581 = 1.5;
inline constexpr double plain_low_drive_lift_6581 = 5.0;
inline constexpr double plain_low_drive_mean_6581 = 0.65;
inline constexpr double plain_low_drive_from_6581 = 288.0;
inline constexpr double plain_low_drive_full_6581 = 320.0;
inline constexpr double plain_low_drive_fade_6581 = 320.0;
inline constexpr double plain_low_drive_gone_6581 = 352.0;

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
// Fit: ToneLowPassResonance0
// Fit rows: /tone LP r0 saw S15 FC \$180 /
inline constexpr double plain_upper_drive_share_6581 = -1.0;
inline constexpr double plain_upper_drive_lift_6581 = 0.0;
inline constexpr double plain_upper_drive_mean_6581 = 40.0;
inline constexpr double plain_upper_drive_from_6581 = 352.0;
inline constexpr double plain_upper_drive_full_6581 = 384.0;
inline constexpr double plain_upper_drive_fade_6581 = 384.0;
inline constexpr double plain_upper_drive_gone_6581 = 416.0;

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
// Fit: ToneLowPassResonance0
// Fit rows: /tone LP r0 saw S15 FC \$0C0 /
inline constexpr double plain_lower_drive_share_6581 = 0.45;
inline constexpr double plain_lower_drive_lift_6581 = 3.0;
inline constexpr double plain_lower_drive_mean_6581 = 11.0;
inline constexpr double plain_lower_drive_from_6581 = 160.0;
inline constexpr double plain_lower_drive_full_6581 = 192.0;
inline constexpr double plain_lower_drive_fade_6581 = 192.0;
inline constexpr double plain_lower_drive_gone_6581 = 224.0;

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
// Fit: ToneLowPassResonance0
// Fit rows: /tone LP r0 saw S15 FC \$100 /
inline constexpr double plain_band_6581 = 0.3;
inline constexpr double plain_band_from_hz_6581 = 150.0;
inline constexpr double plain_band_to_hz_6581 = 500.0;
inline constexpr double plain_band_from_6581 = 192.0;
inline constexpr double plain_band_full_6581 = 256.0;
inline constexpr double plain_band_fade_6581 = 256.0;
inline constexpr double plain_band_gone_6581 = 288.0;

// There too, where the corner stands between a loud saw's third and fourth harmonic, the same held
// swing already makes the low-pass output lag, and more: the output follows plain_low_lag_6581 of
// what it carries through a one-pole of plain_low_lag_hz_6581, while the swing opens both
// integrators by plain_low_lag_open_6581 register values. The corner and the second harmonic rise
// to the chip's while the fall from the third harmonic to the fourth grows steeper, which the
// integrators alone do not give. The same gate, in a window of the register range from
// plain_low_lag_from_6581 to plain_low_lag_gone_6581, where the band above does not reach. Fitted
// on the loud saw's low-pass harmonics at FC $0C0 with the low-pass node's drive there: the
// fourth harmonic and the corner meet theirs within a few hundredths of a dB or octave.
// Fit: ToneLowPassResonance0
// Fit rows: /tone LP r0 saw S15 FC \$0C0 /
inline constexpr double plain_low_lag_6581 = 0.8;
inline constexpr double plain_low_lag_hz_6581 = 1050.0;
inline constexpr double plain_low_lag_open_6581 = 70.0;
inline constexpr double plain_low_lag_from_6581 = 160.0;
inline constexpr double plain_low_lag_full_6581 = 192.0;
inline constexpr double plain_low_lag_fade_6581 = 192.0;
inline constexpr double plain_low_lag_gone_6581 = 224.0;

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
// Fit: ToneLowPassResonance0
// Fit rows: /tone LP r0 saw S15 FC \$000 /
inline constexpr double plain_shut_lag_6581 = 0.8;
inline constexpr double plain_shut_lag_hz_6581 = 850.0;
inline constexpr double plain_shut_lag_open_6581 = 15.0;
inline constexpr double plain_shut_lag_gone_6581 = 64.0;
inline constexpr double plain_shut_edge_6581 = 2.5;
inline constexpr double plain_shut_edge_hz_6581 = 3200.0;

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
// Fit: ToneLowPassResonance0
// Fit rows: /tone LP r0 saw S15 FC \$080 /
inline constexpr double plain_bottom_band_6581 = 0.36;
inline constexpr double plain_bottom_band_damping_6581 = 0.118;
inline constexpr double plain_bottom_band_from_hz_6581 = 85.0;
inline constexpr double plain_bottom_band_to_hz_6581 = 265.0;
inline constexpr double plain_bottom_band_from_6581 = 64.0;
inline constexpr double plain_bottom_band_full_6581 = 128.0;
inline constexpr double plain_bottom_band_fade_6581 = 128.0;
inline constexpr double plain_bottom_band_gone_6581 = 160.0;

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
// Fit jointly: ToneLowPassResonance15
// Fit rows: /tone LP r15 saw S15 FC \$(000|040|080|0C0|100|140|180) /
inline constexpr std::array<double, 7> resonant_low_shelf_6581{0.7, 1.86, 0.9,  1.425,
                                                               0.7, 1.0,  1.375};
inline constexpr std::array<double, 7> resonant_low_shelf_damping_6581{0.3,   0.245, 0.36, -0.29,
                                                                       -0.39, 0.0,   0.83};
inline constexpr std::array<double, 7> resonant_low_shelf_from_hz_6581{71.2,  340.0, 327.0, 400.0,
                                                                       410.0, 641.5, 906.0};
inline constexpr std::array<double, 7> resonant_low_shelf_to_hz_6581{2197.2, 1990.0, 2550.0, 1474.0,
                                                                     6750.0, 7383.0, 4112.0};
inline constexpr std::array<double, 7> resonant_low_shelf_steep_6581{0.0, 1.0, 1.0, 1.0,
                                                                     1.3, 1.0, 0.74};
inline constexpr std::array<double, 7> resonant_low_shelf_top_steep_6581{0.0, 0.17, 0.795, 0.9,
                                                                         1.3, 0.0,  0.0};
inline constexpr std::array<double, 7> resonant_low_shelf_open_6581{0.0,   53.5, 34.0, 8.0,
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
// Fit jointly: ToneLowPassResonance15
// Fit rows: /tone LP r15 saw S15 FC \$100 /
inline constexpr std::array<double, 7> resonant_low_shelf_high_6581{0.0,  0.1, 0.0, 0.0,
                                                                    0.13, 0.0, 0.0};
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
// Fit jointly: ToneLowPassResonance15
// Fit rows: /tone LP r15 saw S15 FC \$040 /
inline constexpr std::array<double, 7> resonant_low_shelf_band_6581{0.0, -0.25, 0.0, 0.0,
                                                                    0.0, 0.0,   0.0};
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
// Fit jointly: ToneLowPassResonance15
// Fit rows: /tone LP r15 saw S15 FC \$(000|080|0C0) /
inline constexpr std::array<double, 7> resonant_low_shelf_cut_6581{1.0, 0.385, 1.0,  1.0,
                                                                   0.0, 0.0,   0.267};
inline constexpr std::array<double, 7> resonant_low_shelf_cut_hz_6581{
    2100.0, 880.0, 3100.0, 3950.0, 3000.0, 3000.0, 4160.0};
inline constexpr std::array<double, 7> resonant_low_shelf_cut_two_6581{1.0, 1.0, 1.0, 0.95,
                                                                       0.0, 0.0, 0.0};
inline constexpr std::array<double, 7> resonant_low_shelf_cut_peak_6581{0.95, 0.72, 0.6, 0.6875,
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
// Fit jointly: ToneLowPassResonance15
// Fit rows: /tone LP r15 saw S15 FC \$0C0 /
inline constexpr std::array<double, 7> resonant_low_shelf_ring_6581{0.0, 0.0, 0.0, 1.0,
                                                                    0.0, 0.0, 0.0};
inline constexpr std::array<double, 3> resonant_low_shelf_ring_hz_6581{2200.0, 1126.0, 5700.0};
inline constexpr std::array<double, 3> resonant_low_shelf_ring_damping_6581{1.02, 0.404, 1.07};
inline constexpr std::array<double, 3> resonant_low_shelf_ring_gain_6581{-0.356, 0.226, 0.279};
inline constexpr double resonant_low_shelf_step_6581 = 64.0;
inline constexpr double resonant_low_shelf_fade_6581 = 384.0;
inline constexpr double resonant_low_shelf_gone_6581 = 448.0;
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
// Fit: ToneLowPassResonance15
// Fit rows: /tone LP r15 saw S15 FC \$140 /
inline constexpr double steady_swing_seconds_6581 = 0.001826;
inline constexpr double steady_swing_level_6581 = 256.0;
inline constexpr double steady_swing_share_6581 = 1.483;
inline constexpr double steady_swing_damping_6581 = 0.42;
inline constexpr double steady_swing_skew_6581 = 1500.0;
inline constexpr double steady_swing_skew_width_6581 = 500.0;
inline constexpr double steady_swing_from_6581 = 288.0;
inline constexpr double steady_swing_full_6581 = 304.0;
inline constexpr double steady_swing_fade_6581 = 336.0;
inline constexpr double steady_swing_gone_6581 = 352.0;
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
// Fit: ToneLowPassResonance15
// Fit rows: /tone LP r15 saw S15 FC \$0C0 /
inline constexpr double steady_swing_low_hold_6581 = 0.8125;
inline constexpr double steady_swing_low_share_6581 = 2.0;
inline constexpr double steady_swing_low_damping_6581 = 0.27;
inline constexpr double steady_swing_low_from_6581 = 160.0;
inline constexpr double steady_swing_low_full_6581 = 176.0;
inline constexpr double steady_swing_low_fade_6581 = 208.0;
inline constexpr double steady_swing_low_gone_6581 = 224.0;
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
// Fit: ToneLowPassResonance15
// Fit rows: /tone LP r15 saw S15 FC \$100 /
inline constexpr double steady_swing_mid_share_6581 = 1.4;
inline constexpr double steady_swing_mid_damping_6581 = 0.2875;
inline constexpr double steady_swing_mid_from_6581 = 224.0;
inline constexpr double steady_swing_mid_full_6581 = 240.0;
inline constexpr double steady_swing_mid_fade_6581 = 272.0;
inline constexpr double steady_swing_mid_gone_6581 = 288.0;
// A step higher, at FC $180, the network holds the swing longer still, over several periods of a
// low tone (steady_swing_top_seconds_6581): a follower of half the period or more still lets the
// filter move within it, and the eighth harmonic, between the two frequencies, stays 4 dB under
// the chip's broad top; held over 20 ms it comes to the chip's. There the swing comes in
// steady_swing_top_6581 as strongly, in a window from steady_swing_top_from_6581, fully at
// steady_swing_top_full_6581, gone by steady_swing_top_gone_6581, and the network damps the
// resonance only steady_swing_top_damping_6581 of itself more, as the band's point at FC $180
// above damps it already. Fitted with that point.
// Fit: ToneLowPassResonance15
// Fit rows: /tone LP r15 saw S15 FC \$180 /
inline constexpr double steady_swing_top_seconds_6581 = 0.02;
inline constexpr double steady_swing_top_6581 = 1.064;
inline constexpr double steady_swing_top_damping_6581 = 0.12;
inline constexpr double steady_swing_top_from_6581 = 352.0;
inline constexpr double steady_swing_top_full_6581 = 384.0;
inline constexpr double steady_swing_top_gone_6581 = 416.0;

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
// Fit: ToneLowPassResonance15
// Fit rows: /tone LP r15 saw S8 FC \$(080|0C0|100|1C0|200) (f-3dB|peak)$/
inline constexpr std::array<double, 10> quiet_low_shelf_6581{0.0, 0.0, 0.0, 1.0, 1.5,
                                                             0.0, 0.0, 0.0, 0.8, 0.0};
inline constexpr std::array<double, 10> quiet_low_shelf_damping_6581{0.0, 0.0, 0.0,  0.13, 0.1,
                                                                     0.0, 0.0, 0.15, 0.3,  0.0};
inline constexpr std::array<double, 10> quiet_low_shelf_from_hz_6581{
    300.0, 300.0, 300.0, 250.0, 300.0, 300.0, 300.0, 1800.0, 1800.0, 1800.0};
inline constexpr std::array<double, 10> quiet_low_shelf_to_hz_6581{
    700.0, 700.0, 700.0, 600.0, 800.0, 700.0, 700.0, 2800.0, 2800.0, 2800.0};
inline constexpr std::array<double, 10> quiet_low_shelf_open_6581{0.0, 0.0, 0.0,  0.0, 0.0,
                                                                  0.0, 0.0, 20.0, 0.0, 0.0};
inline constexpr double quiet_low_shelf_level_6581 = 600.0;
inline constexpr double quiet_low_shelf_width_6581 = 200.0;
inline constexpr double quiet_even_shelf_6581 = 1.5;
inline constexpr double quiet_even_shelf_damping_6581 = 0.45;
inline constexpr double quiet_even_shelf_from_hz_6581 = 400.0;
inline constexpr double quiet_even_shelf_to_hz_6581 = 1000.0;
inline constexpr double quiet_even_shelf_top_6581 = 2100.0;
inline constexpr double quiet_even_shelf_width_6581 = 200.0;
inline constexpr double quiet_even_shelf_skew_6581 = 1000.0;
inline constexpr double quiet_even_shelf_from_6581 = 96.0;
inline constexpr double quiet_even_shelf_full_6581 = 128.0;
inline constexpr double quiet_even_shelf_gone_6581 = 160.0;

}  // namespace residfp::filter6581
