// The filter's steps: the routing, the two integrators with their signal-dependent openings,
// the followers that the mechanisms read once a run, and the mix into the output. The
// mechanisms themselves are the types of run_openings.hpp, run_ringing.hpp and
// run_outputs.hpp, as the settings left them in filter/parts.hpp; this file works out their gates
// once a run and steps the integrators. Nothing here is fitted.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "detail/flush_subnormals.hpp"
#include "filter/fitted_openings.hpp"
#include "filter/fitted_outputs.hpp"
#include "filter/fitted_ringing.hpp"
#include "filter/parts.hpp"
#include "filter/run_openings.hpp"
#include "filter/run_outputs.hpp"
#include "filter/run_ringing.hpp"
#include "filter/run_state.hpp"
#include "residfp/filter.hpp"

namespace residfp {

using namespace filter6581;

namespace {

// The nodes each step leaves for the output, mixed after the run's steps where the mix takes
// no part in a recurrence: mixed a run at a time, every step does the same operations in the
// same order and the compiler takes several steps at once.
struct RunNodes {
    std::array<float, run_length> highs;
    std::array<float, run_length> bands;
    std::array<float, run_length> band_outs;
    std::array<float, run_length> lows;
};

// A run's gates, from every mechanism's. Each mechanism's gates are worked out only where its
// settings bring it in: a gate multiplied by a zero setting adds nothing, and the runs are the
// busy stream's second largest cost after the steps.
// Always inlined: a call would hand the gates back through memory every run.
__attribute__((always_inline)) inline RunGates gates(const Mechanisms& m, const Followers& f) {
    RunGates g;
    const float band_gain = m.low_band.band_gain(m.tone.band_gain(f.noisy), f);
    const float high_gain = m.tone.high_gain(f.noisy);
    const float low_gain = m.tone.low_gain(f.noisy);
    const float base = m.quiet_saw.base(m.fc_index, f);
    g.low_open = m.low_swing.gate(f);
    const float not_noise = m.even_open.not_noise(f);
    const RingGate r = SquareRinging::gate(f, not_noise);
    const float tone_base = m.ringing.opening(base, f, r) + m.even_open.opening(f, not_noise);
    const float gate = m.bottom.gate(f);
    const float held = m.lift.held(f);
    const bool low_driven = m.plain.gate(f, g, m.plain_on);
    const float bottom_lift = m.bottom.open * gate + m.lift.lag_open * held;
    const float ring = m.even_cut.ring(f);
    const float mid_gate = m.middle.gate(f);
    const float cut =
        (1.0f - ShutBottom::cut * gate) * (1.0f - ring) * (1.0f - MiddleHold::cut * mid_gate);
    const bool held_any = m.held_ringing_on;
    const HeldGate h = held_any ? m.held_ringing.gate(f) : HeldGate{};
    const float quiet_held = m.quiet_lift.held(f, held, m.lift.lagging);
    g.quiet_lift = quiet_held > 0.0f && !(m.lift.lift * held > 0.0f);
    g.lift = g.quiet_lift ? m.quiet_lift.lift * quiet_held : m.lift.lift * held;
    g.edge = m.lift.edge * held;
    g.cut = m.lift.cut * held;
    g.follow_lo = g.quiet_lift ? m.quiet_lift.follow : m.lift.follow;
    g.follow_hi = g.quiet_lift ? m.quiet_lift.top_follow : m.lift.top_follow;
    // Where no saw's lift stands, a loud square's ringing lifts a band of the low-pass node low
    // in the range.
    if (held_any) {
        const float square_r = m.held_ringing.square_lift * h.loud_even;
        if (g.lift == 0.0f && square_r > 0.0f) {
            g.lift = square_r;
            g.follow_lo = m.held_ringing.square_lo;
            g.follow_hi = m.held_ringing.square_hi;
        }
    }
    g.saw_held = SteadySwing::saw_held(f);
    g.steady = m.steady_swing.gate(g.saw_held);
    g.damping = (1.0f + m.steady_swing.damping * g.steady) * f.damping *
                (1.0f - MiddleHold::damp * mid_gate) * (1.0f + m.ringing.damping * r.ring_on) *
                (1.0f + m.lift.damping * held) * (1.0f + m.quiet_lift.damping * quiet_held) *
                (1.0f - m.ringing.held_damping * r.ring_on) *
                (1.0f + m.ringing.quiet_held_damping * r.quiet_on) *
                (1.0f + HeldRinging::damping * h.steady) *
                (1.0f + m.held_ringing.square_damping * h.loud_even);
    const float ring_lift = m.even_cut.opening(ring, f);
    g.band_gain = band_gain + m.bottom.band * gate + m.ringing.band * r.ring_on +
                  m.ringing.quiet_band * r.quiet_on + m.held_ringing.steady_band * h.loud_even +
                  m.lift.band * held;
    g.low_gain = low_gain + m.middle.low * mid_gate;
    g.high_gain = high_gain + m.lift.high * held;
    g.w_scale = f.w_scale * (1.0f - MiddleHold::slow * mid_gate);
    g.swing_keep = m.evenness.keep_now(f);
    const float loud_cut = HeldRinging::loud_left(cut, h);
    const float swing_cut = HeldRinging::swing_left(cut, h);
    const float loud_free_r = m.loud.loud_free * loud_cut;
    const float loud_held_r = m.loud.loud_held * loud_cut;
    g.swing_free = m.loud.swing_free * swing_cut;
    g.swing_held = m.loud.swing_held * swing_cut;
    // A saw's held one-sided swing brings in the loud opening's part held by the network at
    // resonance 15; the steps keep the rest.
    const float loud_hold = m.loud.loud_held_part * held;
    const float loud_steady = loud_hold * (loud_free_r + loud_held_r) * f.loud_slow;
    g.loud_free = loud_free_r * (1.0f - loud_hold);
    g.loud_held = loud_held_r * (1.0f - loud_hold);
    g.opening = tone_base + bottom_lift + ring_lift + loud_steady + m.quiet_lift.open * quiet_held +
                m.held_ringing.square_open * h.loud_even + m.lift.open * held;
    g.band_opening = g.opening + g.low_open;
    // The settings under which every step of the run takes the loud and swing openings'
    // arithmetic, decided once a run rather than tested step by step.
    g.opens_always = m.loud.held_below() || g.steady > 0.0f || low_driven;
    return g;
}

// The steps of a run; only a run whose low-pass output is lifted follows the low-pass node
// below the lift's corners, which otherwise start from the node. Always inlined: once the rarer
// runs' steps grow, the compiler would otherwise call the common run's steps out of line,
// through references to every state they move, and the busy stream slows by a fifth.
template <int lift, bool mixed = true, bool plain = false, bool skewed = true>
__attribute__((always_inline)) inline void run_steps(const Mechanisms& m, const RunGates& g,
                                                     const float* in, float* o, std::size_t from,
                                                     std::size_t end, RunState& st, RunSums& s,
                                                     RunNodes& rn) {
    // The steps move copies of the nodes and followers, which the compiler keeps in registers:
    // through the run's state, which the idle test compares whole, each step would load and
    // store them again.
    Nodes n = st.n;
    Followers f = st.f;
    for (std::size_t i = from; i < end; ++i) {
        // Chamberlin form: high-pass from the old states, then band-pass, then low-pass.
        const float high = in[i] - n.low - g.damping * n.band;
        n.band += n.w_high * high;
        n.low += n.w_band * n.band;
        n.band_out += m.out.band_follow * (n.band - n.band_out);
        float lifted = n.low;
        if constexpr (lift == 1) {
            n.low_slow += m.lift.follow * (n.low - n.low_slow);
            lifted += g.lift * (n.low - n.low_slow);
        } else if constexpr (lift == 3) {
            // Lower in the range the lift is a band that falls back above it.
            n.low_slow += g.follow_lo * (n.low - n.low_slow);
            n.low_fast += g.follow_hi * (n.low - n.low_fast);
            lifted += g.lift * (n.low_fast - n.low_slow);
        } else if constexpr (lift == 4) {
            // A loud saw's band whose edges fall with two poles: the band once more above its
            // lower corner, and below its upper one.
            n.low_slow += g.follow_lo * (n.low - n.low_slow);
            n.low_fast += g.follow_hi * (n.low - n.low_fast);
            float band_lift = n.low_fast - n.low_slow;
            n.low_edge += g.follow_lo * (band_lift - n.low_edge);
            band_lift -= m.lift.steep * n.low_edge;
            n.low_top += g.follow_hi * (band_lift - n.low_top);
            lifted += g.lift * (band_lift + m.lift.top_steep * (n.low_top - band_lift));
        }
        if constexpr (lift == 2) {
            // The whole output's lag, with the shut bottom's rise.
            float sum = m.out.mix(g, lifted, n.band, n.band_out, high);
            n.low_slow += m.lift.follow * (sum - n.low_slow);
            n.low_fast += m.lift.edge_follow * (sum - n.low_fast);
            sum += g.lift * (sum - n.low_slow) + g.edge * (sum - n.low_fast);
            o[i] = (o[i] + sum) * m.out.volume;
        } else if constexpr (mixed) {
            rn.highs[i - from] = high;
            rn.bands[i - from] = n.band;
            rn.band_outs[i - from] = n.band_out;
            rn.lows[i - from] = lifted;
        }
        f.swing += m.shares.swing * (std::abs(n.band) - f.swing);
        s.band_sum += std::abs(n.band);
        f.low_peak = std::max(f.low_peak * m.shares.decay, -n.band);
        f.high_peak = std::max(f.high_peak * m.shares.decay, n.band);
        s.low_sum += n.low;
        s.low_distance += std::abs(n.low - f.low_rest);
        s.magnitude += std::abs(high);
        m.loud.step<plain, skewed>(g, high, n.low, f, s.loud_sum, n);
    }
    st.n = n;
    st.f = f;
    float* run_out = o + from;
    if constexpr (lift == 4) {
        m.amplifier.mix(g, m.out, m.lift.cut_follow, end - from, rn.highs.data(), rn.bands.data(),
                        rn.band_outs.data(), rn.lows.data(), st.n.low_cut, st.amp, run_out);
    } else if constexpr (lift != 2) {
        if constexpr (mixed) {
            for (std::size_t k = 0; k < end - from; ++k) {
                run_out[k] = (run_out[k] +
                              m.out.mix(g, rn.lows[k], rn.bands[k], rn.band_outs[k], rn.highs[k])) *
                             m.out.volume;
            }
        } else {
            // Each product is a zero, and the direct part is never -0, so adding them changes
            // nothing. A whole run, nearly every one, takes a loop of known length.
            const float volume = m.out.volume;  // not read again through the stores
            if (end - from == run_length) {
                for (std::size_t k = 0; k < run_length; ++k) run_out[k] = run_out[k] * volume;
            } else {
                for (std::size_t k = 0; k < end - from; ++k) run_out[k] = run_out[k] * volume;
            }
        }
    }
}

// The followers after a run of `count` steps with these sums.
__attribute__((always_inline)) inline void follow(const Mechanisms& m, const RunSums& s,
                                                  std::size_t count, Followers& f) {
    const auto steps = static_cast<float>(count);
    f.level += m.tone.level_follow * (s.magnitude - steps * f.level);
    f.swing_slow += m.steady_swing.follow * (s.band_sum - steps * f.swing_slow);
    f.low_rest += m.shares.rest * (s.low_sum - steps * f.low_rest);
    f.low_swing += m.shares.low_swing * (s.low_distance - steps * f.low_swing);
    f.loud_mean += m.plain.follow * (s.loud_sum - steps * f.loud_mean);
    f.noisy = ToneBalance::noisy(f.level);
    f.skew_slow += m.shares.skew * steps * (f.low_peak - f.high_peak - f.skew_slow);
    f.loud_slow += m.shares.skew * (s.loud_sum - steps * f.loud_slow);
    f.even_slow += m.shares.skew * steps * (std::min(f.low_peak, f.high_peak) - f.even_slow);
    f.damping = m.damping_now(f);
    f.w_scale = m.tone.w_scale(f.noisy);
    f.phase = static_cast<std::uint32_t>((f.phase + count) % run_length);
    // The band-pass node's evenness is taken where the runs end on the phase only, so the
    // samples do not depend on how the cycles come.
    if (f.phase == 0) {
        f.even = Evenness::how_even(f);
        f.swing_keep = m.evenness.keep(f.even);
    }
}

// Everything a run can move, to tell whether a run over a constant input moved anything: the
// nodes and followers bit for bit, and whether the steep run's state is left to clear. The
// output amplifier's own state moves only in the steep runs, which never repeat.
struct Moved {
    Nodes n;
    Followers f;
    bool steep_left = true;

    static Moved of(const RunState& st) { return {st.n, st.f, st.steep_left}; }
    bool same(const Moved& o) const {
        return std::memcmp(&n, &o.n, sizeof n) == 0 && std::memcmp(&f, &o.f, sizeof f) == 0 &&
               steep_left == o.steep_left;
    }
};

// What a run left for the repeat of a settled run.
struct RunEnd {
    RunGates g;          // first, so that the gates are made in place
    bool steep = false;  // the steep run, whose mix follows the amplifier
    bool heard = false;  // any output reaches the mixer
};

// One run of steps: its gates, its steps by the lift that stands, and its followers.
__attribute__((always_inline)) inline RunEnd one_run(const Mechanisms& m, const float* in, float* o,
                                                     std::size_t from, std::size_t end,
                                                     RunState& st, RunNodes& rn) {
    RunEnd e{gates(m, st.f)};
    const RunGates& g = e.g;
    // Whether the filter's outputs reach the mixer at all: with no output switched in (the
    // mode bits clear) the steps only move the nodes.
    e.heard = g.low_gain != 0.0f || g.band_gain != 0.0f || g.high_gain != 0.0f;
    RunSums s;
    e.steep = g.lift > 0.0f && g.follow_hi > 0.0f && m.lift.steep_band() && !g.quiet_lift;
    if (e.steep) {
        run_steps<4>(m, g, in, o, from, end, st, s, rn);
    } else if (g.lift > 0.0f && g.follow_hi > 0.0f) {
        run_steps<3>(m, g, in, o, from, end, st, s, rn);
    } else if (g.lift > 0.0f) {
        run_steps<1>(m, g, in, o, from, end, st, s, rn);
        st.n.low_fast = st.n.low;
    } else if (g.lift < 0.0f) {
        run_steps<2>(m, g, in, o, from, end, st, s, rn);
    } else {
        // The common runs, by whether they are heard and which of the loud openings' terms
        // their settings bring in.
        const bool plain = LoudOpening::plain(g);
        const bool skewed = m.loud.skewed();
        if (e.heard && !plain) {
            run_steps<0>(m, g, in, o, from, end, st, s, rn);
        } else if (e.heard && skewed) {
            run_steps<0, true, true>(m, g, in, o, from, end, st, s, rn);
        } else if (e.heard) {
            run_steps<0, true, true, false>(m, g, in, o, from, end, st, s, rn);
        } else if (!plain) {
            run_steps<0, false>(m, g, in, o, from, end, st, s, rn);
        } else if (skewed) {
            run_steps<0, false, true>(m, g, in, o, from, end, st, s, rn);
        } else {
            run_steps<0, false, true, false>(m, g, in, o, from, end, st, s, rn);
        }
        st.n.low_slow = m.lift.lagging ? g.low_gain * st.n.low + g.band_gain * st.n.band : st.n.low;
        st.n.low_fast = st.n.low_slow;
    }
    if (!e.steep) {
        st.n.low_edge = 0.0f;
        st.n.low_top = 0.0f;
        st.n.low_cut = 0.0f;
        // The state the steep run keeps is cleared once after it, not every run.
        if (st.steep_left) {
            st.amp = AmplifierState{};
            st.steep_left = false;
        }
    } else {
        st.steep_left = true;
    }
    follow(m, s, end - from, st.f);
    return e;
}

}  // namespace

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
    // The call's own copies: the steps' stores through the output cannot reach them.
    const Mechanisms m = parts_->m;
    RunState st = parts_->live.run;
    RunNodes rn;
    std::array<float, 512> filtered_in;
    for (std::size_t from = 0; from < cycles; from += filtered_in.size()) {
        const std::size_t n = std::min(filtered_in.size(), cycles - from);
        constexpr std::size_t stride = pairs ? 2 : 1;
        float* o = out + from;
        m.routing.split<pairs>(voice1 + from * stride, voice2 + from * stride,
                               voice3 + from * stride, n, filtered_in.data(), o);
        // The tone's settings follow the high-pass node's level a short run of steps at a
        // time, far quicker than that level moves. The runs end on every run_length-th step
        // since the reset, whatever the calls.
        for (std::size_t run_from = 0, run_end = 0; run_from < n; run_from = run_end) {
            run_end = std::min(n, run_from + run_length - st.f.phase);
            // A whole run over the constant input under which the last run left every state
            // as it found it repeats that run step for step, and adds the same to the output:
            // a filter that nothing moves (no voice routed to it, or its voices silent) costs
            // only this test once it has settled.
            const auto input_bits = std::bit_cast<std::uint32_t>(filtered_in[run_from]);
            bool constant = false;
            if (run_end - run_from == run_length) {
                std::array<std::uint32_t, run_length> bits;
                std::memcpy(bits.data(), &filtered_in[run_from], sizeof bits);
                std::uint32_t differ = 0;
                for (const std::uint32_t b : bits) differ |= b ^ input_bits;
                constant = differ == 0;
            }
            if (constant && st.idle.on && input_bits == st.idle.input) {
                float* run_out = o + run_from;
                for (std::size_t k = 0; k < run_length; ++k) {
                    run_out[k] = (run_out[k] + st.idle.sums[k]) * m.out.volume;
                }
                continue;
            }
            st.idle.on = false;
            // The whole state is looked at only once the nodes have stopped moving over a run.
            const std::array<float, 4> nodes_before{st.n.low, st.n.band, st.n.band_out,
                                                    st.n.w_high};
            const bool look = constant && st.settled;
            Moved before;
            if (look) before = Moved::of(st);
            const RunEnd e = one_run(m, filtered_in.data(), o, run_from, run_end, st, rn);
            // Only the runs that mix after their steps keep what they added.
            if (!constant || e.steep || e.g.lift < 0.0f) {
                st.settled = false;
                continue;
            }
            const std::array<float, 4> nodes_after{st.n.low, st.n.band, st.n.band_out, st.n.w_high};
            st.settled =
                std::memcmp(nodes_before.data(), nodes_after.data(), sizeof nodes_after) == 0;
            if (look && st.settled && before.same(Moved::of(st))) {
                st.idle.on = true;
                st.idle.input = input_bits;
                for (std::size_t k = 0; k < run_length; ++k) {
                    st.idle.sums[k] = e.heard ? m.out.mix(e.g, rn.lows[k], rn.bands[k],
                                                          rn.band_outs[k], rn.highs[k])
                                              : 0.0f;
                }
            }
        }
    }
    parts_->live.run = st;
}

}  // namespace residfp
