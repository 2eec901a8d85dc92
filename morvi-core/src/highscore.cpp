// The high-score machine: its start state, the VIC cycle, the CPU's bus cycles with their
// bad-line stalls, and the C64's read and write maps without ROMs.
#include "morvi/core/highscore.hpp"

#include "detail/addr.hpp"
#include "detail/highscore_stack.hpp"
#include "detail/vic_cycle.hpp"

namespace highscore {
namespace {

// The last VIC register (by its offset in $D000-$D02E) that holds a colour.
constexpr std::size_t last_colour_register = 0x2e;

// CIA registers: port A, its direction, the interrupt control register.
constexpr std::size_t cia_port_a = 0x00;
constexpr std::size_t cia_port_a_dir = 0x02;
constexpr std::size_t cia_icr = 0x0d;

// SID voice 3's oscillator and envelope read 0: the voices are not modelled.
constexpr std::size_t sid_osc3 = 0x1b;
constexpr std::size_t sid_env3 = 0x1c;

// Static accessors through which vic_cycle::step and vic_cycle::stall read this machine's VIC
// state; every colour is cut to its low nibble, and the raster compare joins D011 bit 7 as bit 8
// with D012, so D011 = $90 and D012 = $41 give line $141 = 321.
struct Chip {
    static std::uint8_t d011(const HighScoreMachine& m) { return m.vic[highscore::d011]; }
    static std::uint8_t d016(const HighScoreMachine& m) { return m.vic[highscore::d016]; }
    static std::uint8_t d018(const HighScoreMachine& m) { return m.vic[highscore::d018]; }
    static std::uint8_t d01a(const HighScoreMachine& m) { return m.vic[highscore::d01a]; }
    static int raster_compare(const HighScoreMachine& m) {
        return ((m.vic[highscore::d011] & 0x80) << 1) | m.vic[d012];
    }
    static std::uint8_t line_start_background(const HighScoreMachine& m) {
        return static_cast<std::uint8_t>(m.vic[d021] & 0x0f);
    }
    static std::uint8_t multicolour1(const HighScoreMachine& m) {
        return static_cast<std::uint8_t>(m.vic[d022] & 0x0f);
    }
    static std::uint8_t multicolour2(const HighScoreMachine& m) {
        return static_cast<std::uint8_t>(m.vic[d023] & 0x0f);
    }
    static std::uint8_t border(const HighScoreMachine& m) {
        return static_cast<std::uint8_t>(m.vic[d020] & 0x0f);
    }
    // Bank 0..3 from CIA 2's port A, inverted.
    static std::span<const std::uint8_t> bank(const HighScoreMachine& m) {
        const std::size_t base =
            std::size_t{static_cast<std::uint8_t>(~m.cia2[cia_port_a]) & 3u} * 0x4000;
        return m.mem.all().subspan(base, 0x4000);
    }
};

std::uint8_t read_vic(const HighScoreMachine& m, std::size_t r) {
    switch (r) {
        case d011:
            return static_cast<std::uint8_t>((m.vic[d011] & 0x7f) | ((m.raster_line >> 1) & 0x80));
        case d012:
            return morvi::lo(m.raster_line);
        case d016:
            return static_cast<std::uint8_t>(m.vic[d016] | 0xc0);
        case d018:
            return static_cast<std::uint8_t>(m.vic[d018] | 0x01);
        case d019: {
            const bool active = (m.irq_latch & m.vic[d01a] & 0x0f) != 0;
            return static_cast<std::uint8_t>(m.irq_latch | (active ? 0xf0 : 0x70));
        }
        case d01a:
            return static_cast<std::uint8_t>(m.vic[d01a] | 0xf0);
        case d01e:
        case d01f:
            return 0;
        default:
            break;
    }
    // Registers past $2E read $FF; colour registers $20-$2E keep only a nibble, so they read with
    // the top four bits set.
    if (r > last_colour_register) return 0xff;
    if (r >= d020) return static_cast<std::uint8_t>(m.vic[r] | 0xf0);
    return m.vic[r];
}

void write_vic(HighScoreMachine& m, std::size_t r, std::uint8_t value) {
    if (r == d019) {
        // Each 1 in bits 0-3 acknowledges that event.
        m.irq_latch = static_cast<std::uint8_t>(m.irq_latch & (~value | 0xf0));
        return;
    }
    // Collision registers and registers past $2E ignore writes.
    if (r == d01e || r == d01f || r > last_colour_register) return;
    if (r >= d020) {
        const auto colour = static_cast<std::uint8_t>(value & 0x0f);
        m.vic[r] = colour;
        // Each D021 write is also logged with the cycle it happened in.
        if (r == d021) m.bg_writes.push_back({m.cycle, colour});
        return;
    }
    m.vic[r] = value;
}

// The VIC repeats every 64 bytes through $D000-$D3FF, the SID every 32 bytes, and both CIAs every
// 16 bytes. Colour RAM reads as a nibble with bits 4-7 set, and $DE00-$DFFF reads $FF.
std::uint8_t read_io(const HighScoreMachine& m, Addr address) {
    if (address < 0xd400) return read_vic(m, address & 0x3fu);
    if (address < 0xd800) {
        const std::size_t r = address & 0x1fu;
        return (r == sid_osc3 || r == sid_env3) ? 0 : m.sid[r];
    }
    if (address < 0xdc00) {
        return static_cast<std::uint8_t>(m.colour_ram[address - 0xd800u] | 0xf0);
    }
    if (address < 0xdd00) {
        const std::size_t r = address & 0x0fu;
        if (r == cia_port_a) {
            // Held joystick directions and fire pull their port bits low.
            const auto port =
                static_cast<std::uint8_t>(m.cia1[cia_port_a] | ~m.cia1[cia_port_a_dir]);
            // Joystick bits 0-4 match port bits 0-4; bits 5-7 pass through unchanged. With fire
            // held, joystick $10 clears bit 4.
            return static_cast<std::uint8_t>(port & (~m.joystick | 0xe0));
        }
        // The interrupt control register reads 0, so no CIA interrupt ever shows as pending.
        return r == cia_icr ? 0 : m.cia1[r];
    }
    if (address < 0xde00) {
        const std::size_t r = address & 0x0fu;
        if (r == cia_port_a) {
            return static_cast<std::uint8_t>(m.cia2[cia_port_a] | ~m.cia2[cia_port_a_dir]);
        }
        return r == cia_icr ? 0 : m.cia2[r];
    }
    return 0xff;
}

void write_io(HighScoreMachine& m, Addr address, std::uint8_t value) {
    if (address < 0xd400) {
        write_vic(m, address & 0x3fu, value);
    } else if (address < 0xd800) {
        m.sid[address & 0x1fu] = value;
    } else if (address < 0xdc00) {
        m.colour_ram[address - 0xd800u] = static_cast<std::uint8_t>(value & 0x0f);
    } else if (address < 0xdd00) {
        m.cia1[address & 0x0fu] = value;
    } else if (address < 0xde00) {
        m.cia2[address & 0x0fu] = value;
    }
}

bool in_io(Addr address) { return address >= 0xd000 && address <= 0xdfff; }

}  // namespace

void vic_step(HighScoreMachine& m) { vic_cycle::step<Chip>(m); }

void wait_bad_line(HighScoreMachine& m) { vic_cycle::stall<Chip>(m, vic_cycle::read_stall_first); }

// A cycle with no bus access still stalls on a bad line the way a read does, then advances the
// VIC.
void idle_cycle(HighScoreMachine& m) {
    wait_bad_line(m);
    vic_step(m);
}

// Pins set as inputs (direction 0) read as 1. With direction $2F and latch $37 this gives $D0 |
// $37 = $F7.
std::uint8_t port_value(const HighScoreMachine& m) {
    return static_cast<std::uint8_t>(~m.mem.byte(0x0000) | m.mem.byte(0x0001));
}

// I/O is mapped when bit 2 is set and bit 0 or bit 1 is set. There are no ROMs, so every other
// configuration shows RAM; $F7 has bits 0-2 set and shows I/O.
bool io_visible(const HighScoreMachine& m) {
    const std::uint8_t p = port_value(m);
    return (p & 3) != 0 && (p & 4) != 0;
}

std::uint8_t bus_read(HighScoreMachine& m, Addr address) {
    wait_bad_line(m);
    std::uint8_t value = 0;
    // Only $0001 reads the port value; $0000 reads the stored direction byte. Writes to either go
    // to memory in bus_write.
    if (address == 0x0001) {
        value = port_value(m);
    } else if (in_io(address) && io_visible(m)) {
        value = read_io(m, address);
    } else {
        value = m.mem.byte(address);
    }
    vic_step(m);
    return value;
}

void bus_write(HighScoreMachine& m, Addr address, std::uint8_t value) {
    // Writes start their bad-line stall at a different point from reads.
    vic_cycle::stall<Chip>(m, vic_cycle::write_stall_first);
    if (in_io(address) && io_visible(m)) {
        write_io(m, address, value);
    } else {
        m.mem.set(address, value);
    }
    vic_step(m);
}

void return_from_subroutine(HighScoreMachine& m) {
    const std::uint8_t low = detail::pull_direct(m);
    const std::uint8_t high = detail::pull_direct(m);
    // Pulling $E9 and then $33 resumes at $33EA, one past the JSR's last byte; $FFFF wraps to
    // $0000.
    m.pc = morvi::wrap16(morvi::word(low, high) + 1);
    // The count of 6 matches an RTS's cycle count.
    detail::idle(m, 6);
}

}  // namespace highscore

HighScoreMachine HighScoreMachine::make(const HighScoreSetup& setup) {
    using namespace highscore;
    HighScoreMachine m;
    // The port starts as $F7, so the I/O area is visible from the first access.
    m.mem.set(0x0000, 0x2f);
    m.mem.set(0x0001, 0x37);
    // The return address that the caller's JSR left on the stack.
    m.mem.set(addr::hs_caller_low, morvi::lo(addr::hs_caller_jsr_last));
    m.mem.set(addr::hs_caller_high, morvi::hi(addr::hs_caller_jsr_last));
    m.vic[d011] = 0x10;
    m.vic[d012] = 0x41;
    m.vic[d016] = static_cast<std::uint8_t>(0x10 | (setup.fine_scroll & 7));
    m.vic[d018] = 0x20;
    m.vic[d01a] = 0x01;
    m.vic[d021] = static_cast<std::uint8_t>(setup.background & 0x0f);
    m.vic[d022] = static_cast<std::uint8_t>(setup.multicolour1 & 0x0f);
    m.vic[d023] = static_cast<std::uint8_t>(setup.multicolour2 & 0x0f);
    // CIA 1 port A is all outputs, so its reads are the latch minus the held joystick bits. CIA
    // 2's latch starts at 0, which selects bank 3 at $C000.
    m.cia1[cia_port_a_dir] = 0xff;
    m.cia2[cia_port_a_dir] = 0x3f;
    // The background latch starts equal to D021, before any write is logged.
    m.bg_latch = m.vic[d021];
    return m;
}
