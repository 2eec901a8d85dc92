// The frame scheduler: one PAL frame of 312 lines of 63 cycles, shared in slices between the
// main program's steps and the raster interrupts, which run as native ports at the times the
// raster compare gives. Bad lines take their cycles from the main program; the VIC writes,
// the interrupts taken, the screen rows and the character set are recorded for drawing.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "detail/addr.hpp"
#include "detail/memory_names.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/engine_c/chain.hpp"
#include "morvi/engine_c/flow.hpp"
#include "morvi/engine_c/frame.hpp"
#include "morvi/engine_c/machine.hpp"
#include "morvi/engine_c/player.hpp"

namespace engine_c {

namespace {

using morvi::Addr;
using morvi::fail;
using morvi::Result;

constexpr std::int64_t line_cycles = 63;
constexpr int frame_lines = 312;
constexpr std::int64_t frame_cycles = frame_lines * line_cycles;  // 19656
constexpr int first_line = 65;                                    // frame time 0
constexpr int last_line = 64;
// Cycles that each bad line takes from the main program's budget in a slice.
constexpr std::int64_t bad_line_cycles = 43;
// Limits on main-program steps per slice and on slices per frame; passing either one fails the
// frame.
constexpr int step_limit = 10000;
constexpr int slice_limit = 1000;
constexpr int charset_line = 250;  // the character set is taken once the raster passes it

// The registers whose writes are logged, in logging order.
constexpr std::array<std::uint8_t, 7> logged_registers{
    vic_reg::control_d011,    vic_reg::control2_d016,   vic_reg::memory_d018,
    vic_reg::border_d020,     vic_reg::background_d021, vic_reg::background1_d022,
    vic_reg::background2_d023};

// Wait kinds of the main program.
enum Wait : std::uint8_t {
    Running = 0,
    // YieldOnce gives up the rest of one slice. SwitchDisplay writes the display shadow and
    // becomes DisplaySwitch, which waits for bit 4 of d011 to match.
    YieldOnce = 1,
    SpriteY = 2,
    FirePressed = 3,
    FireReleased = 4,
    DisplaySwitch = 5,
    GlyphRoll = 6,
    SwitchDisplay = 7,
    FixedDelay = 8,
};
// Once fire is released, the main program burns 3580 cycles and resumes at fire_release_resume. A
// burn whose resume is fire_skip_resume waits for a release again when it ends.
constexpr std::int64_t fire_release_burn = 3580;
constexpr std::uint16_t fire_release_resume = 0x2211;
constexpr std::uint16_t fire_skip_resume = 0x371a;

// Interrupt vectors with native ports, and their costs.
constexpr Addr top_irq = 0x3488;
constexpr Addr top_rows_irq = 0x30a4;
constexpr Addr playfield_irq = 0x31f4;
constexpr Addr player_sprites_irq = 0x32b4;
constexpr Addr sprite_reuse_irq = 0x3183;
constexpr Addr game_irq = 0x32dc;
constexpr Addr screens_irq = 0x5098;
constexpr Addr bands_irq = 0x2f54;
constexpr Addr scroller_irq = 0x2fc8;

using Regs = std::array<std::uint8_t, logged_registers.size()>;

int line_of(std::int64_t t) {
    return static_cast<int>((t / line_cycles + first_line) % frame_lines);
}

bool raster_irq_enabled(const EngineCMachine& m) {
    return (m.vic[vic_reg::irq_enable_d01a] & vic_reg::raster_irq) != 0;
}

// The frame time at which the raster compare value fires.
std::int64_t compare_time(const EngineCMachine& m) {
    const int value = ((m.vic[vic_reg::control_d011] & vic_reg::compare_bit8) << 1) |
                      m.vic[vic_reg::compare_d012];
    return ((value + frame_lines - first_line) % frame_lines) * line_cycles;
}

bool bad_line(const EngineCMachine& m, int line) {
    const std::uint8_t control = m.vic[vic_reg::control_d011];
    // A bad line needs the display on, a line from 48 to 247, and low three bits equal to d011's
    // low three bits.
    return (control & vic_reg::display_on) && line >= 48 && line <= 247 &&
           (line & 7) == (control & 7);
}

Regs remember(const EngineCMachine& m) {
    Regs r{};
    for (std::size_t i = 0; i < logged_registers.size(); ++i) r[i] = m.vic[logged_registers[i]];
    return r;
}

// Each register in logged_registers whose value differs from before gets one entry with the given
// line, in the array's order.
void log_changes(EngineCMachine& m, const Regs& before, int line) {
    for (std::size_t i = 0; i < logged_registers.size(); ++i) {
        const auto value = m.vic[logged_registers[i]];
        if (value != before[i]) {
            m.vic_log.push_back({static_cast<std::uint16_t>(line), logged_registers[i], value});
        }
    }
}

// The conditions under which the interrupts fall due; a step that changes any ends its slice.
struct IrqConditions {
    std::uint8_t compare;
    std::uint8_t compare_high;
    std::uint8_t enable;
    std::uint16_t vector;
    bool masked;
    bool operator==(const IrqConditions&) const = default;
};

IrqConditions conditions(const EngineCMachine& m, const MainProgram& p) {
    return {m.vic[vic_reg::compare_d012],
            static_cast<std::uint8_t>(m.vic[vic_reg::control_d011] & vic_reg::compare_bit8),
            static_cast<std::uint8_t>(m.vic[vic_reg::irq_enable_d01a] & vic_reg::raster_irq),
            m.ram_word(addr::irq_vector_fffe), p.i_flag};
}

// The cycles an interrupt costs, from the machine as its port left it.
std::int64_t irq_cost(const EngineCMachine& m, Addr vector) {
    switch (vector) {
        case top_irq:
            return 80;
        case top_rows_irq:
            return 315;
        case playfield_irq:
            return m.ram(addr::inactive_0020) != 0 ? 510 : 1650;
        case player_sprites_irq:
        case sprite_reuse_irq:
            return 150;
        case game_irq:
            return 4350;
        case bands_irq: {
            const int bands = m.ram(addr::band_counts_cbf4) +
                              m.ram(static_cast<Addr>(addr::band_counts_cbf4 + 1)) +
                              m.ram(static_cast<Addr>(addr::band_counts_cbf4 + 2));
            return bands * 504 + 1426;
        }
        case scroller_irq:
            return (m.ram(addr::band_switch_0028) & 0xfd) != 0 ? 2304 : 867;
        case screens_irq:
            return 1404;
        default:
            return 500;
    }
}

// The native port of an interrupt routine; false when there is none.
bool run_port(EngineCMachine& m, EngineCHost& host, Addr vector, bool kernal_banked_in) {
    if (vector == game_irq) {
        frame::game_irq(m, host);
        return true;
    }
    return frame::run_chain_port(m, vector, kernal_banked_in);
}

// Runs one frame; clock_ counts cycles from frame time 0 and is capped at frame_cycles - 1 after
// an interrupt.
class Frame {
public:
    Frame(EngineCMachine& m, MainProgram& p, EngineCHost& host,
          const EngineCMachine::MainStep& step)
        : m_(m), p_(p), host_(host), step_(step) {}

    // Each pass finds the next due interrupt and runs the main program up to it, or to the frame's
    // end when none is due. A slice that ends early loops back, so the interrupt is chosen again
    // from the new conditions; otherwise the interrupt is taken. The frame ends once nothing is
    // due and the main program's time is spent. Every early slice and every interrupt counts
    // toward slice_limit.
    Result<void> run() {
        if (m_.failure) return fail(*m_.failure);
        start();
        for (;;) {
            const Due due = choose_irq();
            const std::int64_t slice_end = due.due ? due.time : frame_cycles;
            // While main_held is set, the main program does not run and time passes only through
            // interrupts.
            if (clock_ < slice_end && !m_.main_held) {
                auto slice = run_slice(slice_end);
                if (!slice) return fail(slice.error());
                if (*slice) {
                    if (auto counted = count_slice(); !counted) return counted;
                    continue;
                }
            }
            if (!due.due) break;
            if (auto taken = take_irq(due); !taken) return taken;
            if (auto counted = count_slice(); !counted) return counted;
        }
        end();
        return {};
    }

private:
    struct Due {
        bool due = false;
        std::int64_t time = 0;
        Addr vector = 0;
    };

    // The last frame's start registers and VIC log move to prev_*. Sprite spans carried from the
    // last frame's end open the list, and carried_ counts them so end() does not split them again.
    void start() {
        m_.prev_start_regs = m_.start_regs;
        m_.prev_vic_log = std::move(m_.vic_log);
        m_.vic_log.clear();
        std::copy_n(m_.vic.begin(), m_.start_regs.size(), m_.start_regs.begin());
        m_.scroll_at_start = {m_.ram(addr::fine_scroll_0067), m_.ram(addr::backdrop_scroll_0068)};
        m_.sprites.spans = std::move(m_.carried_spans);
        m_.carried_spans.clear();
        carried_ = m_.sprites.spans.size();
        m_.colour_log.clear();
        m_.irq_log.clear();
        m_.irq_vic_dirty = false;
        m_.charset_copied = false;
        m_.latched_rows = 0;
    }

    Result<void> count_slice() {
        if (++slices_ >= slice_limit) return fail("the frame does not end");
        return {};
    }

    Due choose_irq() const {
        if (!raster_irq_enabled(m_) || p_.i_flag) return {};
        // When bit 1 of the CPU port is set, the vector comes from $0314; when it is clear, from
        // $FFFE.
        const Addr vector = (m_.ram(addr::cpu_port_0001) & 0x02)
                                ? m_.ram_word(addr::irq_vector_0314)
                                : m_.ram_word(addr::irq_vector_fffe);
        // A latched interrupt is due at once.
        if (m_.irq_pending) return {true, clock_, vector};
        const std::int64_t t = compare_time(m_);
        // A compare time is due only at or after next_compare, and time 0 only while next_compare
        // is negative, as end() leaves it. A due time already passed fires at clock_.
        if (t >= m_.next_compare && (m_.next_compare < 0 || t != 0)) {
            return {true, std::max(clock_, t), vector};
        }
        return {};
    }

    std::int64_t bad_lines_until(std::int64_t slice_end) const {
        if (!(m_.vic[vic_reg::control_d011] & vic_reg::display_on)) return 0;
        std::int64_t count = 0;
        const std::int64_t last = (slice_end + line_cycles - 1) / line_cycles - 1;
        for (std::int64_t p = clock_ / line_cycles; p <= last; ++p) {
            if (bad_line(m_, static_cast<int>((p + first_line) % frame_lines))) ++count;
        }
        return count;
    }

    // One slice of main-program time; true when it ended early, so that another follows
    // before the next interrupt, false when the slice loop is over.
    Result<bool> run_slice(std::int64_t slice_end) {
        const std::int64_t span = slice_end - clock_;
        const std::int64_t budget = span - bad_line_cycles * bad_lines_until(slice_end);
        if (p_.i_flag && !m_.masked_since) m_.masked_since = clock_;
        // A slice with no main-program time left after bad lines returns at once.
        if (budget < 1) return false;

        std::int64_t remaining = budget;
        int steps = 1;
        const IrqConditions at_start = conditions(m_, p_);
        bool early = false;
        auto next_step = [&]() -> Result<void> {
            if (++steps >= step_limit) {
                return fail(
                    fmt::format("the main program does not wait (pc {})", debug_text(p_.flow)));
            }
            return {};
        };

        for (;;) {
            bool run = false;
            bool blocked = false;
            // Each wait either lets a step run, blocks the rest of the slice, or changes kind and
            // dispatches again, which counts as a step.
            switch (p_.wait_kind) {
                case Running:
                    run = true;
                    break;
                case YieldOnce:
                    p_.wait_kind = Running;
                    blocked = true;
                    break;
                case SpriteY:
                    if (m_.ram(addr::player_y_0078) == m_.vic[vic_reg::sprite_y_d001]) {
                        p_.wait_kind = Running;
                        run = true;
                    } else {
                        blocked = true;
                    }
                    break;
                case FirePressed:
                    // When bit 4 of the joystick byte is clear, the wait moves on to fire's
                    // release; when it is set again, the release burn starts.
                    if (!(m_.joystick & 0x10)) {
                        p_.wait_kind = FireReleased;
                    } else {
                        blocked = true;
                    }
                    break;
                case FireReleased:
                    if (m_.joystick & 0x10) {
                        p_.wait_kind = Running;
                        p_.burn = fire_release_burn;
                        p_.resume = fire_release_resume;
                    } else {
                        blocked = true;
                    }
                    break;
                case DisplaySwitch:
                    // With raster interrupts off, the shadow byte is copied into d011 here so that
                    // the wait can end.
                    if (!raster_irq_enabled(m_))
                        m_.vic[vic_reg::control_d011] = m_.ram(addr::display_shadow_00d7);
                    if (((m_.vic[vic_reg::control_d011] >> 4) & 1) == p_.wait_param) {
                        p_.wait_kind = Running;
                        run = true;
                    } else {
                        blocked = true;
                    }
                    break;
                case GlyphRoll:
                    if (m_.ram(addr::glyph_roll_0044) == 0) {
                        p_.wait_kind = Running;
                        run = true;
                    } else {
                        blocked = true;
                    }
                    break;
                case SwitchDisplay:
                    m_.set_ram(addr::display_shadow_00d7, display_shadow(p_.wait_param));
                    p_.wait_kind = DisplaySwitch;
                    break;
                case FixedDelay:
                    // The kind returns to Running before the check; the delay is charged only when
                    // the remaining budget exceeds it.
                    p_.wait_kind = Running;
                    if (remaining > p_.delay) {
                        remaining -= p_.delay;
                        run = true;
                    } else {
                        blocked = true;
                    }
                    break;
                default:
                    morvi::internal_error(
                        fmt::format("the main program waits for kind {}", p_.wait_kind));
            }
            if (blocked) {
                remaining = 0;
                break;
            }
            if (!run) {
                if (auto r = next_step(); !r) return fail(r.error());
                continue;
            }

            // A burn spends cycles without steps, reading the joystick on each pass when asked.
            // Fire held while fire_skips is set cancels the burn and waits for the release. A burn
            // that outlasts the budget ends the slice, and a finished burn may change the wait
            // before the next step.
            if (p_.burn > 0) {
                // The joystick routine reads nothing while it is switched off.
                if (p_.reads_joystick) player::read_joystick(m_);
                if (p_.fire_skips && m_.ram(addr::fire_0032) != 0) {
                    p_.burn = 0;
                    p_.fire_skips = false;
                    p_.reads_joystick = false;
                    p_.wait_kind = FireReleased;
                    if (auto r = next_step(); !r) return fail(r.error());
                    continue;
                }
                const std::int64_t taken = std::min(p_.burn, remaining);
                p_.burn -= taken;
                remaining -= taken;
                if (p_.burn > 0) break;  // the budget is used up
                if (finish_burn()) {
                    if (auto r = next_step(); !r) return fail(r.error());
                    continue;
                }
            }

            // The used budget is scaled back onto the slice's span, which includes bad-line time:
            // span 1000, budget 914 and 457 used give now = clock_ + 500.
            p_.now = clock_ + (budget - remaining) * span / budget;
            p_.slice_used = budget - remaining;
            const Regs before = remember(m_);
            step_(p_, m_);
            if (m_.failure) return fail(*m_.failure);
            // Changes are logged on the line after the one holding now.
            log_changes(m_, before,
                        static_cast<int>((p_.now / line_cycles + first_line + 1) % frame_lines));
            if (!(conditions(m_, p_) == at_start)) {
                early = true;
                break;
            }
            if (auto r = next_step(); !r) return fail(r.error());
        }

        // Close the slice.
        p_.total += budget - remaining;
        p_.advance_clear(m_, p_.total);
        // A slice that ran to its end or was blocked leaves clock_ alone; take_irq or the frame's
        // end moves it.
        if (!early) return false;

        // Time advances by the scaled used budget, at least one cycle so each early slice makes
        // progress. next_compare moves to clock_, so compare times already passed no longer fire.
        clock_ += std::max<std::int64_t>((budget - remaining) * span / budget, 1);
        m_.next_compare = clock_;
        watch_masking();
        return true;
    }

    static std::uint8_t display_shadow(std::uint8_t on) {
        // on 1 gives 0x1b and on 0 gives 0x0b; bit 4 is what DisplaySwitch compares with
        // wait_param.
        return static_cast<std::uint8_t>(on * 16 + 0x0b);
    }

    // The end of a burn: its display switch, or the wait for fire after a burn that fire could
    // cut short; true when the dispatch goes on at once.
    bool finish_burn() {
        const std::uint8_t s = p_.switch_after;
        p_.fire_skips = false;
        p_.reads_joystick = false;
        p_.switch_after = 2;
        if (s != 2) {
            if (p_.i_flag) {
                p_.i_flag = false;
                p_.wait_kind = SwitchDisplay;
            } else {
                m_.set_ram(addr::display_shadow_00d7, display_shadow(s));
                p_.wait_kind = DisplaySwitch;
            }
            p_.wait_param = s;
            return true;
        }
        if (p_.resume == fire_skip_resume) {
            p_.wait_kind = FireReleased;
            return true;
        }
        return false;
    }

    // Masking begins, or ends with the interrupt latched when its compare time passed while
    // it was masked.
    void watch_masking() {
        if (p_.i_flag) {
            if (!m_.masked_since) m_.masked_since = clock_;
            return;
        }
        if (!m_.masked_since) return;
        const std::int64_t since = *m_.masked_since;
        m_.masked_since.reset();
        const std::int64_t t = compare_time(m_);
        // The compare time counts as passed if the masked interval covered it in this frame's
        // time, or in the last frame's time shifted by one frame, or if the interval lasted a
        // whole frame. Example: masked from -100 to 50 with compare time 19600 gives -56, which is
        // inside, so the interrupt is latched.
        const bool passed = clock_ - since > frame_cycles - 1 || (since <= t && t < clock_) ||
                            (since <= t - frame_cycles && t - frame_cycles < clock_);
        if (raster_irq_enabled(m_) && passed) m_.irq_pending = true;
    }

    Result<void> take_irq(const Due& due) {
        const int line = line_of(due.time);
        // The sprite unit is stepped to the interrupt's line before the port runs.
        m_.sprites.step_line(static_cast<std::uint16_t>(line), m_.vic, m_.music.mem);
        m_.raster_line = static_cast<std::uint16_t>(line);
        m_.irq_log.push_back({static_cast<std::uint16_t>(line), due.vector});
        m_.irq_pending = false;
        // The next compare must come after this due time, so the same compare does not fire twice.
        m_.next_compare = due.time + 1;
        // The character set is copied the first time an interrupt's line is past 250; end() copies
        // it if this never happened.
        if (line > charset_line && !m_.charset_copied) copy_charset();

        const Regs before = remember(m_);
        const bool kernal_in = (m_.ram(addr::cpu_port_0001) & 0x02) != 0;
        const bool ported = run_port(m_, host_, due.vector, kernal_in);
        if (!ported) host_.unported_irq(m_, due.vector, *m_.layout);
        if (m_.failure) return fail(*m_.failure);
        // These three ports log their own VIC writes.
        const bool logs_itself = ported && (due.vector == screens_irq || due.vector == bands_irq ||
                                            due.vector == scroller_irq);
        if (!logs_itself) log_changes(m_, before, (line + 1) % frame_lines);

        // The end of the interrupt; a chain whose routine lets the next interrupt in before
        // its own work is done ends early at that interrupt's compare time.
        const std::int64_t cost = irq_cost(m_, due.vector);
        std::int64_t end = due.time + cost;
        const std::int64_t compare = compare_time(m_);
        bool chain_end_set = false;
        // Once the playfield interrupt has set the vector to the player-sprites one, chain_end_
        // tracks a shared end, and each chained interrupt adds its cost. Example: the playfield at
        // 1000, costing 1650, with a compare at 1500 ends at 1500 and keeps chain_. The next
        // interrupt there, costing 150, pushes the chain's end to 2800.
        if (chain_) {
            chain_end_ += cost;
            chain_end_set = true;
        } else if (due.vector == playfield_irq &&
                   m_.ram_word(addr::irq_vector_fffe) == player_sprites_irq) {
            chain_end_ = end;
            chain_end_set = true;
        }
        if (chain_end_set) {
            chain_ = false;
            end = std::max(end, chain_end_);
            if (due.time < compare && compare < chain_end_) {
                chain_ = true;
                end = compare;
            }
        }
        // The game interrupt also ends at the next compare time when that comes before its cost
        // runs out.
        if (due.vector == game_irq && due.time < compare) end = std::min(end, compare);
        // The cap keeps an interrupt from carrying the clock past the frame.
        clock_ = std::min(end, frame_cycles - 1);
        return {};
    }

    void copy_charset() {
        for (std::size_t i = 0; i < m_.charset_copy.size(); ++i) {
            m_.charset_copy[i] = m_.ram(static_cast<Addr>(addr::charset_c000 + i));
        }
        m_.charset_copied = true;
    }

    void end() {
        // With raster interrupts off, an interrupt is latched; choose_irq acts on it only once
        // they are enabled.
        if (!raster_irq_enabled(m_)) m_.irq_pending = true;
        // next_compare and masked_since are shifted back by one frame, so they count from the next
        // frame's time 0.
        m_.next_compare -= frame_cycles;
        if (m_.masked_since) *m_.masked_since -= frame_cycles;
        m_.sprites.step_line(last_line, m_.vic, m_.music.mem);
        m_.raster_line = last_line;

        // Spans of lines 0-64, drawn after the wrap, open the next frame's list.
        auto& spans = m_.sprites.spans;
        // Spans after the carried ones whose line is below 65 were drawn after the wrap. From the
        // first of them on, they move to the next frame.
        const auto split =
            std::find_if(spans.begin() + static_cast<std::ptrdiff_t>(carried_), spans.end(),
                         [](const SpriteSpan& s) { return s.line < first_line; });
        m_.carried_spans.assign(split, spans.end());
        spans.erase(split, spans.end());

        if (!m_.charset_copied) copy_charset();
        // The top rows drawn this frame come from the latches before they are refreshed. Rows 0-1
        // are then always latched, and rows 2-24 only when the frame did not latch them.
        std::copy_n(m_.screen_latch.begin(), m_.top_rows_screen.size(), m_.top_rows_screen.begin());
        std::copy_n(m_.colour_latch.begin(), m_.top_rows_colour.size(), m_.top_rows_colour.begin());
        const std::uint32_t latched = m_.latched_rows;
        m_.latch_rows(0, 2);
        for (int r = 2; r < 25; ++r) {
            if (!(latched & (1u << r))) m_.latch_rows(r, r + 1);
        }
        ++m_.frame_counter;
    }

    EngineCMachine& m_;
    MainProgram& p_;
    EngineCHost& host_;
    const EngineCMachine::MainStep& step_;
    std::int64_t clock_ = 0;
    // Starts at 1, so the 999th counted slice fails the frame.
    int slices_ = 1;
    std::size_t carried_ = 0;
    // Set while an interrupt chain's end has been cut at a compare time, so the next interrupt
    // adds its cost to chain_end_.
    bool chain_ = false;
    std::int64_t chain_end_ = 0;
};

}  // namespace

Result<void> EngineCMachine::run_frame(MainProgram& program, EngineCHost& host) {
    // The default step runs the program's own step.
    static const MainStep step = [](MainProgram& p, EngineCMachine& m) { p.step(m); };
    return run_frame(program, host, step);
}

Result<void> EngineCMachine::run_frame(MainProgram& program, EngineCHost& host,
                                       const MainStep& step) {
    return Frame(*this, program, host, step).run();
}

}  // namespace engine_c
